#pragma once

#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QPainter>
#include <QPen>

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
