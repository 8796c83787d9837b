#include "engine/inpaintgrid.h"

#include <opencv2/core.hpp>

namespace tessaly {

InpaintGrid::InpaintGrid(const cv::Mat& level0, ConstPixels32 maskLayer,
                         ConstPixels32 donorLayer)
    : width_(level0.cols), height_(level0.rows)
{
    CV_Assert(level0.type() == CV_8UC3);
    CV_Assert(maskLayer.width == width_ && maskLayer.height == height_);
    CV_Assert(donorLayer.width == width_ && donorLayer.height == height_);

    cells_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
        const unsigned char* src = level0.ptr<unsigned char>(y);
        const std::uint32_t* mask = maskLayer.row(y);
        const std::uint32_t* donor = donorLayer.row(y);
        GridCell* out = &at(0, y);
        for (int x = 0; x < width_; ++x, src += 3) {
            GridCell& c = out[x];
            c.blue = src[0];
            c.green = src[1];
            c.red = src[2];
            c.matchX = -1;
            c.matchY = -1;
            c.stamp = -1;
            if (donor[x] != 0) {
                c.status = DonorColour;
                c.kind = DonorCell;
            } else if (mask[x] != 0) {
                c.status = NoColour;
                c.kind = TargetCell;
            } else {
                c.status = HasColour;
                c.kind = KnownCell;
            }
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

void InpaintGrid::prepareLevel(const cv::Mat& levelMatrix)
{
    CV_Assert(levelMatrix.type() == CV_8UC3);
    const int stepX = latticeStep(width_, levelMatrix.cols);
    const int stepY = latticeStep(height_, levelMatrix.rows);
    for (int r = 0; r < levelMatrix.rows; ++r) {
        const unsigned char* src = levelMatrix.ptr<unsigned char>(r);
        GridCell* row = &at(0, r * stepY);
        for (int c = 0; c < levelMatrix.cols; ++c, src += 3) {
            GridCell& cell = row[c * stepX];
            cell.stamp = -1;
            if (cell.kind != TargetCell) {
                cell.blue = src[0];
                cell.green = src[1];
                cell.red = src[2];
            }
        }
    }
}

void InpaintGrid::writeTo(Pixels32 image) const
{
    const int sx = latticeStep(width_, image.width);
    const int sy = latticeStep(height_, image.height);
    for (int y = 0; y < image.height; ++y) {
        std::uint32_t* out = image.row(y);
        const GridCell* row = &at(0, y * sy);
        for (int x = 0; x < image.width; ++x) {
            const GridCell& c = row[x * sx];
            out[x] = 0xFF000000u | (std::uint32_t{c.red} << 16)
                   | (std::uint32_t{c.green} << 8) | std::uint32_t{c.blue};
        }
    }
}

} // namespace tessaly
