#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

/**
 * Shows one image at a zoom factor, centred while it is smaller than the
 * widget, over the style sheet's background, and converts between widget and
 * image coordinates. The view owns its image.
 */
class ImageViewer : public QWidget {
    Q_OBJECT

public:
    static constexpr float MinimumZoom = 0.03125f;
    static constexpr float MaximumZoom = 32.0f;

    explicit ImageViewer(QWidget* parent = nullptr);
    ~ImageViewer() override;

    /// Takes ownership of @p image (null clears the view) and deletes the
    /// previous one. The zoom factor is left as it is.
    virtual void setImage(QImage* image);
    QImage* image() const { return image_; }

    /// Clamps @p factor to [MinimumZoom, MaximumZoom] and sizes the view for
    /// it. Does nothing without an image.
    virtual void setZoomFactor(float factor);
    float zoomFactor() const { return zoomFactor_; }

    /// A widget point as the image pixel under it, clamped into the image;
    /// (0, 0) without an image.
    QPoint widgetToImage(const QPoint& p) const;
    /// An image point's position in the widget; (0, 0) without an image.
    QPoint imageToWidget(const QPoint& p) const;
    /// The widget rectangle spanned by the corners of an image rectangle.
    QRect imageToWidget(const QRect& r) const;
    /// Clips @p r (inclusive corners) to the image; only with an image set.
    void clampToImage(QRect& r) const;

signals:
    void zoomFactorChanged(float zoomFactor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEvent* event) override;

    /// The offset that centres the image where it is smaller than the widget.
    float offsetX() const;
    float offsetY() const;

private:
    float zoomFactor_ = 1.0f;
    QImage* image_ = nullptr;
};
