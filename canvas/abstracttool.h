#pragma once

#include <QObject>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class ScribbleArea;

/**
 * An editing tool of the canvas. The canvas hands its input, and the drawing
 * of the tool's on-screen feedback, to exactly one current tool. Mouse events
 * arrive only while an image is set; key events always. Positions are widget
 * coordinates; tools convert them with the canvas's widgetToImage().
 */
class AbstractTool : public QObject {
    Q_OBJECT

public:
    explicit AbstractTool(ScribbleArea* canvas);

    virtual void mousePressEvent(QMouseEvent* event) = 0;
    virtual void mouseMoveEvent(QMouseEvent* event) = 0;
    virtual void mouseReleaseEvent(QMouseEvent* event) = 0;
    /// Draws the tool's feedback; @p painter works in image coordinates at
    /// opacity 0.6.
    virtual void paint(QPainter* painter) = 0;
    virtual void keyPressEvent(QKeyEvent* event);
    /// Shows the tool's cursor; called when the tool becomes current and
    /// after every change of zoom or selection mode. Unsets it by default.
    virtual void updateCursor();

protected:
    ScribbleArea* canvas; ///< not owned
};
