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
 * @brief A baseline JPEG photo with restart markers, worked on one restart
 * interval at a time: only the intervals around a hole are decoded and coded
 * again, and every other interval is copied as bytes, without entropy
 * decoding.
 *
 * A restart interval is a run of MCUs whose coded data starts afresh (the
 * DC predictions are reset, and the data is padded to a whole byte and
 * followed by an RSTn marker), so an interval can be taken out of the
 * stream, decoded, replaced or copied on its own. A block of MCUs whose
 * rows start and end on interval boundaries, and whose columns do in every
 * row (when the interval divides the row; else the whole rows), makes a
 * small JPEG stream of its own: the source's tables, a frame of the block's
 * size, the same interval, the block's intervals. That is what is decoded
 * with libjpeg, and what LosslessJpeg replaces the blocks of, so no Huffman
 * coding is done here. Its intervals that hold a
 * replaced MCU are then spliced into the source's stream in place of the old
 * ones; they are coded with the source's own Huffman tables, or not at all.
 *
 * Not copyable; one object works on one thread. The source's bytes are
 * shared (QByteArray), not copied.
 */
class RestartJpeg : public JpegBlockSource {
public:
    RestartJpeg();
    ~RestartJpeg() override;
    RestartJpeg(const RestartJpeg&) = delete;
    RestartJpeg& operator=(const RestartJpeg&) = delete;

    /**
     * Takes @p data (shared, not copied) and finds its restart intervals
     * from their markers.
     * False, with @p whyNot, unless the stream is baseline Huffman 8-bit with
     * one scan holding every component, a restart interval, and every RSTn
     * marker in order; and, as LosslessJpeg, in YCbCr with chroma not larger
     * than luma or in grey. Nothing is entropy decoded here.
     */
    bool read(const QByteArray& data, QString* whyNot);

    /// After read(): holds a copy of the stream of its own, so that the
    /// bytes read() was given (a file's mapping) may go.
    void keepOwnCopy();

    /// After read(): the stored (unturned) frame, in pixels.
    QSize size() const override;
    /// After read(): the pixels one MCU covers (8 or 16 each way).
    QSize mcuSize() const override;
    /// After read(): the MCUs of one restart interval.
    int restartInterval() const;

    /**
     * The pixels of @p area (stored frame, clipped to the photo) exactly as
     * the program's full decode (JpegReader) gives them: RGB32 for colour,
     * Grayscale8 for grey (without the colour space of an ICC profile).
     * Decodes only the intervals that cover the area and one MCU around it,
     * which the upsampling of the chroma reads. Null, with @p error, when
     * the area is empty or an interval is damaged.
     */
    QImage decode(const QRect& area, QString* error) const;

    /**
     * As LosslessJpeg::replaceMaskedBlocks(): the MCUs that touch @p mask
     * (its top-left pixel at @p maskOffset in the photo) get the blocks of
     * @p filledPart (its top-left pixel at @p partOffset; it covers those
     * MCUs), coded with the source's quantisation and sampling. Only the
     * intervals around those MCUs are decoded. May be called again; false,
     * with @p error, when the coding fails or an interval is damaged.
     */
    bool replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset, const QImage& mask,
                             QPoint maskOffset, QString* error) override;

    /// After replaceMaskedBlocks(): the restart intervals replaced so far.
    int replacedIntervals() const;

    /**
     * The whole stream, SOI to EOI: the source's quantisation and Huffman
     * tables, frame, restart interval and scan header, and its JFIF and
     * Adobe segments, which say how its colours are coded; no other marker
     * (the metadata is added afterwards as to any result). Every interval
     * without a replaced MCU is copied as bytes. Empty, with @p whyNot, when
     * the source's Huffman tables cannot code a new block (the caller then
     * takes the path that codes the whole photo anew).
     */
    QByteArray write(QString* whyNot) override;

    /// decode() of the whole MCUs holding @p area, clipped to the photo;
    /// @p origin receives their top-left pixel.
    QImage decodePart(const QRect& area, QPoint* origin, QString* error) const override;

    struct State;

private:
    std::unique_ptr<State> d;
};

} // namespace tessaly
