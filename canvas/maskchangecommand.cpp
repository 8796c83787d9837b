#include "canvas/maskchangecommand.h"

#include "canvas/defaultdonorcommand.h"
#include "canvas/pixelfile.h"
#include "canvas/scribblearea.h"

MaskChangeCommand::MaskChangeCommand(ScribbleArea* scribbleArea)
    : canvas(scribbleArea)
    , mode(canvas->selectionMode())
    , snapshotRect(canvas->maskRect() & canvas->maskLayer()->rect())
{
    // QImage::copy() of an empty rectangle would copy the whole layer.
    if (!snapshotRect.isEmpty())
        snapshot = canvas->maskLayer()->copy(snapshotRect);
}

MaskChangeCommand::~MaskChangeCommand() = default;

void MaskChangeCommand::setChangedRect(const QRect& rect)
{
    changedRect_ = rect;
    canvas->clampToImage(changedRect_);
    previousRect = canvas->maskRect();

    beforeFile = storeEarlierPixels(snapshot, snapshotRect, changedRect_);
    snapshot = QImage();
}

void MaskChangeCommand::redo()
{
    canvas->updateMaskRegion(changedRect_, mode == ScribbleArea::Deselect);
    canvas->repaintImageRect(changedRect_);
    // One donor child for the life of the edit, made by the push's redo: it
    // keeps the donor rectangle from before the edit, which every later redo
    // finds again after the undo before it.
    if (childCount() == 0)
        new DefaultDonorCommand(canvas, this);
    QUndoCommand::redo();
}

void MaskChangeCommand::undo()
{
    QImage* layer = canvas->maskLayer();
    if (beforeFile) {
        restorePixels(beforeFile.get(), layer, changedRect_);
    } else {
        fillLayerRect(layer, changedRect_, 0);
    }
    canvas->setMaskRect(previousRect);
    canvas->repaintImageRect(changedRect_);
    QUndoCommand::undo(); // the donor child first
}
