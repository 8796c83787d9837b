#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessaly {

/// Pages are counted up to this many; a file of more is not filled.
constexpr int MaxTiffPages = 10000;

/// What a TIFF file holds, beyond its first image's pixels.
struct TiffLayout {
    bool valid = false;   ///< libtiff could read the file's first directory
    int compression = 1;  ///< the first image's Compression tag (1: none)
    int bitsPerPixel = 0; ///< the first image's bits per sample times samples per pixel
    int pageCount = 0;    ///< the images (directories) in the file
    bool bigEndian = false; ///< the file's byte order is Motorola's ("MM")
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
 * @param bigEndian write in Motorola byte order ("MM") rather than Intel's.
 * @param pageCount more than 1: the image is the first page of a document
 *        of that many (withOtherPages() adds the others).
 * @return the file's bytes, or empty on failure.
 */
QByteArray encodeTiff(const QImage& image, int compression, int jpegQuality,
                      QString* error = nullptr, bool bigEndian = false, int pageCount = 1);

/**
 * @brief The TIFF file @p firstPage (a single image, as encodeTiff() and the
 * metadata writer make it) followed by every page but the first of the TIFF
 * file @p source: a multi-page file whose first page is replaced.
 *
 * The other pages are copied byte for byte, their directories and data
 * moved behind the new first page, with every offset in them (values,
 * strips, tiles, sub-directories) moved along; the source's first page is
 * left out, and so are reduced copies (previews) among the pages, which
 * would still show the first page as it was. Both files must have the same
 * byte order.
 *
 * @param error receives why the pages cannot be joined (a BigTIFF file, a
 *        directory the copy does not understand, a file past 4 GiB).
 * @param previewsLeftOut receives the number of previews left out.
 * @return the joined file, or empty on failure.
 */
QByteArray withOtherPages(const QByteArray& firstPage, const QByteArray& source,
                          QString* error = nullptr, int* previewsLeftOut = nullptr);

} // namespace tessaly
