#include "app/progressivescans.h"

#include "app/baselinejpeg.h"
#include "app/huffmancoding.h"
#include "app/progressivecoding.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace tessaly {

using namespace progressive;

struct ProgressiveScans::Data : Stream {
};

ProgressiveScans::ProgressiveScans()
    : d(std::make_unique<Data>())
{
}

ProgressiveScans::~ProgressiveScans() = default;

ProgressiveScans::ProgressiveScans(const ProgressiveScans& other)
    : d(std::make_unique<Data>(*other.d))
{
}

ProgressiveScans& ProgressiveScans::operator=(const ProgressiveScans& other)
{
    *d = *other.d;
    return *this;
}

bool ProgressiveScans::read(const QByteArray& data, QString* whyNot)
{
    if (!readStream(data, *d, whyNot))
        return false;
    if (!d->progressive) {
        *whyNot = QStringLiteral("not progressive");
        return false;
    }
    for (const Scan& scan : d->scans)
        if (scan.interval > 0) {
            *whyNot = QStringLiteral("a restart interval");
            return false;
        }
    return true;
}

namespace {

// A scan being coded: its tables, its coded data so far and its coder.
struct ScanOutput {
    std::array<HuffmanTable, 4> dc, ac;
    QByteArray definitions; // the DHT segment's contents
    QByteArray coded;
    std::unique_ptr<BitWriter> writer;
    std::unique_ptr<ScanCoder> coder;
    MissingSymbols lacking; // codes the data needed that the tables lack
};

} // namespace

QByteArray ProgressiveScans::write(const BlockRows& rows, QString* error) const
{
    // Every scan is coded at once, a row of MCUs at a time: each scan takes
    // its blocks in its own order, and a row's blocks are read from memory
    // once for all of them instead of once a scan.
    std::vector<std::unique_ptr<ScanOutput>> outputs;
    for (const Scan& scan : d->scans) {
        auto output = std::make_unique<ScanOutput>();
        output->dc = scan.dc;
        output->ac = scan.ac;
        // The scan's tables, with the codes it may need and lacks.
        std::array<bool, 4> dcDone{}, acDone{};
        const bool dcScan = scan.ss == 0;
        for (const ScanComponent& component : scan.components) {
            if (dcScan && scan.ah > 0)
                continue; // refinement bits have no codes
            const auto slot = std::size_t(dcScan ? component.dcSlot : component.acSlot);
            auto& done = dcScan ? dcDone : acDone;
            if (done[slot])
                continue;
            done[slot] = true;
            const HuffmanTable& source = dcScan ? scan.dc[slot] : scan.ac[slot];
            HuffmanTable& table = dcScan ? output->dc[slot] : output->ac[slot];
            const SymbolSet missing = missingFrom(source, scan, dcScan);
            if (missing != SymbolSet{} && !source.extended(missing, table)) {
                *error = QStringLiteral("a Huffman table cannot take the codes a scan needs");
                return QByteArray();
            }
            addHuffmanDefinition(output->definitions, !dcScan, int(slot), table);
        }
        output->coded = reservedBytes(scan.codedBytes + scan.codedBytes / 16 + 4096);
        output->writer = std::make_unique<BitWriter>(&output->coded);
        output->coder = std::make_unique<ScanCoder>(*output->writer, scan, output->dc, output->ac,
                                                    &output->lacking);
        outputs.push_back(std::move(output));
    }

    // Each scan takes its blocks in its own order, a row of MCUs at a time.
    std::vector<std::array<const short*, 4>> rowStarts(d->components.size());
    for (int mcuRow = 0; mcuRow < d->mcuRows; ++mcuRow) {
        for (std::size_t c = 0; c < d->components.size(); ++c)
            for (int by = 0; by < d->components[c].v && by < 4; ++by)
                rowStarts[c][std::size_t(by)] = rows(int(c), mcuRow * d->components[c].v + by);
        const auto blockAt = [&](int c, int by, int x) {
            return rowStarts[std::size_t(c)][std::size_t(by)] + 64 * x;
        };
        for (std::size_t s = 0; s < d->scans.size(); ++s) {
            const Scan& scan = d->scans[s];
            ScanCoder& coder = *outputs[s]->coder;
            if (scan.components.size() > 1) {
                // MCU by MCU, the blocks of each component in it.
                for (int mcu = 0; mcu < d->mcusPerRow; ++mcu)
                    for (std::size_t i = 0; i < scan.components.size(); ++i) {
                        const int index = scan.components[i].frameIndex;
                        const FrameComponent& component = d->components[std::size_t(index)];
                        for (int by = 0; by < component.v; ++by)
                            for (int bx = 0; bx < component.h; ++bx)
                                coder.block(blockAt(index, by, mcu * component.h + bx), i);
                    }
                continue;
            }
            // One component: its blocks row by row, without the padding.
            const int index = scan.components.front().frameIndex;
            const FrameComponent& component = d->components[std::size_t(index)];
            for (int by = 0; by < component.v; ++by) {
                if (mcuRow * component.v + by >= component.heightInBlocks)
                    break;
                for (int x = 0; x < component.widthInBlocks; ++x)
                    coder.block(blockAt(index, by, x), 0);
            }
        }
    }

    qint64 total = d->head.size() + 2;
    for (const auto& output : outputs) {
        output->coder->finish();
        output->writer->finish();
        // The coder leaves out a symbol its table lacks: the scan would
        // decode as other blocks.
        if (output->lacking.any()) {
            *error = QStringLiteral("a scan needs a code its Huffman table lacks");
            return QByteArray();
        }
        total += output->coded.size() + output->definitions.size() + 4 + 64;
    }
    QByteArray out = reservedBytes(total);
    out.append(d->head);
    for (std::size_t s = 0; s < outputs.size(); ++s) {
        const ScanOutput& output = *outputs[s];
        if (!output.definitions.isEmpty())
            appendHuffmanSegment(out, output.definitions);
        out.append(d->scans[s].header);
        out.append(output.coded);
    }
    out.append("\xFF\xD9", 2);
    return out;
}

bool ProgressiveScans::codesEvery(const BlockRows& rows) const
{
    // Of each component, the lowest bit the scans code of each coefficient
    // (in zigzag order); 16 for one no scan codes.
    std::vector<std::array<int, 64>> lowest(d->components.size());
    for (auto& bits : lowest)
        bits.fill(16);
    for (const Scan& scan : d->scans)
        for (const ScanComponent& component : scan.components)
            for (int k = scan.ss; k <= scan.se; ++k) {
                int& bit = lowest[std::size_t(component.frameIndex)][std::size_t(k)];
                bit = std::min(bit, scan.al);
            }
    for (std::size_t c = 0; c < d->components.size(); ++c) {
        const FrameComponent& component = d->components[c];
        for (int row = 0; row < component.heightInBlocks; ++row) {
            const short* blocks = rows(int(c), row);
            for (int x = 0; x < component.widthInBlocks; ++x, blocks += 64)
                for (std::size_t k = 0; k < 64; ++k) {
                    const int value = blocks[NaturalOf[k]];
                    if (value != 0
                        && (lowest[c][k] == 16 || (value & ((1 << lowest[c][k]) - 1)) != 0))
                        return false;
                }
        }
    }
    return true;
}

} // namespace tessaly
