#pragma once

#include "engine/hugepages.h"
#include "engine/inpaint.h"
#include "engine/pixels.h"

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
     * Builds the cells of @p window of @p image: masked pixels become targets
     * without colour, donor pixels donors (a donor wins over the mask), the
     * rest known, each with the pixel's colour.
     */
    InpaintGrid(ConstPixels32 image, const PixelRect& window, const FillLayers& layers);

    /// The image's size.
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
    /// The role of the cell at @p index (see index()), read from its link
    /// word (see matches()); cells of the border around the window are known.
    std::uint8_t kind(std::size_t index) const
    {
        const std::int32_t word = links_[index];
        return word >= NoMatch ? TargetCell : word == KnownWord ? KnownCell : DonorCell;
    }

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
     * One word a cell that tells its kind and serves two roles, as no cell
     * needs both: a target's match, the index (see index()) of the donor it
     * was last filled from, or NoMatch (-1) until its first fill; a donor's
     * stamp, the number of the target (within the current pass) for which it
     * was last tried as a propagated candidate, as stampWordOf(stamp), or
     * NoStamp (-2) for none; KnownWord for a known cell and the border. So a
     * negative word is never a match.
     */
    const std::int32_t* matches() const { return links_.data(); }
    static constexpr std::int32_t NoMatch = -1;
    static constexpr std::int32_t NoStamp = -2;
    static constexpr std::int32_t KnownWord = INT32_MIN;

    /// Gives the target at @p index the match at @p match (an index).
    void setMatch(std::size_t index, std::size_t match)
    {
        links_[index] = static_cast<std::int32_t>(match);
    }

    /// The donor at @p index's stamp word, and setting it (see matches()).
    std::int32_t stampWord(std::size_t index) const { return links_[index]; }
    void setStampWord(std::size_t index, std::int32_t word) { links_[index] = word; }
    /// Stamps run up to the number of targets, which is below the number of
    /// cells an index can tell: -3 - stamp stays above KnownWord.
    static std::int32_t stampWordOf(int stamp) { return -3 - stamp; }
    /// Whether the link word @p word is a donor's.
    static bool isDonorWord(std::int32_t word) { return word <= NoStamp && word != KnownWord; }

    /// The position of the cell at @p index (in the window or its border).
    GridPoint point(std::size_t index) const
    {
        const auto stride = static_cast<std::size_t>(stride_);
        return {static_cast<int>(index % stride) + window_.x1 - Border,
                static_cast<int>(index / stride) + window_.y1 - Border};
    }

    /// The index of (x, y), in the window or within Border of it, into
    /// colours(), matches() and kind().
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
    void prepareFinestLevel(ConstPixels32 image);

    /// Writes the filled targets into @p image (the picture the grid was
    /// built from), each with the colour and the alpha of the donor it was
    /// last filled from. Every other pixel is left as it is, alpha included.
    void writeTo(Pixels32 image) const;

private:
    int width_ = 0;
    int height_ = 0;
    PixelRect window_;
    int stride_ = 0;
    Reach reach_;
    // Eight bytes a cell in all, in arrays of their own, so that scoring
    // reads only colours and propagation only links.
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> colours_;
    std::vector<std::int32_t, HugePageAllocator<std::int32_t>> links_;
};

} // namespace tessaly
