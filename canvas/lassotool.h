#pragma once

#include "canvas/abstracttool.h"

#include <QPolygon>

/// Free-hand selection: the path dragged with the left button, closed into a
/// polygon at the release, is added to (or cleared from) the mask.
class LassoTool : public AbstractTool {
    Q_OBJECT

public:
    explicit LassoTool(ScribbleArea* canvas);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paint(QPainter* painter) override;

private:
    bool active = false;
    QPolygon points; ///< image coordinates
};
