#pragma once

#include "canvas/maskchangecommand.h"

#include <QPolygon>

/// A lasso selection: the polygon's interior (odd-even rule) and its outline.
class LassoCommand : public MaskChangeCommand {
public:
    LassoCommand(ScribbleArea* canvas, const QPolygon& points);

    void redo() override;

private:
    QPolygon polygon; ///< image coordinates
};
