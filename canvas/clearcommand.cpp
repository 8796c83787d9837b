/*
 * Clears the mask and donor layers as one undo step. The constructor stores each layer's pixels
 * inside its content rectangle in a temporary file. Redo empties the layers and their rectangles,
 * and undo writes the stored pixels back and restores the rectangles.
 */
#include "canvas/clearcommand.h"

#include "canvas/pixelfile.h"
#include "canvas/scribblearea.h"

ClearCommand::ClearCommand(ScribbleArea* scribbleArea)
    : canvas(scribbleArea)
    , savedMaskRect(canvas->maskRect())
    , savedDonorRect(canvas->donorRect())
{
    // A layer with an invalid rectangle or no image stores nothing. Redo and undo test the same
    // saved rectangle, so they skip that layer too.
    if (savedMaskRect.isValid() && canvas->maskLayer())
        maskFile = storePixels(*canvas->maskLayer(), savedMaskRect);
    if (savedDonorRect.isValid() && canvas->donorLayer())
        donorFile = storePixels(*canvas->donorLayer(), savedDonorRect);
}

ClearCommand::~ClearCommand() = default;

void ClearCommand::redo()
{
    if (savedMaskRect.isValid() && canvas->maskLayer()) {
        canvas->maskLayer()->fill(0); // stray words outside the rectangle too
        canvas->repaintImageRect(savedMaskRect);
        canvas->setMaskRect(QRect());
    }
    if (savedDonorRect.isValid() && canvas->donorLayer()) {
        // Only the donor rectangle is cleared, unlike the mask, which is filled whole.
        fillLayerRect(canvas->donorLayer(), savedDonorRect, 0);
        canvas->setDonorRect(QRect());
    }
}

void ClearCommand::undo()
{
    if (savedMaskRect.isValid() && canvas->maskLayer()) {
        // The rectangle is restored before the repaint is asked for.
        restorePixels(maskFile.get(), canvas->maskLayer(), savedMaskRect);
        canvas->setMaskRect(savedMaskRect);
        canvas->repaintImageRect(savedMaskRect);
    }
    if (savedDonorRect.isValid() && canvas->donorLayer()) {
        restorePixels(donorFile.get(), canvas->donorLayer(), savedDonorRect);
        canvas->setDonorRect(savedDonorRect);
    }
}
