#include "canvas/draggablescrollarea.h"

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

bool DraggableScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (handMode && watched == widget()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent*>(event));
            return true;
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
