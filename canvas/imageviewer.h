#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

/**
 * Shows one image at a zoom factor, centred while it is smaller than the
 * widget, over the style sheet's background, and converts between widget and
 * image coordinates. The view owns its image.
 *
 * Over the image the view can show a result layer: the pixels of one image
 * rectangle as a fill would leave them. While it is set, the result shows in
 * its rectangle; the original shows instead while setShowOriginal() is on or
 * the backslash key is held; in the split view the original shows left of a
 * divider and the result from it on, and the divider can be dragged with the
 * left button. The canvas hides its mask overlay while a result layer is set.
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

    /// Shows @p pixels over the image rectangle of their size at @p topLeft
    /// (image pixels; clipped to the image). A null image removes the layer.
    /// Replacing the image removes it too.
    void setResultLayer(const QImage& pixels, const QPoint& topLeft);
    void clearResultLayer() { setResultLayer(QImage(), QPoint()); }
    bool hasResultLayer() const { return !result_.isNull(); }
    /// The result layer's pixels and their rectangle in image pixels.
    const QImage& resultLayer() const { return result_; }
    QRect resultRect() const { return resultRect_; }

    /// Shows the original instead of the result (a toggle; holding the
    /// backslash key does the same while it is held).
    void setShowOriginal(bool original);
    bool showsOriginal() const { return showOriginal_ || originalHeld_; }
    /// The split view: the original left of the divider, the result from it on.
    void setSplitView(bool split);
    bool isSplitView() const { return splitView_; }
    /// The image column where the result begins in the split view, kept
    /// within the result's rectangle (its right edge + 1 shows no result).
    /// A new result layer keeps it if it lies within the new rectangle,
    /// otherwise it starts at the rectangle's middle.
    void setSplitPosition(int x);
    int splitPosition() const { return splitX_; }
    /// The part of the result layer that shows now, in image pixels; empty
    /// when none does.
    QRect shownResultRect() const;

signals:
    void zoomFactorChanged(float zoomFactor);
    /// The divider was dragged to image column @p x.
    void splitPositionChanged(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEvent* event) override;
    /// The view watches its own input before any subclass sees it: the
    /// divider's drag and the backslash key never reach a tool.
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// Repaints the part of the widget that shows image rectangle @p r.
    void updateImageRect(const QRect& r);

    /// The offset that centres the image where it is smaller than the widget.
    float offsetX() const;
    float offsetY() const;

private:
    // The divider's x in widget coordinates, and whether @p p is on it.
    int dividerX() const;
    bool onDivider(const QPoint& p) const;
    void setOriginalHeld(bool held);
    // Repaints what a change of the shown result part changes.
    void updateResultArea() { updateImageRect(resultRect_); }

    float zoomFactor_ = 1.0f;
    QImage* image_ = nullptr;
    QImage result_;            ///< in the image's 32-bit format; null: no layer
    QRect resultRect_;         ///< image pixels, result_'s size
    bool showOriginal_ = false;
    bool originalHeld_ = false; ///< the backslash key is down
    bool splitView_ = false;
    int splitX_ = 0;           ///< image column
    bool draggingDivider_ = false;
};
