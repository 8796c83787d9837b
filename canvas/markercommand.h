#pragma once

#include "canvas/maskchangecommand.h"

#include <QPoint>
#include <QVector>

/// A marker or eraser stroke: a round pen along the stroke's points.
class MarkerCommand : public MaskChangeCommand {
public:
    explicit MarkerCommand(ScribbleArea* canvas);

    void redo() override;

    QVector<QPoint> points; ///< the stroke, image coordinates
    int penSize = 1;        ///< the marker's diameter
};
