#include "engine/inpaintgrid.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace tessaly {

InpaintGrid::InpaintGrid(const PhotoPart& image, const PixelRect& window, const FillLayers& layers)
    : width_(image.photoWidth), height_(image.photoHeight), window_(window),
      stride_(window.width() + 2 * Border), columnOrigin_(window.x1 - Border),
      rowOrigin_(window.y1 - Border)
{
    CV_Assert(!window.isEmpty() && window.x1 >= 0 && window.y1 >= 0 && window.x2 < width_
              && window.y2 < height_ && image.holds(window));

    const PixelRect area = layers.area();
    const auto rows = static_cast<std::size_t>(window.height() + 2 * Border);
    const std::size_t count = static_cast<std::size_t>(stride_) * rows;
    // Indices are kept in 32 bits: matches, stamps and the scoring offsets.
    CV_Assert(count < static_cast<std::size_t>(INT32_MAX));
    std::vector<std::uint8_t> scratch(
        layers.needsScratch() ? static_cast<std::size_t>(std::max(layers.width(), 0)) : 0);
    const auto isTarget = [](std::uint8_t role) {
        return (role & DonorBit) == 0 && (role & MaskedBit) != 0;
    };
    const int left = std::max(window.x1, area.x1);
    const int right = std::min(window.x2, area.x2);
    const int top = std::max(window.y1, area.y1);
    const int bottom = std::min(window.y2, area.y2);

    // First each row's span of targets, for the words their matches take.
    targetRows_.assign(rows, TargetRow{});
    std::size_t words = 1; // word 0: NotTarget, for every cell off the spans
    std::size_t targets = 0;
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* roles = layers.rolesOfRow(y - area.y1, scratch.data());
        int first = -1, last = -1;
        for (int x = left; x <= right; ++x) {
            if (isTarget(roles[x - area.x1])) {
                if (first < 0)
                    first = x;
                last = x;
                ++targets;
            }
        }
        if (first < 0)
            continue;
        TargetRow& row = targetRows_[static_cast<std::size_t>(y - rowOrigin_)];
        row.first = first - columnOrigin_;
        row.count = static_cast<std::uint32_t>(last - first + 1);
        row.base = words;
        words += row.count;
    }
    matches_.assign(words, NotTarget);
    stamps_ = StampTable(stampsExpected(targets));

    // The border: cells without colour, known, that are nobody's donor.
    colours_.assign(count, 0u);
    kinds_.assign((count + 3) / 4, static_cast<std::uint8_t>(0x55 * KnownCell));
    for (int y = window.y1; y <= window.y2; ++y) {
        const std::uint32_t* src = image.at(window.x1, y);
        const std::size_t first = index(window.x1, y);
        const bool layerRow = y >= area.y1 && y <= area.y2;
        const std::uint8_t* roles = layerRow ? layers.rolesOfRow(y - area.y1, scratch.data()) : nullptr;
        for (int x = window.x1; x <= window.x2; ++x) {
            const std::size_t i = first + static_cast<std::size_t>(x - window.x1);
            const bool inArea = layerRow && x >= area.x1 && x <= area.x2;
            std::uint8_t status = HasColour;
            if (inArea && (roles[x - area.x1] & DonorBit) != 0) {
                status = DonorColour;
                setKind(i, DonorCell);
            } else if (inArea && (roles[x - area.x1] & MaskedBit) != 0) {
                status = NoColour;
                setKind(i, TargetCell);
                const TargetRow& row = targetRows_[static_cast<std::size_t>(y - rowOrigin_)];
                matches_[row.base + static_cast<std::size_t>(x - columnOrigin_ - row.first)] = NoMatch;
            }
            setColour(i, src[x - window.x1], status);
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
    // The donors on this lattice lose their stamps; others keep theirs.
    stamps_.clearWhere([&](std::uint32_t key) {
        const GridPoint q = point(key);
        return q.x % stepX == 0 && q.y % stepY == 0 && q.x / stepX >= c1 && q.x / stepX <= c2
            && q.y / stepY >= r1 && q.y / stepY <= r2;
    });
    for (int r = r1; r <= r2; ++r) {
        const unsigned char* src = levelMatrix.ptr<unsigned char>(r - top) + 3 * (c1 - left);
        for (int c = c1; c <= c2; ++c, src += 3) {
            const std::size_t i = index(c * stepX, r * stepY);
            const std::uint8_t kind = this->kind(i);
            if (kind == TargetCell)
                continue;
            setColour(i, std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0],
                      kind == DonorCell ? DonorColour : HasColour);
        }
    }
}

void InpaintGrid::prepareFinestLevel(const PhotoPart& image)
{
    CV_Assert(image.photoWidth == width_ && image.photoHeight == height_ && image.holds(window_));
    // Every donor of the window is on this lattice.
    stamps_.clearWhere([](std::uint32_t) { return true; });
    for (int y = window_.y1; y <= window_.y2; ++y) {
        const std::uint32_t* src = image.at(window_.x1, y);
        const std::size_t first = index(window_.x1, y);
        for (int x = window_.x1; x <= window_.x2; ++x) {
            const std::size_t i = first + static_cast<std::size_t>(x - window_.x1);
            const std::uint8_t kind = this->kind(i);
            if (kind == TargetCell)
                continue;
            setColour(i, src[x - window_.x1], kind == DonorCell ? DonorColour : HasColour);
        }
    }
}

void InpaintGrid::writeTo(const PhotoPart& image) const
{
    CV_Assert(image.photoWidth == width_ && image.photoHeight == height_ && image.holds(window_));
    // Only filled targets change. Every other pixel already holds the colour
    // its cell has (the cells were loaded from these very pixels), and keeps
    // its alpha. A filled target takes its match's alpha with its colour:
    // the match is a donor, which nothing writes, so it still holds its own.
    for (int y = window_.y1; y <= window_.y2; ++y) {
        const TargetRow& row = targetRows_[static_cast<std::size_t>(y - rowOrigin_)];
        if (row.count == 0)
            continue;
        std::uint32_t* out = image.at(columnOrigin_ + row.first, y);
        for (std::uint32_t c = 0; c < row.count; ++c) {
            const std::int32_t match = matches_[row.base + c];
            if (match < 0) // not a target, or one never filled
                continue;
            const int x = columnOrigin_ + row.first + static_cast<int>(c);
            const GridPoint from = point(static_cast<std::size_t>(match));
            const std::uint32_t alpha = *image.at(from.x, from.y) & 0xFF000000u;
            out[c] = alpha | (colours_[index(x, y)] & 0xFFFFFFu);
        }
    }
}

} // namespace tessaly
