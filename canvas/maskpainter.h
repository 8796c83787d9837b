#pragma once

#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QVector>

// How the tools and their commands paint on the mask layer: in the mask
// colour, without antialiasing; in deselect mode the same shapes clear the
// pixels to 0 instead.

inline void prepareMaskPainter(QPainter& painter, ScribbleArea::SelectionMode selectionMode)
{
    if (selectionMode == ScribbleArea::Deselect)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
}

/// The marker's round pen of @p size image pixels.
inline QPen markerPen(int size)
{
    return QPen(QBrush(QColor::fromRgba(tessaly::MaskValue)), size, Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin);
}

/// Draws the stroke through @p points segment by segment, as a tool draws it
/// live: a polyline's round joins cover slightly different rim pixels, and a
/// redo must give back the very pixels of the stroke. A line of length zero
/// draws nothing, so a stroke that never moved is a dot.
inline void drawStroke(QPainter& painter, const QVector<QPoint>& points)
{
    bool moved = false;
    for (int i = 1; i < points.size(); ++i) {
        if (points.at(i) != points.at(i - 1)) {
            painter.drawLine(points.at(i - 1), points.at(i));
            moved = true;
        }
    }
    if (!moved && !points.isEmpty())
        painter.drawPoint(points.first());
}
