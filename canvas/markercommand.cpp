#include "canvas/markercommand.h"

#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QPainter>

MarkerCommand::MarkerCommand(ScribbleArea* scribbleArea)
    : MaskChangeCommand(scribbleArea)
{
}

void MarkerCommand::redo()
{
    {
        QPainter painter(canvas->maskLayer());
        if (mode == 1)
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(QBrush(QColor::fromRgba(tessaly::MaskValue)), penSize, Qt::SolidLine,
                            Qt::RoundCap, Qt::RoundJoin));
        if (!points.isEmpty())
            painter.drawPolyline(points.constData(), points.size());
    }
    MaskChangeCommand::redo();
}
