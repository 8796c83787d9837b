#pragma once

#include <QCursor>
#include <QPoint>
#include <QScrollArea>

/**
 * The scroll area around the canvas. The image pans by dragging with the
 * middle button, with any tool, or with the left button while Space is held;
 * then the tool sees none of the drag.
 */
class DraggableScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit DraggableScrollArea(QWidget* parent = nullptr);

    bool isDragging() const { return dragging; }
    bool isInHandMode() const { return handMode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool dragCondition(const QMouseEvent* event) const;
    void showHand();
    void restoreCursor();

    QPoint lastGlobalPos;
    bool dragging = false;
    bool handMode = false;
    QCursor savedCursor;
};
