#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace tessaly {

/**
 * @brief A JPEG photo held as its 8 x 8 blocks of quantised coefficients, so
 * that a fill changes only the blocks under the hole and every other block
 * comes back bit for bit.
 *
 * The blocks are replaced a whole MCU at a time (the blocks of every
 * component that cover one MCU's pixels): a subsampled chroma block spans
 * the luma blocks of its MCU. The new blocks are the filled pixels coded
 * with the source's own quantisation tables and sampling, so the pixels of
 * a replaced MCU that lie outside the hole differ from the source by one
 * quantisation at most.
 *
 * Takes baseline and progressive Huffman-coded 8-bit streams in YCbCr of any
 * sampling whose chroma is not larger than its luma (4:4:4, 4:2:2, 4:2:0,
 * 4:4:0) and in grey. Not copyable; one object works on one thread.
 */
class LosslessJpeg {
public:
    LosslessJpeg();
    ~LosslessJpeg();
    LosslessJpeg(const LosslessJpeg&) = delete;
    LosslessJpeg& operator=(const LosslessJpeg&) = delete;

    /**
     * Reads the coefficients of the JPEG stream @p data (shared, not
     * copied). False when this path cannot take the stream, and @p whyNot
     * says why ("arithmetic coding", "CMYK", a decoder's error, ...): the
     * photo then goes the decoding and encoding way.
     */
    bool read(const QByteArray& data, QString* whyNot);

    /// After read(): the photo's size in pixels, as stored (unturned).
    QSize size() const;
    /// After read(): the pixels one MCU covers (8 or 16 each way).
    QSize mcuSize() const;

    /**
     * Whether the MCU at (@p column, @p row), counted in MCUs, holds a pixel
     * that is set (not 0) in @p maskLayer, an 8- or 32-bit image of size().
     * The MCUs past the image's edge count their pixels inside it.
     */
    bool touches(const QImage& maskLayer, int column, int row) const;

    /**
     * Replaces the blocks of every MCU that touches() @p maskLayer by the
     * blocks of @p filled, a decoded image of size() (32-bit RGB or 8-bit
     * grey) coded with the source's tables and sampling. Every other block
     * keeps its coefficients. False, with @p error, when the coding fails.
     */
    bool replaceMaskedBlocks(const QImage& filled, const QImage& maskLayer, QString* error);

    /**
     * The photo as a JPEG stream: the coefficients entropy-coded with
     * optimised Huffman tables, progressive when the source was, with the
     * source's restart interval and JFIF density. Carries no other marker:
     * the metadata is added to it as to any result. Empty, with @p error,
     * when the coding fails.
     */
    QByteArray write(QString* error);

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace tessaly
