// Run inputs for tests of the batch run: a rectangular hole, its donor band
// derived as the canvas derives it.
#pragma once

#include "app/batchrun.h"
#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <QImage>
#include <QRandomGenerator>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace tessaly {

/// A photo with texture at every scale, so that a fill has something to copy;
/// the same @p seed gives the same pixels.
inline QImage photoLike(const QSize& size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(rng.bounded(24));
            row[x] = qRgb((x * 3 + noise) & 0xFF, (y * 2 + noise) & 0xFF, ((x ^ y) + noise) & 0xFF);
        }
    }
    return image;
}

/// Inputs of a run over @p paths (rename mode) that fills @p hole, in image
/// pixels, of photos of @p size. An empty @p hole gives an empty mask.
inline RunInputs runInputsFor(const QSize& size, const QRect& hole, const QStringList& paths)
{
    RunInputs inputs;
    inputs.paths = paths;
    inputs.maskLayer = QImage(size, QImage::Format_ARGB32);
    inputs.maskLayer.fill(0);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            inputs.maskLayer.setPixel(x, y, MaskValue);
    inputs.donorLayer = QImage(size, QImage::Format_ARGB32);
    computeDefaultDonor(constPixelsOf(inputs.maskLayer), toPixelRect(hole),
                        pixelsOf(inputs.donorLayer));
    inputs.maskRect = hole;
    inputs.levelCount = levelCountFor(toPixelRect(hole));
    return inputs;
}

} // namespace tessaly
