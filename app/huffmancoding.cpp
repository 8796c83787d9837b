#include "app/huffmancoding.h"

#include "app/jpegerrors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// libjpeg's own maker of Huffman tables from symbol counts (the one its
// optimised coding uses), part of its exported interface though declared in
// a header it does not install.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace tessaly {

bool HuffmanTable::set(const uchar counts[16], const uchar* symbols)
{
    *this = HuffmanTable();
    int total = 0;
    for (int length = 1; length <= 16; ++length)
        total += counts[length - 1];
    if (total == 0 || total > 256)
        return false;
    std::copy(counts, counts + 16, counts_);
    std::copy(symbols, symbols + total, symbols_);
    symbolCount_ = total;
    maxCode_.fill(-1);
    // The codes in order of their length, each the one after the last, as
    // the format has them; a length's codes must leave its all-ones code
    // free (a decoder reads the padding of the data as 1 bits).
    qint32 code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        offset_[std::size_t(length)] = index - code;
        for (int i = 0; i < counts[length - 1]; ++i, ++index, ++code) {
            // Past the length's last code but its all-ones one, the codes
            // no longer fit (and would be written past fast_).
            if (code >= (qint32(1) << length) - 1)
                return false;
            const uchar symbol = symbols_[index];
            if (lengths_[symbol] != 0)
                return false;
            lengths_[symbol] = uchar(length);
            codes_[symbol] = quint16(code);
            if (length <= FastBits) {
                const int spare = FastBits - length;
                for (int j = 0; j < 1 << spare; ++j)
                    fast_[std::size_t(code << spare | j)] = quint16(symbol | length << 8);
            }
        }
        if (code >= qint32(1) << length)
            return false;
        if (counts[length - 1] > 0)
            maxCode_[std::size_t(length)] = code - 1;
        code <<= 1;
    }
    return true;
}

int HuffmanTable::decodeLong(quint64 bits, int& length) const
{
    const auto top = qint32(bits >> 48);
    for (int l = FastBits + 1; l <= 16; ++l) {
        const qint32 code = top >> (16 - l);
        if (code <= maxCode_[std::size_t(l)]) {
            length = l;
            return symbols_[code + offset_[std::size_t(l)]];
        }
    }
    return -1;
}

QByteArray HuffmanTable::definition() const
{
    QByteArray out(reinterpret_cast<const char*>(counts_), 16);
    out.append(reinterpret_cast<const char*>(symbols_), symbolCount_);
    return out;
}

bool HuffmanTable::appended(const SymbolSet& missing, HuffmanTable& out) const
{
    std::vector<uchar> added;
    for (std::size_t symbol = 0; symbol < missing.size(); ++symbol)
        if (missing[symbol] && !has(int(symbol)))
            added.push_back(uchar(symbol));
    if (added.empty()) {
        out = *this;
        return true;
    }
    // The code after the last, at the longest length; the new codes go at
    // the shortest length at or past it where they all fit and leave that
    // length's all-ones code free. Canonical codes of the present symbols
    // do not change when codes are added after them.
    int longest = 16;
    while (longest > 1 && counts_[longest - 1] == 0)
        --longest;
    qint64 next = 0;
    for (int length = 1; length <= longest; ++length)
        next = (next + counts_[length - 1]) << (length < longest ? 1 : 0);
    for (int length = longest; length <= 16; ++length, next <<= 1) {
        if (next + qint64(added.size()) > (qint64(1) << length) - 1)
            continue;
        if (symbolCount_ + int(added.size()) > 256)
            return false;
        uchar counts[16];
        std::copy(counts_, counts_ + 16, counts);
        counts[length - 1] = uchar(counts[length - 1] + added.size());
        std::vector<uchar> symbols(symbols_, symbols_ + symbolCount_);
        symbols.insert(symbols.end(), added.begin(), added.end());
        return out.set(counts, symbols.data());
    }
    return false;
}

namespace {

// Runs libjpeg's table maker; false when it fails. Keeps no object with a
// destructor in its frame, as it may jump.
bool makeTable(jpeg_compress_struct& c, JpegErrors& errors, JHUFF_TBL& table, long* counts)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_gen_optimal_table(&c, &table, counts);
    return true;
}

} // namespace

bool HuffmanTable::extended(const SymbolSet& missing, HuffmanTable& out) const
{
    long counts[257] = {};
    for (int i = 0; i < symbolCount_; ++i)
        counts[symbols_[i]] = 1L << (16 - lengths_[symbols_[i]]);
    for (std::size_t symbol = 0; symbol < missing.size(); ++symbol)
        if (missing[symbol] && counts[symbol] == 0)
            counts[symbol] = 1;
    jpeg_compress_struct c{};
    JpegErrors errors;
    setUpJpegErrors(errors);
    c.err = &errors.pub;
    JHUFF_TBL table{};
    if (!makeTable(c, errors, table, counts))
        return false;
    return out.set(table.bits + 1, table.huffval);
}

bool readHuffmanSegment(const uchar* segment, int length, std::array<HuffmanTable, 4>& dc,
                        std::array<HuffmanTable, 4>& ac)
{
    for (int at = 4; at < length;) {
        const int kind = segment[at] >> 4;
        const int slot = segment[at] & 15;
        int count = 0;
        for (int i = 0; i < 16 && at + 1 + i < length; ++i)
            count += segment[at + 1 + i];
        if (kind > 1 || slot > 3 || at + 17 + count > length)
            return false;
        HuffmanTable& table = kind == 0 ? dc[std::size_t(slot)] : ac[std::size_t(slot)];
        if (!table.set(segment + at + 1, segment + at + 17))
            return false;
        at += 17 + count;
    }
    return true;
}

void addHuffmanDefinition(QByteArray& definitions, bool ac, int slot, const HuffmanTable& table)
{
    definitions.append(char((ac ? 0x10 : 0) | slot));
    definitions.append(table.definition());
}

void appendHuffmanSegment(QByteArray& out, const QByteArray& definitions)
{
    out.append("\xFF\xC4", 2);
    out.append(char((definitions.size() + 2) >> 8));
    out.append(char((definitions.size() + 2) & 0xFF));
    out.append(definitions);
}

void BitWriter::flushBytes()
{
    // Room reserved is taken whole before the array grows.
    if (size_ + 16 > out_->size())
        out_->resize(size_ + 16 <= out_->capacity()
                         ? out_->capacity()
                         : std::max(size_ + 65536, out_->size() + out_->size() / 2));
    auto* bytes = reinterpret_cast<uchar*>(out_->data());
    while (pendingCount_ >= 8) {
        pendingCount_ -= 8;
        const auto byte = uchar(pending_ >> pendingCount_);
        bytes[size_++] = byte;
        if (byte == 0xFF)
            bytes[size_++] = 0;
    }
}

void BitWriter::copy(const uchar* data, qint64 from, qint64 to)
{
    if (!out_)
        return;
    // Where the writer stands at the same bit of a byte as the data (as it
    // does when a stream's bits are copied from its start), whole bytes go
    // across as they are, each 0xFF with its stuffed 0.
    if (to - from >= 256 && (pendingCount_ & 7) == (from & 7)) {
        const int lead = int((8 - (from & 7)) & 7);
        if (lead > 0) {
            put(quint32(data[from >> 3]) & ((1u << lead) - 1), lead);
            from += lead;
        }
        flushBytes();
        const qint64 bytes = (to - from) >> 3;
        const uchar* in = data + (from >> 3);
        const uchar* const end = in + bytes;
        // A piece at a time, with room for every byte of it stuffed: the
        // room reserved is taken whole, in pieces of half of what is left,
        // before the array grows.
        constexpr qint64 Piece = 65536;
        while (in < end) {
            const qint64 room = qint64(out_->capacity()) - size_ - 16;
            const qint64 piece = std::min<qint64>(end - in, room / 2 >= 4096 ? room / 2 : Piece);
            const uchar* const stop = in + piece;
            const qint64 need = size_ + 2 * piece + 16;
            if (need > out_->size())
                out_->resize(need <= out_->capacity()
                                 ? out_->capacity()
                                 : int(std::max(need, qint64(out_->size()) * 3 / 2)));
            auto* out = reinterpret_cast<uchar*>(out_->data()) + size_;
            while (in < stop) {
                const auto* mark =
                    static_cast<const uchar*>(std::memchr(in, 0xFF, std::size_t(stop - in)));
                const uchar* next = mark ? mark + 1 : stop;
                std::memcpy(out, in, std::size_t(next - in));
                out += next - in;
                if (mark)
                    *out++ = 0;
                in = next;
            }
            size_ = int(out - reinterpret_cast<uchar*>(out_->data()));
        }
        from += bytes << 3;
    }
    const auto wordAt = [data](qint64 at) {
        quint64 word;
        std::memcpy(&word, data + (at >> 3), sizeof word);
        return qFromBigEndian(word) << (at & 7);
    };
    for (; to - from >= 32; from += 32)
        put(quint32(wordAt(from) >> 32), 32);
    if (from < to) {
        const int count = int(to - from);
        put(quint32(wordAt(from) >> (64 - count)), count);
    }
}

void BitWriter::marker(uchar code)
{
    if (!out_)
        return;
    const int fill = (8 - pendingCount_ % 8) % 8;
    put((1u << fill) - 1, fill);
    flushBytes();
    flushBytes(); // makes room
    auto* bytes = reinterpret_cast<uchar*>(out_->data());
    bytes[size_++] = 0xFF;
    bytes[size_++] = code;
}

void BitWriter::finish()
{
    if (!out_)
        return;
    const int fill = (8 - pendingCount_ % 8) % 8;
    put((1u << fill) - 1, fill);
    flushBytes();
    out_->resize(size_);
}

bool MissingSymbols::any() const
{
    const auto anyOf = [](const SymbolSet& set) {
        return std::find(set.begin(), set.end(), true) != set.end();
    };
    return std::any_of(dc.begin(), dc.end(), anyOf) || std::any_of(ac.begin(), ac.end(), anyOf);
}

namespace {

// The value of @p size bits @p bits, as the format codes a coefficient.
inline int extend(quint64 bits, int size)
{
    const int value = int(bits);
    return value < 1 << (size - 1) ? value - (1 << size) + 1 : value;
}

} // namespace

namespace {

// A reader's next bits in a register, at least 32 of them: a symbol and its
// value take 31 at most, and the register is shifted along instead of being
// loaded again for every code.
class BitCursor {
public:
    explicit BitCursor(const BitReader& reader)
        : reader_(reader)
    {
        refill();
    }

    /// The next bits, the first highest.
    quint64 bits() const { return bits_; }

    /// Takes @p count bits, at most 31.
    void skip(int count)
    {
        bits_ <<= count;
        left_ -= count;
        reader_.skip(count);
        if (left_ < 32)
            refill();
    }

    const BitReader& reader() const { return reader_; }

private:
    void refill()
    {
        bits_ = reader_.peek();
        left_ = 64 - int(reader_.position() & 7);
    }

    BitReader reader_;
    quint64 bits_ = 0;
    int left_ = 0;
};

} // namespace

bool decodeBlock(BitReader& reader, const HuffmanTable& dc, const HuffmanTable& ac,
                 int& prediction, ZigzagBlock* block)
{
    BitCursor r(reader);
    int length = 0;
    const int size = dc.decode(r.bits(), length);
    if (size < 0 || size > 15)
        return false;
    int difference = 0;
    if (size > 0)
        difference = extend((r.bits() << length) >> (64 - size), size);
    r.skip(length + size);
    prediction += difference;
    if (block) {
        block->fill(0);
        (*block)[0] = qint16(prediction);
    }
    for (int k = 1; k < 64;) {
        const quint64 bits = r.bits();
        const int symbol = ac.decode(bits, length);
        if (symbol < 0)
            return false;
        const int run = symbol >> 4;
        const int bitCount = symbol & 15;
        r.skip(length + bitCount);
        if (bitCount == 0) {
            if (run != 15)
                break; // the end of the block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return false;
        if (block)
            (*block)[std::size_t(k)] =
                qint16(extend((bits << length) >> (64 - bitCount), bitCount));
        ++k;
    }
    reader = r.reader();
    return true;
}

bool transcodeBlock(BitReader& reader, const HuffmanTable& fromDc, const HuffmanTable& fromAc,
                    BitWriter& writer, const HuffmanTable& toDc, const HuffmanTable& toAc)
{
    BitCursor r(reader);
    // Each symbol's new code, then the very bits of its value.
    const auto recode = [&r, &writer](int length, const HuffmanTable& to, int symbol, int size) {
        const quint32 value = size > 0 ? quint32((r.bits() << length) >> (64 - size)) : 0;
        writer.put(to.code(symbol) << size | value, to.length(symbol) + size);
        r.skip(length + size);
    };
    int length = 0;
    const int size = fromDc.decode(r.bits(), length);
    if (size < 0 || size > 15 || !toDc.has(size))
        return false;
    recode(length, toDc, size, size);
    for (int k = 1; k < 64;) {
        const int symbol = fromAc.decode(r.bits(), length);
        if (symbol < 0 || !toAc.has(symbol))
            return false;
        const int run = symbol >> 4;
        const int bitCount = symbol & 15;
        recode(length, toAc, symbol, bitCount);
        if (bitCount == 0) {
            if (run != 15)
                break;
            k += 16;
            continue;
        }
        k += run + 1;
        if (k > 64)
            return false;
    }
    reader = r.reader();
    return true;
}

void encodeBlock(BitWriter& writer, const HuffmanTable& dc, const HuffmanTable& ac,
                 int& prediction, const ZigzagBlock& block, SymbolSet& missingDc,
                 SymbolSet& missingAc)
{
    // A symbol's code and then the value's bits (a negative value less one,
    // in as many bits as it has), together at most 31 bits.
    const auto codeSymbol = [&writer](const HuffmanTable& table, SymbolSet& missing, int symbol,
                                      int value, int size) {
        if (!table.has(symbol)) {
            missing[std::size_t(symbol)] = true;
            return;
        }
        const auto bits = quint32(value < 0 ? value - 1 : value) & ((1u << size) - 1);
        writer.put(table.code(symbol) << size | bits, table.length(symbol) + size);
    };
    const int difference = block[0] - prediction;
    prediction = block[0];
    const int dcSize = bitLength(difference);
    codeSymbol(dc, missingDc, dcSize, difference, dcSize);
    // The coefficients that are not 0, as bits, walked from the lowest.
    quint64 nonZero = 0;
    for (std::size_t k = 1; k < 64; ++k)
        nonZero |= quint64(block[k] != 0) << k;
    int last = 0;
    while (nonZero != 0) {
        const int k = __builtin_ctzll(nonZero);
        nonZero &= nonZero - 1;
        int run = k - last - 1;
        for (; run > 15; run -= 16)
            codeSymbol(ac, missingAc, 0xF0, 0, 0);
        const int value = block[std::size_t(k)];
        const int size = bitLength(value);
        codeSymbol(ac, missingAc, run << 4 | size, value, size);
        last = k;
    }
    if (last < 63)
        codeSymbol(ac, missingAc, 0x00, 0, 0);
}

} // namespace tessaly
