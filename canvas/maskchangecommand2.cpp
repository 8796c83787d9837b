/*
 * Extends the mask edit for pixels painted before the push by also storing the changed rectangle's
 * pixels after the edit, which later redos put back.
 */
#include "canvas/maskchangecommand2.h"

#include "canvas/pixelfile.h"
#include "canvas/scribblearea.h"

MaskChangeCommand2::MaskChangeCommand2(ScribbleArea* scribbleArea)
    : MaskChangeCommand(scribbleArea)
{
}

void MaskChangeCommand2::setChangedRect(const QRect& rect)
{
    MaskChangeCommand::setChangedRect(rect);
    afterFile = storePixels(*canvas->maskLayer(), changedRect_);
}

void MaskChangeCommand2::redo()
{
    // The push's redo finds the pixels painted already.
    if (!firstRedo)
        restorePixels(afterFile.get(), canvas->maskLayer(), changedRect_);
    firstRedo = false;
    MaskChangeCommand::redo();
}
