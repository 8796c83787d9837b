#include "app/sequentialjpeg.h"

#include "app/baselinejpeg.h"
#include "app/huffmancoding.h"
#include "app/losslessjpeg.h"
#include "engine/hugepages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace tessaly {

namespace {

// A component of the scan, in the scan's order.
struct Component {
    int frameIndex = 0;
    int h = 1, v = 1; // blocks across and down in an MCU
    int dc = 0, ac = 0; // table slots
};

// The DC predictions of the scan's components.
using Predictions = std::array<int, 4>;

// Where an MCU row's codes begin in the coded data, in bits, and the DC
// predictions there.
struct RowStart {
    qint64 position = 0;
    Predictions predictions{};
};

// Coded data taken out of its stuffing: as large as the file, in huge pages
// where the system has them (a fresh small page costs a fault each).
using CodedData = std::vector<uchar, HugePageAllocator<uchar>>;

struct TableSet {
    std::array<HuffmanTable, 4> dc;
    std::array<HuffmanTable, 4> ac;
};

// Takes the coded data from @p at on out of its stuffing into @p coded, up
// to the marker that ends it, which must be EOI.
bool unstuff(const uchar* bytes, int size, int at, CodedData& coded, QString* whyNot)
{
    coded.clear();
    coded.reserve(std::size_t(size - at) + 8);
    for (;;) {
        const auto* next =
            static_cast<const uchar*>(std::memchr(bytes + at, 0xFF, std::size_t(size - at)));
        if (!next) {
            *whyNot = QStringLiteral("the image data is cut short");
            return false;
        }
        const int marker = int(next - bytes);
        coded.insert(coded.end(), bytes + at, next);
        int code = marker + 1;
        while (code < size && bytes[code] == 0xFF) // fill bytes before a marker
            ++code;
        if (code >= size) {
            *whyNot = QStringLiteral("the image data is cut short");
            return false;
        }
        const uchar kind = bytes[code];
        if (kind == 0x00 && code == marker + 1) { // a stuffed 0xFF data byte
            coded.push_back(0xFF);
            at = code + 1;
            continue;
        }
        if (kind == 0xD9)
            break;
        *whyNot = kind >= 0xD0 && kind <= 0xD7
            ? QStringLiteral("restart markers without a restart interval")
            : kind == 0xDA ? QStringLiteral("more than one scan")
                           : QStringLiteral("a marker inside the image data");
        return false;
    }
    coded.insert(coded.end(), 8, 0); // what a read past the end reads
    return true;
}

} // namespace

struct SequentialJpeg::State {
    QByteArray head; // the source's bytes up to its coded data
    BaselineHeader header;
    CodedData coded; // unstuffed, then 8 zero bytes
    qint64 codedBits = 0;
    std::vector<Component> components;
    int blocksPerMcu = 0;
    int mcusPerRow = 0;
    int mcuRows = 0;
    TableSet source;
    std::vector<RowStart> rows; // one per MCU row, then the end of the data
    // The blocks of the rows coded anew, MCU by MCU as the scan codes them.
    std::map<int, std::vector<ZigzagBlock>> replaced;
    Coding coding = Coding::Copied;

    const uchar* headBytes() const { return reinterpret_cast<const uchar*>(head.constData()); }

    bool decodeMcu(BitReader& reader, Predictions& predictions, ZigzagBlock* blocks) const
    {
        std::size_t b = 0;
        for (std::size_t c = 0; c < components.size(); ++c) {
            const Component& component = components[c];
            for (int n = 0; n < component.h * component.v; ++n, ++b)
                if (!decodeBlock(reader, source.dc[std::size_t(component.dc)],
                                 source.ac[std::size_t(component.ac)], predictions[c],
                                 blocks ? blocks + b : nullptr))
                    return false;
        }
        return true;
    }

    void encodeMcu(BitWriter& writer, const TableSet& tables, Predictions& predictions,
                   const ZigzagBlock* blocks, MissingSymbols& missing) const
    {
        std::size_t b = 0;
        for (std::size_t c = 0; c < components.size(); ++c) {
            const auto dc = std::size_t(components[c].dc);
            const auto ac = std::size_t(components[c].ac);
            for (int n = 0; n < components[c].h * components[c].v; ++n, ++b)
                encodeBlock(writer, tables.dc[dc], tables.ac[ac], predictions[c], blocks[b],
                            missing.dc[dc], missing.ac[ac]);
        }
    }

    bool transcodeMcu(BitReader& reader, BitWriter& writer, const TableSet& tables) const
    {
        for (const Component& component : components) {
            const auto dc = std::size_t(component.dc);
            const auto ac = std::size_t(component.ac);
            for (int n = 0; n < component.h * component.v; ++n)
                if (!transcodeBlock(reader, source.dc[dc], source.ac[ac], writer, tables.dc[dc],
                                    tables.ac[ac]))
                    return false;
        }
        return true;
    }

    bool emitRows(BitWriter& writer, int from, int to, Predictions& out, const TableSet& tables,
                  bool copy, MissingSymbols& missing) const;
    QByteArray stream(int top, int bottom, Coding* how, QString* error) const;
};

// Codes MCU rows @p from to @p to (exclusive) as the photo now stands into
// @p writer, which has coded up to there with DC predictions @p out. With
// @p copy the source's rows are copied as bits, but for their first MCU
// where the predictions differ; otherwise every MCU is coded with
// @p tables. False on damage, which read() has ruled out, or a code
// @p tables lack for a block that is not coded anew.
bool SequentialJpeg::State::emitRows(BitWriter& writer, int from, int to, Predictions& out,
                                     const TableSet& tables, bool copy,
                                     MissingSymbols& missing) const
{
    std::vector<ZigzagBlock> mcu(static_cast<std::size_t>(blocksPerMcu));
    int row = from;
    while (row < to) {
        const auto next = replaced.lower_bound(row);
        if (next != replaced.end() && next->first == row) {
            for (int column = 0; column < mcusPerRow; ++column)
                encodeMcu(writer, tables, out,
                          next->second.data() + std::size_t(column) * std::size_t(blocksPerMcu),
                          missing);
            ++row;
            continue;
        }
        const int end = next == replaced.end() ? to : std::min(to, next->first);
        BitReader reader(coded.data(), codedBits, rows[std::size_t(row)].position);
        Predictions predictions = rows[std::size_t(row)].predictions;
        if (copy) {
            if (out != predictions) {
                if (!decodeMcu(reader, predictions, mcu.data()))
                    return false;
                encodeMcu(writer, tables, out, mcu.data(), missing);
            }
            writer.copy(coded.data(), reader.position(), rows[std::size_t(end)].position);
            out = rows[std::size_t(end)].predictions;
        } else {
            // The first MCU for its DC differences, as above; the others'
            // stay, so their symbols are only given the new codes.
            qint64 n = qint64(end - row) * mcusPerRow;
            if (out != predictions) {
                if (!decodeMcu(reader, predictions, mcu.data()))
                    return false;
                encodeMcu(writer, tables, out, mcu.data(), missing);
                --n;
            }
            for (; n > 0; --n)
                if (!transcodeMcu(reader, writer, tables))
                    return false;
            out = rows[std::size_t(end)].predictions;
        }
        row = end;
    }
    return true;
}

// MCU rows @p top to @p bottom (exclusive) as a stream of their own, with
// the source's tables if they code them, else with codes added or tables
// extended (@p how says which).
QByteArray SequentialJpeg::State::stream(int top, int bottom, Coding* how, QString* error) const
{
    // A dry run finds the codes the source's tables lack: only the blocks
    // coded anew can need one.
    MissingSymbols missing;
    {
        BitWriter counter(nullptr);
        Predictions start{};
        emitRows(counter, top, bottom, start, source, true, missing);
    }
    const TableSet* tables = &source;
    TableSet changed;
    *how = Coding::Copied;
    if (missing.any()) {
        changed = source;
        *how = Coding::Appended;
        // Only the tables that lack a code change.
        const auto change = [&](bool (HuffmanTable::*make)(const SymbolSet&, HuffmanTable&) const) {
            for (std::size_t i = 0; i < 4; ++i) {
                const bool dcChanges = source.dc[i].isSet() && missing.dc[i] != SymbolSet{};
                const bool acChanges = source.ac[i].isSet() && missing.ac[i] != SymbolSet{};
                if ((dcChanges && !(source.dc[i].*make)(missing.dc[i], changed.dc[i]))
                    || (acChanges && !(source.ac[i].*make)(missing.ac[i], changed.ac[i])))
                    return false;
            }
            return true;
        };
        if (!change(&HuffmanTable::appended)) {
            *how = Coding::Recoded;
            changed = source;
            if (!change(&HuffmanTable::extended)) {
                *error = QStringLiteral("no Huffman table codes the new blocks");
                return QByteArray();
            }
        }
        tables = &changed;
    }

    const QSize mcu = header.mcu;
    const QSize frame(header.size.width(),
                      std::min(bottom * mcu.height(), header.size.height()) - top * mcu.height());
    const qint64 bits = rows[std::size_t(bottom)].position - rows[std::size_t(top)].position;
    QByteArray out = reservedBytes(head.size() + bits / 8 + bits / 512 + 4096);
    QByteArray definitions;
    if (*how != Coding::Copied)
        for (const bool ac : {false, true})
            for (int slot = 0; slot < 4; ++slot) {
                const HuffmanTable& table =
                    ac ? tables->ac[std::size_t(slot)] : tables->dc[std::size_t(slot)];
                if (table.isSet())
                    addHuffmanDefinition(definitions, ac, slot, table);
            }
    out.append(headerWithFrame(headBytes(), header, frame, definitions));

    BitWriter writer(&out);
    Predictions start{};
    MissingSymbols stillMissing;
    if (!emitRows(writer, top, bottom, start, *tables, *how != Coding::Recoded, stillMissing)
        || stillMissing.any()) {
        *error = QStringLiteral("the coded data cannot be coded again");
        return QByteArray();
    }
    writer.finish();
    out.append("\xFF\xD9", 2);
    return out;
}

SequentialJpeg::SequentialJpeg()
    : d(std::make_unique<State>())
{
}

SequentialJpeg::~SequentialJpeg() = default;

bool SequentialJpeg::read(const QByteArray& data, QString* whyNot)
{
    *d = State();
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    BaselineHeader& header = d->header;
    if (!readBaselineHeader(bytes, data.size(), header, whyNot))
        return false;
    if (header.interval != 0) {
        *whyNot = QStringLiteral("a restart interval");
        return false;
    }

    // The frame's components, and the scan's, with their tables.
    const uchar* frame = bytes + header.segments[std::size_t(header.frameIndex)].offset;
    const int frameComponents = frame[9];
    const uchar* scan = bytes + header.scan.offset;
    const int scanComponents = scan[4];
    if (header.segments[std::size_t(header.frameIndex)].length < 10 + 3 * frameComponents
        || header.scan.length < 8 + 2 * scanComponents) {
        *whyNot = QStringLiteral("a damaged frame or scan header");
        return false;
    }
    const uchar* spectral = scan + 5 + 2 * scanComponents;
    if (spectral[0] != 0 || spectral[1] != 63 || spectral[2] != 0) {
        *whyNot = QStringLiteral("a damaged scan header");
        return false;
    }
    for (int i = 0; i < scanComponents; ++i) {
        Component component;
        component.frameIndex = -1;
        for (int f = 0; f < frameComponents; ++f)
            if (frame[10 + 3 * f] == scan[5 + 2 * i])
                component.frameIndex = f;
        component.dc = scan[6 + 2 * i] >> 4;
        component.ac = scan[6 + 2 * i] & 15;
        if (component.frameIndex < 0 || component.dc > 3 || component.ac > 3) {
            *whyNot = QStringLiteral("a damaged scan header");
            return false;
        }
        if (scanComponents > 1) {
            component.h = frame[11 + 3 * component.frameIndex] >> 4;
            component.v = frame[11 + 3 * component.frameIndex] & 15;
        }
        d->components.push_back(component);
        d->blocksPerMcu += component.h * component.v;
    }
    for (const BaselineHeader::Segment& s : header.segments)
        if (bytes[s.offset + 1] == 0xC4
            && !readHuffmanSegment(bytes + s.offset, s.length, d->source.dc, d->source.ac)) {
            *whyNot = QStringLiteral("a damaged Huffman table");
            return false;
        }
    for (const Component& component : d->components)
        if (!d->source.dc[std::size_t(component.dc)].isSet()
            || !d->source.ac[std::size_t(component.ac)].isSet()) {
            *whyNot = QStringLiteral("a Huffman table missing");
            return false;
        }

    if (!unstuff(bytes, data.size(), header.dataStart(), d->coded, whyNot))
        return false;
    d->codedBits = qint64(d->coded.size() - 8) * 8;
    d->head = QByteArray(data.constData(), header.dataStart());
    d->mcusPerRow = header.mcusPerRow();
    d->mcuRows = header.mcuRows();

    // Where each row begins: every code decoded once, the blocks not kept.
    d->rows.resize(std::size_t(d->mcuRows) + 1);
    BitReader reader(d->coded.data(), d->codedBits, 0);
    Predictions predictions{};
    for (int row = 0; row < d->mcuRows; ++row) {
        d->rows[std::size_t(row)] = RowStart{reader.position(), predictions};
        for (int column = 0; column < d->mcusPerRow; ++column)
            if (!d->decodeMcu(reader, predictions, nullptr) || reader.overrun()) {
                *whyNot = QStringLiteral("damaged JPEG data in MCU row %1").arg(row);
                return false;
            }
    }
    d->rows.back() = RowStart{reader.position(), predictions};
    // Whole bytes after the last block are data a decoder passes over as
    // damage: such a stream is not taken for whole.
    if (d->codedBits - reader.position() >= 8) {
        *whyNot = QStringLiteral("damaged JPEG data after the last MCU row");
        return false;
    }
    return true;
}

QSize SequentialJpeg::size() const
{
    return d->header.size;
}

QSize SequentialJpeg::mcuSize() const
{
    return d->header.mcu;
}

SequentialJpeg::Coding SequentialJpeg::coding() const
{
    return d->coding;
}

int SequentialJpeg::replacedRows() const
{
    return int(d->replaced.size());
}

QImage SequentialJpeg::decodePart(const QRect& area, QPoint* origin, QString* error) const
{
    return decodePartOfBand(
        area,
        [this](int top, int bottom, QString* why) {
            Coding how;
            return d->rows.empty() ? QByteArray() : d->stream(top, bottom, &how, why);
        },
        origin, error);
}

bool SequentialJpeg::replaceMaskedBlocks(const QImage& filledPart, QPoint partOffset,
                                         const QImage& mask, QPoint maskOffset, QString* error)
{
    const auto bandOf = [this](int top, int bottom, QString* why) {
        Coding how;
        return d->stream(top, bottom, &how, why);
    };
    // The row's blocks, MCU by MCU as the scan codes them.
    const auto keepRow = [this](int row, const LosslessJpeg& band, int top) {
        std::vector<ZigzagBlock> blocks(std::size_t(d->mcusPerRow)
                                        * std::size_t(d->blocksPerMcu));
        auto to = blocks.begin();
        for (int column = 0; column < d->mcusPerRow; ++column)
            for (const Component& component : d->components)
                for (int by = 0; by < component.v; ++by)
                    for (int bx = 0; bx < component.h; ++bx, ++to) {
                        const short* natural =
                            band.block(component.frameIndex, (row - top) * component.v + by,
                                       column * component.h + bx);
                        for (std::size_t k = 0; k < 64; ++k)
                            (*to)[k] = natural[NaturalOf[k]];
                    }
        d->replaced[row] = std::move(blocks);
    };
    return replaceMaskedBlocksOnBand(filledPart, partOffset, mask, maskOffset, bandOf, keepRow,
                                     error);
}

QByteArray SequentialJpeg::write(QString* error)
{
    return d->stream(0, d->mcuRows, &d->coding, error);
}

} // namespace tessaly
