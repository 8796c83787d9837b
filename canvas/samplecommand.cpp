/*
 * Records one edit of the sampling layer for undo. The constructor copies the occupied part of the
 * layer while it still holds the old pixels. setChangedRect() turns that copy into pixels kept for
 * the changed rectangle and, for a replacement, stores the new pixels too. redo() repaints the
 * stroke or restores the stored pixels, and undo() restores the earlier pixels or zero-fills. Both
 * end by setting the canvas's sampling rectangle and repainting the changed area.
 */
#include "canvas/samplecommand.h"

#include "canvas/pixelfile.h"
#include "canvas/scribblearea.h"

SampleCommand::SampleCommand(ScribbleArea* scribbleArea)
    : canvas(scribbleArea)
    , snapshotRect(canvas->samplingRect() & canvas->samplingLayer()->rect())
{
    // QImage::copy() of an empty rectangle would copy the whole layer.
    if (!snapshotRect.isEmpty())
        snapshot = canvas->samplingLayer()->copy(snapshotRect);
}

SampleCommand::~SampleCommand() = default;

void SampleCommand::setChangedRect(const QRect& rect, bool paintedAlready)
{
    changedRect_ = rect;
    // Clamped before anything is stored, so the kept pixels and the repaint never reach outside
    // the image.
    canvas->clampToImage(changedRect_);
    previousRect = canvas->samplingRect();

    beforeFile = storeEarlierPixels(snapshot, snapshotRect, changedRect_);
    // The copy is released once stored; from here on only the temporary files hold pixels.
    snapshot = QImage();
    if (paintedAlready)
        afterFile = storePixels(*canvas->samplingLayer(), changedRect_);
}

void SampleCommand::redo()
{
    QImage* layer = canvas->samplingLayer();
    if (afterFile) {
        // The push's redo finds the pixels in place already.
        if (!firstRedo)
            restorePixels(afterFile.get(), layer, changedRect_);
    } else {
        QPainter painter(layer);
        prepareSamplePainter(painter, mode, penSize);
        drawStroke(painter, points);
    }
    firstRedo = false;
    // Erasing can shrink what the layer holds; painting only adds to it.
    canvas->updateSamplingRegion(changedRect_, afterFile != nullptr || mode == SampleMode::Erase);
    canvas->repaintImageRect(changedRect_);
}

void SampleCommand::undo()
{
    QImage* layer = canvas->samplingLayer();
    // With no earlier pixels kept, the rectangle is returned to all zeros.
    if (beforeFile)
        restorePixels(beforeFile.get(), layer, changedRect_);
    else
        fillLayerRect(layer, changedRect_, 0);
    // The rectangle from before the edit is put back whole rather than recomputed from the pixels.
    canvas->setSamplingRect(previousRect);
    canvas->repaintImageRect(changedRect_);
}
