#include "app/restartjpeg.h"

#include "app/baselinejpeg.h"
#include "app/losslessjpeg.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

namespace tessaly {

namespace {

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

// A block of MCUs: rows top to bottom, columns left to right (exclusive
// ends), in MCUs.
struct McuBlock {
    int top, bottom, left, right;
};

} // namespace

struct RestartJpeg::State {
    QByteArray data; // the source stream, shared
    BaselineHeader header;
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
    // Whether every row holds whole intervals, so that a block of MCUs may
    // take only some of a row's.
    bool rowsHoldWholeIntervals() const
    {
        return interval < mcusPerRow && mcusPerRow % interval == 0;
    }

    McuBlock blockAround(int top, int bottom, int left, int right) const;
    std::vector<int> intervalsIn(const McuBlock& block) const;
    void appendInterval(QByteArray& out, int index) const;
    QByteArray stream(const McuBlock& block, const std::vector<int>& held) const;
};

// The smallest block of MCUs holding rows @p top to @p bottom and columns
// @p left to @p right (exclusive ends) whose intervals make a stream of
// their own: its rows start and end on interval boundaries, and so do its
// columns in every row, or it spans the whole rows.
McuBlock RestartJpeg::State::blockAround(int top, int bottom, int left, int right) const
{
    McuBlock block{alignDown(top), alignUp(bottom), 0, mcusPerRow};
    if (rowsHoldWholeIntervals()) {
        block.left = left / interval * interval;
        block.right = std::min(mcusPerRow, (right + interval - 1) / interval * interval);
    }
    return block;
}

// The source's intervals that @p block holds, in their order (row by row).
std::vector<int> RestartJpeg::State::intervalsIn(const McuBlock& block) const
{
    std::vector<int> held;
    if (block.left == 0 && block.right == mcusPerRow) {
        for (int k = intervalOfRow(block.top); k < intervalOfRow(block.bottom); ++k)
            held.push_back(k);
        return held;
    }
    for (int row = block.top; row < block.bottom; ++row)
        for (int k = (row * mcusPerRow + block.left) / interval;
             k < (row * mcusPerRow + block.right) / interval; ++k)
            held.push_back(k);
    return held;
}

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

// A stream of its own holding @p block, whose intervals are @p held: the
// source's header with the frame cut to the block, and the intervals with
// their RSTn markers counted from 0.
QByteArray RestartJpeg::State::stream(const McuBlock& block, const std::vector<int>& held) const
{
    const int height =
        std::min(block.bottom * mcu.height(), size.height()) - block.top * mcu.height();
    const int width = std::min(block.right * mcu.width(), size.width()) - block.left * mcu.width();
    QByteArray out = headerWithFrame(bytes(), header, QSize(width, height));
    for (std::size_t n = 0; n < held.size(); ++n) {
        if (n > 0) {
            // The marker after the stream's interval n is RSTn mod 8.
            out.append(char(0xFF));
            out.append(char(0xD0 + (n - 1) % 8));
        }
        appendInterval(out, held[n]);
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
    if (!readBaselineHeader(d->bytes(), data.size(), d->header, whyNot))
        return false;
    if (d->header.interval == 0) {
        *whyNot = QStringLiteral("no restart interval");
        return false;
    }
    d->interval = d->header.interval;
    d->size = d->header.size;
    d->mcu = d->header.mcu;
    d->mcusPerRow = (d->size.width() + d->mcu.width() - 1) / d->mcu.width();
    d->mcuRows = (d->size.height() + d->mcu.height() - 1) / d->mcu.height();

    if (!findIntervals(d->bytes(), data.size(), d->header.dataStart(), d->intervals, whyNot))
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

void RestartJpeg::keepOwnCopy()
{
    QByteArray copy = reservedBytes(d->data.size());
    copy.append(d->data);
    d->data = copy;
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

QImage RestartJpeg::decode(const QRect& wanted, QString* error) const
{
    const QRect area = wanted.intersected(QRect(QPoint(0, 0), d->size));
    if (area.isEmpty()) {
        *error = QStringLiteral("the area lies outside the photo");
        return QImage();
    }
    // One MCU of context each way: the chroma upsampling of a pixel reads
    // the chroma samples around it.
    const QSize mcu = d->mcu;
    const McuBlock block =
        d->blockAround(std::max(0, area.top() / mcu.height() - 1),
                       std::min(d->mcuRows, area.bottom() / mcu.height() + 2),
                       std::max(0, area.left() / mcu.width() - 1),
                       std::min(d->mcusPerRow, area.right() / mcu.width() + 2));
    const QByteArray part = d->stream(block, d->intervalsIn(block));
    const QPoint origin(block.left * mcu.width(), block.top * mcu.height());

    bool damaged = false;
    const QImage image = decodeStreamArea(part, area.translated(-origin), &damaged, error);
    if (image.isNull())
        return QImage();
    if (damaged) {
        *error = QStringLiteral("damaged JPEG data in MCU rows %1 to %2, columns %3 to %4")
                     .arg(block.top)
                     .arg(block.bottom - 1)
                     .arg(block.left)
                     .arg(block.right - 1);
        return QImage();
    }
    return image;
}

namespace {

// The smallest rectangle holding the pixels of @p mask (placed at
// @p offset) that are set and inside @p photo; empty when none is.
QRect setArea(const QImage& mask, QPoint offset, const QRect& photo)
{
    const QRect inside = QRect(offset, mask.size()).intersected(photo);
    QRect area;
    const bool bytes = mask.depth() == 8;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar* line = mask.constScanLine(y - offset.y());
        const auto* words = reinterpret_cast<const quint32*>(line);
        int left = -1, right = -1;
        for (int x = inside.left() - offset.x(); x <= inside.right() - offset.x(); ++x)
            if (bytes ? line[x] != 0 : words[x] != 0) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left >= 0)
            area |= QRect(left + offset.x(), y, right - left + 1, 1);
    }
    return area;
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
    const QRect set = setArea(mask, maskOffset, photo);
    if (set.isEmpty())
        return true;
    const QSize mcu = d->mcu;
    const QRect mcus(QPoint(set.left() / mcu.width(), set.top() / mcu.height()),
                     QPoint(set.right() / mcu.width(), set.bottom() / mcu.height()));
    const McuBlock block =
        d->blockAround(mcus.top(), mcus.bottom() + 1, mcus.left(), mcus.right() + 1);
    const std::vector<int> held = d->intervalsIn(block);

    // The blocks replaced on a stream of the MCUs around the mask alone,
    // whose top-left pixel lies at the photo's `shift`.
    LosslessJpeg part;
    if (!part.read(d->stream(block, held), error)) {
        *error = QStringLiteral("%1 in MCU rows %2 to %3, columns %4 to %5")
                     .arg(*error)
                     .arg(block.top)
                     .arg(block.bottom - 1)
                     .arg(block.left)
                     .arg(block.right - 1);
        return false;
    }
    const QPoint shift(block.left * mcu.width(), block.top * mcu.height());
    if (!part.replaceMaskedBlocks(filledPart, partOffset - shift, mask, maskOffset - shift, error))
        return false;
    if (!part.keepsSourceTables()) {
        d->tablesRefusal = QStringLiteral("the photo's Huffman tables cannot code the new blocks");
        return true;
    }

    // The intervals holding an MCU that touches the mask.
    std::vector<int> touched;
    for (int row = mcus.top(); row <= mcus.bottom(); ++row)
        for (int column = mcus.left(); column <= mcus.right(); ++column)
            if (part.touches(mask, column - block.left, row - block.top, maskOffset - shift)) {
                const int k = int((qint64(row) * d->mcusPerRow + column) / d->interval);
                if (touched.empty() || touched.back() != k)
                    touched.push_back(k);
            }
    if (touched.empty())
        return true;

    // The coded stream's intervals: those of `held`, in its order.
    const QByteArray coded = part.write(error);
    if (coded.isEmpty())
        return false;
    const auto* codedBytes = reinterpret_cast<const uchar*>(coded.constData());
    int at = 2;
    while (at + 4 <= coded.size() && codedBytes[at] == 0xFF && codedBytes[at + 1] != 0xDA)
        at += 2 + bigEndian16(codedBytes + at + 2);
    Intervals found;
    QString why;
    if (at + 4 > coded.size()
        || !findIntervals(codedBytes, coded.size(), at + 2 + bigEndian16(codedBytes + at + 2),
                          found, &why)
        || found.starts.size() != held.size()) {
        *error = QStringLiteral("the coded rows do not hold their restart intervals%1")
                     .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    for (const int k : touched) {
        const auto i = std::size_t(std::lower_bound(held.begin(), held.end(), k) - held.begin());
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
    qint64 grown = 0;
    for (const auto& [k, bytes] : d->replaced)
        grown += bytes.size();
    QByteArray out = reservedBytes(qint64(d->data.size()) + grown);
    out.append("\xFF\xD8", 2);
    for (const BaselineHeader::Segment& s : d->header.segments)
        out.append(d->data.constData() + s.offset, s.length);
    out.append(d->data.constData() + d->header.scan.offset, d->header.scan.length);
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

QImage RestartJpeg::decodePart(const QRect& area, QPoint* origin, QString* error) const
{
    // Whole MCUs, as LosslessJpeg gives them: the blocks to replace lie in
    // the part whatever the area.
    const QRect whole = wholeMcusAround(area);
    *origin = whole.topLeft();
    return decode(whole, error);
}

} // namespace tessaly
