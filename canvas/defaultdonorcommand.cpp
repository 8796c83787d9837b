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
    const QRect united = tessaly::toQRect(tessaly::computeDefaultDonor(
        tessaly::constPixelsOf(*canvas->maskLayer()), tessaly::toPixelRect(canvas->maskRect()),
        tessaly::pixelsOf(*canvas->donorLayer()), tessaly::toPixelRect(canvas->donorRect())));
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
