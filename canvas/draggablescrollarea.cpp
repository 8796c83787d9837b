#include "canvas/draggablescrollarea.h"

#include "canvas/abstracttool.h"
#include "canvas/scribblearea.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

DraggableScrollArea::DraggableScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setMouseTracking(true);
}

bool DraggableScrollArea::dragCondition(const QMouseEvent* event) const
{
    return (event->buttons() & Qt::MiddleButton)
        || (handMode && (event->buttons() & Qt::LeftButton));
}

void DraggableScrollArea::showHand()
{
    if (QWidget* canvas = widget()) {
        savedCursor = canvas->cursor();
        canvas->setCursor(Qt::OpenHandCursor);
    }
}

void DraggableScrollArea::restoreCursor()
{
    // The edit canvas gets its current tool's cursor: the tool may have
    // changed, or its cursor with the zoom, while the hand was shown.
    if (auto* editCanvas = qobject_cast<ScribbleArea*>(widget())) {
        if (AbstractTool* tool = editCanvas->currentTool()) {
            tool->updateCursor();
            return;
        }
    }
    if (QWidget* canvas = widget())
        canvas->setCursor(savedCursor);
}

void DraggableScrollArea::mousePressEvent(QMouseEvent* event)
{
    dragging = dragCondition(event);
    if (dragging) {
        if (!handMode)
            showHand();
        lastGlobalPos = event->globalPos();
    }
    event->ignore();
}

void DraggableScrollArea::mouseMoveEvent(QMouseEvent* event)
{
    if (dragCondition(event)) {
        const QPoint pos = event->globalPos();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + lastGlobalPos.x() - pos.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + lastGlobalPos.y() - pos.y());
        lastGlobalPos = pos;
    }
    event->ignore();
}

void DraggableScrollArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging) {
        if (!handMode)
            restoreCursor();
        dragging = false;
    }
    event->ignore();
}

void DraggableScrollArea::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !handMode) {
        showHand();
        handMode = true;
    }
    QScrollArea::keyPressEvent(event);
}

void DraggableScrollArea::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        restoreCursor();
        handMode = false;
    }
    QScrollArea::keyReleaseEvent(event);
}

void DraggableScrollArea::focusOutEvent(QFocusEvent* event)
{
    // Only a hand shown for Space is taken back: a cursor saved long ago must
    // not replace the tool's current one.
    if (handMode)
        restoreCursor();
    handMode = false;
    QScrollArea::focusOutEvent(event);
}

void DraggableScrollArea::watchToolInput(const QEvent* event)
{
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        toolButtons |= mouse->button();
        lastToolPos = mouse->pos();
        break;
    case QEvent::MouseMove:
        lastToolPos = mouse->pos();
        // Space pressed with a button already held pans from here on, not
        // from where an earlier drag ended. A drag of our own keeps its own.
        if (!dragging)
            lastGlobalPos = mouse->globalPos();
        break;
    case QEvent::MouseButtonRelease:
        toolButtons &= ~mouse->button();
        break;
    default:
        break;
    }
}

void DraggableScrollArea::releaseToTool(const QMouseEvent* release)
{
    // The tool began something with this button before Space was pressed: it
    // ends it where it last saw the pointer. Canvas coordinates do not move
    // with the scrolling, so that is the same image point, and the pan in
    // between draws nothing.
    QWidget* canvas = widget();
    toolButtons &= ~release->button();
    QMouseEvent toTool(QEvent::MouseButtonRelease, lastToolPos,
                       canvas->mapTo(canvas->window(), lastToolPos),
                       canvas->mapToGlobal(lastToolPos), release->button(), release->buttons(),
                       release->modifiers());
    passingToTool = true;
    QCoreApplication::sendEvent(canvas, &toTool);
    passingToTool = false;
}

bool DraggableScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget() || passingToTool)
        return QScrollArea::eventFilter(watched, event);
    if (!handMode) {
        watchToolInput(event);
    } else {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease: {
            auto* release = static_cast<QMouseEvent*>(event);
            mouseReleaseEvent(release);
            if (toolButtons & release->button())
                releaseToTool(release);
            return true;
        }
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::FocusOut:
            focusOutEvent(static_cast<QFocusEvent*>(event));
            return true;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}
