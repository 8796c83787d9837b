#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessaly {

/// What a TIFF file holds, beyond its first image's pixels.
struct TiffLayout {
    bool valid = false;   ///< libtiff could read the file's first directory
    int compression = 1;  ///< the first image's Compression tag (1: none)
    int bitsPerPixel = 0; ///< the first image's bits per sample times samples per pixel
    int pageCount = 0;    ///< the images (directories) in the file
};

/// The layout of the TIFF file held in @p data (@p size bytes).
TiffLayout tiffLayoutOf(const uchar* data, qint64 size);

/**
 * @brief Encodes @p image as a single-image TIFF file with libtiff.
 *
 * The pixels are written as they are: 1-bit, 8-bit palette, 8 or 16-bit
 * grey, RGB or RGB with unassociated alpha, 8 or 16 bits a sample; other
 * formats go through 32-bit RGB. @p compression is a TIFF Compression tag
 * value; one that libtiff cannot write, or that does not suit the pixels
 * (JPEG for palette, 1-bit or 16-bit images, fax for anything but 1-bit
 * ones), gives LZW instead, which every reader knows and which loses nothing.
 * The colour space's ICC profile and the resolution are written too.
 *
 * @param jpegQuality 1..100, for JPEG compression.
 * @param error receives libtiff's reason when nothing could be encoded.
 * @return the file's bytes, or empty on failure.
 */
QByteArray encodeTiff(const QImage& image, int compression, int jpegQuality,
                      QString* error = nullptr);

} // namespace tessaly
