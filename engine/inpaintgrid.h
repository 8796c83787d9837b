#pragma once

#include "engine/hugepages.h"
#include "engine/inpaint.h"
#include "engine/pixels.h"
#include "engine/stamptable.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace cv { class Mat; }

namespace tessaly {

/// A full-resolution pixel position.
struct GridPoint {
    int x = 0;
    int y = 0;
};

/// Status of a cell: whether it has a colour the fill may compare against.
/// A cell's status is kept in its packed colour (see InpaintGrid::colours()),
/// except that DonorColour is the status of every donor cell and of no other.
enum CellStatus : std::uint8_t { NoColour = 0, HasColour = 1, DonorColour = 2 };

/// Role of a cell for the whole fill; never changes once the grid is built.
enum CellKind : std::uint8_t { TargetCell = 0, KnownCell = 1, DonorCell = 2 };

/**
 * The engine's working grid: one cell per full-resolution pixel of a window of
 * the image, carrying the fill from the coarsest pyramid level to the finest.
 * Coarse levels visit it through a lattice (every stepX-th column, every
 * stepY-th row) instead of grids of their own.
 *
 * Positions are image positions throughout. The window holds every target and
 * donor; cells outside it are known pixels the fill never reads, which the
 * solver makes sure of through reach().
 */
class InpaintGrid {
public:
    /// How far a neighbourhood may reach from a target or donor, per
    /// direction, without leaving the window (or the image, where the window
    /// touches its edge).
    struct Reach {
        int left = 0;
        int right = 0;
        int up = 0;
        int down = 0;
    };

    /**
     * Builds the cells of @p window of @p image, which holds the window: masked pixels become targets
     * without colour, donor pixels donors (a donor wins over the mask), the
     * rest known, each with the pixel's colour.
     */
    InpaintGrid(const PhotoPart& image, const PixelRect& window, const FillLayers& layers);

    /// The image's size (the whole photo's, where the grid's image is a part).
    int width() const { return width_; }
    int height() const { return height_; }
    const PixelRect& window() const { return window_; }
    /// Cells per row: the window's and its border's.
    int stride() const { return stride_; }

    /// The reach allowed around targets and donors (see Reach).
    const Reach& reach() const { return reach_; }
    void setReach(const Reach& reach) { reach_ = reach; }

    /// Whether (x, y) lies in the image.
    bool contains(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    bool inWindow(int x, int y) const
    {
        return x >= window_.x1 && x <= window_.x2 && y >= window_.y1 && y <= window_.y2;
    }
    /// The role of the cell at @p index (see index()); cells of the border
    /// around the window are known.
    std::uint8_t kind(std::size_t index) const
    {
        return static_cast<std::uint8_t>((kinds_[index / 4] >> (2 * (index % 4))) & 3u);
    }
    /// The kinds, four cells a byte: cell i in bits 2 (i % 4) and up of byte
    /// i / 4 (for prefetching).
    const std::uint8_t* kinds() const { return kinds_.data(); }

    /// The cells' colours packed for scoring, one word a cell: 0x00RRGGBB for
    /// a cell without colour, 0xFFRRGGBB for one with. Scoring reads four
    /// bytes per cell. Around the window lies a border of Border cells
    /// without colour (0): positions up to Border outside the window can be
    /// read, and outside the image they read as what they are to the fill,
    /// cells without colour.
    const std::uint32_t* colours() const { return colours_.data(); }
    static constexpr int Border = 16;

    /// Gives the cell at @p index its colour (0xRRGGBB) and status.
    void setColour(std::size_t index, std::uint32_t rgb, std::uint8_t status)
    {
        colours_[index] = (status == NoColour ? 0u : 0xFF000000u) | (rgb & 0xFFFFFFu);
    }

    /**
     * A target's match: the index (see index()) of the donor it was last
     * filled from, or NoMatch (-1) until its first fill. Any other cell reads
     * as NotTarget. So a negative word is never a match.
     *
     * Matches are kept only along each row's targets: from its first target
     * to its last, a word a cell. A thin hole whose band covers the whole
     * photo then takes words for its own pixels only, not for the photo's.
     */
    std::int32_t match(int x, int y) const
    {
        const TargetRow& row = targetRows_[static_cast<std::size_t>(y - rowOrigin_)];
        const auto column = static_cast<std::uint32_t>(x - columnOrigin_ - row.first);
        // Word 0 is NotTarget, read for cells off the spans: no branch, as
        // the solver asks for every neighbour of every target.
        return matches_[column < row.count ? row.base + column : 0];
    }
    static constexpr std::int32_t NoMatch = -1;
    static constexpr std::int32_t NotTarget = INT32_MIN;

    /// Gives the target at (@p x, @p y) the match at @p match (an index).
    void setMatch(int x, int y, std::size_t match)
    {
        const TargetRow& row = targetRows_[static_cast<std::size_t>(y - rowOrigin_)];
        matches_[row.base + static_cast<std::size_t>(x - columnOrigin_ - row.first)] =
            static_cast<std::int32_t>(match);
    }

    /**
     * A donor's stamp word: the number of the target (within the current
     * pass) for which it was last tried as a propagated candidate, as
     * stampWordOf(stamp), or NoStamp for none. Kept in a table of the
     * stamped donors only (see StampTable).
     */
    std::int32_t stampWord(std::size_t index) const
    {
        return stamps_.get(static_cast<std::uint32_t>(index));
    }
    void setStampWord(std::size_t index, std::int32_t word)
    {
        stamps_.set(static_cast<std::uint32_t>(index), word);
    }
    static constexpr std::int32_t NoStamp = StampTable::None;
    /// The stamps a grid with @p targets targets makes room for. A fill
    /// stamps up to some two donors a target at its peak, a few thousand
    /// more in small holes whose levels leave stamps behind.
    static std::size_t stampsExpected(std::size_t targets) { return targets / 2 * 5 + 4096; }
    /// Stamps run up to the number of targets: -3 - stamp is never NoStamp.
    static std::int32_t stampWordOf(int stamp) { return -3 - stamp; }

    /// The position of the cell at @p index (in the window or its border).
    GridPoint point(std::size_t index) const
    {
        const auto stride = static_cast<std::size_t>(stride_);
        return {static_cast<int>(index % stride) + window_.x1 - Border,
                static_cast<int>(index / stride) + window_.y1 - Border};
    }

    /// The index of (x, y), in the window or within Border of it, into
    /// colours() and kind().
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y - window_.y1 + Border) * static_cast<std::size_t>(stride_)
             + static_cast<std::size_t>(x - window_.x1 + Border);
    }

    /// The lattice step of a level @p levelSize pixels long for a grid
    /// @p fullSize long: the ratio rounded half up, in single precision.
    static int latticeStep(int fullSize, int levelSize);

    /// The lattice indices (level pixel indices) of a level @p levelSize long
    /// whose cells lie in [@p from, @p to] of an axis @p fullSize long.
    static void latticeRange(int fullSize, int levelSize, int from, int to, int& first, int& last);

    /**
     * Loads a level's colours into the lattice cells of the window that are
     * not targets and clears the donors' stamps; targets keep their colours
     * and matches. @p levelMatrix holds the level's pixels from (@p left,
     * @p top) on; the level is @p levelWidth x @p levelHeight.
     */
    void prepareLevel(const cv::Mat& levelMatrix, int left, int top, int levelWidth,
                      int levelHeight);

    /// The same for the finest level, whose pixels are @p image's own.
    void prepareFinestLevel(const PhotoPart& image);

    /// Writes the filled targets into @p image (the picture the grid was
    /// built from), each with the colour and the alpha of the donor it was
    /// last filled from. Every other pixel is left as it is, alpha included.
    void writeTo(const PhotoPart& image) const;

private:
    int width_ = 0;
    int height_ = 0;
    PixelRect window_;
    int stride_ = 0;
    Reach reach_;
    // Four bytes and a quarter a cell, in arrays of their own, so that
    // scoring reads only colours; matches and stamps take room for targets
    // and stamped donors only.
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> colours_;
    std::vector<std::uint8_t, HugePageAllocator<std::uint8_t>> kinds_;

    /// The span of a row of the window and its border from its first target
    /// to its last, in cells from the border's left edge; base is where its
    /// words start in matches_, after word 0. Rows without targets have
    /// count 0.
    struct TargetRow {
        std::int32_t first = 0;
        std::uint32_t count = 0;
        std::size_t base = 0;
    };
    std::vector<TargetRow> targetRows_;
    std::vector<std::int32_t, HugePageAllocator<std::int32_t>> matches_;
    int columnOrigin_ = 0; ///< the position of the border's left column
    int rowOrigin_ = 0;    ///< the position of the border's top row
    StampTable stamps_;

    void setKind(std::size_t index, std::uint8_t kind)
    {
        const unsigned shift = 2 * (index % 4);
        std::uint8_t& byte = kinds_[index / 4];
        byte = static_cast<std::uint8_t>((byte & ~(3u << shift)) | (unsigned{kind} << shift));
    }
};

} // namespace tessaly
