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
 * @brief A baseline JPEG photo of one scan without restart markers, held as
 * its coded data: the blocks away from the hole keep their very bits, and
 * no block is held decoded but those of the MCU rows around the hole.
 *
 * The coded data is read once, to find where each MCU row begins and what
 * the DC predictions are there (a row cannot be found otherwise: the codes
 * run on without a boundary). A band of rows then makes a stream of its
 * own, for decoding a part of the photo and for coding new blocks with the
 * source's quantisation (LosslessJpeg, on the band alone). The result is
 * the source's coded data with the rows under the hole coded anew and the
 * first MCU after each of them coded again for its DC difference; every
 * other bit is copied. Where the source's Huffman tables lack a code the
 * new blocks need, it is added after the longest codes where there is room,
 * so that every other code stays; where there is none (tables made for the
 * photo alone), the tables are extended as LosslessJpeg extends them and
 * every other block is given the new codes symbol by symbol, the bits of
 * its values copied.
 *
 * The memory held is the coded data and the blocks of the replaced rows,
 * not the photo's coefficients. Not copyable; one object works on one
 * thread.
 */
class SequentialJpeg : public JpegBlockSource {
public:
    SequentialJpeg();
    ~SequentialJpeg() override;
    SequentialJpeg(const SequentialJpeg&) = delete;
    SequentialJpeg& operator=(const SequentialJpeg&) = delete;

    /**
     * Reads the stream @p data (not kept: a caller may hand in the bytes of
     * a file mapped for the call) and decodes its codes once, to index its
     * rows. False, with @p whyNot, unless it is baseline Huffman 8-bit with
     * one scan holding every component, no restart interval, colours as
     * LosslessJpeg takes them, and coded data that decodes without damage.
     */
    bool read(const QByteArray& data, QString* whyNot);

    QSize size() const override;
    QSize mcuSize() const override;

    /// The pixels of the whole MCUs holding @p area, clipped to the photo,
    /// exactly as the full decode gives them; @p origin receives their
    /// top-left pixel. Decodes the rows around the area alone.
    QImage decodePart(const QRect& area, QPoint* origin, QString* error) const override;

    bool replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset, const QImage& mask,
                             QPoint maskOffset, QString* error) override;

    /// The stream, SOI to EOI, with the source's tables (perhaps with codes
    /// added), frame and scan header, and its JFIF and Adobe segments; no
    /// other marker (the metadata is added afterwards as to any result).
    QByteArray write(QString* error) override;

    /// How write() coded the data.
    enum class Coding {
        Copied,   ///< every block not replaced kept its bits, with the source's tables
        Appended, ///< the same, with codes added to the source's tables
        Recoded   ///< every block given the codes of extended tables
    };
    /// After write().
    Coding coding() const;

    /// After replaceMaskedBlocks(): the MCU rows coded anew.
    int replacedRows() const;

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace tessaly
