#pragma once

#include <QCursor>
#include <QPoint>
#include <QScrollArea>

/**
 * The scroll area around the canvas. The image pans by dragging with the
 * middle button, with any tool, or with the left button while Space is held;
 * then the tool sees none of the drag. A button the tool saw pressed is
 * released to the tool whatever the hand mode did in between.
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
    void watchToolInput(const QEvent* event);
    void releaseToTool(const QMouseEvent* release);

    QPoint lastGlobalPos;
    bool dragging = false;
    bool handMode = false;
    QCursor savedCursor;
    Qt::MouseButtons toolButtons; ///< pressed on the canvas out of hand mode
    QPoint lastToolPos;           ///< the last position the canvas saw, its coordinates
    bool passingToTool = false;   ///< a release of ours is on its way to the canvas
};
