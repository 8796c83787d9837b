#include "referenceinpaint.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <utility>

namespace reference {
namespace {

// ---------------------------------------------------------------------------
// The working grid: one cell per full-resolution pixel, shared by all levels.

enum Status : std::uint8_t { NoColour = 0, HasColour = 1, DonorStatus = 2 };
enum Kind : std::uint8_t { Target = 0, Known = 1, Donor = 2 };

struct Cell {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    int matchX = -1; // donor this target was last filled from, full resolution
    int matchY = -1;
    std::uint8_t status = NoColour;
    std::uint8_t kind = Target; // never changes once the grid is built
    int stamp = -1; // index of the target that last tried this cell as a propagated candidate
};

struct Position {
    int x = 0;
    int y = 0;
};

struct Grid {
    int width = 0;
    int height = 0;
    std::vector<Cell> cells;

    /// The cell at (x, y), or null when (x, y) lies outside the grid.
    Cell* cell(int x, int y)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return nullptr;
        return &cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                      + static_cast<std::size_t>(x)];
    }
    Cell* cell(Position p) { return cell(p.x, p.y); }

    /// The cell at a position that must lie inside the grid.
    Cell& cellInside(int x, int y)
    {
        Cell* c = cell(x, y);
        if (!c)
            std::abort();
        return *c;
    }
    Cell& cellInside(Position p) { return cellInside(p.x, p.y); }
};

/// The step between lattice positions of a level: full size over level size,
/// rounded half up, computed in single precision as the engine does.
int latticeStep(int fullSize, int levelSize)
{
    return static_cast<int>(static_cast<float>(fullSize) / static_cast<float>(levelSize) + 0.5f);
}

std::size_t indexOf(int x, int y, int width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
           + static_cast<std::size_t>(x);
}

// ---------------------------------------------------------------------------
// Multi-scale driver pieces.

/// The image as an 8-bit blue, green, red matrix; alpha is dropped.
cv::Mat matrixOf(const std::vector<std::uint32_t>& image, int width, int height)
{
    cv::Mat matrix(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = image[indexOf(x, y, width)];
            cv::Vec3b& m = matrix.at<cv::Vec3b>(y, x);
            m[0] = static_cast<std::uint8_t>(p & 0xFFu);
            m[1] = static_cast<std::uint8_t>((p >> 8) & 0xFFu);
            m[2] = static_cast<std::uint8_t>((p >> 16) & 0xFFu);
        }
    }
    return matrix;
}

Grid buildGrid(const cv::Mat& fullLevel, const std::vector<std::uint32_t>& mask,
               const std::vector<std::uint32_t>& donor)
{
    Grid grid;
    grid.width = fullLevel.cols;
    grid.height = fullLevel.rows;
    grid.cells.resize(static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height));
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            Cell& c = grid.cellInside(x, y);
            const cv::Vec3b& m = fullLevel.at<cv::Vec3b>(y, x);
            c.red = m[2];
            c.green = m[1];
            c.blue = m[0];
            c.matchX = -1;
            c.matchY = -1;
            c.stamp = -1;
            if (mask[indexOf(x, y, grid.width)] == 0) {
                c.status = HasColour;
                c.kind = Known;
            } else {
                c.status = NoColour;
                c.kind = Target;
            }
            if (donor[indexOf(x, y, grid.width)] != 0) {
                c.status = DonorStatus;
                c.kind = Donor;
            }
        }
    }
    return grid;
}

/// Clears the stamps of the level's lattice cells and reloads the colours of
/// its known and donor cells from the level matrix; targets keep theirs.
void prepareLevel(Grid& grid, const cv::Mat& level)
{
    const int stepX = latticeStep(grid.width, level.cols);
    const int stepY = latticeStep(grid.height, level.rows);
    for (int r = 0; r < level.rows; ++r) {
        for (int c = 0; c < level.cols; ++c) {
            Cell* cell = grid.cell(c * stepX, r * stepY);
            if (!cell)
                continue; // cannot happen with pyramid sizes; kept as a guard
            cell->stamp = -1;
            if (cell->kind != Target) {
                const cv::Vec3b& m = level.at<cv::Vec3b>(r, c);
                cell->red = m[2];
                cell->green = m[1];
                cell->blue = m[0];
            }
        }
    }
}

/// Every pixel gets its cell's colour. A target that was filled takes the
/// alpha of the donor it was last filled from (read from the source: donors
/// are written back with what they had); every other pixel keeps its own.
void writeTo(Grid& grid, std::vector<std::uint32_t>& image, int width, int height)
{
    const std::vector<std::uint32_t> source = image;
    const int sx = latticeStep(grid.width, width);
    const int sy = latticeStep(grid.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Cell& c = grid.cellInside(x * sx, y * sy);
            std::uint32_t alpha = source[indexOf(x, y, width)] & 0xFF000000u;
            if (c.kind == Target && c.matchX != -1)
                alpha = source[indexOf(c.matchX, c.matchY, width)] & 0xFF000000u;
            image[indexOf(x, y, width)] = alpha | (std::uint32_t{c.red} << 16)
                                          | (std::uint32_t{c.green} << 8) | std::uint32_t{c.blue};
        }
    }
}

// ---------------------------------------------------------------------------
// Level solver pieces.

/// Walks a square spiral around (0, 0) one unit per step: right, down, left,
/// up, each side two longer than the one two turns before, so that ring r is
/// complete before ring r + 1 starts.
struct SpiralWalker {
    int direction = 0;
    int x = 0;
    int y = 0;
    int sideLength[4] = {1, 1, 2, 2};
    int counter[4] = {0, 0, 0, 0};

    void step()
    {
        switch (direction) {
        case 0: ++x; break;
        case 1: ++y; break;
        case 2: --x; break;
        default: --y; break;
        }
        ++counter[direction];
        if (counter[direction] == sideLength[direction]) {
            counter[direction] = 0;
            sideLength[direction] += 2;
            direction = (direction + 1) % 4;
        }
    }
};

/// Multiply-with-carry generator with a 64-bit state, started at 0xFFFFFFFF
/// for every shuffle and every random search.
struct RandomGenerator {
    std::uint64_t state = 0xFFFFFFFFu;

    std::uint32_t next()
    {
        state = (state & 0xFFFFFFFFu) * 4164903690u + (state >> 32);
        return static_cast<std::uint32_t>(state);
    }
    std::size_t index(std::size_t n) { return next() % n; }
};

struct Neighbour {
    int dx = 0; // offset from the target, full resolution
    int dy = 0;
    Cell* cell = nullptr;
};

constexpr int NeighbourhoodSize = 100;
constexpr int RandomBlocks = 10;
constexpr int RandomBlockSize = 10;
constexpr int StartingBest = 1 << 30;
constexpr int MissingCounterpartCost = 3 * 65536;
constexpr int PassBases[2] = {0, 49};
constexpr int PartialShuffleStride = 10;
constexpr std::size_t ProgressThreshold = 1500;

class LevelSolver {
public:
    LevelSolver(Grid& workingGrid, const std::atomic<bool>* cancelFlag,
                std::function<void(int)> hook)
        : grid(workingGrid), cancel(cancelFlag), progressHook(std::move(hook)) {}

    /// Fills the targets on the lattice of @p level; false when there was no
    /// target or no donor on it, or when cancelled.
    bool solve(const cv::Mat& level)
    {
        levelWidth = level.cols;
        levelHeight = level.rows;
        stepX = latticeStep(grid.width, levelWidth);
        stepY = latticeStep(grid.height, levelHeight);
        targets.clear();
        donors.clear();

        int minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int r = 0; r < levelHeight; ++r) {
            for (int c = 0; c < levelWidth; ++c) {
                const Position p{c * stepX, r * stepY};
                const Cell* cell = grid.cell(p);
                if (!cell)
                    continue;
                if (cell->kind == Target) {
                    if (targets.empty()) {
                        minX = maxX = p.x;
                        minY = maxY = p.y;
                    }
                    minX = std::min(minX, p.x);
                    minY = std::min(minY, p.y);
                    maxX = std::max(maxX, p.x);
                    maxY = std::max(maxY, p.y);
                    targets.push_back(p);
                } else if (cell->kind == Donor) {
                    donors.push_back(p);
                }
            }
        }
        if (targets.empty() || donors.empty())
            return false;

        // Farthest from the centre of the targets' box first; equal distances
        // keep their scan order.
        const int cx = (minX + maxX) / 2;
        const int cy = (minY + maxY) / 2;
        const auto squaredDistance = [cx, cy](const Position& p) {
            const std::int64_t dx = p.x - cx;
            const std::int64_t dy = p.y - cy;
            return dx * dx + dy * dy;
        };
        std::stable_sort(targets.begin(), targets.end(),
                         [&](const Position& a, const Position& b) {
                             return squaredDistance(a) > squaredDistance(b);
                         });

        const std::size_t n = targets.size();
        {
            RandomGenerator random;
            for (std::size_t j = 0; j < n; j += PartialShuffleStride)
                std::swap(targets[j], targets[random.index(n)]);
        }

        for (const int base : PassBases) {
            for (std::size_t j = 0; j < n; ++j) {
                if (cancelled())
                    break;
                if (n > ProgressThreshold && j % (n / 50) == 0)
                    reportProgress(base + static_cast<int>((std::int64_t{50} * static_cast<std::int64_t>(j))
                                                           / static_cast<std::int64_t>(n)));
                fillPixel(targets[j], static_cast<int>(j));
            }
            RandomGenerator random;
            for (std::size_t k = 0; k < n; ++k)
                std::swap(targets[k], targets[random.index(n)]);
        }
        return !cancelled();
    }

private:
    bool cancelled() const { return cancel && cancel->load(); }

    void reportProgress(int value)
    {
        if (progressHook)
            progressHook(value);
    }

    void fillPixel(Position p, int stamp)
    {
        Cell& target = grid.cellInside(p);

        // The first 100 coloured cells met by a spiral walk around the target,
        // one lattice step per walker unit. The walk gives up after it has
        // visited as many in-grid positions as the level has pixels.
        neighbours.clear();
        SpiralWalker walker;
        walker.step(); // never the target itself
        std::int64_t visited = 1;
        const std::int64_t levelPixels = std::int64_t{levelWidth} * std::int64_t{levelHeight};
        while (visited < levelPixels) {
            const int dx = walker.x * stepX;
            const int dy = walker.y * stepY;
            Cell* q = grid.cell(p.x + dx, p.y + dy);
            if (q) {
                ++visited;
                if (q->status != NoColour) {
                    neighbours.push_back({dx, dy, q});
                    if (static_cast<int>(neighbours.size()) == NeighbourhoodSize)
                        break;
                }
            }
            walker.step();
        }

        best = StartingBest;
        bestPos = {-1, -1};

        // Its own previous match first.
        if (target.matchX != -1)
            evaluate({target.matchX, target.matchY});

        // Propagation: each neighbour's match, moved back by the neighbour's
        // offset, if that lands on a donor not yet tried for this target.
        for (const Neighbour& k : neighbours) {
            if (best == 0)
                break;
            if (k.cell->matchX == -1)
                continue;
            const Position c{k.cell->matchX - k.dx, k.cell->matchY - k.dy};
            Cell* candidate = grid.cell(c);
            if (!candidate || candidate->status != DonorStatus || candidate->stamp == stamp)
                continue;
            evaluate(c);
            candidate->stamp = stamp;
        }

        // Random search in blocks of ten, until a perfect match turns up.
        RandomGenerator random;
        for (int block = 0; block < RandomBlocks && best != 0; ++block) {
            for (int i = 0; i < RandomBlockSize; ++i)
                evaluate(donors[random.index(donors.size())]);
        }

        const Cell& source = grid.cellInside(bestPos);
        target.red = source.red;
        target.green = source.green;
        target.blue = source.blue;
        target.status = HasColour;
        target.matchX = bestPos.x;
        target.matchY = bestPos.y;
    }

    /// Sum of squared colour differences between each neighbour and the cell
    /// at the same offset from @p c; a missing or colourless counterpart costs
    /// more than any colour difference. Kept only if strictly below the best.
    void evaluate(Position c)
    {
        int sum = 0;
        for (const Neighbour& k : neighbours) {
            const Cell* q = grid.cell(c.x + k.dx, c.y + k.dy);
            if (q && q->status != NoColour) {
                const int dr = int{k.cell->red} - int{q->red};
                const int dg = int{k.cell->green} - int{q->green};
                const int db = int{k.cell->blue} - int{q->blue};
                sum += dr * dr + dg * dg + db * db;
            } else {
                sum += MissingCounterpartCost;
            }
            if (sum >= best)
                return;
        }
        best = sum;
        bestPos = c;
    }

    Grid& grid;
    const std::atomic<bool>* cancel;
    std::function<void(int)> progressHook;

    int levelWidth = 0;
    int levelHeight = 0;
    int stepX = 1;
    int stepY = 1;
    std::vector<Position> targets;
    std::vector<Position> donors;
    std::vector<Neighbour> neighbours;
    int best = StartingBest;
    Position bestPos;
};

} // namespace

int levelCountFor(int maskWidth, int maskHeight)
{
    int levels = 1;
    while (std::int64_t{maskWidth} * std::int64_t{maskHeight} > 2500) {
        maskWidth /= 2;
        maskHeight /= 2;
        ++levels;
    }
    return levels;
}

void inpaint(std::vector<std::uint32_t>& image, const std::vector<std::uint32_t>& mask,
             const std::vector<std::uint32_t>& donor, int width, int height, int levelCount,
             std::vector<int>* progress, const std::atomic<bool>* cancel,
             const std::function<void(int)>& onProgress,
             const std::function<void(int)>& onLevelDone)
{
    std::vector<cv::Mat> levels(static_cast<std::size_t>(levelCount));
    levels[0] = matrixOf(image, width, height);
    Grid grid = buildGrid(levels[0], mask, donor);
    for (std::size_t i = 1; i < levels.size(); ++i)
        cv::pyrDown(levels[i - 1], levels[i]);

    int levelsDone = 0;
    const auto hook = [&](int value) {
        const int reported = levelsDone * 100 + value;
        if (progress)
            progress->push_back(reported);
        if (onProgress)
            onProgress(reported);
    };
    for (int k = levelCount - 1; k >= 0; --k) {
        cv::Mat& level = levels[static_cast<std::size_t>(k)];
        prepareLevel(grid, level);
        LevelSolver solver(grid, cancel, hook);
        solver.solve(level);
        level.release();
        ++levelsDone;
        if (onLevelDone)
            onLevelDone(levelsDone);
    }
    writeTo(grid, image, width, height);
}

} // namespace reference
