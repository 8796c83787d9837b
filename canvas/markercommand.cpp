/*
 * Replays a recorded marker or eraser stroke on the mask, in the mode and pen size of its
 * recording, before the base updates and repaints.
 */
#include "canvas/markercommand.h"

#include "canvas/maskpainter.h"
#include "canvas/scribblearea.h"

#include <QPainter>

MarkerCommand::MarkerCommand(ScribbleArea* scribbleArea)
    : MaskChangeCommand(scribbleArea)
{
}

void MarkerCommand::redo()
{
    {
        QPainter painter(canvas->maskLayer());
        prepareMaskPainter(painter, mode);
        painter.setPen(markerPen(penSize));
        drawStroke(painter, points);
    }
    MaskChangeCommand::redo();
}
