#include "app/baselinejpeg.h"

#include "app/huffmancoding.h"
#include "app/imagedecoding.h"
#include "app/jpegerrors.h"
#include "platform/platform.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace tessaly {

namespace {

// A decoder of a stream held in memory.
struct Decoder {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    bool created = false;

    Decoder()
    {
        setUpJpegErrors(errors);
        cinfo.err = &errors.pub;
    }
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// The steps that may jump keep no object with a destructor in their frames.
bool readHeader(Decoder& r, const uchar* data, int size)
{
    if (setjmp(r.errors.jump))
        return false;
    jpeg_create_decompress(&r.cinfo);
    r.created = true;
    jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r.cinfo, TRUE);
    return true;
}

// Decodes the pixels of @p area (in the stream's own frame) into @p image;
// @p line holds one decoded row.
bool decodeArea(Decoder& r, const QRect& area, QImage& image, std::vector<uchar>& line)
{
    if (setjmp(r.errors.jump))
        return false;
    jpeg_start_decompress(&r.cinfo);
    // Only the blocks of the columns around the area are transformed; the
    // crop starts on an MCU edge at or before its left, so a column of MCUs
    // on each side keeps the chroma upsampling of the area's own columns as
    // the full decode has it.
    const int mcuWidth = r.cinfo.max_h_samp_factor * DCTSIZE;
    const int width = static_cast<int>(r.cinfo.output_width);
    auto left = static_cast<JDIMENSION>(std::max(0, area.left() - mcuWidth));
    auto cropWidth = static_cast<JDIMENSION>(std::min(width, area.right() + 1 + mcuWidth))
        - left;
    jpeg_crop_scanline(&r.cinfo, &left, &cropWidth);
    const int components = r.cinfo.output_components;
    line.resize(std::size_t(cropWidth) * std::size_t(components));
    JSAMPROW row = line.data();
    const auto first = static_cast<JDIMENSION>(area.top());
    while (r.cinfo.output_scanline < first)
        jpeg_read_scanlines(&r.cinfo, &row, 1);
    const std::size_t offset = std::size_t(area.left() - static_cast<int>(left))
        * std::size_t(components);
    for (int y = 0; y < area.height(); ++y) {
        jpeg_read_scanlines(&r.cinfo, &row, 1);
        std::memcpy(image.scanLine(y), line.data() + offset,
                    std::size_t(area.width()) * std::size_t(components));
    }
    jpeg_abort_decompress(&r.cinfo);
    return true;
}

// Why the block-keeping paths do not take the stream whose header @p cinfo
// holds; empty when they do.
QString refusalOf(const jpeg_decompress_struct& cinfo)
{
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
    const bool colour = cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3;
    if (!grey && !colour)
        return cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK
            ? QStringLiteral("CMYK colours")
            : QStringLiteral("colours stored in neither YCbCr nor grey");
    if (colour) {
        const jpeg_component_info* components = cinfo.comp_info;
        if (components[0].h_samp_factor > 2 || components[0].v_samp_factor > 2)
            return QStringLiteral("an unusual chroma sampling");
        for (int c = 1; c < cinfo.num_components; ++c)
            if (components[c].h_samp_factor != 1 || components[c].v_samp_factor != 1)
                return QStringLiteral("an unusual chroma sampling");
    }
    return QString();
}

// Whether the quantisation tables of the DQT segment @p s (@p length bytes
// with its marker) are whole and have no step of 0, which a decoder passes
// over but which the coding of new blocks divides by.
bool quantisationUsable(const uchar* s, int length)
{
    int at = 4;
    while (at < length) {
        const int wide = s[at] >> 4; // 16-bit steps
        if (wide > 1)
            return false;
        ++at;
        const int bytes = DCTSIZE2 * (wide + 1);
        if (at + bytes > length)
            return false;
        for (int k = 0; k < DCTSIZE2; ++k)
            if ((wide ? bigEndian16(s + at + 2 * k) : s[at + k]) == 0)
                return false;
        at += bytes;
    }
    return true;
}

// The kind of coding a start-of-frame marker other than SOF0 and SOF1 names.
QString frameRefusal(uchar marker)
{
    if (marker >= 0xC9)
        return QStringLiteral("arithmetic coding");
    if (marker == 0xC3)
        return QStringLiteral("lossless JPEG");
    if (marker >= 0xC5)
        return QStringLiteral("hierarchical JPEG");
    return QStringLiteral("progressive coding");
}

} // namespace

bool quantisationSegmentUsable(const uchar* segment, int length)
{
    return quantisationUsable(segment, length);
}

QString coloursRefusal(const uchar* bytes, int size)
{
    Decoder r;
    if (!readHeader(r, bytes, size))
        return jpegMessage(reinterpret_cast<j_common_ptr>(&r.cinfo));
    return refusalOf(r.cinfo);
}

bool readBaselineHeader(const uchar* bytes, int size, BaselineHeader& header, QString* whyNot)
{
    using Segment = BaselineHeader::Segment;
    header = BaselineHeader();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        *whyNot = size == 0 ? QStringLiteral("empty file") : QStringLiteral("not a JPEG file");
        return false;
    }
    // The markers up to the scan, taken apart here so that the reason a
    // stream does not qualify can be told before anything is decoded.
    int components = 0;
    int at = 2;
    for (;;) {
        while (at < size && bytes[at] == 0xFF && at + 1 < size && bytes[at + 1] == 0xFF)
            ++at; // fill bytes
        if (at + 4 > size || bytes[at] != 0xFF) {
            *whyNot = QStringLiteral("the header is cut short or damaged");
            return false;
        }
        const uchar marker = bytes[at + 1];
        if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            *whyNot = QStringLiteral("a marker out of place in the header");
            return false;
        }
        const Segment segment{at, 2 + bigEndian16(bytes + at + 2)};
        if (segment.length < 4 || at + segment.length > size) {
            *whyNot = QStringLiteral("the header is cut short or damaged");
            return false;
        }
        const uchar* s = bytes + at;
        at += segment.length;
        if (marker == 0xC0 || marker == 0xC1) {
            if (segment.length < 10 || header.frameIndex >= 0) {
                *whyNot = QStringLiteral("a damaged frame header");
                return false;
            }
            if (s[4] != 8) {
                *whyNot = QStringLiteral("%1-bit samples").arg(s[4]);
                return false;
            }
            header.size = QSize(bigEndian16(s + 7), bigEndian16(s + 5));
            components = s[9];
            header.frameIndex = int(header.segments.size());
            header.segments.push_back(segment);
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8)) {
            *whyNot = marker == 0xCC ? QStringLiteral("arithmetic coding") : frameRefusal(marker);
            return false;
        } else if (marker == 0xC4 || marker == 0xDB) {
            if (marker == 0xDB && !quantisationUsable(s, segment.length)) {
                *whyNot = QStringLiteral("a damaged quantisation table");
                return false;
            }
            header.segments.push_back(segment);
        } else if (marker == 0xDD) {
            if (segment.length < 6) {
                *whyNot = QStringLiteral("a damaged restart interval");
                return false;
            }
            header.interval = bigEndian16(s + 4);
            header.segments.push_back(segment);
        } else if ((marker == 0xE0 && segment.length >= 9 && std::memcmp(s + 4, "JFIF", 5) == 0)
                   || (marker == 0xEE && segment.length >= 9
                       && std::memcmp(s + 4, "Adobe", 5) == 0)) {
            header.segments.push_back(segment);
        } else if (marker == 0xDA) {
            if (header.frameIndex < 0) {
                *whyNot = QStringLiteral("image data before the frame header");
                return false;
            }
            if (segment.length < 5 || s[4] != components) {
                *whyNot = QStringLiteral("a scan that does not hold every component");
                return false;
            }
            header.scan = segment;
            break;
        }
    }
    if (header.size.isEmpty()) {
        *whyNot = QStringLiteral("a frame without a width or height");
        return false;
    }
    if (qint64(header.size.width()) * qint64(header.size.height()) > MaxImagePixels) {
        *whyNot = QStringLiteral("more than %1 million pixels").arg(MaxImagePixels / 1000000);
        return false;
    }

    // libjpeg's reading of the header: the colour space, as the full decode
    // takes it, and the sampling.
    Decoder r;
    if (!readHeader(r, bytes, size)) {
        *whyNot = jpegMessage(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return false;
    }
    const QString refusal = refusalOf(r.cinfo);
    if (!refusal.isEmpty()) {
        *whyNot = refusal;
        return false;
    }
    // A single-component scan codes one block per MCU, whatever the frame's
    // sampling says.
    const jpeg_decompress_struct& c = r.cinfo;
    header.mcu = c.num_components == 1
        ? QSize(DCTSIZE, DCTSIZE)
        : QSize(c.max_h_samp_factor * DCTSIZE, c.max_v_samp_factor * DCTSIZE);
    return true;
}

QImage decodeStreamArea(const QByteArray& stream, const QRect& area, bool* damaged,
                        QString* error)
{
    *damaged = false;
    Decoder r;
    if (!readHeader(r, reinterpret_cast<const uchar*>(stream.constData()), stream.size())) {
        *error = jpegMessage(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return QImage();
    }
    const bool grey = r.cinfo.num_components == 1;
    // Straight into RGB32's memory order; libjpeg-turbo sets the X byte to
    // 0xFF, as JpegReader has it.
    r.cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
    QImage image(area.size(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        *error = QStringLiteral("not enough memory for the area's pixels");
        return QImage();
    }
    std::vector<uchar> line;
    if (!decodeArea(r, area, image, line)) {
        *error = jpegMessage(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return QImage();
    }
    *damaged = r.errors.damage > 0;
    return image;
}

QByteArray reservedBytes(qint64 capacity)
{
    QByteArray bytes;
    bytes.reserve(int(std::clamp<qint64>(capacity, 0, INT_MAX / 2)));
    platform::adviseHugePages(bytes.data(), std::size_t(bytes.capacity()));
    return bytes;
}

QByteArray headerWithFrame(const uchar* source, const BaselineHeader& header, QSize frame,
                           const QByteArray& tables)
{
    QByteArray out;
    out.append("\xFF\xD8", 2);
    for (std::size_t i = 0; i < header.segments.size(); ++i) {
        const BaselineHeader::Segment& s = header.segments[i];
        if (!tables.isEmpty() && source[s.offset + 1] == 0xC4)
            continue;
        const int at = out.size();
        out.append(reinterpret_cast<const char*>(source) + s.offset, s.length);
        if (int(i) == header.frameIndex) {
            out[at + 5] = char(frame.height() >> 8);
            out[at + 6] = char(frame.height() & 0xFF);
            out[at + 7] = char(frame.width() >> 8);
            out[at + 8] = char(frame.width() & 0xFF);
        }
    }
    if (!tables.isEmpty())
        appendHuffmanSegment(out, tables);
    out.append(reinterpret_cast<const char*>(source) + header.scan.offset, header.scan.length);
    return out;
}

} // namespace tessaly
