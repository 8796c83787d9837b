#pragma once

#include "app/imagedecoding.h"

#include <QImage>
#include <QString>

namespace tessaly {

/**
 * @brief Reduces any image to a mask layer: ARGB32, MaskValue where masked,
 * 0 elsewhere.
 *
 * Each pixel is read on its own: it is masked when it is the mask colour,
 * opaque red (the program's own mask files, red on transparent, and red on
 * black), or when its grey value after compositing over black is at least
 * 128 (white on black; JPEG noise in the black and transparent pixels do not
 * count). So no pixel changes how the others are read.
 */
QImage maskLayerFromImage(QImage image);

/// The share of @p maskLayer's pixels that are masked (non-zero words), 0..1.
double maskedFraction(const QImage& maskLayer);

/// Reads a mask file into a mask layer; a null image when it cannot be read
/// or is refused (see readImageFile()), and then @p status says why.
QImage loadMaskLayer(const QString& path, ReadStatus* status = nullptr);

} // namespace tessaly
