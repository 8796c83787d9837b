#pragma once

// The pieces of a progressive JPEG stream that ProgressiveScans (which codes
// a photo's blocks into its source's scans) and ProgressiveJpeg (which
// copies a photo's coded scans and codes only the rows around the hole)
// share: the stream taken apart into its frame and scans, and the coder of
// one scan.

#include "app/huffmancoding.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

namespace tessaly::progressive {

struct FrameComponent {
    int id = 0;
    int h = 1, v = 1; // blocks across and down in an MCU of the frame
    int widthInBlocks = 0, heightInBlocks = 0; // without the padding of whole MCUs
};

struct ScanComponent {
    int frameIndex = 0;
    int dcSlot = 0, acSlot = 0;
};

struct Scan {
    QByteArray header; // the SOS segment
    QByteArray tables; // the DHT and DRI segments between the previous scan and this one
    // The restart interval in MCUs (of one block, for a scan of one
    // component); 0 for none.
    int interval = 0;
    std::vector<ScanComponent> components;
    int ss = 0, se = 0, ah = 0, al = 0;
    // A scan of a sequential frame coded in several scans: each block whole,
    // its DC difference and its AC values, as a baseline scan codes it.
    bool sequential = false;
    // The tables in effect when the scan began, by slot.
    std::array<HuffmanTable, 4> dc, ac;
    int dataOffset = 0;     // where its coded data begins in the source
    qint64 codedBytes = 0;  // the source's, stuffing included

    bool isDc() const { return ss == 0 && !sequential; }
    bool interleaved() const { return components.size() > 1; }
    /// The scan's coefficients, as bits in the order they are coded.
    quint64 band() const
    {
        const int first = sequential ? 1 : ss;
        return (se == 63 ? ~quint64(0) : (quint64(1) << (se + 1)) - 1)
            & ~((quint64(1) << first) - 1);
    }
};

/// A progressive stream taken apart without decoding its data.
struct Stream {
    QByteArray head; // SOI, the JFIF and Adobe segments, quantisation tables and frame
    int frameOffset = 0; // the frame header's place in head
    QSize size;
    std::vector<FrameComponent> components;
    int mcusPerRow = 0;
    int mcuRows = 0;
    std::vector<Scan> scans;
    bool progressive = true; // else sequential, in several scans
};

/**
 * Takes apart @p data, a progressive Huffman-coded 8-bit stream (or a
 * sequential one, whose scans each code whole blocks), into @p stream. False, with @p whyNot, when it is not
 * one or a scan is not one such a stream may have.
 */
bool readStream(const QByteArray& data, Stream& stream, QString* whyNot);

/// The symbols a scan of @p scan's kind may need, that @p table lacks.
SymbolSet missingFrom(const HuffmanTable& table, const Scan& scan, bool dc);

/// Which of the 64 coefficients @p z has (in natural order) are at least
/// @p threshold in magnitude, as bits in the order they are coded.
quint64 atLeast(const qint16* z, int threshold);

/**
 * @brief Codes one scan: the coding state of the format's progressive mode.
 * Blocks come in natural order; their coefficients are coded in zigzag
 * order.
 *
 * Blocks with nothing left to code in the scan's band wait in a run, coded
 * when a block with something to code follows, with the correction bits
 * they hold back. A coder with a set of missing symbols writes nothing for
 * a symbol its tables lack and notes it there instead.
 */
class ScanCoder {
public:
    ScanCoder(BitWriter& writer, const Scan& scan, const std::array<HuffmanTable, 4>& dc,
              const std::array<HuffmanTable, 4>& ac, MissingSymbols* missing = nullptr);

    /// Codes @p z, a block of the scan's component @p inScan.
    void block(const qint16* z, std::size_t inScan);

    /// A DC scan's first bits: the value @p value of component @p inScan.
    void dcValue(int value, std::size_t inScan);

    /// Codes the run of blocks waiting and the bits they hold back.
    void endRun();

    /**
     * Adds @p blocks to the run, holding back bits @p from to @p to of the
     * unstuffed data @p data as their correction bits (a run of the source's
     * copied into the result).
     */
    void addToRun(int blocks, const uchar* data, qint64 from, qint64 to);

    /// The blocks waiting in the run.
    int run() const { return run_; }

    /// The last DC value of each component, from which the next differs.
    const std::array<int, 4>& predictions() const { return last_; }
    void setPredictions(const std::array<int, 4>& predictions) { last_ = predictions; }

    /// Ends the scan: codes the run waiting.
    void finish() { endRun(); }

private:
    bool lacks(const HuffmanTable& table, int symbol);
    void code(const HuffmanTable& table, int symbol);
    void putCorrections(int from, int count);
    void acFirst(const qint16* z, const HuffmanTable& table);
    void acRefine(const qint16* z, const HuffmanTable& table);
    void holdBack(quint32 bit, int at);

    static constexpr int MaxHeldBack = 1000 - 64;

    BitWriter& writer_;
    const Scan& scan_;
    const std::array<HuffmanTable, 4>& dc_;
    const std::array<HuffmanTable, 4>& ac_;
    MissingSymbols* missing_;
    std::array<int, 4> last_{};
    int run_ = 0; // blocks ended early, not coded yet
    int heldBack_ = 0; // correction bits held back
    const quint64 band_; // the scan's coefficients, as bits
    std::vector<quint32> corrections_ = std::vector<quint32>(1024);
};

} // namespace tessaly::progressive
