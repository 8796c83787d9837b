/*
 * Paints a lasso polygon into the mask, or clears it in deselect mode, as an undoable edit.
 */
#include "canvas/lassocommand.h"

#include "canvas/maskpainter.h"
#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QPainter>
#include <QPainterPath>

LassoCommand::LassoCommand(ScribbleArea* scribbleArea, const QPolygon& points)
    : MaskChangeCommand(scribbleArea)
    , polygon(points)
{
    // Recorded before any redo paints, so the base keeps the mask's earlier pixels here.
    setChangedRect(polygon.boundingRect());
}

void LassoCommand::redo()
{
    {
        QPainter painter(canvas->maskLayer());
        prepareMaskPainter(painter, mode);
        const QColor colour = QColor::fromRgba(tessaly::MaskValue);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        // The 1-pixel outline plus the odd-even fill: a loop that crosses itself leaves its doubly
        // enclosed parts unselected.
        painter.drawPolygon(polygon, Qt::OddEvenFill);
        QPainterPath path;
        path.addPolygon(polygon);
        path.setFillRule(Qt::OddEvenFill);
        painter.fillPath(path, QBrush(colour));
    }
    MaskChangeCommand::redo();
}
