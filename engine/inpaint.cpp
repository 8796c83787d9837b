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
    struct Size {
        int width = 0;
        int height = 0;
    };

    /// The pyramid's geometry: each level's size and its crop's.
    struct Plan {
        std::vector<Size> sizes; ///< of the levels of the whole image
        std::vector<Size> crops; ///< of the matrices kept
        int left = 0;            ///< level 0's crop in the image
        int top = 0;
    };

    static Plan plan(int imageWidth, int imageHeight, const PixelRect& window, int levelCount)
    {
        const auto count = static_cast<std::size_t>(levelCount);
        Plan plan;
        plan.sizes.resize(count);
        plan.crops.resize(count);
        plan.sizes[0] = {imageWidth, imageHeight};
        for (std::size_t k = 1; k < count; ++k)
            plan.sizes[k] = {(plan.sizes[k - 1].width + 1) / 2, (plan.sizes[k - 1].height + 1) / 2};

        // The pixels each level needs: its lattice cells in the window, and
        // what the level above needs of it.
        std::vector<Span> columns(count), rows(count);
        for (std::size_t k = count; k-- > 0;) {
            Span& c = columns[k];
            Span& r = rows[k];
            InpaintGrid::latticeRange(imageWidth, plan.sizes[k].width, window.x1, window.x2, c.first, c.last);
            InpaintGrid::latticeRange(imageHeight, plan.sizes[k].height, window.y1, window.y2, r.first, r.last);
            if (k + 1 < count) {
                include(c, columns[k + 1], plan.sizes[k].width);
                include(r, rows[k + 1], plan.sizes[k].height);
            }
        }

        // Level 0's crop starts where every level's crop can start at an even
        // position: at a multiple of 2^(count - 1).
        const int align = 1 << std::min<std::size_t>(count - 1, 30);
        plan.left = columns[0].first / align * align;
        plan.top = rows[0].first / align * align;
        plan.crops[0] = {columns[0].last - plan.left + 1, rows[0].last - plan.top + 1};
        for (std::size_t k = 1; k < count; ++k)
            plan.crops[k] = {(plan.crops[k - 1].width + 1) / 2, (plan.crops[k - 1].height + 1) / 2};
        return plan;
    }

    /// The image pixels @p plan reads: level 0's crop, which holds the window.
    static PixelRect readArea(const Plan& plan)
    {
        return {plan.left, plan.top, plan.left + plan.crops[0].width - 1,
                plan.top + plan.crops[0].height - 1};
    }

    /// Over @p image, which holds readArea() of the plan for @p window.
    WindowPyramid(const PhotoPart& image, const PixelRect& window, int levelCount)
        : levels_(static_cast<std::size_t>(levelCount)),
          buffers_(static_cast<std::size_t>(levelCount)),
          left_(static_cast<std::size_t>(levelCount)), top_(static_cast<std::size_t>(levelCount))
    {
        const Plan plan = WindowPyramid::plan(image.photoWidth, image.photoHeight, window, levelCount);
        sizes_ = plan.sizes;
        const std::size_t count = sizes_.size();
        left_[0] = plan.left;
        top_[0] = plan.top;
        const ConstPixels32 crop(reinterpret_cast<const unsigned char*>(image.at(plan.left, plan.top)),
                                 plan.crops[0].width, plan.crops[0].height,
                                 image.pixels.bytesPerLine);
        allocate(0, crop.height, crop.width);
        imageToMatrix(crop, levels_[0]);
        for (std::size_t k = 1; k < count; ++k) {
            allocate(k, plan.crops[k].height, plan.crops[k].width);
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
bool fillWindow(const PhotoPart& image, const FillLayers& layers, const PixelRect& core,
                const PixelRect& window, int levelCount, FillReplay& replay, int& levelsDone)
{
    const auto count = static_cast<std::size_t>(levelCount);
    WindowPyramid pyramid(image, window, levelCount);
    // The finest level's pixels are the image's own: the grid and the finest
    // level take them from there, so the grid is not made beside them.
    pyramid.release(0);
    InpaintGrid grid(image, window, layers);
    grid.setReach({window.x1 == 0 ? Unlimited : core.x1 - window.x1,
                   window.x2 == image.photoWidth - 1 ? Unlimited : window.x2 - core.x2,
                   window.y1 == 0 ? Unlimited : core.y1 - window.y1,
                   window.y2 == image.photoHeight - 1 ? Unlimited : window.y2 - core.y2});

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
    const WindowPyramid::Plan plan =
        WindowPyramid::plan(imageWidth, imageHeight, window, levelCount);
    const auto count = static_cast<std::size_t>(levelCount);

    // The targets: in all, on each level's lattice, and the span of each row's
    // (the grid keeps a match a cell of it).
    struct Lattice {
        int stepX, stepY, c1, c2, r1, r2;
    };
    std::vector<Lattice> lattices(count);
    for (std::size_t k = 0; k < count; ++k) {
        Lattice& l = lattices[k];
        l.stepX = InpaintGrid::latticeStep(imageWidth, plan.sizes[k].width);
        l.stepY = InpaintGrid::latticeStep(imageHeight, plan.sizes[k].height);
        InpaintGrid::latticeRange(imageWidth, plan.sizes[k].width, window.x1, window.x2, l.c1, l.c2);
        InpaintGrid::latticeRange(imageHeight, plan.sizes[k].height, window.y1, window.y2, l.r1, l.r2);
    }
    std::vector<std::size_t> onLattice(count, 0);
    std::size_t targets = 0;
    std::size_t spans = 0;
    std::vector<std::uint8_t> scratch = rowScratch(layers);
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* roles = layers.rolesOfRow(y, scratch.data());
        const int imageY = layers.top + y;
        int first = -1, last = -1;
        for (int x = 0; x < layers.width(); ++x) {
            if (roles[x] != MaskedBit)
                continue;
            if (first < 0)
                first = x;
            last = x;
            ++targets;
            const int imageX = layers.left + x;
            for (std::size_t k = 0; k < count; ++k) {
                const Lattice& l = lattices[k];
                onLattice[k] += imageX % l.stepX == 0 && imageY % l.stepY == 0
                             && imageX / l.stepX >= l.c1 && imageX / l.stepX <= l.c2
                             && imageY / l.stepY >= l.r1 && imageY / l.stepY <= l.r2;
            }
        }
        if (first >= 0)
            spans += static_cast<std::size_t>(last - first + 1);
    }

    // A large array is mapped on its own in whole huge pages; a small one
    // comes from the heap (see HugePageAllocator).
    constexpr std::size_t HugePage = HugePageAllocator<std::uint8_t>::HugePage;
    const auto array = [](std::size_t bytes) {
        return bytes >= HugePage ? HugePageAllocator<std::uint8_t>::rounded(bytes) : bytes;
    };
    const auto area = [](std::int64_t w, std::int64_t h) {
        return static_cast<std::size_t>(std::max<std::int64_t>(w, 0) * std::max<std::int64_t>(h, 0));
    };
    // Vectors that grow by push_back: the next power of two, and the half
    // of it they are copied from while growing.
    const auto grownVector = [](std::size_t n, std::size_t bytesEach) {
        std::size_t capacity = 1;
        while (capacity < n)
            capacity *= 2;
        return (capacity + capacity / 2) * bytesEach;
    };

    // The grid: a colour and two bits a cell, a match a cell of the targets'
    // spans, a row of spans, and the stamps' table.
    constexpr int Border = InpaintGrid::Border;
    const std::size_t cells = area(window.width() + 2 * Border, window.height() + 2 * Border);
    const std::size_t grid = array(cells * sizeof(std::uint32_t)) + array((cells + 3) / 4)
                           + array((spans + 1) * sizeof(std::int32_t))
                           + area(window.height() + 2 * Border, 1) * 16
                           + array(StampTable::bytesFor(InpaintGrid::stampsExpected(targets)))
                           + static_cast<std::size_t>(std::max(layers.width(), 0));

    // The pyramid's matrices, 3 bytes a pixel of their crops. All of them
    // while the pyramid is built; then all but the finest while the grid is
    // built; then, at level k, those finer than k and above the finest,
    // which are loaded later.
    std::vector<std::size_t> matrices(count);
    for (std::size_t k = 0; k < count; ++k)
        matrices[k] = array(area(plan.crops[k].width, plan.crops[k].height) * 3);
    std::size_t above = 0;
    for (std::size_t k = 1; k < count; ++k)
        above += matrices[k];
    // While a level is made, each of OpenCV's worker threads (one a core)
    // holds row buffers for its part of it, some 72 bytes a column.
    const auto threads = static_cast<std::size_t>(std::max(cv::getNumThreads(), 1));
    const std::size_t rowBuffers = threads * 96 * static_cast<std::size_t>(std::max(plan.crops[0].width, 0));
    std::size_t peak = std::max(matrices[0] + above + rowBuffers, grid + above);

    // Each level's lists: its targets (a vector grown by push_back) with
    // their keys and the merge sort's buffer while sorted, the donors
    // counted row by row, and a copy of the lattice's colours with its own
    // border where the lattice is not every pixel.
    std::size_t finer = 0; // the matrices of levels 1 .. k - 1
    for (std::size_t k = 1; k < count; ++k)
        finer += matrices[k];
    for (std::size_t k = count; k-- > 0;) {
        if (k > 0)
            finer -= matrices[k];
        const Lattice& l = lattices[k];
        const std::size_t n = onLattice[k];
        const std::size_t list = grownVector(n, sizeof(GridPoint));
        const std::size_t sorting = list + 2 * n * (sizeof(std::int64_t) + sizeof(GridPoint));
        const std::size_t rows = grownVector(area(l.r2 - l.r1 + 1, 1), sizeof(std::int64_t));
        const std::size_t plane =
            l.stepX == 1 && l.stepY == 1
                ? 0
                : array(area(l.c2 - l.c1 + 1 + 2 * Border, l.r2 - l.r1 + 1 + 2 * Border)
                        * sizeof(std::uint32_t));
        peak = std::max(peak, grid + finer + std::max(sorting, list + rows + plane));
    }
    // Matrices too small to be mapped come from the heap, which keeps their
    // memory in the process once they are given back; so do the worker
    // threads, each in a heap of its own. The level solver's own arrays are
    // small beside those.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
        kept += matrices[k] < HugePage ? matrices[k] : 0;
    constexpr std::size_t KiB = 1024;
    return peak + kept + 4096 * KiB + threads * 512 * KiB;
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
    PixelRect needed;
    int neededMargin = 0;
    // The whole image holds every window: the fill never needs more.
    return inpaintPart(PhotoPart::whole(image), layers, levelCount, cancelFlag, progressHook,
                       levelsDone, needed, neededMargin, {}, initialMargin)
        == PartFill::Filled;
}

PixelRect fillReadArea(int photoWidth, int photoHeight, const FillLayers& layers, int levelCount,
                       int initialMargin)
{
    levelCount = std::max(levelCount, 1);
    const PixelRect core = coreOf(layers);
    if (photoWidth <= 0 || photoHeight <= 0 || core.isEmpty())
        return {};
    const int margin = initialMargin > 0 ? initialMargin : automaticMargin(levelCount);
    const PixelRect window = grown(core, margin, photoWidth, photoHeight);
    return WindowPyramid::readArea(WindowPyramid::plan(photoWidth, photoHeight, window, levelCount));
}

PartFill inpaintPart(const PhotoPart& part, const FillLayers& layers, int levelCount,
                     const std::atomic<bool>& cancelFlag, const ProgressHook& progressHook,
                     int& levelsDone, PixelRect& needed, int& neededMargin,
                     const PartWidener& widen, int initialMargin)
{
    levelsDone = 0;
    const int width = part.photoWidth;
    const int height = part.photoHeight;
    if (width <= 0 || height <= 0 || part.pixels.width <= 0 || part.pixels.height <= 0)
        return PartFill::Filled;
    levelCount = std::max(levelCount, 1);

    const PixelRect core = coreOf(layers);
    if (core.isEmpty()) {
        // Nothing to fill on any level.
        levelsDone = levelCount;
        return cancelFlag.load() ? PartFill::Cancelled : PartFill::Filled;
    }

    // A fill that outgrows its window starts over on a larger one; the
    // replay makes the attempts give what a single one gives. Each attempt
    // first makes sure the part holds what it will read.
    PhotoPart image = part;
    int margin = initialMargin > 0 ? initialMargin : automaticMargin(levelCount);
    FillReplay replay(cancelFlag, progressHook);
    for (;;) {
        const PixelRect window = grown(core, margin, width, height);
        const PixelRect reads =
            WindowPyramid::readArea(WindowPyramid::plan(width, height, window, levelCount));
        if (!image.holds(reads) && !(widen && widen(reads, image) && image.holds(reads))) {
            needed = reads;
            neededMargin = margin;
            return PartFill::NeedsMore;
        }
        replay.startAttempt();
        try {
            return fillWindow(image, layers, core, window, levelCount, replay, levelsDone)
                       ? PartFill::Filled
                       : PartFill::Cancelled;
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
