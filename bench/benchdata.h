#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// Inputs for the benchmarks, made the same way on every run.

/// A photo of @p size: a sample photo scaled up, with fine grain added back
/// so that the fill meets texture at every scale.
QImage benchPhoto(const QSize& size, int variant = 0);

enum class HoleShape { Rectangle, Ellipse };

/// A mask layer of @p size with @p hole set (MaskValue), and its default
/// donor band.
struct BenchLayers {
    QImage mask;
    QImage donor;
    QRect maskRect;
    int levelCount = 1;
};
BenchLayers benchLayers(const QSize& size, const QRect& hole, HoleShape shape);

/// Peak resident memory of this process so far, in MiB.
double peakMemoryMiB();
