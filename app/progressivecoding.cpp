/*
 * Reads a JPEG's segments into a Stream and codes blocks of quantised coefficients into a scan's
 * Huffman bitstream. readStream() keeps the bytes before the first scan, the frame's components in
 * blocks and MCUs, and for each scan its header, tables and span of coded bytes; it refuses every
 * kind it does not take, with a reason. ScanCoder carries DC predictors, a pending end-of-band run
 * and that run's held-back correction bits from block to block, so blocks must come in scan order.
 * A run still pending after the last block is written only when endRun() is called. missingFrom()
 * and lacks() report Huffman symbols a table cannot code, and atLeast() builds zigzag-ordered
 * masks of coefficients above a threshold.
 */
#include "app/progressivecoding.h"

#include "app/baselinejpeg.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaly::progressive {

// The symbols a scan of its kind may need, that @p table lacks.
SymbolSet missingFrom(const HuffmanTable& table, const Scan& scan, bool dc)
{
    SymbolSet wanted{};
    // A DC table needs sizes 0 to 11. An AC table needs every end-of-band run symbol n << 4 for n
    // from 0 to 14, and 0xF0 for sixteen zeros. It also needs run/size pairs of sizes 1 to 10 in a
    // first scan, but only size 1 in a refinement scan, where acRefine() codes every new
    // coefficient with size 1.
    if (dc) {
        for (int size = 0; size <= 11; ++size)
            wanted[std::size_t(size)] = true;
    } else {
        for (int n = 0; n <= 14; ++n) // runs of blocks that end early
            wanted[std::size_t(n << 4)] = true;
        wanted[0xF0] = true;
        const int largest = scan.ah == 0 ? 10 : 1;
        for (int run = 0; run < 16; ++run)
            for (int size = 1; size <= largest; ++size)
                wanted[std::size_t(run << 4 | size)] = true;
    }
    // Set only for symbols that are both wanted and absent, so an empty result means the table has
    // every symbol listed above.
    SymbolSet missing{};
    for (std::size_t symbol = 0; symbol < 256; ++symbol)
        missing[symbol] = wanted[symbol] && !table.has(int(symbol));
    return missing;
}

namespace {

// Bits of a block's coefficients in natural order, a row of eight at a
// time, as bits in the order the coefficients are coded.
struct ZigzagBits {
    // ofRow[r][b] holds the zigzag-position bits of those coefficients of natural row r whose bits
    // are set in b.
    quint64 ofRow[8][256];

    ZigzagBits()
        : ofRow()
    {
        // zigzagOf inverts NaturalOf, which gives the natural index of each zigzag position.
        int zigzagOf[64];
        for (int k = 0; k < 64; ++k)
            zigzagOf[NaturalOf[k]] = k;
        for (int row = 0; row < 8; ++row)
            for (int byte = 0; byte < 256; ++byte)
                for (int i = 0; i < 8; ++i)
                    if (byte >> i & 1)
                        ofRow[row][byte] |= quint64(1) << zigzagOf[row * 8 + i];
    }

    // Makes eight lookups, one per byte of the natural-order mask, and ORs them together.
    quint64 operator()(quint64 natural) const
    {
        quint64 bits = 0;
        for (int row = 0; row < 8; ++row)
            bits |= ofRow[row][(natural >> (8 * row)) & 0xFF];
        return bits;
    }
};

// Built once at static initialisation and only read after that.
const ZigzagBits toZigzag;

} // namespace

// Bit k of the result is set when the coefficient at zigzag position k of z, which is in natural
// order, has a magnitude of at least threshold. The SSE2 path takes magnitudes as max(a, 0 - a)
// and compares them as greater than threshold - 1. It packs two eight-lane masks into bytes and
// reads sixteen coefficients at once with movemask.
quint64 atLeast(const qint16* z, int threshold)
{
    quint64 bits = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(qint16(threshold - 1));
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + i + 8));
        a = _mm_max_epi16(a, _mm_sub_epi16(zero, a));
        b = _mm_max_epi16(b, _mm_sub_epi16(zero, b));
        const int mask = _mm_movemask_epi8(
            _mm_packs_epi16(_mm_cmpgt_epi16(a, below), _mm_cmpgt_epi16(b, below)));
        bits |= quint64(quint16(mask)) << i;
    }
#else
    for (int k = 0; k < 64; ++k)
        bits |= quint64((z[k] < 0 ? -z[k] : z[k]) >= threshold) << k;
#endif
    return toZigzag(bits);
}


// Fills stream from a JPEG held in memory, or returns false with the reason in *whyNot; that
// pointer is written without a check, so it must not be null. head collects SOI, quantisation
// tables, JFIF and Adobe segments and the frame header, in file order. Each scan keeps its own
// header, the DHT and DRI segments since the previous scan, the restart interval, the Huffman
// tables in effect and where its coded data lies. Other segments, such as comments and other
// application data, are passed over.
bool readStream(const QByteArray& data, Stream& stream, QString* whyNot)
{
    stream = Stream();
    Stream* d = &stream;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int size = data.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        *whyNot = QStringLiteral("not a JPEG file");
        return false;
    }
    d->head.append("\xFF\xD8", 2);
    std::array<HuffmanTable, 4> dc, ac;
    QByteArray tables; // the DHT and DRI segments since the last scan
    int interval = 0; // the restart interval in effect
    bool frame = false;
    int at = 2;
    for (;;) {
        while (at + 1 < size && bytes[at] == 0xFF && bytes[at + 1] == 0xFF)
            ++at; // fill bytes
        if (at + 2 > size || bytes[at] != 0xFF) {
            *whyNot = QStringLiteral("the stream is cut short or damaged");
            return false;
        }
        const uchar marker = bytes[at + 1];
        if (marker == 0xD9)
            break;
        // The stored length counts its own two bytes, so a value under 2 is damage; the whole
        // segment, marker included, must lie inside data.
        if (at + 4 > size || at + 2 + bigEndian16(bytes + at + 2) > size
            || bigEndian16(bytes + at + 2) < 2) {
            *whyNot = QStringLiteral("the stream is cut short or damaged");
            return false;
        }
        const int length = 2 + bigEndian16(bytes + at + 2);
        const uchar* s = bytes + at;
        const auto segment = [s, length] {
            return QByteArray(reinterpret_cast<const char*>(s), length);
        };
        // Takes SOF0, SOF1 or SOF2 frames with 8-bit samples and one to four components; a second
        // frame fails. Counting from the marker, the height is at byte 5, the width at byte 7 and
        // the component count at byte 9.
        if (marker == 0xC2 || marker == 0xC0 || marker == 0xC1) {
            if (frame || length < 10 || s[4] != 8 || length < 10 + 3 * s[9] || s[9] == 0
                || s[9] > 4) {
                *whyNot = QStringLiteral("a frame header this coder does not take");
                return false;
            }
            frame = true;
            d->progressive = marker == 0xC2;
            const int width = bigEndian16(s + 7), height = bigEndian16(s + 5);
            int hMax = 1, vMax = 1;
            const bool grey = s[9] == 1; // one block an MCU, whatever its sampling
            for (int c = 0; c < s[9]; ++c) {
                FrameComponent component;
                component.id = s[10 + 3 * c];
                component.h = grey ? 1 : std::max(1, s[11 + 3 * c] >> 4);
                component.v = grey ? 1 : std::max(1, s[11 + 3 * c] & 15);
                if (component.h > 4 || component.v > 4) {
                    *whyNot = QStringLiteral("a sampling factor over 4");
                    return false;
                }
                hMax = std::max(hMax, component.h);
                vMax = std::max(vMax, component.v);
                d->components.push_back(component);
            }
            if (width == 0 || height == 0) {
                *whyNot = QStringLiteral("a frame without a width or height");
                return false;
            }
            // Sizes round up twice. Width 100 with h 1 and hMax 2 gives 50 samples across and 7
            // blocks, and the MCU row count is 100 over 16, rounded up to 7.
            for (FrameComponent& component : d->components) {
                const int across = (width * component.h + hMax - 1) / hMax;
                const int down = (height * component.v + vMax - 1) / vMax;
                component.widthInBlocks = (across + 7) / 8;
                component.heightInBlocks = (down + 7) / 8;
            }
            d->mcusPerRow = (width + 8 * hMax - 1) / (8 * hMax);
            d->mcuRows = (height + 8 * vMax - 1) / (8 * vMax);
            // The offset in head at which the frame header, appended just below, begins.
            d->frameOffset = d->head.size();
            d->size = QSize(width, height);
            d->head.append(segment());
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                   && marker != 0xCC) {
            *whyNot = marker >= 0xC9 ? QStringLiteral("arithmetic coding")
                                     : QStringLiteral("not progressive Huffman coding");
            return false;
        } else if (marker == 0xCC) {
            *whyNot = QStringLiteral("arithmetic coding");
            return false;
        } else if (marker == 0xDD) {
            if (length < 6) {
                *whyNot = QStringLiteral("a damaged restart interval");
                return false;
            }
            interval = bigEndian16(s + 4);
            tables.append(segment());
        } else if (marker == 0xDB) {
            // head holds only what comes before the first scan.
            if (!d->scans.empty()) {
                *whyNot = QStringLiteral("a quantisation table between scans");
                return false;
            }
            d->head.append(segment());
        } else if ((marker == 0xE0 && length >= 9 && std::memcmp(s + 4, "JFIF", 5) == 0)
                   || (marker == 0xEE && length >= 9 && std::memcmp(s + 4, "Adobe", 5) == 0)) {
            if (d->scans.empty())
                d->head.append(segment());
        } else if (marker == 0xC4) {
            // Replaces the tables in the slots the segment names; the segment itself is kept for
            // the next scan.
            if (!readHuffmanSegment(s, length, dc, ac)) {
                *whyNot = QStringLiteral("a damaged Huffman table");
                return false;
            }
            tables.append(segment());
        } else if (marker == 0xDA) {
            // Byte 4 holds the component count, followed by two bytes per component and then Ss,
            // Se and Ah/Al.
            if (!frame || length < 6 + 2 * s[4] || s[4] == 0 || s[4] > 4) {
                *whyNot = QStringLiteral("a damaged scan header");
                return false;
            }
            Scan scan;
            scan.header = segment();
            scan.tables = tables;
            scan.interval = interval;
            tables.clear();
            scan.dataOffset = at + length;
            for (int i = 0; i < s[4]; ++i) {
                ScanComponent component;
                component.frameIndex = -1;
                for (std::size_t f = 0; f < d->components.size(); ++f)
                    if (d->components[f].id == s[5 + 2 * i])
                        component.frameIndex = int(f);
                component.dcSlot = s[6 + 2 * i] >> 4;
                component.acSlot = s[6 + 2 * i] & 15;
                // Each once and in the frame's order, as decoders require.
                const bool outOfOrder = !scan.components.empty()
                    && component.frameIndex <= scan.components.back().frameIndex;
                if (component.frameIndex < 0 || outOfOrder || component.dcSlot > 3
                    || component.acSlot > 3) {
                    *whyNot = QStringLiteral("a damaged scan header");
                    return false;
                }
                scan.components.push_back(component);
            }
            const uchar* spectral = s + 5 + 2 * s[4];
            scan.ss = spectral[0];
            scan.se = spectral[1];
            scan.ah = spectral[2] >> 4;
            scan.al = spectral[2] & 15;
            scan.sequential = !d->progressive;
            const bool dcScan = scan.isDc();
            // A sequential scan must cover 0 to 63 with no point transform. A progressive DC scan
            // must end at 0, an AC scan must hold one component, and neither Ah nor Al may pass
            // 13.
            const bool badBand = scan.sequential
                ? scan.ss != 0 || scan.se != 63 || scan.ah != 0 || scan.al != 0
                : scan.se < scan.ss || scan.se > 63 || (dcScan && scan.se != 0)
                    || (!dcScan && scan.components.size() != 1) || scan.al > 13
                    || scan.ah > 13;
            if (badBand) {
                *whyNot = QStringLiteral("a scan this coder does not take");
                return false;
            }
            for (const ScanComponent& component : scan.components) {
                // A DC refinement scan sends raw bits and needs no DC table.
                const bool needsDc = (dcScan && scan.ah == 0) || scan.sequential;
                if ((needsDc && !dc[std::size_t(component.dcSlot)].isSet())
                    || (!dcScan && !ac[std::size_t(component.acSlot)].isSet())) {
                    *whyNot = QStringLiteral("a Huffman table missing");
                    return false;
                }
            }
            // Copies of the tables in effect now, since a later DHT may replace them.
            scan.dc = dc;
            scan.ac = ac;
            d->scans.push_back(std::move(scan));
            // The coded data runs to the next marker.
            int next = at + length;
            // 0xFF 0x00 is a stuffed byte and 0xFF 0xFF is fill. A restart marker belongs to the
            // data only when an interval is set. Any other byte after 0xFF starts the next marker,
            // and at is left on its 0xFF so the outer loop reads it.
            for (;;) {
                const auto* mark = static_cast<const uchar*>(
                    std::memchr(bytes + next, 0xFF, std::size_t(size - next)));
                if (!mark || mark + 1 >= bytes + size) {
                    *whyNot = QStringLiteral("the image data is cut short");
                    return false;
                }
                next = int(mark - bytes) + 1;
                if (bytes[next] == 0x00 || bytes[next] == 0xFF)
                    continue;
                if (bytes[next] >= 0xD0 && bytes[next] <= 0xD7) {
                    if (interval > 0)
                        continue;
                    *whyNot = QStringLiteral("restart markers without a restart interval");
                    return false;
                }
                break;
            }
            d->scans.back().codedBytes = next - 1 - (at + length);
            at = next - 1;
            continue;
        } else if (marker == 0xDC || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)
                   || marker == 0x01) {
            *whyNot = QStringLiteral("a marker this coder does not take");
            return false;
        }
        at += length;
    }
    if (!frame || d->scans.empty()) {
        *whyNot = QStringLiteral("no frame or no scan");
        return false;
    }
    return true;
}


ScanCoder::ScanCoder(BitWriter& writer, const Scan& scan, const std::array<HuffmanTable, 4>& dc,
                     const std::array<HuffmanTable, 4>& ac, MissingSymbols* missing)
    : writer_(writer)
    , scan_(scan)
    , dc_(dc)
    , ac_(ac)
    , missing_(missing)
    , band_(scan.band())
{
}

// Codes one block given its coefficients z in natural order and its index among the scan's
// components.
void ScanCoder::block(const qint16* z, std::size_t inScan)
{
    const ScanComponent& component = scan_.components[inScan];
    if (scan_.sequential) {
        // The whole block: its DC difference, its AC values, and the end of
        // the block (a run of one block) where zeros end it.
        dcValue(z[0], inScan);
        acFirst(z, ac_[std::size_t(component.acSlot)]);
        endRun();
        return;
    }
    if (scan_.ss == 0) {
        if (scan_.ah == 0)
            dcValue(z[0] >> scan_.al, inScan); // an arithmetic shift
        else
            writer_.put(quint32(z[0] >> scan_.al) & 1, 1);
    } else {
        const HuffmanTable& table = ac_[std::size_t(component.acSlot)];
        if (scan_.ah == 0)
            acFirst(z, table);
        else
            acRefine(z, table);
    }
}

// Finds the table's slot by address, so a table not held in dc_ or ac_ is never recorded. Callers
// write nothing for a missing symbol.
bool ScanCoder::lacks(const HuffmanTable& table, int symbol)
{
    if (table.has(symbol))
        return false;
    if (missing_)
        for (std::size_t slot = 0; slot < 4; ++slot) {
            if (&table == &dc_[slot])
                missing_->dc[slot][std::size_t(symbol)] = true;
            if (&table == &ac_[slot])
                missing_->ac[slot][std::size_t(symbol)] = true;
        }
    return true;
}

void ScanCoder::code(const HuffmanTable& table, int symbol)
{
    if (!lacks(table, symbol))
        writer_.put(table.code(symbol), table.length(symbol));
}

// The predictor moves on before the table check, so later differences stay right even when a size
// is missing. A negative difference is sent as difference - 1 masked to size bits: for size 2, -3
// gives 00 and 3 gives 11.
void ScanCoder::dcValue(int value, std::size_t inScan)
{
    const HuffmanTable& table = dc_[std::size_t(scan_.components[inScan].dcSlot)];
    const int difference = value - last_[inScan];
    last_[inScan] = value;
    const int size = bitLength(difference);
    if (lacks(table, size))
        return;
    const auto bits = quint32(difference < 0 ? difference - 1 : difference)
        & ((1u << size) - 1);
    writer_.put(table.code(size) << size | bits, table.length(size) + size);
}

// Writes the pending run as one end-of-band code. The high nibble of the symbol is the run's bit
// length less one, and the run's lower bits follow, so a run of 5 gives symbol 0x20 and the bits
// 01. The correction bits held back for those blocks come after it.
void ScanCoder::endRun()
{
    if (run_ == 0 || scan_.isDc())
        return;
    const HuffmanTable& table = ac_[std::size_t(scan_.components.front().acSlot)];
    const int bits = bitLength(run_) - 1;
    code(table, bits << 4);
    if (bits > 0)
        writer_.put(quint32(run_) & ((1u << bits) - 1), bits);
    run_ = 0;
    putCorrections(0, heldBack_);
    heldBack_ = 0;
}

// Adds blocks to the run, with their correction bits read from data between bit positions from and
// to and held back after the others. A run that would pass 0x7FFF, the most symbol 0xE0 and its 14
// bits can carry, is ended first.
void ScanCoder::addToRun(int blocks, const uchar* data, qint64 from, qint64 to)
{
    if (run_ + blocks > 0x7FFF)
        endRun();
    run_ += blocks;
    BitReader reader(data, to, from);
    for (; reader.position() < to; reader.skip(1))
        holdBack(quint32(reader.peek() >> 63), heldBack_++);
}

// Grows the buffer to twice the index plus 64, so that growth stays geometric.
void ScanCoder::holdBack(quint32 bit, int at)
{
    if (corrections_.size() <= std::size_t(at))
        corrections_.resize(std::size_t(at) * 2 + 64);
    corrections_[std::size_t(at)] = bit;
}

// Writes corrections_ from index from, count bits, first bit first: 40 bits go out as one 32-bit
// put and one 8-bit put.
void ScanCoder::putCorrections(int from, int count)
{
    // Up to 32 bits at a time.
    quint32 word = 0;
    int bits = 0;
    for (int i = from; i < from + count; ++i) {
        word = word << 1 | corrections_[std::size_t(i)];
        if (++bits == 32) {
            writer_.put(word, 32);
            word = 0;
            bits = 0;
        }
    }
    if (bits > 0)
        writer_.put(word, bits);
}

// The band's coefficients shifted right by the scan's point transform (their
// magnitudes; the sign kept), each coded with the run of zeros before it.
void ScanCoder::acFirst(const qint16* z, const HuffmanTable& table)
{
    // Coefficients whose magnitude shifts to 0 count as zeros. The magnitude is shifted rather
    // than the signed value, so raw -5 with al 1 becomes -2, not the -3 that the DC's arithmetic
    // shift would give, and is sent as bits (-3) & 3 = 01.
    quint64 nonZero = atLeast(z, 1 << scan_.al) & band_;
    int previous = (scan_.sequential ? 1 : scan_.ss) - 1;
    while (nonZero != 0) {
        const int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int zeros = k - previous - 1;
        previous = k;
        // Any pending run has to be written before this block's first code.
        endRun();
        for (; zeros > 15; zeros -= 16)
            code(table, 0xF0);
        const int raw = z[NaturalOf[k]];
        const int magnitude = (raw < 0 ? -raw : raw) >> scan_.al;
        const int value = raw < 0 ? -magnitude : magnitude;
        const int size = bitLength(magnitude);
        // previous has already moved past this coefficient, so the next zero count stays right.
        if (lacks(table, zeros << 4 | size))
            continue;
        const auto bits = quint32(value < 0 ? value - 1 : value) & ((1u << size) - 1);
        writer_.put(table.code(zeros << 4 | size) << size | bits,
                    table.length(zeros << 4 | size) + size);
    }
    // A block whose last coded coefficient lies before se ends in zeros and joins the run.
    if (previous < scan_.se && ++run_ == 0x7FFF)
        endRun();
}

// One more bit of every coefficient of the band: a coefficient that becomes
// non-zero is coded with its run of zeros and its sign; one that was already
// is given its bit as a correction bit, held back until the next code.
void ScanCoder::acRefine(const qint16* z, const HuffmanTable& table)
{
    // before marks coefficients already non-zero from earlier scans, and fresh marks those that
    // become non-zero now. Runs of sixteen zeros past lastNew are left to the end of block.
    quint64 nonZero = atLeast(z, 1 << scan_.al) & band_;
    const quint64 before = atLeast(z, 2 << scan_.al) & band_; // non-zero already
    const quint64 fresh = nonZero & ~before;
    const int lastNew = fresh == 0 ? 0 : 63 - __builtin_clzll(fresh);
    // This block's correction bits follow those held back before it. The
    // run of zeros goes on past a coefficient that only refines.
    int mine = heldBack_;
    int count = 0;
    int zeros = 0;
    int previous = scan_.ss - 1;
    while (nonZero != 0) {
        const int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        zeros += k - previous - 1;
        previous = k;
        // Runs of sixteen zeros, but not those an end of block takes.
        while (zeros > 15 && k <= lastNew) {
            endRun();
            code(table, 0xF0);
            zeros -= 16;
            putCorrections(mine, count);
            mine = 0;
            count = 0;
        }
        // An already non-zero coefficient gets bit al of its magnitude as a held-back correction.
        if ((before >> k) & 1) {
            const int raw = z[NaturalOf[k]];
            holdBack(quint32(((raw < 0 ? -raw : raw) >> scan_.al) & 1), mine + count);
            ++count;
            continue;
        }
        // A new coefficient's code, then its sign (1 for positive), then the corrections passed
        // since the previous code.
        endRun();
        code(table, zeros << 4 | 1);
        writer_.put(z[NaturalOf[k]] < 0 ? 0 : 1, 1);
        putCorrections(mine, count);
        mine = 0;
        count = 0;
        zeros = 0;
    }
    // Positions from the last non-zero coefficient up to se are zeros too.
    zeros += scan_.se - previous;
    if (zeros > 0 || count > 0) {
        // This block's bits stay held back after the others (which endRun()
        // may have put out).
        heldBack_ = mine + count;
        // The run is ended at the code's limit, or once its held-back bits pass MaxHeldBack.
        ++run_;
        if (run_ == 0x7FFF || heldBack_ > MaxHeldBack)
            endRun();
    }
}

} // namespace tessaly::progressive
