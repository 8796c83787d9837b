#pragma once

#include "canvas/abstracttool.h"

#include <QPoint>
#include <QPolygon>
#include <QRect>

/**
 * Polygon selection: each left click adds a corner; a click near the first
 * corner closes the polygon and records it; Escape discards it. An open
 * polygon survives switching tools, but not another image.
 */
class PolygonalLassoTool : public AbstractTool {
    Q_OBJECT

public:
    explicit PolygonalLassoTool(ScribbleArea* canvas);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paint(QPainter* painter) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool isOpen() const { return active; }

private:
    QRect handleArea() const;

    bool active = false;
    QPolygon points;   ///< the corners so far, image coordinates
    QPoint cursorPos;  ///< the last pointer position, image coordinates
};
