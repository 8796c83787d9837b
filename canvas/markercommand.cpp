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
        // Segment by segment, as the tool drew the stroke live: a polyline's
        // round joins cover slightly different rim pixels, and a redo must
        // give back the very pixels of the stroke. A line of length zero
        // draws nothing, so a stroke that never moved is a dot.
        bool moved = false;
        for (int i = 1; i < points.size(); ++i) {
            if (points.at(i) != points.at(i - 1)) {
                painter.drawLine(points.at(i - 1), points.at(i));
                moved = true;
            }
        }
        if (!moved && !points.isEmpty())
            painter.drawPoint(points.first());
    }
    MaskChangeCommand::redo();
}
