/*
 * Traces a free-hand lasso. The press starts a path of image points, and each move appends one and
 * repaints only the new segment's area. The release closes the path into a LassoCommand pushed on
 * the undo stack. While a path is traced, paint() draws it as a dashed line and the canvas is told
 * a stroke is active.
 */
#include "canvas/lassotool.h"

#include "canvas/lassocommand.h"
#include "canvas/scribblearea.h"
#include "canvas/toolgeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

LassoTool::LassoTool(ScribbleArea* scribbleArea)
    : AbstractTool(scribbleArea)
{
    // A path traced on the image being replaced is dropped.
    connect(canvas, &ScribbleArea::imageReplaced, this, [this] {
        points.clear();
        if (active) {
            active = false;
            canvas->setStrokeActive(false);
        }
    });
}

void LassoTool::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    points.clear();
    active = true;
    points.append(canvas->widgetToImage(event->pos()));
    canvas->setStrokeActive(true);
}

void LassoTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!active)
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    // Half the feedback pen plus two pixels of margin, so the dashed segment's antialiased edge
    // falls inside the repainted area.
    const int grow = feedbackWidth(canvas->zoomFactor()) / 2 + 2;
    canvas->repaintImageRect(QRect(points.last(), p).normalized().adjusted(-grow, -grow, grow, grow));
    points.append(p);
}

void LassoTool::mouseReleaseEvent(QMouseEvent*)
{
    if (!active)
        return;
    active = false;
    canvas->undoStack()->push(new LassoCommand(canvas, points));
    points.clear();
    canvas->setStrokeActive(false);
}

void LassoTool::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // A single point has no segment to draw.
    if (active && points.size() >= 2) {
        painter->setPen(QPen(QBrush(Qt::black), feedbackWidth(canvas->zoomFactor()), Qt::DashLine,
                             Qt::SquareCap, Qt::BevelJoin));
        painter->drawPolyline(points);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
}
