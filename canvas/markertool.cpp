/*
 * Paints marker strokes into the mask live, segment by segment, while the button is held. At the
 * release it hands the stroke's points, size and bounding rectangle to a MarkerCommand pushed on
 * the undo stack, and the push's redo draws the same segments again over the same pixels. The
 * command is created at the press, before any painting, so it copies the mask as it was. A size
 * change during a stroke waits in pendingSize until the release or until the image is replaced.
 */
#include "canvas/markertool.h"

#include "canvas/markercommand.h"
#include "canvas/maskpainter.h"
#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUndoStack>

#include <cstdlib>

MarkerTool::MarkerTool(ScribbleArea* scribbleArea)
    : AbstractTool(scribbleArea)
{
    connect(canvas, &ScribbleArea::imageReplaced, this, &MarkerTool::dropStroke);
}

MarkerTool::~MarkerTool()
{
    delete command; // a stroke still in hand when the window closes
}

void MarkerTool::setMarkerSize(int markerSize)
{
    // Painted with one size and recorded with another, a stroke would leave
    // pixels outside its recorded rectangle that undo never reaches.
    if (pressed) {
        pendingSize = markerSize;
        return;
    }
    markerSize_ = markerSize;
    // The settings set the size whatever tool is current: the cursor is only
    // ever the current tool's.
    if (canvas->currentTool() == this)
        updateCursor();
}

void MarkerTool::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    points.clear();
    strokeRect = QRect(p, p);
    // A new stroke chooses its Shift axis afresh.
    shiftEvents = 0;
    delete command;
    command = new MarkerCommand(canvas);
    pressed = true;
    points.append(p);
    canvas->setStrokeActive(true);
}

void MarkerTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    extendStroke(constrainToAxis(canvas->widgetToImage(event->pos()),
                                 event->modifiers() & Qt::ShiftModifier));
}

void MarkerTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed)
        return;
    pressed = false;
    // pressed is cleared first so that drawSegment can draw a stroke that never moved as a dot.
    extendStroke(constrainToAxis(canvas->widgetToImage(event->pos()),
                                 event->modifiers() & Qt::ShiftModifier));

    // Half the pen plus two pixels: for size 30 the rectangle grows by 17 on each side, enough for
    // the round caps.
    const int grow = markerSize_ / 2 + 2;
    command->points = points;
    command->penSize = markerSize_;
    command->setChangedRect(strokeRect.adjusted(-grow, -grow, grow, grow));
    MarkerCommand* recorded = command;
    command = nullptr;
    canvas->undoStack()->push(recorded);
    points.clear();
    canvas->setStrokeActive(false);
    // The deferred size is applied only now, after the command has recorded the size the stroke
    // was painted with.
    if (pendingSize > 0) {
        const int size = pendingSize;
        pendingSize = 0;
        setMarkerSize(size);
    }
}

void MarkerTool::dropStroke()
{
    // The stroke belonged to the image being replaced: nothing of it is kept.
    delete command;
    command = nullptr;
    points.clear();
    if (pressed) {
        pressed = false;
        canvas->setStrokeActive(false);
    }
    if (pendingSize > 0) {
        const int size = pendingSize;
        pendingSize = 0;
        setMarkerSize(size);
    }
}

void MarkerTool::extendStroke(const QPoint& p)
{
    // Grown before drawSegment reads it, so a dot is drawn only when no point left the start
    // pixel.
    strokeRect |= QRect(p, p);
    drawSegment(points.last(), p);
    points.append(p);
}

QPoint MarkerTool::constrainToAxis(QPoint p, bool shiftHeld)
{
    if (!shiftHeld) {
        shiftEvents = 0;
        return p;
    }
    const QPoint last = points.last();
    // The axis comes from the first Shift event's motion: from (10,10) to (30,14) the larger step
    // is along x, so y stays 10; equal steps choose the column.
    if (++shiftEvents == 1)
        horizontalAxis = std::abs(p.x() - last.x()) > std::abs(p.y() - last.y());
    if (horizontalAxis)
        p.setY(last.y());
    else
        p.setX(last.x());
    return p;
}

void MarkerTool::drawSegment(const QPoint& a, const QPoint& b)
{
    {
        QPainter painter(canvas->maskLayer());
        prepareMaskPainter(painter, canvas->selectionMode());
        painter.setPen(markerPen(markerSize_));
        // A line of length zero draws nothing: a click that never moved is
        // drawn as a dot at the release, as its command draws it.
        if (a != b)
            painter.drawLine(a, b);
        else if (!pressed && strokeRect.width() == 1 && strokeRect.height() == 1)
            painter.drawPoint(a);
    }
    const int grow = markerSize_ / 2 + 2;
    QRect area = QRect(a, b).normalized().adjusted(-grow, -grow, grow, grow);
    // Clipped so the repaint asks for no area outside the image.
    canvas->clampToImage(area);
    canvas->repaintImageRect(area);
}

void MarkerTool::paint(QPainter*)
{
}

void MarkerTool::updateCursor()
{
    if (!canvas->image()) {
        canvas->unsetCursor();
        return;
    }
    // The brush's diameter on screen.
    const auto d = static_cast<float>(
        static_cast<double>(static_cast<float>(markerSize_) * canvas->zoomFactor()) + 0.5);
    if (d < 8.0f) {
        canvas->unsetCursor();
        return;
    }
    // For size 30 at zoom 0.5, d is 15.5 and n is 15: a 14-pixel circle with its cross running
    // from 3 to 11 through the middle at 7.
    const int n = static_cast<int>(d);
    QPixmap pixmap(n, n);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.4);
        // The fill shows the mode: the mask colour in select mode, white when erasing, at 40%
        // opacity.
        painter.setBrush(canvas->selectionMode() == ScribbleArea::Select ? QColor::fromRgba(tessaly::MaskValue)
                                                      : QColor(Qt::white));
        painter.setPen(QPen(Qt::black, 1));
        const int side = static_cast<int>(d - 1);
        painter.drawEllipse(0, 0, side, side);
        const float quarter = 0.25f * d;
        const int q1 = static_cast<int>(quarter);
        const int half = static_cast<int>(0.5f * d);
        const int q3 = static_cast<int>(3 * quarter);
        painter.drawLine(q1, half, q3, half);
        painter.drawLine(half, q1, half, q3);
    }
    // The hotspot sits at the circle's centre.
    canvas->setCursor(QCursor(pixmap, n / 2, n / 2));
}
