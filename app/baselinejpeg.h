#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace tessaly {

/**
 * @brief The markers of a one-scan baseline JPEG stream up to its coded
 * data, taken apart without decoding anything: what RestartJpeg and
 * SequentialJpeg keep of a photo besides its coded data.
 */
struct BaselineHeader {
    /// A marker segment of the stream: its offset, and its length with the
    /// marker.
    struct Segment {
        int offset = 0;
        int length = 0;
    };
    /// In the stream's order: the JFIF and Adobe segments (which say how the
    /// colours are coded), the quantisation and Huffman tables, the restart
    /// interval and the frame; no other marker.
    std::vector<Segment> segments;
    /// The frame's place in segments.
    int frameIndex = -1;
    /// The scan header; the coded data follows it.
    Segment scan;
    /// The restart interval in MCUs; 0 for none.
    int interval = 0;
    /// The stored frame, in pixels.
    QSize size;
    /// The pixels one MCU covers (8 or 16 each way).
    QSize mcu;

    int dataStart() const { return scan.offset + scan.length; }
    int mcusPerRow() const { return (size.width() + mcu.width() - 1) / mcu.width(); }
    int mcuRows() const { return (size.height() + mcu.height() - 1) / mcu.height(); }
};

/**
 * Takes apart the markers of @p bytes up to its coded data into @p header.
 * False, with @p whyNot, unless the stream is baseline Huffman 8-bit with
 * one scan holding every component, its quantisation steps are not 0, and
 * (as LosslessJpeg takes them) its colours are YCbCr with chroma not larger
 * than luma, or grey.
 */
bool readBaselineHeader(const uchar* bytes, int size, BaselineHeader& header, QString* whyNot);

/// Whether the quantisation tables of the DQT segment @p segment (@p length
/// bytes with its marker) are whole and have no step of 0, which a decoder
/// passes over but which the coding of new blocks divides by.
bool quantisationSegmentUsable(const uchar* segment, int length);

/// Why the block-keeping paths do not take the colours or the sampling of
/// the JPEG stream @p bytes, as the decoder reads its header (or the
/// decoder's error); empty when they do.
QString coloursRefusal(const uchar* bytes, int size);

/**
 * Decodes the pixels of @p area (in the stream's frame) of the small JPEG
 * stream @p stream, exactly as the program's full decode gives them: RGB32
 * for colour, Grayscale8 for grey (without the colour space of an ICC
 * profile). Only the columns around the area are transformed. Null, with
 * @p error, when the stream cannot be decoded; @p damaged is set when it
 * decoded with damage.
 */
QImage decodeStreamArea(const QByteArray& stream, const QRect& area, bool* damaged,
                        QString* error);

/// The header's segments and scan header, from SOI on, with the frame's
/// size made @p frame: a stream of its own for a band of @p header's MCUs,
/// whose coded data the caller adds. With @p tables (DHT contents, see
/// addHuffmanDefinition()) in place of the source's Huffman tables.
QByteArray headerWithFrame(const uchar* source, const BaselineHeader& header, QSize frame,
                           const QByteArray& tables = QByteArray());

/// An empty array with room for @p capacity bytes (clamped to what an
/// array holds), in huge pages where the system has them: a photo-sized
/// buffer fresh from malloc otherwise costs a page fault per 4 KB.
QByteArray reservedBytes(qint64 capacity);

inline int bigEndian16(const uchar* at)
{
    return at[0] << 8 | at[1];
}

} // namespace tessaly
