#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

class LosslessJpeg;

/**
 * @brief A JPEG photo held as its blocks, as a run that keeps them fills it:
 * only the pixels the fill reads are decoded, only the MCUs under the hole
 * get new blocks, and every other block comes back as it was.
 *
 * LosslessJpeg holds every block's coefficients; RestartJpeg holds a photo
 * with restart markers as its coded intervals, and decodes and codes only
 * those around the hole. Coordinates are the stored (unturned) frame's.
 */
class JpegBlockSource {
public:
    virtual ~JpegBlockSource() = default;

    /// The photo's size in pixels, as stored.
    virtual QSize size() const = 0;
    /// The pixels one MCU covers (8 or 16 each way).
    virtual QSize mcuSize() const = 0;

    /**
     * The pixels of @p area and perhaps more around it, exactly as the
     * program's decoder gives the photo's (RGB32 or 8-bit grey); @p origin
     * receives where the image's top-left pixel lies. Null, with @p error,
     * when they cannot be had so: the photo must then be decoded whole.
     */
    virtual QImage decodePart(const QRect& area, QPoint* origin, QString* error) const = 0;

    /**
     * Whether the MCU at (@p column, @p row), counted in MCUs, holds a pixel
     * that is set (not 0) in @p mask, an 8- or 32-bit image whose top-left
     * pixel lies at @p maskOffset in the photo (outside it nothing is set).
     * The MCUs past the image's edge count their pixels inside it.
     */
    bool touches(const QImage& mask, int column, int row, QPoint maskOffset = QPoint()) const;

    /// The pixels of the MCUs that touch() @p mask (placed at @p maskOffset),
    /// as the smallest rectangle holding them, clipped to the photo; empty
    /// when none does.
    QRect touchedArea(const QImage& mask, QPoint maskOffset = QPoint()) const;

    /**
     * Gives every MCU that holds a set pixel of @p mask the blocks of
     * @p filledPart (its top-left pixel at @p partOffset; it covers those
     * MCUs), coded with the photo's own quantisation and sampling. False,
     * with @p error, when the coding fails.
     */
    virtual bool replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset,
                                     const QImage& mask, QPoint maskOffset, QString* error) = 0;

    /// The photo as a JPEG stream without metadata markers; empty, with
    /// @p error, when it cannot be written so.
    virtual QByteArray write(QString* error) = 0;

protected:
    /// The MCUs that may touch a mask lying over @p maskRect, counted in
    /// MCUs; empty when the mask lies outside the photo.
    QRect mcusUnder(const QRect& maskRect) const;

    /// The pixels of the whole MCUs holding @p area, clipped to the photo;
    /// empty when the area lies outside it.
    QRect wholeMcusAround(const QRect& area) const;

    /// A stream of the photo's MCU rows @p top to @p bottom (exclusive), as
    /// the photo now stands, with its quantisation and sampling; empty,
    /// with @p error, when it cannot be made.
    using BandStream = std::function<QByteArray(int top, int bottom, QString* error)>;

    /**
     * decodePart() for a photo that makes streams of its MCU rows: the rows
     * of @p area's whole MCUs and one more above and below (for the chroma
     * upsampling of their edges) decoded from such a stream, the whole MCUs
     * cut out.
     */
    QImage decodePartOfBand(const QRect& area, const BandStream& bandOf, QPoint* origin,
                            QString* error) const;

    /// What replaceMaskedBlocksOnBand() hands on: MCU row @p row, whose
    /// blocks @p band holds from MCU row @p top of the photo on.
    using KeepRow = std::function<void(int row, const LosslessJpeg& band, int top)>;

    /**
     * replaceMaskedBlocks() for a photo that makes streams of its MCU rows:
     * the new blocks are coded by LosslessJpeg on a stream of the rows the
     * mask touches, and each row with an MCU under the mask is handed to
     * @p keepRow.
     */
    bool replaceMaskedBlocksOnBand(const QImage& filledPart, QPoint partOffset,
                                   const QImage& mask, QPoint maskOffset,
                                   const BandStream& bandOf, const KeepRow& keepRow,
                                   QString* error) const;

    JpegBlockSource() = default;
    JpegBlockSource(const JpegBlockSource&) = default;
    JpegBlockSource& operator=(const JpegBlockSource&) = default;
};

/**
 * The JPEG photo @p data held as its blocks the cheapest way its coding
 * allows: as its restart intervals (RestartJpeg), as its coded bits
 * (SequentialJpeg, a baseline photo of one scan), or as its coefficients
 * (LosslessJpeg, progressive photos and what the others refuse). Nothing
 * holds @p data past the call (it may be a file's mapping). Null, with
 * @p whyNot, when none takes it.
 */
std::unique_ptr<JpegBlockSource> readJpegBlocks(const QByteArray& data, QString* whyNot);

} // namespace tessaly
