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

/**
 * @brief Reduces any image to a sampling layer: ARGB32, CopyFromValue where
 * fills may copy from, NeverCopyValue where they never may, 0 elsewhere.
 *
 * Each pixel is read on its own; one at least half opaque counts. Blue ones
 * (blue at least 128, red and green under it) are never to be copied from,
 * as are the program's own NeverCopyValue pixels; green ones (green at least
 * 128, red and blue under it) and light ones (grey value at least 128, as
 * white) may be copied from. Everything else, black and transparent pixels
 * included, means neither.
 */
QImage samplingLayerFromImage(const QImage& image);

/// Reads a sampling file into a sampling layer; a null image when it cannot
/// be read or is refused, and then @p status says why.
QImage loadSamplingLayer(const QString& path, ReadStatus* status = nullptr);

/// The sampling file that goes with mask file @p maskPath: beside it, its
/// name without the suffix followed by ".sample.png" (mask.png gives
/// mask.sample.png). A mask file keeps the mask only, so programs that know
/// nothing of sampling still read it as a plain mask.
QString samplingPathFor(const QString& maskPath);

} // namespace tessaly
