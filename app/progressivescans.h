#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

/**
 * @brief A progressive JPEG stream's scans as its source codes them, and
 * the coding of a photo's blocks into the same scans in one pass.
 *
 * A progressive photo comes in scans, each of some coefficients of every
 * block (a band of the zigzag order, or one more bit of them), each with
 * Huffman tables made for it. A coder that makes its own tables counts
 * every scan's symbols first and codes it then: two passes over every
 * block of every scan. This one takes the tables each scan of the source
 * had, extended where they lack a code (a new block may need any), and
 * codes each scan once, so the photo keeps its scans, its progression and
 * about its size.
 *
 * Takes Huffman-coded 8-bit progressive streams without restart markers.
 * A value type.
 */
class ProgressiveScans {
public:
    ProgressiveScans();
    ~ProgressiveScans();
    ProgressiveScans(const ProgressiveScans&);
    ProgressiveScans& operator=(const ProgressiveScans&);

    /// Takes the frame, the tables and the scan headers of @p data (not
    /// kept). False, with @p whyNot, when this coder cannot write its
    /// scans again.
    bool read(const QByteArray& data, QString* whyNot);

    /// The blocks of row @p row of component @p component (in the frame's
    /// order, counted in that component's blocks, the padding of whole MCUs
    /// included): 64 coefficients a block in natural row-by-row order, one
    /// block after another.
    using BlockRows = std::function<const short*(int component, int row)>;

    /**
     * The stream, SOI to EOI: the source's JFIF and Adobe segments,
     * quantisation tables and frame, then each scan with its tables and
     * header, coded from @p rows. Empty, with @p error, when a table cannot
     * be extended.
     */
    QByteArray write(const BlockRows& rows, QString* error) const;

    /**
     * Whether the scans code every coefficient of the blocks @p rows gives:
     * damaged data can make a decoder put a coefficient past the band of
     * the scan that codes it, which write() would leave out.
     */
    bool codesEvery(const BlockRows& rows) const;

    struct Data;

private:
    std::unique_ptr<Data> d;
};

} // namespace tessaly
