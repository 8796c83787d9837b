#include "engine/inpaint.h"
#include "engine/inpaintgrid.h"
#include "engine/levelsolver.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace tessaly {

int levelCountFor(const PixelRect& maskRect)
{
    std::int64_t w = maskRect.width();
    std::int64_t h = maskRect.height();
    int levels = 1;
    while (w * h > 2500) {
        w /= 2;
        h /= 2;
        ++levels;
    }
    return levels;
}

void imageToMatrix(ConstPixels32 image, cv::Mat& matrix)
{
    matrix.create(image.height, image.width, CV_8UC3);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* src = image.row(y);
        unsigned char* out = matrix.ptr<unsigned char>(y);
        for (int x = 0; x < image.width; ++x, out += 3) {
            const std::uint32_t p = src[x];
            out[0] = static_cast<unsigned char>(p);
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p >> 16);
        }
    }
}

bool inpaintImage(Pixels32 image, ConstPixels32 maskLayer, ConstPixels32 donorLayer,
                  int levelCount, const std::atomic<bool>& cancelFlag,
                  const ProgressHook& progressHook, int& levelsDone)
{
    levelsDone = 0;
    if (image.width <= 0 || image.height <= 0)
        return true;
    const auto count = static_cast<std::size_t>(std::max(levelCount, 1));

    std::vector<cv::Mat> levels(count);
    imageToMatrix(image, levels[0]);
    InpaintGrid grid(levels[0], maskLayer, donorLayer);
    for (std::size_t i = 1; i < count; ++i)
        cv::pyrDown(levels[i - 1], levels[i]);

    for (std::size_t k = count; k-- > 0;) {
        LevelSolver solver(cancelFlag);
        solver.progressHook = progressHook;
        grid.prepareLevel(levels[k]);
        solver.solve(grid, levels[k]);
        levels[k].release();
        ++levelsDone;
    }
    grid.writeTo(image);
    return !cancelFlag.load();
}

} // namespace tessaly
