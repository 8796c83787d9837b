#pragma once

#include <QByteArray>
#include <QImage>

namespace tessaly {

/**
 * @brief Encodes @p image as a 32-bit BMP file, which Qt's writer cannot
 * make (it writes 24 bits for every 32-bit image).
 *
 * An image with an alpha channel gets a version 4 header whose bit fields
 * name the alpha byte, and its colours unpremultiplied; one without gets the
 * plain header and a zero fourth byte. Rows go bottom-up.
 * @return the file's bytes, or empty when the image is too large for BMP.
 */
QByteArray encodeBmp32(const QImage& image);

} // namespace tessaly
