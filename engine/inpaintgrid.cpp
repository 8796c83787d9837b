#include "engine/inpaintgrid.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace tessaly {

InpaintGrid::InpaintGrid(int imageWidth, int imageHeight, const PixelRect& window,
                         const cv::Mat& level0, int level0Left, int level0Top,
                         const FillLayers& layers)
    : width_(imageWidth), height_(imageHeight), window_(window),
      stride_(window.width() + 2 * Border)
{
    CV_Assert(level0.type() == CV_8UC3);
    CV_Assert(!window.isEmpty() && window.x1 >= 0 && window.y1 >= 0 && window.x2 < imageWidth
              && window.y2 < imageHeight);
    CV_Assert(window.x1 >= level0Left && window.y1 >= level0Top
              && window.x2 < level0Left + level0.cols && window.y2 < level0Top + level0.rows);

    const PixelRect area = layers.area();
    const std::size_t count =
        static_cast<std::size_t>(stride_) * static_cast<std::size_t>(window.height() + 2 * Border);
    cells_.reset(HugePageAllocator<GridCell>().allocate(count));
    colours_.assign(count, 0u);
    matches_.assign(count, -1);
    // The border: cells without colour that are nobody's donor.
    const auto clear = [](GridCell* from, GridCell* to) { std::fill(from, to, GridCell{}); };
    const std::size_t rowsAbove = static_cast<std::size_t>(Border) * static_cast<std::size_t>(stride_);
    clear(cells_.get(), cells_.get() + rowsAbove);
    clear(cells_.get() + count - rowsAbove, cells_.get() + count);
    for (int y = window.y1; y <= window.y2; ++y) {
        GridCell* row = &at(window.x1, y);
        clear(row - Border, row);
        clear(row + window.width(), row + window.width() + Border);
    }
    for (int y = window.y1; y <= window.y2; ++y) {
        const unsigned char* src =
            level0.ptr<unsigned char>(y - level0Top) + 3 * (window.x1 - level0Left);
        GridCell* out = &at(window.x1, y);
        const bool layerRow = y >= area.y1 && y <= area.y2;
        const std::uint32_t* mask = layerRow ? layers.mask.row(y - area.y1) : nullptr;
        const std::uint32_t* donor = layerRow ? layers.donor.row(y - area.y1) : nullptr;
        for (int x = window.x1; x <= window.x2; ++x, src += 3, ++out) {
            GridCell& c = *out;
            c.blue = src[0];
            c.green = src[1];
            c.red = src[2];
            c.matchX = -1;
            c.matchY = -1;
            c.stamp = -1;
            const bool inArea = layerRow && x >= area.x1 && x <= area.x2;
            if (inArea && donor[x - area.x1] != 0) {
                c.status = DonorColour;
                c.kind = DonorCell;
            } else if (inArea && mask[x - area.x1] != 0) {
                c.status = NoColour;
                c.kind = TargetCell;
            } else {
                c.status = HasColour;
                c.kind = KnownCell;
            }
            colours_[index(x, y)] = packed(c);
        }
    }
}

int InpaintGrid::latticeStep(int fullSize, int levelSize)
{
    // Single precision on purpose: the step must come out the same wherever
    // the engine runs, including for sizes where a double would round up.
    const float ratio = static_cast<float>(fullSize) / static_cast<float>(levelSize);
    return static_cast<int>(ratio + 0.5f);
}

void InpaintGrid::latticeRange(int fullSize, int levelSize, int from, int to, int& first,
                               int& last)
{
    const int step = latticeStep(fullSize, levelSize);
    first = (std::max(from, 0) + step - 1) / step;
    last = std::min(to / step, levelSize - 1);
}

void InpaintGrid::prepareLevel(const cv::Mat& levelMatrix, int left, int top, int levelWidth,
                               int levelHeight)
{
    CV_Assert(levelMatrix.type() == CV_8UC3);
    const int stepX = latticeStep(width_, levelWidth);
    const int stepY = latticeStep(height_, levelHeight);
    int c1, c2, r1, r2;
    latticeRange(width_, levelWidth, window_.x1, window_.x2, c1, c2);
    latticeRange(height_, levelHeight, window_.y1, window_.y2, r1, r2);
    if (c1 > c2 || r1 > r2)
        return;
    CV_Assert(c1 >= left && r1 >= top && c2 < left + levelMatrix.cols
              && r2 < top + levelMatrix.rows);
    for (int r = r1; r <= r2; ++r) {
        const unsigned char* src = levelMatrix.ptr<unsigned char>(r - top) + 3 * (c1 - left);
        for (int c = c1; c <= c2; ++c, src += 3) {
            const std::size_t i = index(c * stepX, r * stepY);
            GridCell& cell = cells_[i];
            cell.stamp = -1;
            if (cell.kind != TargetCell)
                setColour(i, src[2], src[1], src[0], cell.status);
        }
    }
}

void InpaintGrid::writeTo(Pixels32 image) const
{
    CV_Assert(image.width == width_ && image.height == height_);
    // Only filled targets change. Every other pixel already holds the colour
    // its cell has (the cells were loaded from these very pixels), and keeps
    // its alpha. A filled target takes its match's alpha with its colour:
    // the match is a donor, which nothing writes, so it still holds its own.
    for (int y = window_.y1; y <= window_.y2; ++y) {
        std::uint32_t* out = image.row(y);
        const GridCell* cell = &at(window_.x1, y);
        for (int x = window_.x1; x <= window_.x2; ++x, ++cell) {
            if (cell->kind != TargetCell || cell->matchX < 0)
                continue;
            const std::uint32_t alpha = image.row(cell->matchY)[cell->matchX] & 0xFF000000u;
            out[x] = alpha | (std::uint32_t{cell->red} << 16) | (std::uint32_t{cell->green} << 8)
                   | std::uint32_t{cell->blue};
        }
    }
}

} // namespace tessaly
