#pragma once

#include "app/jpegblocksource.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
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
class LosslessJpeg : public JpegBlockSource {
public:
    LosslessJpeg();
    ~LosslessJpeg() override;
    LosslessJpeg(const LosslessJpeg&) = delete;
    LosslessJpeg& operator=(const LosslessJpeg&) = delete;

    /**
     * Reads the coefficients of the JPEG stream @p data (shared, not
     * copied, and not kept once read() returns: a caller may hand in the
     * bytes of a file mapped for the call). False when this path cannot
     * take the stream, and @p whyNot says why ("arithmetic coding", "CMYK",
     * a decoder's error, ...): the photo then goes the decoding and
     * encoding way.
     */
    bool read(const QByteArray& data, QString* whyNot);

    /// After read(): the photo's size in pixels, as stored (unturned).
    QSize size() const override;
    /// After read(): the pixels one MCU covers (8 or 16 each way).
    QSize mcuSize() const override;

    /**
     * After read(): the pixels of the MCUs that cover @p area (stored frame,
     * clipped to the photo), exactly as the whole photo's decode gives them
     * (JpegReader: ISLOW, fancy upsampling), in the format it gives (RGB32
     * or 8-bit grey). Only those MCUs and one MCU around them are decoded:
     * their blocks are coded into a small stream of their own, which the
     * decoder reads as it reads the photo; the MCUs around give the
     * upsampling the neighbours it has in the photo. @p origin receives
     * where the image's top-left pixel lies in the photo. A null image, with
     * @p error, when the part cannot be had so (the photo must then be
     * decoded whole).
     */
    QImage decodePart(const QRect& area, QPoint* origin, QString* error) const override;

    /**
     * After read(): the coefficients of block (@p column, @p row) of
     * component @p component (in the frame's order, counted in that
     * component's blocks, the padding of the last MCUs included), in the
     * block's natural row-by-row order. Valid while the blocks do not
     * change.
     */
    const short* block(int component, int row, int column) const;

    /**
     * Replaces the blocks of every MCU that touches() @p maskLayer by the
     * blocks of @p filled, a decoded image of size() (32-bit RGB or 8-bit
     * grey) coded with the source's tables and sampling. Every other block
     * keeps its coefficients. False, with @p error, when the coding fails.
     */
    bool replaceMaskedBlocks(const QImage& filled, const QImage& maskLayer, QString* error);

    /**
     * The same with parts: @p filledPart holds the filled pixels of
     * touchedArea() (or more), its top-left pixel at @p partOffset in the
     * photo; @p mask is placed at @p maskOffset. Only the MCUs around the
     * mask are looked at, so a mask of the hole's size costs no more.
     */
    bool replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset, const QImage& mask,
                             QPoint maskOffset, QString* error) override;

    /**
     * The photo as a JPEG stream, with the source's restart interval and
     * JFIF density. A single-scan baseline source whose Huffman tables can
     * code every new block keeps them, so that the blocks away from the hole
     * keep their very bits and no pass is spent on statistics; otherwise
     * the tables are optimised, and the stream is progressive when the
     * source was. Carries no other marker: the metadata is added to it as to
     * any result. Empty, with @p error, when the coding fails.
     */
    QByteArray write(QString* error) override;

    /// After read() and replaceMaskedBlocks(): whether write() keeps the
    /// source's Huffman tables.
    bool keepsSourceTables() const;

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace tessaly
