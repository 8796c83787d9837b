#include "app/progressivejpeg.h"

#include "app/baselinejpeg.h"
#include "app/huffmancoding.h"
#include "app/imagedecoding.h"
#include "app/jpegscans.h"
#include "app/losslessjpeg.h"
#include "app/progressivecoding.h"
#include "engine/hugepages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

namespace tessaly {

using namespace progressive;

namespace {

// The DC predictions of a scan's components.
using Predictions = std::array<int, 4>;

// Where a row of a scan begins: the bit its first block's codes begin at,
// the decoder's state there, and the code of the run of blocks without
// codes (an end-of-band run) that reaches into the row, if one does.
struct RowMark {
    qint64 position = 0;
    int run = 0;               // blocks of the run still to come, this row's first included
    int runLength = 0;         // the whole run, as its code says
    qint64 runCode = 0;        // where the run's code begins
    qint64 runCodeEnd = 0;     // and where it ends, its extra bits included
    Predictions predictions{};
};

// Coded data taken out of its stuffing, then 8 zero bytes: as large as the
// scan, in huge pages where the system has them.
using CodedData = std::vector<uchar, HugePageAllocator<uchar>>;

struct ScanData {
    CodedData coded;
    qint64 bits = 0;
    // The scan's units (MCUs, or blocks of its one component), the blocks
    // of each and the units of a row; the units of a restart interval (0:
    // none).
    int units = 0;
    int blocksPerUnit = 1;
    int unitsPerRow = 0;
    int interval = 0;
    // Where each restart interval's codes begin, a byte's first bit (one
    // interval when there are none), and where they end.
    std::vector<qint64> intervalStarts;
    std::vector<qint64> intervalEnds;
    std::vector<RowMark> rows; // one per row of the scan, then its end
};

// Which coefficients of each block of a component are not 0, a bit each in
// the order they are coded: what reading a refining scan needs.
using NonZeroMasks = std::vector<quint64>;

// A block as the decoder reads it into. Which of its coefficients are not 0
// is all that reading a refining scan needs: the photo is indexed with
// those alone (NonZeroBits), a scan given new codes reads what they were
// when it began (History), and a band is decoded into its coefficients
// (Coefficients).
// Which coefficients of a block are not 0, a bit each: noted as they
// become so (the photo being indexed), or as they were when a refining scan
// began (a scan given new codes: those it makes non-zero lie before the
// coefficient it reads next, so they need not be noted).
template <bool Notes>
struct NonZeroMask {
    static constexpr bool takesBits = false;
    std::conditional_t<Notes, quint64*, const quint64*> bits;

    bool isSet(int k) const { return (*bits >> k) & 1; }
    void set(int k, int)
    {
        if constexpr (Notes)
            *bits |= quint64(1) << k;
    }
    void setDc(int) {}
    void refineDc(int) {}
    void refine(int, int) {}
    int setFrom(quint64 band, int from) const
    {
        return from < 64 ? __builtin_popcountll(*bits & band & (~quint64(0) << from)) : 0;
    }
};

using NonZeroBits = NonZeroMask<true>;
using History = NonZeroMask<false>;

struct Coefficients {
    static constexpr bool takesBits = true;
    qint16* z; // natural order

    bool isSet(int k) const { return z[NaturalOf[k]] != 0; }
    void set(int k, int value) { z[NaturalOf[k]] = qint16(value); }
    void setDc(int value) { z[0] = qint16(value); }
    void refineDc(int bit) { z[0] = qint16(z[0] | bit); }
    // One more bit of a coefficient not 0: away from 0 if not set yet.
    void refine(int k, int bit)
    {
        qint16& c = z[NaturalOf[k]];
        if ((c & bit) == 0)
            c = qint16(c >= 0 ? c + bit : c - bit);
    }
    int setFrom(quint64, int) const { return 0; }
};

// Reads a scan's codes from a row's mark on: the format's progressive
// decoding, a block at a time. Every read returns false on damage (a code
// the table lacks, coefficients past the band).
//
// Given new tables, it codes every symbol it reads again with them into a
// writer, and copies every other bit: the scan given new codes, its blocks
// not taken apart. It then stops before the symbol at a given bit.
class ScanReader {
public:
    /// Reads from @p mark, the start of the scan's block @p block (counted
    /// in the scan's order).
    ScanReader(const Scan& scan, const ScanData& data, const RowMark& mark, qint64 block)
        : scan_(scan)
        , data_(data)
        , reader_(data.coded.data(), data.bits, mark.position)
        , block_(block)
        , run_(mark.run)
        , runLength_(mark.runLength)
        , runCode_(mark.runCode)
        , runCodeEnd_(mark.runCodeEnd)
        , predictions_(mark.predictions)
        , band_(scan.band())
    {
    }

    /// Codes what it reads from here on into @p writer with @p dc and
    /// @p ac, up to the symbol at bit @p stop (-1: none).
    void recodeInto(BitWriter& writer, const std::array<HuffmanTable, 4>& dc,
                    const std::array<HuffmanTable, 4>& ac, qint64 stop)
    {
        out_ = &writer;
        outDc_ = &dc;
        outAc_ = &ac;
        stop_ = stop;
    }
    /// Whether it stopped at the bit recodeInto() gave.
    bool stopped() const { return stopped_; }

    /// Notes in @p ends where each restart interval's codes end; an
    /// interval whose codes run into the next or end a whole byte short of
    /// it makes damaged() true.
    void noteIntervalEnds(std::vector<qint64>* ends) { ends_ = ends; }
    bool damaged() const { return damaged_; }

    RowMark mark() const
    {
        return RowMark{reader_.position(), run_, runLength_, runCode_, runCodeEnd_,
                       predictions_};
    }
    qint64 position() const { return reader_.position(); }
    bool overrun() const { return reader_.overrun(); }

    /// Reads the next block into @p block, of the scan's component
    /// @p inScan; at the end of a restart interval, goes on to the next.
    template <class Block>
    bool block(Block block, std::size_t inScan)
    {
        if (!readBlock(block, inScan))
            return false;
        if (data_.interval > 0 && ++block_ % data_.blocksPerUnit == 0) {
            const qint64 unit = block_ / data_.blocksPerUnit;
            if (unit % data_.interval == 0 && unit < data_.units)
                restart(std::size_t(unit / data_.interval));
        }
        return true;
    }

    // A DC scan's first bits: component @p inScan's next value.
    bool dcValue(std::size_t inScan, int& value)
    {
        const auto slot = std::size_t(scan_.components[inScan].dcSlot);
        int size = 0;
        int difference = 0;
        if (!out_) {
            if (!symbolWithValue(scan_.dc[slot], size, difference) || size > 15)
                return false;
        } else {
            if (!symbol(false, slot, size) || size > 15)
                return false;
            difference = extended(size);
        }
        predictions_[inScan] += difference;
        value = predictions_[inScan];
        return true;
    }

private:
    // The state the decoder starts interval @p k with.
    void restart(std::size_t k)
    {
        const qint64 start = data_.intervalStarts[k];
        if (ends_) {
            (*ends_)[k - 1] = reader_.position();
            damaged_ = damaged_ || reader_.position() > start || start - reader_.position() >= 8;
        }
        reader_ = BitReader(data_.coded.data(), data_.bits, start);
        run_ = 0;
        runLength_ = 0;
        runCode_ = runCodeEnd_ = 0;
        predictions_ = Predictions{};
    }

    template <class Block>
    bool readBlock(Block block, std::size_t inScan)
    {
        const ScanComponent& component = scan_.components[inScan];
        if (scan_.isDc()) {
            if (scan_.ah > 0) {
                if (bits(1))
                    block.refineDc(1 << scan_.al);
                return true;
            }
            int value = 0;
            if (!dcValue(inScan, value))
                return false;
            block.setDc(int(quint32(value) << scan_.al));
            return true;
        }
        const auto slot = std::size_t(component.acSlot);
        if (scan_.sequential) {
            int value = 0;
            if (!dcValue(inScan, value))
                return false;
            block.setDc(value);
            return acWhole(block, slot);
        }
        return scan_.ah == 0 ? acFirst(block, slot) : acRefine(block, slot);
    }

    // A sequential scan's AC values of a block, to its end of block.
    template <class Block>
    bool acWhole(Block block, std::size_t slot)
    {
        for (int k = 1; k <= 63; ++k) {
            int rs = 0;
            int value = 0;
            if (!out_) {
                if (!symbolWithValue(scan_.ac[slot], rs, value))
                    return false;
            } else {
                if (!symbol(true, slot, rs))
                    return false;
                value = extended(rs & 15);
            }
            const int r = rs >> 4, s = rs & 15;
            if (s != 0) {
                k += r;
                if (k > 63)
                    return false;
                block.set(k, value);
            } else if (r == 15) {
                k += 15;
            } else if (r == 0) {
                break; // the end of the block
            } else {
                return false; // a run of blocks, which sequential scans lack
            }
        }
        return true;
    }

    bool symbol(bool ac, std::size_t slot, int& symbol)
    {
        if (reader_.position() == stop_) {
            stopped_ = true;
            return false;
        }
        const HuffmanTable& table = ac ? scan_.ac[slot] : scan_.dc[slot];
        int length = 0;
        symbol = table.decode(reader_.peek(), length);
        if (symbol < 0)
            return false;
        reader_.skip(length);
        if (out_) {
            const HuffmanTable& to = ac ? (*outAc_)[slot] : (*outDc_)[slot];
            if (!to.has(symbol))
                return false;
            out_->put(to.code(symbol), to.length(symbol));
        }
        return true;
    }

    // Reading alone: a symbol, and the value of as many bits as its low
    // four bits say, from one word (16 and 15 bits at most).
    bool symbolWithValue(const HuffmanTable& table, int& symbol, int& value)
    {
        const quint64 word = reader_.peek();
        int length = 0;
        symbol = table.decode(word, length);
        if (symbol < 0)
            return false;
        const int size = symbol & 15;
        value = 0;
        if (size != 0) {
            const auto raw = int((word << length) >> (64 - size));
            value = raw >= 1 << (size - 1) ? raw : raw - (1 << size) + 1;
        }
        reader_.skip(length + size);
        return true;
    }

    int bits(int count)
    {
        if (count == 0)
            return 0;
        const auto value = int(reader_.peek() >> (64 - count));
        reader_.skip(count);
        if (out_)
            out_->put(quint32(value), count);
        return value;
    }

    void copyBits(int count)
    {
        if (out_)
            out_->copy(data_.coded.data(), reader_.position(), reader_.position() + count);
        reader_.skip(count);
    }

    // The value of the next @p size bits, as the format codes a signed one.
    int extended(int size)
    {
        const int value = bits(size);
        return size == 0 || value >= 1 << (size - 1) ? value : value - (1 << size) + 1;
    }

    void startRun(int r, qint64 code)
    {
        runCode_ = code;
        run_ = 1 << r;
        run_ += bits(r);
        runLength_ = run_;
        runCodeEnd_ = reader_.position();
    }

    template <class Block>
    bool acFirst(Block block, std::size_t slot)
    {
        if (run_ > 0) {
            --run_;
            return true;
        }
        const HuffmanTable& table = scan_.ac[slot];
        for (int k = scan_.ss; k <= scan_.se; ++k) {
            const qint64 at = reader_.position();
            int rs = 0;
            int value = 0;
            if (!out_) {
                if (!symbolWithValue(table, rs, value))
                    return false;
            } else {
                if (!symbol(true, slot, rs))
                    return false;
                value = extended(rs & 15);
            }
            const int r = rs >> 4, s = rs & 15;
            if (s != 0) {
                k += r;
                if (k > scan_.se)
                    return false;
                block.set(k, int(quint32(value) << scan_.al));
            } else if (r == 15) {
                k += 15;
            } else {
                startRun(r, at);
                --run_;
                break;
            }
        }
        return true;
    }

    // The correction bit of coefficient @p k, not 0 before the scan.
    template <class Block>
    void correct(Block& block, int k)
    {
        if (bits(1))
            block.refine(k, 1 << scan_.al);
    }

    template <class Block>
    bool acRefine(Block block, std::size_t slot)
    {
        int k = scan_.ss;
        if (run_ == 0) {
            for (; k <= scan_.se; ++k) {
                const qint64 at = reader_.position();
                int rs = 0;
                if (!symbol(true, slot, rs))
                    return false;
                int r = rs >> 4;
                const int s = rs & 15;
                int value = 0;
                if (s != 0) {
                    if (s != 1)
                        return false;
                    value = bits(1) ? 1 << scan_.al : -(1 << scan_.al);
                } else if (r != 15) {
                    startRun(r, at);
                    break;
                }
                // Past r coefficients still 0, correcting those that are not.
                if constexpr (Block::takesBits) {
                    for (; k <= scan_.se; ++k) {
                        if (block.isSet(k))
                            correct(block, k);
                        else if (--r < 0)
                            break;
                    }
                } else {
                    // The correction bits only passed over: counted, then
                    // taken at once.
                    int corrections = 0;
                    for (; k <= scan_.se; ++k) {
                        if (block.isSet(k))
                            ++corrections;
                        else if (--r < 0)
                            break;
                    }
                    copyBits(corrections);
                }
                if (value != 0) {
                    if (k > scan_.se)
                        return false;
                    block.set(k, value);
                }
            }
        }
        if (run_ > 0) {
            if constexpr (Block::takesBits) {
                for (; k <= scan_.se; ++k)
                    if (block.isSet(k))
                        correct(block, k);
            } else {
                copyBits(block.setFrom(band_, k));
            }
            --run_;
        }
        return true;
    }

    const Scan& scan_;
    const ScanData& data_;
    BitReader reader_;
    qint64 block_;
    std::vector<qint64>* ends_ = nullptr;
    bool damaged_ = false;
    int run_;
    int runLength_;
    qint64 runCode_;
    qint64 runCodeEnd_;
    Predictions predictions_;
    const quint64 band_;
    BitWriter* out_ = nullptr;
    const std::array<HuffmanTable, 4>* outDc_ = nullptr;
    const std::array<HuffmanTable, 4>* outAc_ = nullptr;
    qint64 stop_ = -1;
    bool stopped_ = false;
};

// Calls @p f(component, blockRow, blockColumn, inScan) for every block of
// row @p row of @p scan in the order the scan codes them: an MCU's blocks
// of each of its components, or one component's blocks without the
// padding of whole MCUs.
template <class F>
bool forEachBlock(const Stream& stream, const Scan& scan, int row, F&& f)
{
    if (scan.interleaved()) {
        for (int column = 0; column < stream.mcusPerRow; ++column)
            for (std::size_t i = 0; i < scan.components.size(); ++i) {
                const int c = scan.components[i].frameIndex;
                const FrameComponent& component = stream.components[std::size_t(c)];
                for (int by = 0; by < component.v; ++by)
                    for (int bx = 0; bx < component.h; ++bx)
                        if (!f(c, row * component.v + by, column * component.h + bx, i))
                            return false;
            }
        return true;
    }
    const int c = scan.components.front().frameIndex;
    const FrameComponent& component = stream.components[std::size_t(c)];
    for (int x = 0; x < component.widthInBlocks; ++x)
        if (!f(c, row, x, std::size_t(0)))
            return false;
    return true;
}

// The rows a scan has: MCU rows, or the block rows of its one component.
int rowsOf(const Stream& stream, const Scan& scan)
{
    return scan.interleaved()
        ? stream.mcuRows
        : stream.components[std::size_t(scan.components.front().frameIndex)].heightInBlocks;
}

// Takes bytes @p from to @p to of a scan's coded data out of their stuffing
// and its restart markers, noting where each interval begins. False when a
// restart marker is out of its turn.
bool unstuff(const uchar* bytes, int from, int to, ScanData& data)
{
    CodedData& coded = data.coded;
    coded.clear();
    coded.reserve(std::size_t(to - from) + 8);
    data.intervalStarts.assign(1, 0);
    while (from < to) {
        const auto* next =
            static_cast<const uchar*>(std::memchr(bytes + from, 0xFF, std::size_t(to - from)));
        const int end = next ? int(next - bytes) : to;
        coded.insert(coded.end(), bytes + from, bytes + end);
        if (!next)
            break;
        // 0xFF 0x00 is a 0xFF data byte; 0xFF 0xD0 to 0xD7 a restart
        // marker; an 0xFF before another is a fill byte before a marker.
        const uchar kind = end + 1 < to ? bytes[end + 1] : 0xFF;
        if (kind == 0x00) {
            coded.push_back(0xFF);
            from = end + 2;
        } else if (kind >= 0xD0 && kind <= 0xD7) {
            if (kind != 0xD0 + (data.intervalStarts.size() - 1) % 8)
                return false;
            data.intervalStarts.push_back(qint64(coded.size()) * 8);
            from = end + 2;
        } else {
            from = end + 1;
        }
    }
    coded.insert(coded.end(), 8, 0); // what a read past the end reads
    return true;
}

// Huffman tables for a stream of a band: a code for every symbol a baseline
// block may have, as short as a table of all of them allows.
struct BandTables {
    HuffmanTable dc, ac;

    BandTables()
    {
        uchar counts[16] = {};
        uchar symbols[256];
        counts[4] = 16; // sizes 0 to 15, 5 bits each
        for (int i = 0; i < 16; ++i)
            symbols[i] = uchar(i);
        dc.set(counts, symbols);
        counts[4] = 0;
        // Every run and size: values past an 8-bit photo's are damage a
        // decoder takes as they are. 254 of 8 bits, the 2 largest of 9.
        int n = 0;
        for (int run = 0; run < 16; ++run)
            for (int size = 0; size < 16; ++size)
                if (run < 15 || size < 14)
                    symbols[n++] = uchar(run << 4 | size);
        symbols[n++] = 0xFE;
        symbols[n++] = 0xFF;
        counts[7] = 254;
        counts[8] = 2;
        ac.set(counts, symbols);
    }
};

const BandTables bandTables;

// The blocks of a band of MCU rows, by component: its block rows, each of
// whole MCUs' blocks, 64 coefficients a block in natural order.
struct Band {
    int top = 0, bottom = 0; // MCU rows
    std::vector<std::vector<qint16>> components;
    std::vector<int> across; // blocks a row, by component
    std::vector<int> v;

    qint16* block(int c, int row, int column)
    {
        const auto i = std::size_t(c);
        const auto at =
            (std::size_t(row - top * v[i]) * std::size_t(across[i]) + std::size_t(column)) * 64;
        return components[std::size_t(c)].data() + at;
    }
};

} // namespace

struct ProgressiveJpeg::State {
    Stream stream;
    std::vector<ScanData> scans;
    // The blocks of the MCU rows coded anew, by component: the row's block
    // rows, 64 coefficients a block in natural order.
    std::map<int, std::vector<std::vector<qint16>>> replaced;
    Coding coding = Coding::Copied;

    int across(int c) const { return stream.mcusPerRow * stream.components[std::size_t(c)].h; }

    bool index(const QByteArray& source, QString* whyNot);
    bool decodeBand(Band& band, QString* error) const;
    QByteArray bandStream(const Band& band) const;
    QByteArray stream_(int top, int bottom, QString* error) const;
    const qint16* replacedBlock(int c, int row, int column) const
    {
        const int v = stream.components[std::size_t(c)].v;
        const std::vector<qint16>& blocks =
            replaced.at(row / v)[std::size_t(c)];
        return blocks.data()
            + (std::size_t(row % v) * std::size_t(across(c)) + std::size_t(column)) * 64;
    }
    void readNonZero(std::size_t t, NonZeroMasks& bits) const;
    bool writeScan(std::size_t s, const std::array<HuffmanTable, 4>& dc,
                   const std::array<HuffmanTable, 4>& ac, BitWriter& writer,
                   MissingSymbols* missing, bool recode,
                   const NonZeroMasks* history = nullptr) const;
};

// Reads every scan once, in order, to mark where its rows begin. Which
// coefficients are not 0 is kept, a bit each, for the refining scans.
bool ProgressiveJpeg::State::index(const QByteArray& source, QString* whyNot)
{
    std::vector<NonZeroMasks> nonZero(stream.components.size());
    for (std::size_t c = 0; c < stream.components.size(); ++c)
        nonZero[c].assign(std::size_t(stream.mcuRows * stream.components[c].v)
                              * std::size_t(across(int(c))),
                          0);
    // What each coefficient has had of its bits, as the decoder checks a
    // progression: -1 for none yet.
    std::vector<std::array<int, 64>> known(stream.components.size());
    for (auto& bits : known)
        bits.fill(-1);

    const auto* bytes = reinterpret_cast<const uchar*>(source.constData());
    scans.resize(stream.scans.size());
    for (std::size_t s = 0; s < stream.scans.size(); ++s) {
        const Scan& scan = stream.scans[s];
        if ((scan.ah != 0 && scan.al != scan.ah - 1)) {
            *whyNot = QStringLiteral("a progression the format does not allow");
            return false;
        }
        for (const ScanComponent& component : scan.components) {
            std::array<int, 64>& bits = known[std::size_t(component.frameIndex)];
            if (!scan.isDc() && !scan.sequential && bits[0] < 0) {
                *whyNot = QStringLiteral("a progression the format does not allow");
                return false;
            }
            for (int k = scan.ss; k <= scan.se; ++k) {
                if (scan.ah != std::max(bits[std::size_t(k)], 0)
                    || (scan.sequential && bits[std::size_t(k)] >= 0)) {
                    *whyNot = QStringLiteral("a progression the format does not allow");
                    return false;
                }
                bits[std::size_t(k)] = scan.al;
            }
        }

        ScanData& data = scans[s];
        const int rows = rowsOf(stream, scan);
        if (scan.interleaved()) {
            data.blocksPerUnit = 0;
            for (const ScanComponent& component : scan.components)
                data.blocksPerUnit += stream.components[std::size_t(component.frameIndex)].h
                    * stream.components[std::size_t(component.frameIndex)].v;
            data.unitsPerRow = stream.mcusPerRow;
        } else {
            data.unitsPerRow =
                stream.components[std::size_t(scan.components.front().frameIndex)].widthInBlocks;
        }
        data.units = data.unitsPerRow * rows;
        data.interval = scan.interval;
        const std::size_t intervals =
            data.interval > 0 ? std::size_t((data.units + data.interval - 1) / data.interval) : 1;
        if (!unstuff(bytes, scan.dataOffset, scan.dataOffset + int(scan.codedBytes), data)
            || data.intervalStarts.size() != intervals) {
            *whyNot = QStringLiteral("restart markers out of their order in scan %1").arg(s + 1);
            return false;
        }
        data.intervalEnds.assign(intervals, 0);
        data.bits = qint64(data.coded.size() - 8) * 8;
        data.rows.resize(std::size_t(rows) + 1);
        ScanReader reader(scan, data, RowMark(), 0);
        reader.noteIntervalEnds(&data.intervalEnds);
        for (int row = 0; row < rows; ++row) {
            data.rows[std::size_t(row)] = reader.mark();
            const bool whole =
                forEachBlock(stream, scan, row, [&](int c, int by, int bx, std::size_t i) {
                    quint64* bits = nonZero[std::size_t(c)].data()
                        + std::size_t(by) * std::size_t(across(c)) + std::size_t(bx);
                    return reader.block(NonZeroBits{bits}, i);
                });
            if (!whole || reader.overrun() || reader.damaged()) {
                *whyNot = QStringLiteral("damaged JPEG data in scan %1").arg(s + 1);
                return false;
            }
        }
        data.rows.back() = reader.mark();
        data.intervalEnds.back() = reader.position();
        // Whole bytes after the last block are data a decoder passes over
        // as damage.
        if (data.bits - reader.position() >= 8) {
            *whyNot = QStringLiteral("damaged JPEG data after scan %1").arg(s + 1);
            return false;
        }
    }
    // The decoder smooths the blocks of a photo whose low coefficients lack
    // bits, which a part's decoding would not.
    for (const auto& bits : known)
        for (int k = 0; k < 10; ++k)
            if (bits[std::size_t(k)] != 0) {
                *whyNot = QStringLiteral("progressive scans that leave coefficients incomplete");
                return false;
            }
    return true;
}

// Decodes every scan's rows of @p band into its blocks.
bool ProgressiveJpeg::State::decodeBand(Band& band, QString* error) const
{
    band.components.clear();
    band.across.clear();
    band.v.clear();
    for (std::size_t c = 0; c < stream.components.size(); ++c) {
        const int v = stream.components[c].v;
        band.across.push_back(across(int(c)));
        band.v.push_back(v);
        band.components.emplace_back(std::size_t((band.bottom - band.top) * v)
                                         * std::size_t(across(int(c))) * 64,
                                     qint16(0));
    }
    for (std::size_t s = 0; s < stream.scans.size(); ++s) {
        const Scan& scan = stream.scans[s];
        const ScanData& data = scans[s];
        int first = band.top, last = band.bottom;
        if (!scan.interleaved()) {
            const FrameComponent& component =
                stream.components[std::size_t(scan.components.front().frameIndex)];
            first = band.top * component.v;
            last = std::min(band.bottom * component.v, component.heightInBlocks);
        }
        if (first >= last)
            continue;
        ScanReader reader(scan, data, data.rows[std::size_t(first)],
                          qint64(first) * data.unitsPerRow * data.blocksPerUnit);
        for (int row = first; row < last; ++row) {
            const bool whole =
                forEachBlock(stream, scan, row, [&](int c, int by, int bx, std::size_t i) {
                    return reader.block(Coefficients{band.block(c, by, bx)}, i);
                });
            if (!whole || reader.overrun()) {
                *error = QStringLiteral("damaged JPEG data in scan %1").arg(s + 1);
                return false;
            }
        }
    }
    return true;
}

// The blocks of @p band as a baseline stream of their own: the source's
// quantisation, sampling and colours, tables that code any block.
QByteArray ProgressiveJpeg::State::bandStream(const Band& band) const
{
    int hMax = 1, vMax = 1;
    for (const FrameComponent& component : stream.components) {
        hMax = std::max(hMax, component.h);
        vMax = std::max(vMax, component.v);
    }
    const int height =
        std::min(band.bottom * 8 * vMax, stream.size.height()) - band.top * 8 * vMax;
    QByteArray out = stream.head;
    const int frame = stream.frameOffset;
    out[frame + 1] = char(0xC0);
    out[frame + 5] = char(height >> 8);
    out[frame + 6] = char(height & 0xFF);
    QByteArray definitions;
    addHuffmanDefinition(definitions, false, 0, bandTables.dc);
    addHuffmanDefinition(definitions, true, 0, bandTables.ac);
    appendHuffmanSegment(out, definitions);
    const int count = int(stream.components.size());
    const int length = 6 + 2 * count;
    out.append(char(0xFF)).append(char(0xDA)).append(char(length >> 8)).append(char(length & 0xFF));
    out.append(char(count));
    for (const FrameComponent& component : stream.components)
        out.append(char(component.id)).append(char(0));
    out.append(char(0)).append(char(63)).append(char(0));

    BitWriter writer(&out);
    std::array<int, 4> predictions{};
    SymbolSet missingDc{}, missingAc{};
    ZigzagBlock z;
    for (int row = band.top; row < band.bottom; ++row)
        for (int column = 0; column < stream.mcusPerRow; ++column)
            for (int c = 0; c < count; ++c) {
                const FrameComponent& component = stream.components[std::size_t(c)];
                const int h = component.h, v = component.v;
                for (int by = 0; by < v; ++by)
                    for (int bx = 0; bx < h; ++bx) {
                        const qint16* natural =
                            const_cast<Band&>(band).block(c, row * v + by, column * h + bx);
                        for (std::size_t k = 0; k < 64; ++k)
                            z[k] = natural[NaturalOf[k]];
                        encodeBlock(writer, bandTables.dc, bandTables.ac,
                                    predictions[std::size_t(c)], z, missingDc, missingAc);
                    }
            }
    writer.finish();
    out.append("\xFF\xD9", 2);
    // Coefficients past 16 bits' differences have no code at all.
    if (missingDc != SymbolSet{} || missingAc != SymbolSet{})
        return QByteArray();
    return out;
}

// MCU rows @p top to @p bottom (exclusive) as a baseline stream of their
// own.
QByteArray ProgressiveJpeg::State::stream_(int top, int bottom, QString* error) const
{
    Band band;
    band.top = top;
    band.bottom = bottom;
    if (!decodeBand(band, error))
        return QByteArray();
    // The rows replaced, as they now stand.
    for (auto row = replaced.lower_bound(top); row != replaced.end() && row->first < bottom;
         ++row)
        for (std::size_t c = 0; c < stream.components.size(); ++c) {
            const std::vector<qint16>& blocks = row->second[c];
            std::memcpy(band.block(int(c), row->first * stream.components[c].v, 0),
                        blocks.data(), blocks.size() * sizeof(qint16));
        }
    QByteArray out = bandStream(band);
    if (out.isEmpty())
        *error = QStringLiteral("coefficients no code holds in MCU rows %1 to %2")
                     .arg(top)
                     .arg(bottom - 1);
    return out;
}

// Sets in @p bits (a component's) the coefficients AC scan @p t of that
// component makes non-zero.
void ProgressiveJpeg::State::readNonZero(std::size_t t, NonZeroMasks& bits) const
{
    const Scan& scan = stream.scans[t];
    const ScanData& data = scans[t];
    ScanReader reader(scan, data, data.rows.front(), 0);
    for (int row = 0; row + 1 < int(data.rows.size()); ++row)
        forEachBlock(stream, scan, row, [&](int c, int by, int bx, std::size_t i) {
            const std::size_t at = std::size_t(by) * std::size_t(across(c)) + std::size_t(bx);
            return reader.block(NonZeroBits{bits.data() + at}, i);
        });
}

// Calls @p f(component, blockRow, blockColumn, inScan) for blocks @p from
// to @p to (exclusive, counted in the scan's order) of @p scan, whose rows
// have @p blocksPerRow blocks each.
template <class F>
bool forEachBlockOf(const Stream& stream, const Scan& scan, qint64 from, qint64 to,
                    qint64 blocksPerRow, F&& f)
{
    qint64 at = from / blocksPerRow * blocksPerRow;
    for (auto row = int(from / blocksPerRow); at < to; ++row) {
        const bool whole =
            forEachBlock(stream, scan, row, [&](int c, int by, int bx, std::size_t i) {
                if (at >= to)
                    return false;
                return at++ < from || f(c, by, bx, i);
            });
        if (!whole && at < to)
            return false;
    }
    return true;
}

// Codes scan @p s of the photo as it now stands into @p writer, with @p dc
// and @p ac: the source's bits for the blocks kept (with @p recode, their
// symbols given the codes of @p dc and @p ac), the rows replaced coded
// anew. A restart interval without a replaced row is copied whole. With
// @p missing, a dry run that notes the codes the tables lack. False on
// damage, which read() has ruled out.
bool ProgressiveJpeg::State::writeScan(std::size_t s, const std::array<HuffmanTable, 4>& dc,
                                       const std::array<HuffmanTable, 4>& ac, BitWriter& writer,
                                       MissingSymbols* missing, bool recode,
                                       const NonZeroMasks* history) const
{
    const Scan& scan = stream.scans[s];
    const ScanData& data = scans[s];
    const uchar* coded = data.coded.data();
    const int rows = rowsOf(stream, scan);
    const qint64 blocksPerRow = qint64(data.unitsPerRow) * data.blocksPerUnit;
    const qint64 blocks = blocksPerRow * rows;

    // The scan's blocks under the hole (its replaced rows'), as ranges.
    std::vector<std::pair<qint64, qint64>> ranges;
    for (const auto& entry : replaced) {
        int first = entry.first, last = entry.first + 1;
        if (!scan.interleaved()) {
            const int v = stream.components[std::size_t(scan.components.front().frameIndex)].v;
            first *= v;
            last = std::min(last * v, rows);
        }
        if (first >= last)
            continue;
        if (!ranges.empty() && ranges.back().second == first * blocksPerRow)
            ranges.back().second = last * blocksPerRow;
        else
            ranges.emplace_back(first * blocksPerRow, last * blocksPerRow);
    }

    const qint64 intervalBlocks =
        data.interval > 0 ? qint64(data.interval) * data.blocksPerUnit : blocks;
    const std::size_t intervals = data.intervalStarts.size();
    auto range = ranges.begin();
    for (std::size_t k = 0; k < intervals; ++k) {
        const qint64 first = qint64(k) * intervalBlocks;
        const qint64 last = std::min(first + intervalBlocks, blocks);
        // The interval's first and last state, and the rows' in between.
        RowMark start;
        start.position = data.intervalStarts[k];
        RowMark end = data.rows.back();
        end.position = data.intervalEnds[k];
        const auto markAt = [&](qint64 block) -> const RowMark& {
            return block == first ? start
                : block == last   ? end
                                  : data.rows[std::size_t(block / blocksPerRow)];
        };
        if (range == ranges.end() || range->first >= last) {
            // Nothing replaced: the interval's bits as they are, up to the
            // next one's.
            writer.copy(coded, start.position,
                        k + 1 < intervals ? data.intervalStarts[k + 1] : end.position);
            if (k + 1 < intervals)
                writer.marker(uchar(0xD0 + k % 8));
            continue;
        }

        ScanCoder coder(writer, scan, dc, ac, missing);
        // Copies blocks @p from to @p to, which were not replaced.
        const auto copy = [&](qint64 from, qint64 to) {
            if (from == to)
                return true;
            const RowMark& at = markAt(from);
            const RowMark& next = markAt(to);
            if (!scan.isDc() && at.run >= to - from) {
                // All of them in a run of the source's, which goes on: only
                // correction bits.
                coder.addToRun(int(to - from), coded, at.position, next.position);
                return true;
            }
            // The run the source has there takes the blocks waiting: its
            // correction bits follow as the source has them.
            if (!scan.isDc() && at.run > 0)
                coder.addToRun(at.run, coded, 0, 0);
            coder.endRun();
            // A run reaching into the next replaced rows is cut short
            // before them: the source's bits up to its code.
            const bool cut = !scan.isDc() && to < last && next.run > 0;
            ScanReader reader(scan, data, at, from);
            qint64 done = from; // blocks read
            const bool dcValues = (scan.isDc() && scan.ah == 0) || scan.sequential;
            if (dcValues && coder.predictions() != at.predictions) {
                // The first MCU, for its DC differences (a sequential scan's
                // blocks whole).
                forEachBlockOf(stream, scan, from, from + data.blocksPerUnit, blocksPerRow,
                               [&](int, int, int, std::size_t i) {
                                   if (scan.sequential) {
                                       std::array<qint16, 64> z{};
                                       if (!reader.block(Coefficients{z.data()}, i))
                                           return false;
                                       coder.block(z.data(), i);
                                   } else {
                                       int value = 0;
                                       if (!reader.dcValue(i, value))
                                           return false;
                                       coder.dcValue(value, i);
                                   }
                                   ++done;
                                   return true;
                               });
            }
            if (cut && next.runCode < reader.position())
                return false;
            if (!recode) {
                writer.copy(coded, reader.position(), cut ? next.runCode : next.position);
            } else {
                reader.recodeInto(writer, dc, ac, cut ? next.runCode : -1);
                const quint64 none = 0;
                const auto read = [&](int c, int by, int bx, std::size_t i) {
                    const quint64* bits = history
                        ? history->data() + std::size_t(by) * std::size_t(across(c))
                            + std::size_t(bx)
                        : &none;
                    return reader.block(History{bits}, i);
                };
                const bool whole = forEachBlockOf(stream, scan, done, to, blocksPerRow, read);
                if (whole == reader.stopped() || cut != reader.stopped())
                    return false;
            }
            if (cut)
                coder.addToRun(next.runLength - next.run, coded, next.runCodeEnd, next.position);
            coder.setPredictions(next.predictions);
            return true;
        };

        qint64 block = first;
        for (; range != ranges.end() && range->first < last; ++range) {
            const qint64 from = std::max(range->first, first);
            const qint64 to = std::min(range->second, last);
            if (!copy(block, from))
                return false;
            forEachBlockOf(stream, scan, from, to, blocksPerRow,
                           [&](int c, int by, int bx, std::size_t i) {
                               coder.block(replacedBlock(c, by, bx), i);
                               return true;
                           });
            block = to;
            if (range->second > last)
                break; // it goes on in the next interval
        }
        if (!copy(block, last))
            return false;
        coder.finish();
        if (k + 1 < intervals)
            writer.marker(uchar(0xD0 + k % 8));
    }
    return true;
}

ProgressiveJpeg::ProgressiveJpeg()
    : d(std::make_unique<State>())
{
}

ProgressiveJpeg::~ProgressiveJpeg() = default;

bool ProgressiveJpeg::read(const QByteArray& data, QString* whyNot)
{
    *d = State();
    if (!readStream(data, d->stream, whyNot))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const QString refusal = coloursRefusal(bytes, data.size());
    if (!refusal.isEmpty()) {
        *whyNot = refusal;
        return false;
    }
    const QSize size = d->stream.size;
    if (qint64(size.width()) * qint64(size.height()) > MaxImagePixels) {
        *whyNot = QStringLiteral("more than %1 million pixels").arg(MaxImagePixels / 1000000);
        return false;
    }
    // Every block takes some bits: a file too short for the size it
    // announces would cost the memory of that size for nothing.
    if (qint64(data.size()) * 1024 < qint64(size.width()) * qint64(size.height())) {
        *whyNot = QStringLiteral("the file is too short for its %1 × %2 pixels")
                      .arg(size.width())
                      .arg(size.height());
        return false;
    }
    if (int(d->stream.scans.size()) > MaxJpegScans) {
        *whyNot = QStringLiteral("a JPEG file of %1 scans, more than %2")
                      .arg(d->stream.scans.size())
                      .arg(MaxJpegScans);
        return false;
    }
    const QByteArray& head = d->stream.head;
    const auto* headBytes = reinterpret_cast<const uchar*>(head.constData());
    for (int at = 2; at + 4 <= head.size();) {
        const int length = 2 + bigEndian16(headBytes + at + 2);
        if (headBytes[at + 1] == 0xDB && !quantisationSegmentUsable(headBytes + at, length)) {
            *whyNot = QStringLiteral("a damaged quantisation table");
            return false;
        }
        at += length;
    }
    if (!d->index(data, whyNot)) {
        *d = State();
        return false;
    }
    return true;
}

QSize ProgressiveJpeg::size() const
{
    return d->stream.size;
}

QSize ProgressiveJpeg::mcuSize() const
{
    const auto& components = d->stream.components;
    if (components.size() == 1)
        return QSize(8, 8);
    return QSize(8 * components.front().h, 8 * components.front().v);
}

ProgressiveJpeg::Coding ProgressiveJpeg::coding() const
{
    return d->coding;
}

int ProgressiveJpeg::replacedRows() const
{
    return int(d->replaced.size());
}

QImage ProgressiveJpeg::decodePart(const QRect& area, QPoint* origin, QString* error) const
{
    return decodePartOfBand(
        area,
        [this](int top, int bottom, QString* why) {
            return d->scans.empty() ? QByteArray() : d->stream_(top, bottom, why);
        },
        origin, error);
}

bool ProgressiveJpeg::replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset,
                                          const QImage& mask, QPoint maskOffset, QString* error)
{
    const auto bandOf = [this](int top, int bottom, QString* why) {
        return d->stream_(top, bottom, why);
    };
    // The row's blocks of each component, its block rows one after another.
    const auto keepRow = [this](int row, const LosslessJpeg& band, int top) {
        std::vector<std::vector<qint16>> blocks;
        for (std::size_t c = 0; c < d->stream.components.size(); ++c) {
            const int v = d->stream.components[c].v;
            const int across = d->across(int(c));
            std::vector<qint16> rowBlocks(std::size_t(v * across) * 64);
            for (int by = 0; by < v; ++by)
                for (int x = 0; x < across; ++x)
                    std::memcpy(rowBlocks.data() + std::size_t(by * across + x) * 64,
                                band.block(int(c), (row - top) * v + by, x),
                                64 * sizeof(qint16));
            blocks.push_back(std::move(rowBlocks));
        }
        d->replaced[row] = std::move(blocks);
    };
    return replaceMaskedBlocksOnBand(filledPart, partOffset, mask, maskOffset, bandOf, keepRow,
                                     error);
}

QByteArray ProgressiveJpeg::write(QString* error)
{
    const std::vector<Scan>& scans = d->stream.scans;
    qint64 total = d->stream.head.size() + 2;
    for (const Scan& scan : scans)
        total += scan.tables.size() + scan.header.size() + scan.codedBytes + 1024;
    QByteArray out = reservedBytes(total + total / 64);
    out.append(d->stream.head);
    d->coding = Coding::Copied;
    // The tables the decoder holds, by slot, as the segments written so
    // far define them.
    std::array<HuffmanTable, 4> liveDc, liveAc;
    // Which coefficients are not 0, by component, as the scans before
    // nonZeroRead made them: kept for refining scans given new codes.
    std::vector<NonZeroMasks> nonZero(d->stream.components.size());
    std::vector<std::size_t> nonZeroRead(d->stream.components.size(), 0);
    for (std::size_t s = 0; s < scans.size(); ++s) {
        const Scan& scan = scans[s];
        // A dry run finds the codes the source's tables lack: only the
        // blocks coded anew and the runs cut can need one.
        MissingSymbols missing;
        {
            BitWriter counter(nullptr);
            if (!d->writeScan(s, scan.dc, scan.ac, counter, &missing, false)) {
                *error = QStringLiteral("scan %1 cannot be coded again").arg(s + 1);
                return QByteArray();
            }
        }
        // The codes are added after the table's where there is room; a
        // table without room is made anew, and the scan's symbols given its
        // codes.
        std::array<HuffmanTable, 4> dc = scan.dc, ac = scan.ac;
        bool recode = false;
        for (std::size_t slot = 0; slot < 4; ++slot)
            for (const bool isAc : {false, true}) {
                const SymbolSet& lacking = isAc ? missing.ac[slot] : missing.dc[slot];
                if (lacking == SymbolSet{})
                    continue;
                const HuffmanTable& from = isAc ? scan.ac[slot] : scan.dc[slot];
                HuffmanTable& to = isAc ? ac[slot] : dc[slot];
                if (from.appended(lacking, to))
                    continue;
                recode = true;
                if (!from.extended(lacking, to)) {
                    *error = QStringLiteral("no Huffman table codes the new blocks of scan %1")
                                 .arg(s + 1);
                    return QByteArray();
                }
            }
        if (recode)
            d->coding = Coding::Recoded;
        else if (missing.any() && d->coding == Coding::Copied)
            d->coding = Coding::Appended;

        // The source's tables, then those that differ from what the
        // decoder then holds.
        out.append(scan.tables);
        const auto* tables = reinterpret_cast<const uchar*>(scan.tables.constData());
        for (int at = 0; at + 4 <= scan.tables.size();) {
            const int length = 2 + bigEndian16(tables + at + 2);
            if (tables[at + 1] == 0xC4)
                readHuffmanSegment(tables + at, length, liveDc, liveAc);
            at += length;
        }
        QByteArray definitions;
        for (const ScanComponent& component : scan.components)
            for (const bool isAc : {false, true}) {
                // A DC scan's first bits have codes, its refining bits none;
                // an AC scan's values have; a sequential scan's both.
                const bool coded = scan.sequential
                    || (isAc ? !scan.isDc() : scan.isDc() && scan.ah == 0);
                if (!coded)
                    continue;
                const auto slot = std::size_t(isAc ? component.acSlot : component.dcSlot);
                HuffmanTable& live = isAc ? liveAc[slot] : liveDc[slot];
                const HuffmanTable& wanted = isAc ? ac[slot] : dc[slot];
                if (live.definition() != wanted.definition()) {
                    addHuffmanDefinition(definitions, isAc, int(slot), wanted);
                    live = wanted;
                }
            }
        if (!definitions.isEmpty())
            appendHuffmanSegment(out, definitions);
        out.append(scan.header);
        // A refining scan given new codes is read knowing which
        // coefficients the scans before it made non-zero: those of its
        // component are read again, each once.
        const NonZeroMasks* history = nullptr;
        if (recode && !scan.isDc() && scan.ah > 0) {
            const auto c = std::size_t(scan.components.front().frameIndex);
            if (nonZero[c].empty())
                nonZero[c].assign(std::size_t(d->stream.mcuRows * d->stream.components[c].v)
                                      * std::size_t(d->across(int(c))),
                                  0);
            for (; nonZeroRead[c] < s; ++nonZeroRead[c]) {
                const Scan& before = scans[nonZeroRead[c]];
                if (!before.isDc() && std::size_t(before.components.front().frameIndex) == c)
                    d->readNonZero(nonZeroRead[c], nonZero[c]);
            }
            history = &nonZero[c];
        }
        BitWriter writer(&out);
        if (!d->writeScan(s, dc, ac, writer, nullptr, recode, history)) {
            *error = QStringLiteral("scan %1 cannot be coded again").arg(s + 1);
            return QByteArray();
        }
        writer.finish();
    }
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace tessaly
