#include "engine/inpaint.h"
#include "engine/fillreplay.h"
#include "engine/inpaintgrid.h"
#include "engine/levelsolver.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <new>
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

const std::uint8_t* FillLayers::rolesOfRow(int y, std::uint8_t* scratch) const
{
    if (packedRoles.bits != nullptr) {
        const std::uint8_t* packed = packedRoles.row(y);
        for (int x = 0; x < packedRoles.width; ++x)
            scratch[x] = static_cast<std::uint8_t>((packed[x / 4] >> (2 * (x % 4))) & 3);
        return scratch;
    }
    if (roles.bits != nullptr)
        return roles.row(y);
    const std::uint32_t* m = mask.row(y);
    const std::uint32_t* d = donor.row(y);
    for (int x = 0; x < mask.width; ++x) {
        scratch[x] = static_cast<std::uint8_t>((m[x] != 0 ? MaskedBit : 0)
                                               | (d[x] != 0 ? DonorBit : 0));
    }
    return scratch;
}

void packRoles(const std::uint8_t* roles, int count, std::uint8_t* packed)
{
    for (int x = 0; x < count; x += 4) {
        unsigned byte = 0;
        for (int i = 0; i < 4 && x + i < count; ++i)
            byte |= (roles[x + i] & 3u) << (2 * i);
        packed[x / 4] = static_cast<std::uint8_t>(byte);
    }
}

namespace {

constexpr int Unlimited = 1 << 30;

// Room for one row of role bytes of @p layers (see FillLayers::rolesOfRow).
std::vector<std::uint8_t> rowScratch(const FillLayers& layers)
{
    return std::vector<std::uint8_t>(
        layers.needsScratch() ? static_cast<std::size_t>(std::max(layers.width(), 0)) : 0);
}

// The bounding rectangle, in image positions, of the masked and donor pixels.
PixelRect coreOf(const FillLayers& layers)
{
    PixelRect core;
    std::vector<std::uint8_t> scratch = rowScratch(layers);
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* roles = layers.rolesOfRow(y, scratch.data());
        int first = -1, last = -1;
        for (int x = 0; x < layers.width(); ++x) {
            if (roles[x] != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            core = core.united({layers.left + first, layers.top + y, layers.left + last,
                                layers.top + y});
        }
    }
    return core;
}

PixelRect grown(const PixelRect& r, int margin, int width, int height)
{
    const auto clamp = [](std::int64_t v, int high) {
        return static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(v, 0), high));
    };
    return {clamp(std::int64_t{r.x1} - margin, width - 1), clamp(std::int64_t{r.y1} - margin, height - 1),
            clamp(std::int64_t{r.x2} + margin, width - 1), clamp(std::int64_t{r.y2} + margin, height - 1)};
}

// Where a walk reaches from the largest hole a level allows: about half the
// coarsest level's 50 x 50 cells, plus a few rings of colour.
int automaticMargin(int levelCount)
{
    return 32 << std::min(levelCount - 1, 20);
}

// One index range per pyramid level, inclusive.
struct Span {
    int first = 0;
    int last = -1;
};

/**
 * The pyramid over just the part of the image a window needs. Level k + 1 is
 * pyrDown of level k; a pixel of it depends on the 5 x 5 pixels of level k
 * around twice its position, mirrored at the image's edges. So each level is
 * computed from a crop of the level below that holds every pixel the needed
 * ones depend on: the needed pixels then come out exactly as in the pyramid of
 * the whole image (crops start at even positions, and where a crop ends inside
 * the image only pixels that are not needed see its mirrored edge).
 */
class WindowPyramid {
public:
    WindowPyramid(ConstPixels32 image, const PixelRect& window, int levelCount)
        : sizes_(static_cast<std::size_t>(levelCount)), levels_(static_cast<std::size_t>(levelCount)),
          buffers_(static_cast<std::size_t>(levelCount)),
          left_(static_cast<std::size_t>(levelCount)), top_(static_cast<std::size_t>(levelCount))
    {
        const std::size_t count = sizes_.size();
        sizes_[0] = {image.width, image.height};
        for (std::size_t k = 1; k < count; ++k)
            sizes_[k] = {(sizes_[k - 1].width + 1) / 2, (sizes_[k - 1].height + 1) / 2};

        // The pixels each level needs: its lattice cells in the window, and
        // what the level above needs of it.
        std::vector<Span> columns(count), rows(count);
        for (std::size_t k = count; k-- > 0;) {
            Span& c = columns[k];
            Span& r = rows[k];
            InpaintGrid::latticeRange(image.width, sizes_[k].width, window.x1, window.x2, c.first, c.last);
            InpaintGrid::latticeRange(image.height, sizes_[k].height, window.y1, window.y2, r.first, r.last);
            if (k + 1 < count) {
                include(c, columns[k + 1], sizes_[k].width);
                include(r, rows[k + 1], sizes_[k].height);
            }
        }

        // Level 0's crop starts where every level's crop can start at an even
        // position: at a multiple of 2^(count - 1).
        const int align = 1 << std::min<std::size_t>(count - 1, 30);
        const int x1 = columns[0].first / align * align;
        const int y1 = rows[0].first / align * align;
        left_[0] = x1;
        top_[0] = y1;
        const ConstPixels32 crop(image.bits + y1 * image.bytesPerLine + 4 * x1,
                                 columns[0].last - x1 + 1, rows[0].last - y1 + 1,
                                 image.bytesPerLine);
        allocate(0, crop.height, crop.width);
        imageToMatrix(crop, levels_[0]);
        for (std::size_t k = 1; k < count; ++k) {
            allocate(k, (levels_[k - 1].rows + 1) / 2, (levels_[k - 1].cols + 1) / 2);
            cv::pyrDown(levels_[k - 1], levels_[k]);
            left_[k] = left_[k - 1] / 2;
            top_[k] = top_[k - 1] / 2;
        }
    }

    const cv::Mat& level(std::size_t k) const { return levels_[k]; }
    void release(std::size_t k)
    {
        levels_[k].release();
        Buffer().swap(buffers_[k]);
    }
    int left(std::size_t k) const { return left_[k]; }
    int top(std::size_t k) const { return top_[k]; }
    int width(std::size_t k) const { return sizes_[k].width; }
    int height(std::size_t k) const { return sizes_[k].height; }

private:
    struct Size {
        int width = 0;
        int height = 0;
    };

    // Level @p k's matrix, rows x cols, on memory of its own that release()
    // gives back to the system: matrices from the heap, a few MiB each, kept
    // the heap's memory in the process after the levels were done with.
    // imageToMatrix() and pyrDown() fill it in place, as its size is theirs.
    void allocate(std::size_t k, int rows, int cols)
    {
        buffers_[k].resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 3);
        levels_[k] = cv::Mat(rows, cols, CV_8UC3, buffers_[k].data());
    }

    // Adds to @p span the pixels of a level @p size long that the pixels
    // @p above of the next level depend on.
    static void include(Span& span, const Span& above, int size)
    {
        if (above.first > above.last)
            return;
        const int first = std::max(2 * above.first - 2, 0);
        const int last = std::min(2 * above.last + 2, size - 1);
        if (span.first > span.last) {
            span = {first, last};
        } else {
            span.first = std::min(span.first, first);
            span.last = std::max(span.last, last);
        }
    }

    std::vector<Size> sizes_;
    using Buffer = std::vector<unsigned char, HugePageAllocator<unsigned char>>;
    std::vector<cv::Mat> levels_;
    std::vector<Buffer> buffers_;
    std::vector<int> left_;
    std::vector<int> top_;
};

// One attempt of a fill, on the grid of @p window; throws OutsideWindow when
// it is too small.
bool fillWindow(Pixels32 image, const FillLayers& layers, const PixelRect& core,
                const PixelRect& window, int levelCount, FillReplay& replay, int& levelsDone)
{
    const auto count = static_cast<std::size_t>(levelCount);
    WindowPyramid pyramid(image, window, levelCount);
    // The finest level's pixels are the image's own: the grid and the finest
    // level take them from there, so the grid is not made beside them.
    pyramid.release(0);
    InpaintGrid grid(image, window, layers);
    grid.setReach({window.x1 == 0 ? Unlimited : core.x1 - window.x1,
                   window.x2 == image.width - 1 ? Unlimited : window.x2 - core.x2,
                   window.y1 == 0 ? Unlimited : core.y1 - window.y1,
                   window.y2 == image.height - 1 ? Unlimited : window.y2 - core.y2});

    levelsDone = 0;
    for (std::size_t k = count; k-- > 0;) {
        LevelSolver solver(replay);
        // A level's matrix is needed only until its colours are in the grid.
        if (k > 0) {
            grid.prepareLevel(pyramid.level(k), pyramid.left(k), pyramid.top(k),
                              pyramid.width(k), pyramid.height(k));
            pyramid.release(k);
        } else {
            grid.prepareFinestLevel(image);
        }
        solver.solve(grid, pyramid.width(k), pyramid.height(k));
        ++levelsDone;
    }
    grid.writeTo(image);
    return !replay.cancelled();
}

} // namespace

std::size_t fillMemoryEstimate(int imageWidth, int imageHeight, const FillLayers& layers,
                               int levelCount)
{
    levelCount = std::max(levelCount, 1);
    const PixelRect core = coreOf(layers);
    if (imageWidth <= 0 || imageHeight <= 0 || core.isEmpty())
        return 0;
    const PixelRect window = grown(core, automaticMargin(levelCount), imageWidth, imageHeight);
    std::size_t targets = 0;
    std::vector<std::uint8_t> scratch = rowScratch(layers);
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* roles = layers.rolesOfRow(y, scratch.data());
        for (int x = 0; x < layers.width(); ++x)
            targets += roles[x] == MaskedBit;
    }
    const auto size = [](std::int64_t w, std::int64_t h) {
        return static_cast<std::size_t>(std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0));
    };
    const std::size_t cells =
        size(window.width() + 2 * InpaintGrid::Border, window.height() + 2 * InpaintGrid::Border);
    // The pyramid's finest crop starts up to 2^(levels - 1) pixels before the
    // window; the levels above it add a third of its size.
    const int align = 1 << std::min(levelCount - 1, 20);
    const std::size_t crop =
        size(std::min<std::int64_t>(window.width() + align + 2, imageWidth),
             std::min<std::int64_t>(window.height() + align + 2, imageHeight));
    // A colour and a link a cell.
    const std::size_t grid = cells * (sizeof(std::uint32_t) + sizeof(std::int32_t));
    // Building the pyramid takes its finest crop, 3 bytes a pixel, and a
    // third more for the levels above, which stay while the grid is made.
    const std::size_t building = crop * 3 + crop;
    const std::size_t above = crop;
    // At the finest level: the targets as positions (in a vector that may
    // have grown to twice its need), and keyed by distance while they are
    // sorted. Coarse levels have fewer, but a copy of their lattice's
    // colours: at most a quarter of the cells.
    const std::size_t lists = targets * (2 * sizeof(GridPoint) + sizeof(std::int64_t) + sizeof(GridPoint));
    const std::size_t plane = cells / 4 * sizeof(std::uint32_t);
    // Each large array is rounded up to whole 2 MiB pages, and the heap
    // keeps some of what the levels give back: an eighth more.
    constexpr std::size_t Pages = 4 * HugePageAllocator<std::uint32_t>::HugePage;
    const std::size_t peak = std::max(building, grid + above + std::max(lists, plane));
    return peak + peak / 8 + Pages;
}

bool inpaintImage(Pixels32 image, ConstPixels32 maskLayer, ConstPixels32 donorLayer,
                  int levelCount, const std::atomic<bool>& cancelFlag,
                  const ProgressHook& progressHook, int& levelsDone)
{
    return inpaintImage(image, FillLayers{maskLayer, donorLayer, 0, 0}, levelCount, cancelFlag,
                        progressHook, levelsDone);
}

bool inpaintImage(Pixels32 image, const FillLayers& layers, int levelCount,
                  const std::atomic<bool>& cancelFlag, const ProgressHook& progressHook,
                  int& levelsDone, int initialMargin)
{
    levelsDone = 0;
    if (image.width <= 0 || image.height <= 0)
        return true;
    levelCount = std::max(levelCount, 1);

    const PixelRect core = coreOf(layers);
    if (core.isEmpty()) {
        // Nothing to fill on any level.
        levelsDone = levelCount;
        return !cancelFlag.load();
    }

    // A fill that outgrows its window starts over on a larger one; the
    // replay makes the attempts give what a single one gives.
    int margin = initialMargin > 0 ? initialMargin : automaticMargin(levelCount);
    FillReplay replay(cancelFlag, progressHook);
    for (;;) {
        const PixelRect window = grown(core, margin, image.width, image.height);
        replay.startAttempt();
        try {
            return fillWindow(image, layers, core, window, levelCount, replay, levelsDone);
        } catch (const OutsideWindow&) {
            margin = margin > Unlimited / 2 ? Unlimited : margin * 2;
        } catch (const cv::Exception& e) {
            // OpenCV reports memory it cannot have as its own error; callers
            // handle every allocation failure of the fill as std::bad_alloc.
            if (e.code == cv::Error::StsNoMem)
                throw std::bad_alloc();
            throw;
        }
    }
}

} // namespace tessaly
