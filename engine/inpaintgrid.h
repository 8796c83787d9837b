#pragma once

#include "engine/hugepages.h"
#include "engine/inpaint.h"
#include "engine/pixels.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cv { class Mat; }

namespace tessaly {

/// A full-resolution pixel position.
struct GridPoint {
    int x = 0;
    int y = 0;
};

/// Status of a cell: whether it has a colour the fill may compare against.
enum CellStatus : std::uint8_t { NoColour = 0, HasColour = 1, DonorColour = 2 };

/// Role of a cell for the whole fill; never changes once the grid is built.
enum CellKind : std::uint8_t { TargetCell = 0, KnownCell = 1, DonorCell = 2 };

/// One pixel of the working grid.
struct GridCell {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    /// Full-resolution position of the donor this target was last filled
    /// from; (-1, -1) until its first fill. Only targets get a match.
    std::int32_t matchX;
    std::int32_t matchY;
    std::uint8_t status; ///< CellStatus
    std::uint8_t kind;   ///< CellKind
    /// Index, within the current pass, of the target for which this cell was
    /// last tried as a propagated candidate; -1 for none.
    std::int32_t stamp;
};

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
     * Builds the cells of @p window of an image @p imageWidth x @p imageHeight.
     * @p level0 holds the image's colours (8-bit blue, green, red) over a part
     * that contains the window, with its first pixel at (@p level0Left,
     * @p level0Top). Masked pixels become targets without colour, donor pixels
     * donors (a donor wins over the mask), the rest known.
     */
    InpaintGrid(int imageWidth, int imageHeight, const PixelRect& window, const cv::Mat& level0,
                int level0Left, int level0Top, const FillLayers& layers);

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
    /// The cell at (x, y), or nullptr outside the image. Inside the image,
    /// (x, y) must lie in the window.
    GridCell* cell(int x, int y) { return contains(x, y) ? &at(x, y) : nullptr; }
    const GridCell* cell(int x, int y) const { return contains(x, y) ? &at(x, y) : nullptr; }

    /// Unchecked access; (x, y) must lie in the window.
    GridCell& at(int x, int y) { return cells_[index(x, y)]; }
    const GridCell& at(int x, int y) const { return cells_[index(x, y)]; }
    GridCell* data() { return cells_.get(); }
    const GridCell* data() const { return cells_.get(); }

    /// The cells' colours packed for scoring, in the cells' order: 0x00RRGGBB
    /// for a cell without colour, 0xFFRRGGBB for one with. Scoring reads four
    /// bytes per cell here instead of a whole cell; setColour() and the grid's
    /// own updates keep it in step with the cells. Around the window lies a
    /// border of Border cells without colour (0): positions up to Border
    /// outside the window can be read, and outside the image they read as
    /// what they are to the fill, cells without colour.
    const std::uint32_t* colours() const { return colours_.data(); }
    static constexpr int Border = 16;

    /// Gives the cell at @p index its colour and status, in both places.
    void setColour(std::size_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   std::uint8_t status)
    {
        GridCell& c = cells_[index];
        c.red = red;
        c.green = green;
        c.blue = blue;
        c.status = status;
        colours_[index] = packed(c);
    }

    /// The index of each cell's match, in the cells' order; -1 for none (and
    /// in the border). setMatch() keeps it in step with the cells.
    const std::int32_t* matches() const { return matches_.data(); }

    /// Gives the cell at @p index the match (@p x, @p y), in both places.
    void setMatch(std::size_t index, int x, int y)
    {
        cells_[index].matchX = x;
        cells_[index].matchY = y;
        matches_[index] = static_cast<std::int32_t>(this->index(x, y));
    }

    static std::uint32_t packed(const GridCell& c)
    {
        return (c.status == NoColour ? 0u : 0xFF000000u) | (std::uint32_t{c.red} << 16)
             | (std::uint32_t{c.green} << 8) | std::uint32_t{c.blue};
    }

    /// The index of (x, y), in the window or within Border of it, into
    /// data() and colours().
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
     * not targets and resets their stamps; targets keep their colours.
     * @p levelMatrix holds the level's pixels from (@p left, @p top) on; the
     * level is @p levelWidth x @p levelHeight.
     */
    void prepareLevel(const cv::Mat& levelMatrix, int left, int top, int levelWidth,
                      int levelHeight);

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
    struct FreeCells {
        void operator()(GridCell* cells) const { HugePageAllocator<GridCell>().deallocate(cells, 0); }
    };
    /// Window and border; allocated without clearing, as the constructor
    /// writes every cell once.
    std::unique_ptr<GridCell[], FreeCells> cells_;
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> colours_;
    std::vector<std::int32_t, HugePageAllocator<std::int32_t>> matches_;
};

} // namespace tessaly
