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
 * @brief A progressive JPEG photo (or a sequential one coded in several
 * scans, each coding its blocks whole), with or without restart markers,
 * held as its coded scans: the blocks away from the hole keep their very
 * bits in every scan, and no block is held decoded but those of the MCU
 * rows around the hole. The memory held is the coded data, not the
 * photo's coefficients. A restart interval without a replaced row is
 * copied whole.
 *
 * Each scan is read once, to find where each of its rows begins, how many
 * blocks of a run of blocks without codes (an end-of-band run) are still to
 * come there, and the DC predictions. Reading a refining scan needs to know
 * which coefficients earlier scans made non-zero: one bit a coefficient is
 * kept for the whole photo while the scans are read.
 *
 * A band of rows is decoded from every scan into coefficients, for decoding
 * a part of the photo and for coding new blocks with the source's
 * quantisation (LosslessJpeg, on a stream of the band alone). The result
 * is every scan of the source with the rows under the hole coded anew: a
 * run that reaches into them is cut short there and one that goes on past
 * them is coded again after them, the first DC value after them is coded
 * again for its difference, and every other bit is copied. Where a scan's
 * Huffman table lacks a code the new blocks need, it is added after the
 * longest codes where there is room, so that every other code stays; where
 * there is none (tables made for the photo alone often have none), the
 * table is extended as LosslessJpeg extends it and the scan's symbols are
 * given its codes, the bits of their values copied. Reading a refining scan
 * so needs what it read when indexed: one bit a coefficient of its
 * component, kept for each refining scan.
 *
 * Not copyable; one object works on one thread.
 */
class ProgressiveJpeg : public JpegBlockSource {
public:
    ProgressiveJpeg();
    ~ProgressiveJpeg() override;
    ProgressiveJpeg(const ProgressiveJpeg&) = delete;
    ProgressiveJpeg& operator=(const ProgressiveJpeg&) = delete;

    /**
     * Reads the stream @p data (not kept: a caller may hand in the bytes of
     * a file mapped for the call) and decodes its codes once, to index the
     * rows of its scans. False, with @p whyNot, unless it is
     * progressive (or sequential) Huffman 8-bit, in colours as
     * LosslessJpeg takes them, with a progression the format allows that
     * leaves no coefficient the decoder smooths short of bits, and coded
     * data that decodes without damage.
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

    /// The stream, SOI to EOI: the source's JFIF and Adobe segments,
    /// quantisation tables and frame, then each of its scans with the
    /// Huffman tables before it (perhaps with codes added); no other
    /// marker (the metadata is added afterwards as to any result).
    QByteArray write(QString* error) override;

    /// How write() coded the data.
    enum class Coding {
        Copied,   ///< every block not replaced kept its bits, with the source's tables
        Appended, ///< the same, with codes added to some of the source's tables
        Recoded   ///< the symbols of some scan given the codes of extended tables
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
