#include "app/restartjpeg.h"

#include "app/imagedecoding.h"
#include "app/losslessjpeg.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace tessaly {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the step that called the library. Warnings that mean the
// data was damaged are counted; those about a header's extras are not, as
// JpegReader does.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int damage = 0;
};

void exitOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void noteWarning(j_common_ptr cinfo, int level)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int code = errors->pub.msg_code;
    if (level < 0 && code != JWRN_ADOBE_XFORM && code != JWRN_JFIF_MAJOR
        && code != JWRN_BOGUS_ICC && code != JWRN_TOO_MUCH_DATA)
        ++errors->damage;
}

void dropMessage(j_common_ptr) {}

void setUp(ErrorManager& errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = exitOnError;
    errors.pub.emit_message = noteWarning;
    errors.pub.output_message = dropMessage;
}

QString messageOf(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    return QString::fromLocal8Bit(text);
}

// A decoder of a stream held in memory.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    bool created = false;

    Decoder()
    {
        setUp(errors);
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

// Decodes rows @p skip to @p skip + @p area's height of the stream, columns
// @p area.left() to its right (counted from the stream's left edge), into
// @p image; @p line holds one decoded row.
bool decodeArea(Decoder& r, const QRect& area, int skip, QImage& image, std::vector<uchar>& line)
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
    const auto first = static_cast<JDIMENSION>(skip);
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

// Why LosslessJpeg and this class do not take the stream whose header
// @p cinfo holds; empty when they do.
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

int bigEndian16(const uchar* at)
{
    return at[0] << 8 | at[1];
}

// A marker segment of the source: marker, length and contents.
struct Segment {
    int offset = 0;
    int length = 0; // with its marker
};

// The restart intervals of a scan's coded data, from @p start on: where each
// begins and where its data ends (at the marker after it). Empty, with
// @p whyNot, when the markers are out of order or the data is cut short.
struct Intervals {
    std::vector<int> starts;
    std::vector<int> ends;
};

bool findIntervals(const uchar* data, int size, int start, Intervals& found, QString* whyNot)
{
    found.starts.assign(1, start);
    found.ends.clear();
    int at = start;
    for (;;) {
        const auto* next =
            static_cast<const uchar*>(std::memchr(data + at, 0xFF, std::size_t(size - at)));
        if (!next) {
            *whyNot = QStringLiteral("the image data is cut short");
            return false;
        }
        const int marker = int(next - data);
        int code = marker + 1;
        while (code < size && data[code] == 0xFF) // fill bytes before a marker
            ++code;
        if (code >= size) {
            *whyNot = QStringLiteral("the image data is cut short");
            return false;
        }
        const uchar kind = data[code];
        if (kind == 0x00) { // a stuffed 0xFF data byte
            at = code + 1;
            continue;
        }
        if (kind >= 0xD0 && kind <= 0xD7) {
            if (int(kind - 0xD0) != int(found.ends.size() % 8)) {
                *whyNot = QStringLiteral("restart markers out of order (RST%1 after interval %2)")
                              .arg(kind - 0xD0)
                              .arg(found.ends.size() + 1);
                return false;
            }
            found.ends.push_back(marker);
            found.starts.push_back(code + 1);
            at = code + 1;
            continue;
        }
        found.ends.push_back(marker);
        if (kind == 0xD9)
            return true;
        *whyNot = kind == 0xDA ? QStringLiteral("more than one scan")
                               : QStringLiteral("a marker inside the image data");
        return false;
    }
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

struct RestartJpeg::State {
    QByteArray data; // the source stream, shared
    // Of the source, in their order: the JFIF and Adobe segments, the
    // tables, the restart interval and the frame (frameIndex); then the scan
    // header, after which the coded data begins.
    std::vector<Segment> header;
    int frameIndex = -1;
    Segment scan;
    Intervals intervals;
    int interval = 0; // MCUs
    QSize size;
    QSize mcu;
    int mcusPerRow = 0;
    int mcuRows = 0;
    // Intervals coded anew, by index; every other one is the source's.
    std::map<int, QByteArray> replaced;
    // Set when a new block needs a code the source's tables lack.
    QString tablesRefusal;

    const uchar* bytes() const { return reinterpret_cast<const uchar*>(data.constData()); }
    int intervalCount() const { return int(intervals.starts.size()); }

    // Rows at which an interval boundary meets a row boundary come every
    // period() MCU rows.
    int period() const { return interval / std::gcd(interval, mcusPerRow); }
    int alignDown(int row) const { return row / period() * period(); }
    int alignUp(int row) const
    {
        return std::min(mcuRows, (row + period() - 1) / period() * period());
    }
    int intervalOfRow(int row) const
    {
        return row >= mcuRows ? intervalCount()
                              : int(qint64(row) * mcusPerRow / interval);
    }

    void appendInterval(QByteArray& out, int index) const;
    QByteArray rows(int first, int end) const;
};

void RestartJpeg::State::appendInterval(QByteArray& out, int index) const
{
    const auto it = replaced.find(index);
    if (it != replaced.end()) {
        out.append(it->second);
        return;
    }
    const std::size_t i = std::size_t(index);
    out.append(data.constData() + intervals.starts[i], intervals.ends[i] - intervals.starts[i]);
}

// A stream of its own holding MCU rows @p first to @p end (exclusive), both
// on interval boundaries: the source's header with the frame's height cut
// to those rows, and their intervals with their RSTn markers counted from 0.
QByteArray RestartJpeg::State::rows(int first, int end) const
{
    QByteArray out;
    out.append("\xFF\xD8", 2);
    for (std::size_t i = 0; i < header.size(); ++i) {
        const Segment& s = header[i];
        const int at = out.size();
        out.append(data.constData() + s.offset, s.length);
        if (int(i) == frameIndex) {
            const int height = std::min(end * mcu.height(), size.height()) - first * mcu.height();
            out[at + 5] = char(height >> 8);
            out[at + 6] = char(height & 0xFF);
        }
    }
    out.append(data.constData() + scan.offset, scan.length);
    const int from = intervalOfRow(first), to = intervalOfRow(end);
    for (int k = from; k < to; ++k) {
        if (k > from) {
            // The marker after the stream's interval n is RSTn mod 8.
            out.append(char(0xFF));
            out.append(char(0xD0 + (k - 1 - from) % 8));
        }
        appendInterval(out, k);
    }
    out.append("\xFF\xD9", 2);
    return out;
}

RestartJpeg::RestartJpeg()
    : d(std::make_unique<State>())
{
}

RestartJpeg::~RestartJpeg() = default;

bool RestartJpeg::read(const QByteArray& data, QString* whyNot)
{
    *d = State();
    d->data = data;
    const uchar* bytes = d->bytes();
    const int size = data.size();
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
            if (segment.length < 10 || d->frameIndex >= 0) {
                *whyNot = QStringLiteral("a damaged frame header");
                return false;
            }
            if (s[4] != 8) {
                *whyNot = QStringLiteral("%1-bit samples").arg(s[4]);
                return false;
            }
            d->size = QSize(bigEndian16(s + 7), bigEndian16(s + 5));
            components = s[9];
            d->frameIndex = int(d->header.size());
            d->header.push_back(segment);
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8)) {
            *whyNot = marker == 0xCC ? QStringLiteral("arithmetic coding") : frameRefusal(marker);
            return false;
        } else if (marker == 0xC4 || marker == 0xDB) {
            if (marker == 0xDB && !quantisationUsable(s, segment.length)) {
                *whyNot = QStringLiteral("a damaged quantisation table");
                return false;
            }
            d->header.push_back(segment);
        } else if (marker == 0xDD) {
            if (segment.length < 6) {
                *whyNot = QStringLiteral("a damaged restart interval");
                return false;
            }
            d->interval = bigEndian16(s + 4);
            d->header.push_back(segment);
        } else if ((marker == 0xE0 && segment.length >= 9 && std::memcmp(s + 4, "JFIF", 5) == 0)
                   || (marker == 0xEE && segment.length >= 9
                       && std::memcmp(s + 4, "Adobe", 5) == 0)) {
            d->header.push_back(segment);
        } else if (marker == 0xDA) {
            if (d->frameIndex < 0) {
                *whyNot = QStringLiteral("image data before the frame header");
                return false;
            }
            if (segment.length < 5 || s[4] != components) {
                *whyNot = QStringLiteral("a scan that does not hold every component");
                return false;
            }
            d->scan = segment;
            break;
        }
    }
    if (d->interval == 0) {
        *whyNot = QStringLiteral("no restart interval");
        return false;
    }
    if (d->size.isEmpty()) {
        *whyNot = QStringLiteral("a frame without a width or height");
        return false;
    }
    if (qint64(d->size.width()) * qint64(d->size.height()) > MaxImagePixels) {
        *whyNot = QStringLiteral("more than %1 million pixels").arg(MaxImagePixels / 1000000);
        return false;
    }

    // libjpeg's reading of the header: the colour space, as the full decode
    // takes it, and the sampling.
    {
        Decoder header;
        if (!readHeader(header, bytes, size)) {
            *whyNot = messageOf(reinterpret_cast<j_common_ptr>(&header.cinfo));
            return false;
        }
        const QString refusal = refusalOf(header.cinfo);
        if (!refusal.isEmpty()) {
            *whyNot = refusal;
            return false;
        }
        // A single-component scan codes one block per MCU, whatever the
        // frame's sampling says.
        const jpeg_decompress_struct& c = header.cinfo;
        d->mcu = c.num_components == 1
            ? QSize(DCTSIZE, DCTSIZE)
            : QSize(c.max_h_samp_factor * DCTSIZE, c.max_v_samp_factor * DCTSIZE);
    }
    d->mcusPerRow = (d->size.width() + d->mcu.width() - 1) / d->mcu.width();
    d->mcuRows = (d->size.height() + d->mcu.height() - 1) / d->mcu.height();

    if (!findIntervals(bytes, size, d->scan.offset + d->scan.length, d->intervals, whyNot))
        return false;
    const qint64 mcus = qint64(d->mcusPerRow) * d->mcuRows;
    const qint64 expected = (mcus + d->interval - 1) / d->interval;
    if (d->intervalCount() != expected) {
        *whyNot = d->intervalCount() < expected
            ? QStringLiteral("restart markers missing (%1 intervals of %2)")
                  .arg(d->intervalCount())
                  .arg(expected)
            : QStringLiteral("more restart intervals than MCUs (%1 of %2)")
                  .arg(d->intervalCount())
                  .arg(expected);
        return false;
    }
    return true;
}

QSize RestartJpeg::size() const
{
    return d->size;
}

QSize RestartJpeg::mcuSize() const
{
    return d->mcu;
}

int RestartJpeg::restartInterval() const
{
    return d->interval;
}

int RestartJpeg::replacedIntervals() const
{
    return int(d->replaced.size());
}

QImage RestartJpeg::decode(const QRect& wanted, QString* error)
{
    const QRect area = wanted.intersected(QRect(QPoint(0, 0), d->size));
    if (area.isEmpty()) {
        *error = QStringLiteral("the area lies outside the photo");
        return QImage();
    }
    // One MCU row of context each way: the chroma upsampling of a row reads
    // the chroma rows above and below it.
    const int mcuHeight = d->mcu.height();
    const int first = d->alignDown(std::max(0, area.top() / mcuHeight - 1));
    const int end = d->alignUp(std::min(d->mcuRows, area.bottom() / mcuHeight + 2));
    const QByteArray part = d->rows(first, end);

    Decoder r;
    if (!readHeader(r, reinterpret_cast<const uchar*>(part.constData()), part.size())) {
        *error = messageOf(reinterpret_cast<j_common_ptr>(&r.cinfo));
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
    if (!decodeArea(r, area, area.top() - first * mcuHeight, image, line)) {
        *error = messageOf(reinterpret_cast<j_common_ptr>(&r.cinfo));
        return QImage();
    }
    if (r.errors.damage > 0) {
        *error = QStringLiteral("damaged JPEG data in MCU rows %1 to %2").arg(first).arg(end - 1);
        return QImage();
    }
    return image;
}

namespace {

// The first and last row of @p mask (placed at @p offset) with a set pixel
// inside @p photo; an invalid pair when there is none.
std::pair<int, int> setRows(const QImage& mask, QPoint offset, const QRect& photo)
{
    const QRect inside = QRect(offset, mask.size()).intersected(photo);
    int first = -1, last = -1;
    const bool bytes = mask.depth() == 8;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar* line = mask.constScanLine(y - offset.y());
        const auto* words = reinterpret_cast<const quint32*>(line);
        for (int x = inside.left() - offset.x(); x <= inside.right() - offset.x(); ++x)
            if (bytes ? line[x] != 0 : words[x] != 0) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    }
    return {first, last};
}

} // namespace

bool RestartJpeg::replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset,
                                      const QImage& mask, QPoint maskOffset, QString* error)
{
    if (mask.depth() != 32 && mask.depth() != 8) {
        *error = QStringLiteral("the mask is neither an 8- nor a 32-bit image");
        return false;
    }
    if (!d->tablesRefusal.isEmpty())
        return true; // write() gives nothing anyway
    const QRect photo(QPoint(0, 0), d->size);
    const auto [top, bottom] = setRows(mask, maskOffset, photo);
    if (top < 0)
        return true;
    const int mcuHeight = d->mcu.height();
    const int first = d->alignDown(top / mcuHeight);
    const int end = d->alignUp(bottom / mcuHeight + 1);

    // The rows' blocks replaced on a stream of those rows alone, whose top
    // lies at the photo's row `shift`.
    LosslessJpeg part;
    if (!part.read(d->rows(first, end), error)) {
        *error = QStringLiteral("%1 in MCU rows %2 to %3").arg(*error).arg(first).arg(end - 1);
        return false;
    }
    const QPoint shift(0, first * mcuHeight);
    if (!part.replaceMaskedBlocks(filledPart, partOffset - shift, mask, maskOffset - shift, error))
        return false;
    if (!part.keepsSourceTables()) {
        d->tablesRefusal = QStringLiteral("the photo's Huffman tables cannot code the new blocks");
        return true;
    }

    // The intervals holding an MCU that touches the mask.
    const QRect columns = QRect(maskOffset, mask.size()).intersected(photo);
    const int mcuWidth = d->mcu.width();
    std::vector<int> touched;
    for (int row = top / mcuHeight; row <= bottom / mcuHeight; ++row)
        for (int column = columns.left() / mcuWidth; column <= columns.right() / mcuWidth;
             ++column)
            if (part.touches(mask, column, row - first, maskOffset - shift)) {
                const int k = int((qint64(row) * d->mcusPerRow + column) / d->interval);
                if (touched.empty() || touched.back() != k)
                    touched.push_back(k);
            }
    if (touched.empty())
        return true;

    // The coded rows' intervals, as the source's, from the first of the rows.
    const QByteArray coded = part.write(error);
    if (coded.isEmpty())
        return false;
    const auto* codedBytes = reinterpret_cast<const uchar*>(coded.constData());
    int at = 2;
    while (at + 4 <= coded.size() && codedBytes[at] == 0xFF && codedBytes[at + 1] != 0xDA)
        at += 2 + bigEndian16(codedBytes + at + 2);
    Intervals found;
    QString why;
    const int from = d->intervalOfRow(first);
    if (at + 4 > coded.size()
        || !findIntervals(codedBytes, coded.size(), at + 2 + bigEndian16(codedBytes + at + 2),
                          found, &why)
        || int(found.starts.size()) != d->intervalOfRow(end) - from) {
        *error = QStringLiteral("the coded rows do not hold their restart intervals%1")
                     .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    for (const int k : touched) {
        const std::size_t i = std::size_t(k - from);
        d->replaced[k] = coded.mid(found.starts[i], found.ends[i] - found.starts[i]);
    }
    return true;
}

QByteArray RestartJpeg::write(QString* whyNot)
{
    if (!d->tablesRefusal.isEmpty()) {
        *whyNot = d->tablesRefusal;
        return QByteArray();
    }
    QByteArray out;
    qint64 grown = 0;
    for (const auto& [k, bytes] : d->replaced)
        grown += bytes.size();
    out.reserve(int(std::min<qint64>(qint64(d->data.size()) + grown, INT_MAX / 2)));
    out.append("\xFF\xD8", 2);
    for (const Segment& s : d->header)
        out.append(d->data.constData() + s.offset, s.length);
    out.append(d->data.constData() + d->scan.offset, d->scan.length);
    // Runs of the source's intervals, with the RSTn markers between them,
    // copied whole; each replaced interval keeps the marker before it and
    // after it, so the numbers stay those of its place.
    const Intervals& intervals = d->intervals;
    int at = intervals.starts.front();
    for (const auto& [k, bytes] : d->replaced) {
        const std::size_t i = std::size_t(k);
        out.append(d->data.constData() + at, intervals.starts[i] - at);
        out.append(bytes);
        at = intervals.ends[i];
    }
    out.append(d->data.constData() + at, intervals.ends.back() - at);
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace tessaly
