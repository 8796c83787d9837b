#pragma once

#include "canvas/maskpainter.h"
#include "engine/samplingarea.h"

#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QVector>

// How the sampling tool and its command paint on the sampling layer: a round
// pen in the mode's colour, without antialiasing, so that every pixel holds
// exactly CopyFromValue, NeverCopyValue or (erasing) 0.

/// What a sampling stroke paints.
enum class SampleMode {
    CopyFrom,  ///< fills may copy from here
    NeverCopy, ///< fills never copy from here
    Erase      ///< neither: the painted sampling is taken away
};

inline void prepareSamplePainter(QPainter& painter, SampleMode mode, int size)
{
    if (mode == SampleMode::Erase)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    else
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRgb colour =
        mode == SampleMode::NeverCopy ? tessaly::NeverCopyValue : tessaly::CopyFromValue;
    painter.setPen(QPen(QBrush(QColor::fromRgba(colour)), size, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
}
