#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstring>

namespace tessaly {

/// Symbols of a Huffman table, by their value.
using SymbolSet = std::array<bool, 256>;

/// The coefficients of an 8 x 8 block in the order a JPEG stream codes
/// them (zigzag), the DC coefficient first.
using ZigzagBlock = std::array<qint16, 64>;

/// The position in a block's natural row-by-row order of each coefficient
/// in the order a JPEG stream codes them (zigzag).
inline constexpr int NaturalOf[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

/// How many bits the magnitude of @p value takes: the size category a JPEG
/// stream codes it in.
inline int bitLength(int value)
{
    const auto magnitude = quint32(value < 0 ? -value : value);
    return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

/**
 * @brief A JPEG Huffman table (a DHT table of a baseline stream), for
 * decoding and coding: its codes are made from the counts of each length
 * and the symbols in order, as every JPEG coder makes them.
 */
class HuffmanTable {
public:
    /**
     * Takes the table of @p counts (the number of codes of each length 1 to
     * 16) and @p symbols (their sum of them). False when the codes do not
     * fit their lengths, a symbol comes twice, or there are more than 256.
     */
    bool set(const uchar counts[16], const uchar* symbols);

    bool isSet() const { return symbolCount_ > 0; }
    bool has(int symbol) const { return lengths_[std::size_t(symbol)] != 0; }
    int length(int symbol) const { return lengths_[std::size_t(symbol)]; }
    quint32 code(int symbol) const { return codes_[std::size_t(symbol)]; }

    /// The table as a DHT segment stores it after its class and slot: the
    /// 16 counts, then the symbols.
    QByteArray definition() const;

    /**
     * This table with codes for the symbols of @p missing too, each longer
     * than every code it has, so that every present symbol keeps its very
     * code and the data coded with it stays valid. False when they do not
     * fit in 16 bits (a table made for one photo has no room left).
     */
    bool appended(const SymbolSet& missing, HuffmanTable& out) const;

    /**
     * This table with codes for the symbols of @p missing too, made anew by
     * libjpeg's table maker from counts that give each present symbol about
     * the length it has and each missing one the least: data coded with the
     * source's table keeps about its size, but every code may change.
     */
    bool extended(const SymbolSet& missing, HuffmanTable& out) const;

    /// Decodes the symbol whose code starts the 64 bits @p bits (first bit
    /// highest); its length goes to @p length. -1 for no code.
    int decode(quint64 bits, int& length) const
    {
        const quint16 entry = fast_[bits >> (64 - FastBits)];
        if (entry != 0) {
            length = entry >> 8;
            return entry & 0xFF;
        }
        return decodeLong(bits, length);
    }

private:
    static constexpr int FastBits = 9;
    int decodeLong(quint64 bits, int& length) const;

    uchar counts_[16] = {};
    uchar symbols_[256] = {};
    int symbolCount_ = 0;
    std::array<quint16, 256> codes_{};
    std::array<uchar, 256> lengths_{};
    // Codes of up to FastBits bits, by those bits: symbol | length << 8.
    std::array<quint16, 1 << FastBits> fast_{};
    // The largest code of each length (-1: none), and the index in
    // symbols_ of the first code of that length, less that code.
    std::array<qint32, 17> maxCode_{};
    std::array<qint32, 17> offset_{};
};

/**
 * Sets the tables the DHT segment @p segment (@p length bytes with its
 * marker) defines into @p dc and @p ac, by slot. False when one is damaged.
 */
bool readHuffmanSegment(const uchar* segment, int length, std::array<HuffmanTable, 4>& dc,
                        std::array<HuffmanTable, 4>& ac);

/// Appends to @p out a DHT segment holding @p definitions, made by
/// addHuffmanDefinition().
void appendHuffmanSegment(QByteArray& out, const QByteArray& definitions);

/// Adds to @p definitions, for appendHuffmanSegment(), @p table as the DC
/// (@p ac false) or AC table of slot @p slot.
void addHuffmanDefinition(QByteArray& definitions, bool ac, int slot, const HuffmanTable& table);

/**
 * @brief Reads the coded data of a scan, with its stuffed zero bytes taken
 * out, a bit at a time from any bit on.
 *
 * The data must be followed by 8 readable bytes (zeros); a read past its
 * end reads zeros, as a decoder does, and overrun() tells it happened.
 */
class BitReader {
public:
    BitReader(const uchar* data, qint64 bitCount, qint64 position)
        : data_(data)
        , bitCount_(bitCount)
        , position_(position)
    {
    }

    qint64 position() const { return position_; }
    bool overrun() const { return position_ > bitCount_; }

    /// The next 64 bits, the first highest; not taken.
    quint64 peek() const
    {
        if (position_ > bitCount_)
            return 0;
        quint64 word;
        std::memcpy(&word, data_ + (position_ >> 3), sizeof word);
        return qFromBigEndian(word) << (position_ & 7);
    }
    void skip(int bits) { position_ += bits; }

private:
    const uchar* data_;
    qint64 bitCount_;
    qint64 position_;
};

/**
 * @brief Writes the coded data of a scan: bits in, bytes out, each 0xFF
 * byte followed by a stuffed 0, the last byte filled with 1 bits.
 *
 * A writer made without output only counts: what tells whether a set of
 * tables can code the data before it is written.
 */
class BitWriter {
public:
    /// Appends to @p out, which it may grow.
    explicit BitWriter(QByteArray* out)
        : out_(out)
        , size_(out ? out->size() : 0)
    {
    }

    bool writes() const { return out_ != nullptr; }

    /// The low @p count bits of @p bits (count at most 32).
    void put(quint32 bits, int count)
    {
        if (!out_)
            return;
        pending_ = pending_ << count | (bits & ((quint64(1) << count) - 1));
        pendingCount_ += count;
        if (pendingCount_ >= 32)
            flushBytes();
    }

    /// Bits @p from to @p to (exclusive) of unstuffed data @p data, which
    /// is followed by 8 readable bytes.
    void copy(const uchar* data, qint64 from, qint64 to);

    /// Fills the last byte with 1 bits and puts out the marker @p code
    /// (a restart marker), which is not stuffed.
    void marker(uchar code);

    /// Fills the last byte with 1 bits and gives @p out its size.
    void finish();

private:
    void flushBytes();

    QByteArray* out_;
    int size_;
    quint64 pending_ = 0;
    int pendingCount_ = 0;
};

/// What a coding needs that its tables lack, by table slot.
struct MissingSymbols {
    std::array<SymbolSet, 4> dc{};
    std::array<SymbolSet, 4> ac{};
    bool any() const;
};

/**
 * Decodes one block coded with @p dc and @p ac from @p reader into
 * @p block (null: only read past it), adding its DC difference to
 * @p prediction. False on a code the tables lack, or coefficients past the
 * block's 64; the reader is then left anywhere.
 */
bool decodeBlock(BitReader& reader, const HuffmanTable& dc, const HuffmanTable& ac,
                 int& prediction, ZigzagBlock* block);

/**
 * Reads one block coded with @p fromDc and @p fromAc from @p reader and
 * codes it into @p writer with @p toDc and @p toAc, symbol by symbol: its DC
 * difference and every coefficient stay as they were, without the block
 * being taken apart. False on a code the source's tables lack, or a symbol
 * the new ones lack; the reader is then left anywhere.
 */
bool transcodeBlock(BitReader& reader, const HuffmanTable& fromDc, const HuffmanTable& fromAc,
                    BitWriter& writer, const HuffmanTable& toDc, const HuffmanTable& toAc);

/**
 * Codes @p block with @p dc and @p ac into @p writer, its DC coefficient as
 * the difference from @p prediction (which becomes it). A symbol a table
 * lacks is added to @p missingDc or @p missingAc and nothing is written for
 * it (the caller writes again with tables that have it).
 */
void encodeBlock(BitWriter& writer, const HuffmanTable& dc, const HuffmanTable& ac,
                 int& prediction, const ZigzagBlock& block, SymbolSet& missingDc,
                 SymbolSet& missingAc);

} // namespace tessaly
