#include "canvas/polygonallassotool.h"

#include "canvas/lassocommand.h"
#include "canvas/scribblearea.h"
#include "canvas/toolgeometry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <cstdlib>

PolygonalLassoTool::PolygonalLassoTool(ScribbleArea* scribbleArea)
    : AbstractTool(scribbleArea)
{
    // An open polygon belongs to the image it was begun on: another image
    // starts without it, also when this tool is not current.
    connect(canvas, &ScribbleArea::imageReplaced, this, [this] {
        active = false;
        points.clear();
    });
}

void PolygonalLassoTool::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    if (!active) {
        points.clear();
        active = true;
    } else {
        const QPoint first = points.first();
        const int r = handleRadius(canvas->zoomFactor());
        if (std::abs(p.x() - first.x()) < 2 * r && std::abs(p.y() - first.y()) < 2 * r) {
            active = false;
            canvas->undoStack()->push(new LassoCommand(canvas, points));
            points.clear();
            canvas->update();
        }
    }
    // After a closing click this point is dropped by the next press.
    points.append(p);
    cursorPos = p;
}

void PolygonalLassoTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!active)
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    const int grow = feedbackWidth(canvas->zoomFactor()) / 2 + 2;
    const QPoint last = points.last();
    const QRect before = QRect(last, cursorPos).normalized().adjusted(-grow, -grow, grow, grow);
    const QRect after = QRect(last, p).normalized().adjusted(-grow, -grow, grow, grow);
    canvas->repaintImageRect(before | after | handleArea());
    cursorPos = p;
}

void PolygonalLassoTool::mouseReleaseEvent(QMouseEvent*)
{
}

void PolygonalLassoTool::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape)
        return;
    active = false;
    points.clear();
    canvas->update();
}

QRect PolygonalLassoTool::handleArea() const
{
    const QPoint first = points.first();
    const int r = handleRadius(canvas->zoomFactor());
    return QRect(QPoint(first.x() - r - 1, first.y() - r - 1), QPoint(first.x() + r, first.y() + r));
}

void PolygonalLassoTool::paint(QPainter* painter)
{
    if (!active)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QBrush(Qt::black), feedbackWidth(canvas->zoomFactor()), Qt::DashLine,
                         Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::white);

    // The handle: the target of the closing click around the first corner.
    const QPoint first = points.first();
    const int r = handleRadius(canvas->zoomFactor());
    painter->drawEllipse(QRect(QPoint(first.x() - r, first.y() - r),
                               QPoint(first.x() + r - 1, first.y() + r - 1)));

    // The polygon so far and the rubber band to the pointer.
    QPolygon line = points;
    line.append(cursorPos);
    painter->drawPolyline(line);
    painter->setRenderHint(QPainter::Antialiasing, false);
}
