#pragma once

#include "canvas/imageviewer.h"

#include <QRect>

class AbstractTool;
class QUndoStack;

/**
 * The edit canvas: the shown image with its mask and donor layers.
 *
 * Both layers are ARGB32 images of the image's size. The mask layer holds 0
 * (kept) or 0xFFFF0000 (to be filled); the donor layer 0 or 0xFF00FF00 (may be
 * copied from), derived from the mask after every change and kept at 0 under
 * the mask. Every change of a layer is a command on the canvas's undo stack,
 * which is cleared whenever another image is set. Rectangles are in image
 * pixels with inclusive corners; the empty one is (0, 0, -1, -1).
 */
class ScribbleArea : public ImageViewer {
    Q_OBJECT

public:
    static constexpr float MaskOpacity = 0.6f;

    /// What the tools do to the mask; the numbers are those the mask
    /// commands have always kept.
    enum SelectionMode {
        Select = 0,  ///< the tools add to the mask
        Deselect = 1 ///< the tools clear it
    };
    Q_ENUM(SelectionMode)

    explicit ScribbleArea(QWidget* parent = nullptr);
    ~ScribbleArea() override;

    void setImage(QImage* image) override;
    void setZoomFactor(float factor) override;

    void setTool(AbstractTool* tool);
    AbstractTool* currentTool() const { return currentTool_; }
    void setSelectionMode(SelectionMode mode);
    SelectionMode selectionMode() const { return selectionMode_; }

    /// Whether the mask is drawn over the photo; hiding it only hides it:
    /// the tools still paint it, and a run still fills under it.
    void setMaskShown(bool shown);
    bool maskShown() const { return maskShown_; }
    /// How opaque the mask's overlay is drawn, 0.1 to 1 (MaskOpacity at start).
    void setMaskOpacity(float opacity);
    float maskOpacity() const { return maskOpacity_; }

    /// Replaces the mask layer by @p mask's pixels as one undoable change;
    /// ignored without an image, for a null mask, a mask of another size or
    /// one without any 0xFFFF0000 pixel. @p bounds, when valid, is known to
    /// hold every pixel of @p mask that is not 0 (a layer's own mask
    /// rectangle), which spares scanning a photo-sized mask.
    void setMask(const QImage& mask, const QRect& bounds = QRect());

    /// A tool holds a stroke from its button's press to its release. The
    /// layer is then mid-change and its command not yet recorded: undo and
    /// redo must wait until it ends.
    void setStrokeActive(bool active);
    bool isStrokeActive() const { return strokeActive_; }

    QImage* maskLayer() const { return maskLayer_; }
    QImage* donorLayer() const { return donorLayer_; }
    /// Where the user said fills copy from (tessaly::CopyFromValue) and never
    /// copy from (tessaly::NeverCopyValue); 0 elsewhere. Painted by the
    /// sampling tool, never by the mask tools; null while no image is set.
    QImage* samplingLayer() const { return samplingLayer_; }
    QRect samplingRect() const { return samplingRect_; }

    /// Replaces the sampling layer by @p layer's pixels (CopyFromValue and
    /// NeverCopyValue words; any other is taken as 0), as one undoable change
    /// when @p undoable. Ignored without an image or for another size; a null
    /// @p layer clears the sampling.
    void setSamplingLayer(const QImage& layer, bool undoable = true);

    /**
     * The donor layer a run takes: the band derived from the mask, steered by
     * the sampling layer (tessaly::computeDonorWithSampling()). Without any
     * sampling it is donorLayer() itself, shared, and @p donorRect is
     * donorRect(); otherwise a new layer. Null without an image.
     */
    QImage donorForRun(QRect* donorRect) const;
    QRect maskRect() const { return maskRect_; }
    QRect donorRect() const { return donorRect_; }
    QUndoStack* undoStack() const { return undoStack_; }

    // Bookkeeping for the undo commands.
    void setMaskRect(const QRect& rect);
    void setDonorRect(const QRect& rect);
    void setSamplingRect(const QRect& rect);
    /// samplingRect becomes its union with @p rect, made tight when
    /// @p recompute (after pixels may have been cleared).
    void updateSamplingRegion(const QRect& rect, bool recompute);
    /// maskRect becomes its union with @p rect, made tight when @p recompute
    /// (after pixels were cleared).
    void updateMaskRegion(const QRect& rect, bool recompute);
    /// Wipes every value of @p area other than the mask and donor colours and
    /// returns the tight bounding rectangle of what is left.
    QRect normalizeLayer(QImage* layer, const QRect& area);
    /// Repaints the part of the widget that shows an image rectangle.
    void repaintImageRect(const QRect& rect);
    /// Clears the donor layer within @p rect wherever the mask layer is set.
    void clearDonorUnderMask(const QRect& rect);

public slots:
    /// Clears mask and donor as one undoable step.
    void clearMask();

signals:
    void maskChanged(bool hasMask);
    void toolChanged(AbstractTool* tool);
    /// Emitted when a stroke begins and when it ends (see setStrokeActive).
    void strokeActiveChanged(bool active);
    /// Another image, or none, is set: every tool drops what it held for the
    /// old one (a stroke, an open polygon). Emitted before the new layers exist.
    void imageReplaced();
    /// After a wheel zoom: scroll so that canvas point @p pos comes to lie
    /// under the screen point @p globalPos.
    void ensureVisible(QPoint pos, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SelectionMode selectionMode_ = Select;
    bool maskShown_ = true;
    float maskOpacity_ = MaskOpacity;
    bool strokeActive_ = false;
    QRect maskRect_;
    QRect donorRect_;
    AbstractTool* currentTool_ = nullptr;
    QUndoStack* undoStack_ = nullptr;
    QImage* maskLayer_ = nullptr;
    QImage* donorLayer_ = nullptr;
    QRect samplingRect_;
    QImage* samplingLayer_ = nullptr;
};
