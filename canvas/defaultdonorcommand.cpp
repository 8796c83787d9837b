#include "canvas/defaultdonorcommand.h"

#include "canvas/pixelfile.h"
#include "canvas/scribblearea.h"
#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"


DefaultDonorCommand::DefaultDonorCommand(ScribbleArea* scribbleArea, QUndoCommand* parent)
    : QUndoCommand(parent)
    , canvas(scribbleArea)
    , previousDonorRect(canvas->donorRect())
{
}

void DefaultDonorCommand::redo()
{
    // Both layers are empty outside their rectangles: only those are read
    // and cleared, never a whole photo-sized layer.
    const QRect maskRect = canvas->maskRect();
    const QRect donorRect = canvas->donorRect();
    if (maskRect.isEmpty()) {
        fillLayerRect(canvas->donorLayer(), donorRect, 0);
        canvas->setDonorRect(QRect());
        canvas->repaintImageRect(donorRect);
        return;
    }
    const QRect occupied = donorRect.isValid() ? donorRect : maskRect;
    const QRect united = tessaly::toQRect(tessaly::computeDefaultDonor(
        tessaly::constPixelsOf(*canvas->maskLayer()), tessaly::toPixelRect(maskRect),
        tessaly::pixelsOf(*canvas->donorLayer()), tessaly::toPixelRect(occupied)));
    canvas->setDonorRect(united);
    canvas->repaintImageRect(united);
}

void DefaultDonorCommand::undo()
{
    // The previous region comes back as one rectangle, less the mask. Outside
    // the current donor rectangle the layer is empty already.
    QImage* donor = canvas->donorLayer();
    fillLayerRect(donor, canvas->donorRect(), 0);
    if (previousDonorRect.isValid()) {
        fillLayerRect(donor, previousDonorRect, tessaly::DonorValue);
        canvas->clearDonorUnderMask(previousDonorRect);
    }
    canvas->setDonorRect(previousDonorRect);
    canvas->update();
}
