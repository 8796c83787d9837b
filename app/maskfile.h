#pragma once

#include <QImage>
#include <QString>

namespace tessaly {

/**
 * @brief Reduces any image to a mask layer: ARGB32, MaskValue where masked,
 * 0 elsewhere.
 *
 * An image with an alpha channel that is not opaque everywhere is masked
 * where its alpha is at least 128 (the program's own mask files: opaque red on
 * transparent). Any other image, grey, black and white, colour or fully
 * opaque, is masked where its grey value is at least 128, so white on black
 * works and JPEG noise in the black does not count.
 */
QImage maskLayerFromImage(QImage image);

/// Reads a mask file into a mask layer; a null image when it cannot be read
/// or is refused (see readImageFile()).
QImage loadMaskLayer(const QString& path);

} // namespace tessaly
