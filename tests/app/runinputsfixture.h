// Run inputs for tests of the batch run: a rectangular hole, its donor band
// derived as the canvas derives it.
#pragma once

#include "app/batchrun.h"
#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace tessaly {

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
