#pragma once

#include "engine/pixels.h"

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
 * The engine's working grid: one cell per full-resolution pixel, carrying the
 * fill from the coarsest pyramid level to the finest. Coarse levels visit it
 * through a lattice (every stepX-th column, every stepY-th row) instead of
 * grids of their own.
 */
class InpaintGrid {
public:
    /// Builds the cells from the full-resolution matrix (8-bit blue, green,
    /// red) and the two layers: masked pixels become targets without colour,
    /// donor pixels donors (a donor wins over the mask), the rest known.
    InpaintGrid(const cv::Mat& level0, ConstPixels32 maskLayer, ConstPixels32 donorLayer);

    int width() const { return width_; }
    int height() const { return height_; }

    bool contains(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    /// The cell at (x, y), or nullptr outside the grid.
    GridCell* cell(int x, int y) { return contains(x, y) ? &at(x, y) : nullptr; }
    const GridCell* cell(int x, int y) const { return contains(x, y) ? &at(x, y) : nullptr; }

    /// Unchecked access; (x, y) must lie inside the grid.
    GridCell& at(int x, int y) { return cells_[index(x, y)]; }
    const GridCell& at(int x, int y) const { return cells_[index(x, y)]; }
    GridCell* data() { return cells_.data(); }
    const GridCell* data() const { return cells_.data(); }

    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)
             + static_cast<std::size_t>(x);
    }

    /// The lattice step of a level @p levelSize pixels long for a grid
    /// @p fullSize long: the ratio rounded half up, in single precision.
    static int latticeStep(int fullSize, int levelSize);

    /// Loads a level's colours into the lattice cells that are not targets and
    /// resets the stamp of every lattice cell. Targets keep their colours.
    void prepareLevel(const cv::Mat& levelMatrix);

    /// Writes the grid's colours into @p image (the picture it was built from),
    /// every pixel with alpha 255.
    void writeTo(Pixels32 image) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<GridCell> cells_;
};

} // namespace tessaly
