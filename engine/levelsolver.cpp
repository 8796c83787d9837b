#include "engine/levelsolver.h"
#include "engine/randomgenerator.h"
#include "engine/spiralwalker.h"
#include "platform/platform.h"

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TESSALY_X86_DISPATCH
#include <immintrin.h>
#endif

#include <algorithm>
#include <utility>

namespace tessaly {

namespace {

// The cost of a cell (packed as in InpaintGrid::colours()) against a
// neighbour's colour: the squared colour distance, or MissingCost for a cell
// without colour.
inline int cellCost(std::uint32_t cell, std::uint32_t wanted)
{
    if (cell >> 24 == 0)
        return LevelSolver::MissingCost;
    const int dr = static_cast<int>((cell >> 16) & 0xFF) - static_cast<int>(wanted >> 16);
    const int dg = static_cast<int>((cell >> 8) & 0xFF) - static_cast<int>((wanted >> 8) & 0xFF);
    const int db = static_cast<int>(cell & 0xFF) - static_cast<int>(wanted & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// The spiral's positions over rings 1 to LevelSolver::BoxHalf, in order.
struct SpiralTable {
    static constexpr int Size = LevelSolver::BoxSide * LevelSolver::BoxSide - 1;
    std::array<int, Size> dx{};
    std::array<int, Size> dy{};

    SpiralTable()
    {
        SpiralWalker walker;
        for (int s = 0; s < Size; ++s) {
            walker.step();
            dx[static_cast<std::size_t>(s)] = walker.x;
            dy[static_cast<std::size_t>(s)] = walker.y;
        }
    }
};

const SpiralTable& spiralTable()
{
    static const SpiralTable table;
    return table;
}

// Floor division for a non-negative divisor.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

LevelSolver::LevelSolver(const std::atomic<bool>& cancelFlag)
    : cancelFlag_(cancelFlag)
{
    static const ScoringPath fastest = fastestScoringPath();
    const ScoringPath preferred = preferredPath_.load();
    scoringPath_ = preferred == ScoringPath::Fastest ? fastest : preferred;
    // A path the processor or the build lacks (one listed before the fastest)
    // falls back to the plain loop.
    if (static_cast<int>(scoringPath_) < static_cast<int>(fastest))
        scoringPath_ = ScoringPath::Scalar;
}

bool LevelSolver::solve(InpaintGrid& grid, int levelWidth, int levelHeight)
{
    grid_ = &grid;
    levelWidth_ = levelWidth;
    levelHeight_ = levelHeight;
    stepX_ = InpaintGrid::latticeStep(grid.width(), levelWidth);
    stepY_ = InpaintGrid::latticeStep(grid.height(), levelHeight);
    runsAllowed_ = scoringPath_ == ScoringPath::Avx512 || scoringPath_ == ScoringPath::Avx2;
    targets_.clear();
    donorRows_.clear();

    // Row-major scan of the lattice; every target and donor is in the window.
    const PixelRect& window = grid.window();
    int c1, c2, r1, r2;
    InpaintGrid::latticeRange(grid.width(), levelWidth, window.x1, window.x2, c1, c2);
    InpaintGrid::latticeRange(grid.height(), levelHeight, window.y1, window.y2, r1, r2);
    int minX = 0, minY = 0, maxX = -1, maxY = -1;
    // The donors are counted row by row rather than listed: a list would
    // take eight bytes a donor, and a band may cover the whole photo, while
    // the random search draws only a hundred of them.
    std::int64_t donorCount = 0;
    for (int r = r1; r <= r2; ++r) {
        const int y = r * stepY_;
        donorRows_.push_back(donorCount);
        for (int c = c1; c <= c2; ++c) {
            const int x = c * stepX_;
            const std::uint8_t kind = grid.kind(grid.index(x, y));
            if (kind == TargetCell) {
                if (targets_.empty()) {
                    minX = maxX = x;
                    minY = maxY = y;
                } else {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
                targets_.push_back({x, y});
            } else if (kind == DonorCell) {
                ++donorCount;
            }
        }
    }
    if (targets_.empty() || donorCount == 0)
        return false;

    // Farthest from the centre first; equal distances keep their scan order.
    const std::int64_t cx = (minX + maxX) / 2;
    const std::int64_t cy = (minY + maxY) / 2;
    std::vector<std::pair<std::int64_t, GridPoint>> keyed;
    keyed.reserve(targets_.size());
    for (const GridPoint& p : targets_) {
        const std::int64_t ddx = p.x - cx;
        const std::int64_t ddy = p.y - cy;
        keyed.emplace_back(ddx * ddx + ddy * ddy, p);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        targets_[i] = keyed[i].second;
    keyed = {};

    shuffle(PartialShuffleStride);

    preparePlane();

    // The donor drawn is the one at that place in the lattice's row-major
    // order: its row by the counts, then its column by a walk along the row.
    const auto nthDonor = [&](std::int64_t n) {
        const auto row = std::upper_bound(donorRows_.begin(), donorRows_.end(), n) - 1;
        const int y = (r1 + static_cast<int>(row - donorRows_.begin())) * stepY_;
        std::int64_t left = n - *row;
        for (int c = c1;; ++c) {
            const int x = c * stepX_;
            if (grid.kind(grid.index(x, y)) == DonorCell && left-- == 0)
                return GridPoint{x, y};
        }
    };
    RandomGenerator rng;
    const auto donorDraws = static_cast<std::uint32_t>(donorCount);
    for (Candidate& candidate : random_) {
        const GridPoint donor = nthDonor(rng.index(donorDraws));
        candidate.x = donor.x;
        candidate.y = donor.y;
        candidate.plane = runsAllowed_ ? planeIndex(donor.x, donor.y) : -1;
    }

    visitLimit_ = std::int64_t{levelWidth_} * levelHeight_;
    const SpiralTable& table = spiralTable();
    for (std::size_t s = 0; s < spiralLinear_.size(); ++s)
        spiralLinear_[s] = table.dy[s] * stepY_ * grid.stride() + table.dx[s] * stepX_;

    const int n = static_cast<int>(targets_.size());
    const int progressEvery = n > ProgressThreshold ? n / 50 : 0;
    for (const int base : {0, 49}) {
        for (int j = 0; j < n; ++j) {
            if (cancelled())
                break;
            if (progressEvery != 0 && j % progressEvery == 0)
                reportProgress(base + static_cast<int>(50 * std::int64_t{j} / n));
            if (fillCount)
                ++fillCount->begun;
            if (runsAllowed_ && j + 1 < n)
                prefetchSurroundings(targets_[static_cast<std::size_t>(j + 1)]);
            fillPixel(targets_[static_cast<std::size_t>(j)], j);
        }
        // The second pass visits the targets in pseudo-random order.
        if (base == 0)
            shuffle(1);
    }
    return !cancelFlag_.load(std::memory_order_relaxed);
}

// The plane the runs read: the grid's colours where every step is 1; a copy
// of the colours of the level's lattice cells in the window elsewhere, with
// a border of InpaintGrid::Border cells without colour on every side, which
// fill() keeps in step with the grid.
void LevelSolver::preparePlane()
{
    const InpaintGrid& grid = *grid_;
    latticePlane_.clear();
    if (stepX_ == 1 && stepY_ == 1) {
        plane_ = grid.colours();
        planeStride_ = grid.stride();
        return;
    }
    const PixelRect& window = grid.window();
    const int firstColumn = (window.x1 + stepX_ - 1) / stepX_;
    const int lastColumn = window.x2 / stepX_;
    const int firstRow = (window.y1 + stepY_ - 1) / stepY_;
    const int lastRow = window.y2 / stepY_;
    constexpr int Border = InpaintGrid::Border;
    planeColumn0_ = firstColumn - Border;
    planeRow0_ = firstRow - Border;
    planeStride_ = lastColumn - firstColumn + 1 + 2 * Border;
    if (!runsAllowed_) {
        plane_ = nullptr;
        return;
    }
    latticePlane_.assign(static_cast<std::size_t>(planeStride_)
                             * static_cast<std::size_t>(lastRow - firstRow + 1 + 2 * Border),
                         0u);
    for (int r = firstRow; r <= lastRow; ++r) {
        std::uint32_t* out = latticePlane_.data() + (r - planeRow0_) * planeStride_
                           + (firstColumn - planeColumn0_);
        for (int c = firstColumn; c <= lastColumn; ++c)
            *out++ = grid.colours()[grid.index(c * stepX_, r * stepY_)];
    }
    plane_ = latticePlane_.data();
}

// The index into plane_ of the lattice position (x, y), or -1 for a position
// off the lattice (a match found at another level), which runs cannot score.
std::int32_t LevelSolver::planeIndex(int x, int y) const
{
    if (stepX_ == 1 && stepY_ == 1)
        return static_cast<std::int32_t>(grid_->index(x, y));
    if (x % stepX_ != 0 || y % stepY_ != 0)
        return -1;
    return (y / stepY_ - planeRow0_) * planeStride_ + (x / stepX_ - planeColumn0_);
}

// Asks for the colours and matches around @p p, the next target, while the
// current one is filled: the second pass visits targets in random order, so
// these are rarely in the nearest caches.
void LevelSolver::prefetchSurroundings(GridPoint p) const
{
    constexpr int Rows = 5;
    const InpaintGrid& grid = *grid_;
    const int top = std::max(p.y - Rows, grid.window().y1);
    const int bottom = std::min(p.y + Rows, grid.window().y2);
    const int left = std::max(p.x - Rows, grid.window().x1);
    const int right = std::min(p.x + Rows, grid.window().x2);
    for (int y = top; y <= bottom; ++y) {
        platform::prefetch(grid.colours() + grid.index(left, y));
        platform::prefetch(grid.colours() + grid.index(right, y));
        platform::prefetch(grid.matches() + grid.index(left, y));
        platform::prefetch(grid.matches() + grid.index(right, y));
    }
}

void LevelSolver::shuffle(std::size_t stride)
{
    RandomGenerator rng;
    const auto n = static_cast<std::uint32_t>(targets_.size());
    for (std::size_t j = 0; j < targets_.size(); j += stride)
        std::swap(targets_[j], targets_[rng.index(n)]);
}

bool LevelSolver::cancelled() const
{
    if (fillCount && fillCount->begun < fillCount->uncancellable)
        return false;
    return cancelFlag_.load(std::memory_order_relaxed);
}

void LevelSolver::reportProgress(int value) const
{
    if (progressHook)
        progressHook(value);
}

void LevelSolver::fillPixel(GridPoint p, int stamp)
{
    InpaintGrid& grid = *grid_;
    const std::size_t here = grid.index(p.x, p.y);
    const std::int32_t stampWord = InpaintGrid::stampWordOf(stamp);

    buildNeighbourhood(p);
    planRuns();

    best_ = StartingBest;
    bestPos_ = {-1, -1};

    if (grid.matches()[here] >= 0) {
        const GridPoint match = grid.point(static_cast<std::size_t>(grid.matches()[here]));
        evaluate(match.x, match.y);
    }

    // Propagation: the neighbours' matches, shifted back by their offsets,
    // each once per target. Which candidates these are does not depend on
    // their scores, so they are listed first and the start of every score
    // is computed in one sweep, where the memory reads overlap; the decisions
    // are then taken one by one, in the same order as ever.
    int listed = 0;
    if (best_ != 0 && useRuns_ && latticePlane_.empty()) {
        // At the finest level, a neighbourhood scored by runs reaches at most
        // BoxHalf cells, so a proposal lies in the window or in the grid's
        // border, whose cells are no donors: the cells are found by index,
        // without a window test. First the proposals that differ from the one
        // before, without branches, then the stamp test on those.
        const std::int32_t* matches = grid.matches() + here;
        int proposed = 0;
        std::int32_t last = -1;
        for (int k = 0; k < neighbourCount_; ++k) {
            const std::int32_t offset = linear_[static_cast<std::size_t>(k)];
            const std::int32_t match = matches[offset];
            // Wrapping arithmetic: a word that is no match (as low as
            // KnownWord) gives a meaningless index, which is not kept.
            const auto index = static_cast<std::int32_t>(static_cast<std::uint32_t>(match)
                                                         - static_cast<std::uint32_t>(offset));
            // All ones where the neighbour has a match; in bits, so that the
            // compiler keeps it free of branches.
            const std::int32_t matched = ~(match >> 31);
            proposal_[static_cast<std::size_t>(proposed)] = index;
            proposed += matched & static_cast<std::int32_t>(index != last);
            last ^= (last ^ index) & matched;
        }
        for (int j = 0; j < proposed; ++j) {
            const auto index = static_cast<std::size_t>(proposal_[static_cast<std::size_t>(j)]);
            const std::int32_t word = grid.stampWord(index);
            if (!InpaintGrid::isDonorWord(word) || word == stampWord)
                continue;
            // A donor lies in the window, so its index gives its position.
            const GridPoint at = grid.point(index);
            Candidate& c = propagated_[static_cast<std::size_t>(listed++)];
            c.x = at.x;
            c.y = at.y;
            c.plane = proposal_[static_cast<std::size_t>(j)];
            c.oldStamp = word;
            grid.setStampWord(index, stampWord);
        }
        startScores(propagated_.data(), listed);
    } else if (best_ != 0) {
        const std::int32_t* matches = grid.matches() + here;
        // Neighbours next to each other often propose the same cell; the
        // stamp would pass over a repeat, so the cell need not be read.
        int lastX = -1, lastY = -1;
        for (int k = 0; k < neighbourCount_; ++k) {
            const std::int32_t match = matches[linear_[static_cast<std::size_t>(k)]];
            if (match < 0)
                continue;
            const GridPoint from = grid.point(static_cast<std::size_t>(match));
            const int cx = from.x - dx_[static_cast<std::size_t>(k)];
            const int cy = from.y - dy_[static_cast<std::size_t>(k)];
            if (cx == lastX && cy == lastY)
                continue;
            lastX = cx;
            lastY = cy;
            // Cells outside the window are no donors.
            if (!grid.inWindow(cx, cy))
                continue;
            const std::size_t index = grid.index(cx, cy);
            const std::int32_t word = grid.stampWord(index);
            if (!InpaintGrid::isDonorWord(word) || word == stampWord)
                continue;
            Candidate& c = propagated_[static_cast<std::size_t>(listed++)];
            c.x = cx;
            c.y = cy;
            c.plane = useRuns_ ? planeIndex(cx, cy) : -1;
            c.oldStamp = word;
            grid.setStampWord(index, stampWord);
        }
        startScores(propagated_.data(), listed);
    }
    for (int m = 0; m < listed; ++m) {
        const Candidate& c = propagated_[static_cast<std::size_t>(m)];
        if (best_ == 0) {
            // A perfect match ends the search: the rest were never tried.
            for (int r = m; r < listed; ++r) {
                const Candidate& untried = propagated_[static_cast<std::size_t>(r)];
                grid.setStampWord(grid.index(untried.x, untried.y), untried.oldStamp);
            }
            break;
        }
        evaluate(c);
    }

    // Random search, in blocks that stop once a perfect match is found.
    if (best_ != 0)
        startScores(random_.data(), RandomCandidates);
    for (int block = 0; block < RandomCandidates && best_ != 0; block += RandomBlock) {
        for (int i = block; i < block + RandomBlock; ++i)
            evaluate(random_[static_cast<std::size_t>(i)]);
    }

    const std::size_t source = grid.index(bestPos_.x, bestPos_.y);
    grid.setColour(here, grid.colours()[source], HasColour);
    grid.setMatch(here, source);
    if (!latticePlane_.empty())
        latticePlane_[static_cast<std::size_t>(planeIndex(p.x, p.y))] = grid.colours()[here];
}

// Records the cell at (qx, qy), inside the grid, as visited and as the next
// neighbour when it has a colour. Returns false when the walk is over.
inline bool LevelSolver::visit(int qx, int qy, int u, int v)
{
    const int dx = u * stepX_;
    const int dy = v * stepY_;
    if (visited_ >= visitLimit_)
        return false;
    ++visited_;
    const std::size_t i = grid_->index(qx, qy);
    const std::uint32_t colour = grid_->colours()[i];
    if (colour >> 24 == 0) // no colour
        return true;
    const auto k = static_cast<std::size_t>(neighbourCount_);
    u_[k] = u;
    v_[k] = v;
    dx_[k] = dx;
    dy_[k] = dy;
    linear_[k] = dy * grid_->stride() + dx;
    colour_[k] = colour & 0x00FFFFFFu;
    minDx_ = std::min(minDx_, dx);
    maxDx_ = std::max(maxDx_, dx);
    minDy_ = std::min(minDy_, dy);
    maxDy_ = std::max(maxDy_, dy);
    return ++neighbourCount_ < NeighbourhoodSize;
}

// The neighbourhood is the first 100 cells with a colour met by a square
// spiral around p in lattice units (see SpiralWalker). Each ring is walked as
// its four sides, each side clipped to the grid first: positions outside the
// grid are passed over uncounted, so skipping them changes nothing.
void LevelSolver::buildNeighbourhood(GridPoint p)
{
    neighbourCount_ = 0;
    minDx_ = maxDx_ = minDy_ = maxDy_ = 0;
    visited_ = 1; // the target itself
    if (visited_ >= visitLimit_)
        return;

    const int w = grid_->width();
    const int h = grid_->height();
    const InpaintGrid::Reach& reach = grid_->reach();
    const int sx = stepX_;
    const int sy = stepY_;
    int first = 1;
    {
        // Rings wholly inside the grid from a table: every position is
        // visited, and ring r ends with (2r + 1)^2 visited; rings are taken
        // from the table while that does not pass the visit limit, which
        // then cannot end the walk within them.
        int inside = std::min({p.x / sx, (w - 1 - p.x) / sx, p.y / sy, (h - 1 - p.y) / sy, BoxHalf});
        while (inside > 0 && std::int64_t{2 * inside + 1} * (2 * inside + 1) > visitLimit_)
            --inside;
        const SpiralTable& table = spiralTable();
        const std::uint32_t* centre = grid_->colours() + grid_->index(p.x, p.y);
        int k = 0;
        for (int r = 1; r <= inside; ++r) {
            if (r * sx > reach.left || r * sx > reach.right || r * sy > reach.up
                || r * sy > reach.down)
                throw OutsideWindow{};
            const auto end = static_cast<std::size_t>((2 * r + 1) * (2 * r + 1) - 1);
            for (auto s = static_cast<std::size_t>((2 * r - 1) * (2 * r - 1) - 1); s < end; ++s) {
                const std::int32_t offset = spiralLinear_[s];
                const std::uint32_t colour = centre[offset];
                const auto i = static_cast<std::size_t>(k);
                u_[i] = table.dx[s];
                v_[i] = table.dy[s];
                dx_[i] = table.dx[s] * sx;
                dy_[i] = table.dy[s] * sy;
                linear_[i] = offset;
                colour_[i] = colour & 0x00FFFFFFu;
                k += static_cast<int>(colour >> 31);
                if (k == NeighbourhoodSize)
                    break;
            }
            if (k == NeighbourhoodSize || r == inside) {
                neighbourCount_ = k;
                first = r + 1;
                visited_ = std::int64_t{2 * r + 1} * (2 * r + 1);
                break;
            }
        }
        for (int i = 0; i < neighbourCount_; ++i) {
            const auto u = static_cast<std::size_t>(i);
            minDx_ = std::min(minDx_, dx_[u]);
            maxDx_ = std::max(maxDx_, dx_[u]);
            minDy_ = std::min(minDy_, dy_[u]);
            maxDy_ = std::max(maxDy_, dy_[u]);
        }
        if (neighbourCount_ == NeighbourhoodSize)
            return;
    }

    // Lattice units u with 0 <= p + u * step < size.
    const int uxMin = -(p.x / sx), uxMax = floorDiv(w - 1 - p.x, sx);
    const int uyMin = -(p.y / sy), uyMax = floorDiv(h - 1 - p.y, sy);

    for (int r = first;; ++r) {
        if (r > -uxMin && r > uxMax && r > -uyMin && r > uyMax)
            return; // nothing of the grid is left to walk
        if (std::max(-r, uxMin) * sx < -reach.left || std::min(r, uxMax) * sx > reach.right
            || std::max(-r, uyMin) * sy < -reach.up || std::min(r, uyMax) * sy > reach.down)
            throw OutsideWindow{};
        // Right side, downwards: (r, 1 - r) .. (r, r).
        if (r <= uxMax) {
            const int from = std::max(1 - r, uyMin), to = std::min(r, uyMax);
            for (int u = from; u <= to; ++u)
                if (!visit(p.x + r * sx, p.y + u * sy, r, u))
                    return;
        }
        // Bottom side, leftwards: (r - 1, r) .. (-r, r).
        if (r <= uyMax) {
            const int from = std::min(r - 1, uxMax), to = std::max(-r, uxMin);
            for (int u = from; u >= to; --u)
                if (!visit(p.x + u * sx, p.y + r * sy, u, r))
                    return;
        }
        // Left side, upwards: (-r, r - 1) .. (-r, -r).
        if (-r >= uxMin) {
            const int from = std::min(r - 1, uyMax), to = std::max(-r, uyMin);
            for (int u = from; u >= to; --u)
                if (!visit(p.x - r * sx, p.y + u * sy, -r, u))
                    return;
        }
        // Top side, rightwards: (1 - r, -r) .. (r, -r).
        if (-r >= uyMin) {
            const int from = std::max(1 - r, uxMin), to = std::min(r, uxMax);
            for (int u = from; u <= to; ++u)
                if (!visit(p.x + u * sx, p.y - r * sy, u, -r))
                    return;
        }
    }
}

// Chooses how the current neighbourhood is scored, and lays out its runs
// where they serve.
void LevelSolver::planRuns()
{
    useRuns_ = runsAllowed_ && neighbourCount_ > 0 && minDx_ >= -BoxHalf * stepX_
            && maxDx_ <= BoxHalf * stepX_ && minDy_ >= -BoxHalf * stepY_
            && maxDy_ <= BoxHalf * stepY_;
#if TESSALY_X86_DISPATCH
    if (useRuns_)
        planRunsAvx2();
#else
    useRuns_ = false;
#endif
    if (useRuns_) {
        startEnd_ = std::min(runCount_, StartRuns);
        stageEnd_ = std::min(runCount_, StageRuns);
        scoreEnd_ = runCount_;
    } else {
        startEnd_ = std::min(neighbourCount_, StartCount);
        stageEnd_ = startEnd_;
        scoreEnd_ = neighbourCount_;
    }
}

// Scores the candidate donor at (cx, cy) against the neighbourhood and keeps
// it when its sum beats the best so far. Partial sums only grow, so scoring
// stops as soon as a partial sum reaches the best: the decision is the one the
// whole sum gives, whichever partial sums are looked at on the way.
void LevelSolver::evaluate(int cx, int cy)
{
    // The best so far scores its own sum again, which does not beat itself:
    // propagation offers it over and over where the fill is coherent.
    if (cx == bestPos_.x && cy == bestPos_.y)
        return;
    const InpaintGrid& grid = *grid_;
    // Runs reach no farther than their plane's border, which reads as cells
    // without colour outside the image; they serve candidates on the lattice.
    const std::int32_t plane = useRuns_ ? planeIndex(cx, cy) : -1;
    const bool allInside = plane >= 0
                        || (!useRuns_ && cx + minDx_ >= 0 && cx + maxDx_ < grid.width()
                            && cy + minDy_ >= 0 && cy + maxDy_ < grid.height());
    if (!allInside) {
        evaluateNearEdge(cx, cy);
        return;
    }
    const std::uint32_t* origin = plane >= 0 ? plane_ + plane : grid.colours() + grid.index(cx, cy);
    const int sum = score(origin, 0, scoreEnd_, 0, true);
    // Without neighbours no partial sum is ever compared: every candidate
    // is taken, and the last one wins.
    if (sum < best_ || neighbourCount_ == 0) {
        best_ = sum;
        bestPos_ = {cx, cy};
    }
}

// The starts of the scores of @p count candidates, or -1 for a candidate
// whose neighbourhood leaves the image: the sums over the first startEnd_
// parts, and for those still below the best so far the sums over the first
// stageEnd_. The best only falls while the candidates are decided, so the
// candidates left behind here could not have been taken. The sums of one
// stage do not depend on each other, so their reads can be in flight at once.
void LevelSolver::startScores(Candidate* candidates, int count) const
{
#if TESSALY_X86_DISPATCH
    if (useRuns_) {
        if (scoringPath_ == ScoringPath::Avx512)
            startRunsAvx512(candidates, count);
        else
            startRunsAvx2(candidates, count);
        return;
    }
#endif
    const InpaintGrid& grid = *grid_;
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        const bool inside = c.x + minDx_ >= 0 && c.x + maxDx_ < grid.width()
                         && c.y + minDy_ >= 0 && c.y + maxDy_ < grid.height();
        if (!inside) {
            c.start = -1;
            continue;
        }
        c.origin = grid.colours() + grid.index(c.x, c.y);
        c.start = score(c.origin, 0, startEnd_, 0, false);
        c.scored = startEnd_;
    }
    if (stageEnd_ == startEnd_)
        return;
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        if (c.start < 0 || c.start >= best_)
            continue;
        c.start = score(c.origin, startEnd_, stageEnd_, c.start, false);
        c.scored = stageEnd_;
    }
}

// The decision on a listed candidate, as evaluate(int, int) takes it.
void LevelSolver::evaluate(const Candidate& c)
{
    if (c.x == bestPos_.x && c.y == bestPos_.y)
        return;
    if (c.start < 0) {
        evaluateNearEdge(c.x, c.y);
        return;
    }
    const int n = neighbourCount_;
    int sum = c.start;
    if (n > 0 && sum >= best_)
        return;
    if (scoreEnd_ > c.scored)
        sum = score(c.origin, c.scored, scoreEnd_, sum, true);
    if (sum < best_ || n == 0) {
        best_ = sum;
        bestPos_ = {c.x, c.y};
    }
}

// The sum over parts [@p from, @p to) of the score (neighbours, or runs) of
// the candidate whose colour is at @p origin, added to @p sum. With
// @p stopAtBest it returns as soon as the sum reaches the best so far (the
// partial sum then). Over neighbours, @p from is a multiple of 8.
int LevelSolver::score(const std::uint32_t* origin, int from, int to, int sum,
                       bool stopAtBest) const
{
    switch (scoringPath_) {
#if TESSALY_X86_DISPATCH
    case ScoringPath::Avx512:
        if (useRuns_)
            return scoreRunsAvx512(origin, from, to, sum, stopAtBest);
        return scoreAvx2(origin, from, to, sum, stopAtBest);
    case ScoringPath::Avx2:
        if (useRuns_)
            return scoreRunsAvx2(origin, from, to, sum, stopAtBest);
        return scoreAvx2(origin, from, to, sum, stopAtBest);
#endif
#if defined(__SSE2__)
    case ScoringPath::Sse2:
        return scoreSse2(origin, from, to, sum, stopAtBest);
#endif
    default:
        return scoreScalar(origin, from, to, sum, stopAtBest);
    }
}

LevelSolver::ScoringPath LevelSolver::fastestScoringPath()
{
#if TESSALY_X86_DISPATCH
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"))
        return ScoringPath::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return ScoringPath::Avx2;
#endif
#if defined(__SSE2__)
    return ScoringPath::Sse2;
#else
    return ScoringPath::Scalar;
#endif
}

std::atomic<LevelSolver::ScoringPath> LevelSolver::preferredPath_{LevelSolver::ScoringPath::Fastest};

void LevelSolver::setScoringPath(ScoringPath path)
{
    preferredPath_ = path;
}

int LevelSolver::scoreScalar(const std::uint32_t* origin, int from, int to, int sum,
                             bool stopAtBest) const
{
    for (int k = from; k < to; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const std::uint32_t q = origin[linear_[i]];
        sum += cellCost(q, colour_[i]);
        if (stopAtBest && sum >= best_)
            return sum;
    }
    return sum;
}

#if defined(__SSE2__)
// Four neighbours at a time: their colours are gathered from the packed
// colour plane, widened to 16 bits, differenced and squared in pairs (each
// channel difference is at most 255, so b^2 + g^2 fits 32 bits). A cell
// without colour costs MissingCost, spread over its two lanes.
int LevelSolver::scoreSse2(const std::uint32_t* origin, int from, int to, int sum,
                           bool stopAtBest) const
{
    const int end = from + (to - from) / 4 * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i missingHalf = _mm_set1_epi32(MissingCost / 2);
    const auto total = [&](__m128i t) {
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0x4E));
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0xB1));
        return sum + _mm_cvtsi128_si32(t);
    };
    __m128i acc = zero;
    for (int k = from; k < end; k += 4) {
        const auto i = static_cast<std::size_t>(k);
        const __m128i cells = _mm_set_epi32(
            static_cast<int>(origin[linear_[i + 3]]), static_cast<int>(origin[linear_[i + 2]]),
            static_cast<int>(origin[linear_[i + 1]]), static_cast<int>(origin[linear_[i]]));
        const __m128i wanted = _mm_load_si128(reinterpret_cast<const __m128i*>(colour_.data() + i));
        const __m128i colours = _mm_and_si128(cells, rgb);
        const __m128i missing = _mm_cmpeq_epi32(_mm_andnot_si128(rgb, cells), zero);

        const __m128i dLow = _mm_sub_epi16(_mm_unpacklo_epi8(colours, zero),
                                           _mm_unpacklo_epi8(wanted, zero));
        const __m128i dHigh = _mm_sub_epi16(_mm_unpackhi_epi8(colours, zero),
                                            _mm_unpackhi_epi8(wanted, zero));
        const __m128i sqLow = _mm_madd_epi16(dLow, dLow);
        const __m128i sqHigh = _mm_madd_epi16(dHigh, dHigh);
        const __m128i mLow = _mm_unpacklo_epi32(missing, missing);
        const __m128i mHigh = _mm_unpackhi_epi32(missing, missing);
        const __m128i costLow = _mm_or_si128(_mm_andnot_si128(mLow, sqLow),
                                             _mm_and_si128(mLow, missingHalf));
        const __m128i costHigh = _mm_or_si128(_mm_andnot_si128(mHigh, sqHigh),
                                              _mm_and_si128(mHigh, missingHalf));
        acc = _mm_add_epi32(acc, _mm_add_epi32(costLow, costHigh));
        if (stopAtBest) {
            const int partial = total(acc);
            if (partial >= best_)
                return partial;
        }
    }
    return scoreScalar(origin, end, to, total(acc), stopAtBest);
}
#endif

#if TESSALY_X86_DISPATCH
namespace {

__attribute__((target("avx2"))) inline int horizontalSum(__m256i t)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

} // namespace

// The same eight neighbours at a time, with a hardware gather. AVX2's byte
// unpacking works within each 128-bit half, which pairs the missing-cell
// masks with the right lanes just as in scoreSse2().
__attribute__((target("avx2"))) int LevelSolver::scoreAvx2(const std::uint32_t* origin, int from,
                                                           int to, int sum, bool stopAtBest) const
{
    const int end = from + (to - from) / 8 * 8;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i missingHalf = _mm256_set1_epi32(MissingCost / 2);
    const auto* base = reinterpret_cast<const int*>(origin);
    __m256i acc = zero;
    for (int k = from; k < end; k += 8) {
        const auto i = static_cast<std::size_t>(k);
        const __m256i offsets =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(linear_.data() + i));
        const __m256i cells = _mm256_i32gather_epi32(base, offsets, 4);
        const __m256i wanted =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(colour_.data() + i));
        const __m256i colours = _mm256_and_si256(cells, rgb);
        const __m256i missing = _mm256_cmpeq_epi32(_mm256_andnot_si256(rgb, cells), zero);

        const __m256i dLow = _mm256_sub_epi16(_mm256_unpacklo_epi8(colours, zero),
                                              _mm256_unpacklo_epi8(wanted, zero));
        const __m256i dHigh = _mm256_sub_epi16(_mm256_unpackhi_epi8(colours, zero),
                                               _mm256_unpackhi_epi8(wanted, zero));
        const __m256i sqLow = _mm256_madd_epi16(dLow, dLow);
        const __m256i sqHigh = _mm256_madd_epi16(dHigh, dHigh);
        const __m256i mLow = _mm256_unpacklo_epi32(missing, missing);
        const __m256i mHigh = _mm256_unpackhi_epi32(missing, missing);
        const __m256i costLow = _mm256_or_si256(_mm256_andnot_si256(mLow, sqLow),
                                                _mm256_and_si256(mLow, missingHalf));
        const __m256i costHigh = _mm256_or_si256(_mm256_andnot_si256(mHigh, sqHigh),
                                                 _mm256_and_si256(mHigh, missingHalf));
        acc = _mm256_add_epi32(acc, _mm256_add_epi32(costLow, costHigh));
        if (stopAtBest) {
            const int partial = sum + horizontalSum(acc);
            if (partial >= best_)
                return partial;
        }
    }
    return scoreScalar(origin, end, to, sum + horizontalSum(acc), stopAtBest);
}
#endif

#if TESSALY_X86_DISPATCH
// Lays out the neighbourhood as runs, row by row, leaving out runs without
// a neighbour. Scoring compares with the best at the end of every second row.
__attribute__((target("avx2"))) void LevelSolver::planRunsAvx2()
{
    for (int k = 0; k < neighbourCount_; ++k) {
        const auto i = static_cast<std::size_t>(k);
        box_[static_cast<std::size_t>((v_[i] + BoxHalf) * BoxStride + u_[i] + BoxHalf)] =
            colour_[i] | 0xFF000000u;
    }
    // The box in lattice units.
    const int minU = minDx_ / stepX_, maxU = maxDx_ / stepX_;
    const int minV = minDy_ / stepY_, maxV = maxDy_ / stepY_;
    const __m256i zero = _mm256_setzero_si256();
    const int stride = planeStride_;
    runCount_ = 0;
    int rows = 0;
    for (int dy = minV; dy <= maxV; ++dy) {
        std::uint32_t* row = box_.data() + (dy + BoxHalf) * BoxStride + BoxHalf;
        int last = -1;
        for (int dx = minU; dx <= maxU; dx += RunCells) {
            CellRun& run = runs_[static_cast<std::size_t>(runCount_)];
            run.members = 0;
            for (int half = 0; half < 2; ++half) {
                const __m256i wanted =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + dx + 8 * half));
                const __m256i member = _mm256_xor_si256(_mm256_cmpeq_epi32(wanted, zero),
                                                        _mm256_set1_epi32(-1));
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.wanted + 8 * half), wanted);
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.wantedLow + 16 * half),
                                   _mm256_unpacklo_epi8(wanted, zero));
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.wantedHigh + 16 * half),
                                   _mm256_unpackhi_epi8(wanted, zero));
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.member + 8 * half), member);
                run.members |= static_cast<std::uint32_t>(
                                   _mm256_movemask_ps(_mm256_castsi256_ps(member)))
                            << (8 * half);
            }
            if (run.members == 0)
                continue;
            run.offset = dy * stride + dx;
            run.check = 0;
            last = runCount_++;
        }
        if (last >= 0 && ++rows % 2 == 0)
            runs_[static_cast<std::size_t>(last)].check = 1;
        std::fill(row + minU, row + maxU + 1, 0u);
    }
}

// GCC 12's AVX-512 intrinsics fill unused lanes with "undefined" values, and
// it then warns that they may be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Adds the cells of @p run of the candidate whose colour is at @p origin,
// eight at a time. A cell that is a neighbour and has a colour is compared
// with the wanted colour: widened to 16 bits, differenced, squared and summed
// in pairs into @p acc. Any other cell is taken as the wanted colour itself,
// which adds nothing, and those of them that are neighbours without colour
// (sign bit clear) are counted in @p missing.
__attribute__((target("avx2,popcnt"), always_inline)) inline void
addRunAvx2(const LevelSolver::CellRun& run, const std::uint32_t* origin, __m256i& acc,
           int& missing)
{
    const __m256i zero = _mm256_setzero_si256();
    for (int half = 0; half < 2; ++half) {
        if (((run.members >> (8 * half)) & 0xFFu) == 0)
            continue;
        const __m256i cells =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(origin + run.offset + 8 * half));
        const __m256i member =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(run.member + 8 * half));
        const __m256i wanted =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(run.wanted + 8 * half));
        const __m256i chosen = _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(wanted), _mm256_castsi256_ps(cells),
                             _mm256_castsi256_ps(_mm256_and_si256(cells, member))));
        const __m256i dLow = _mm256_sub_epi16(
            _mm256_unpacklo_epi8(chosen, zero),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(run.wantedLow + 16 * half)));
        const __m256i dHigh = _mm256_sub_epi16(
            _mm256_unpackhi_epi8(chosen, zero),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(run.wantedHigh + 16 * half)));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(dLow, dLow));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(dHigh, dHigh));
        missing += __builtin_popcount(static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(cells, member)))));
    }
}

// The same, sixteen cells at a time.
__attribute__((target("avx512f,avx512bw,popcnt"), always_inline)) inline void
addRunAvx512(const LevelSolver::CellRun& run, const std::uint32_t* origin, __m512i& acc,
             int& missing)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i cells = _mm512_loadu_si512(origin + run.offset);
    const auto members = static_cast<__mmask16>(run.members);
    const __mmask16 coloured = _mm512_cmplt_epi32_mask(cells, zero);
    const __m512i chosen = _mm512_mask_blend_epi32(static_cast<__mmask16>(members & coloured),
                                                   _mm512_load_si512(run.wanted), cells);
    const __m512i dLow =
        _mm512_sub_epi16(_mm512_unpacklo_epi8(chosen, zero), _mm512_load_si512(run.wantedLow));
    const __m512i dHigh =
        _mm512_sub_epi16(_mm512_unpackhi_epi8(chosen, zero), _mm512_load_si512(run.wantedHigh));
    acc = _mm512_add_epi32(acc, _mm512_madd_epi16(dLow, dLow));
    acc = _mm512_add_epi32(acc, _mm512_madd_epi16(dHigh, dHigh));
    missing += __builtin_popcount(static_cast<unsigned>(members & ~coloured) & 0xFFFFu);
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline int horizontalSum(__m512i t)
{
    const __m256i half = _mm256_add_epi32(_mm512_castsi512_si256(t),
                                          _mm512_extracti64x4_epi64(t, 1));
    return horizontalSum(half);
}

} // namespace

// Scores runs [@p from, @p to); compares with the best where a run says so.
__attribute__((target("avx2,popcnt"))) int LevelSolver::scoreRunsAvx2(
    const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const
{
    __m256i acc = _mm256_setzero_si256();
    int missing = 0;
    for (int e = from; e < to; ++e) {
        const CellRun& run = runs_[static_cast<std::size_t>(e)];
        addRunAvx2(run, origin, acc, missing);
        if (stopAtBest && run.check != 0) {
            const int partial = sum + horizontalSum(acc) + missing * MissingCost;
            if (partial >= best_)
                return partial;
        }
    }
    return sum + horizontalSum(acc) + missing * MissingCost;
}

__attribute__((target("avx512f,avx512bw,popcnt"))) int LevelSolver::scoreRunsAvx512(
    const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const
{
    __m512i acc = _mm512_setzero_si512();
    int missing = 0;
    for (int e = from; e < to; ++e) {
        const CellRun& run = runs_[static_cast<std::size_t>(e)];
        addRunAvx512(run, origin, acc, missing);
        if (stopAtBest && run.check != 0) {
            const int partial = sum + horizontalSum(acc) + missing * MissingCost;
            if (partial >= best_)
                return partial;
        }
    }
    return sum + horizontalSum(acc) + missing * MissingCost;
}

// The starts of startScores() by runs, in one loop over the candidates.
__attribute__((target("avx2,popcnt"))) void LevelSolver::startRunsAvx2(Candidate* candidates,
                                                                        int count) const
{
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        if (c.plane < 0) {
            c.start = -1;
            continue;
        }
        c.origin = plane_ + c.plane;
        __m256i acc = _mm256_setzero_si256();
        int missing = 0;
        for (int e = 0; e < startEnd_; ++e)
            addRunAvx2(runs_[static_cast<std::size_t>(e)], c.origin, acc, missing);
        c.start = horizontalSum(acc) + missing * MissingCost;
        c.scored = startEnd_;
    }
    if (stageEnd_ == startEnd_)
        return;
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        if (c.start < 0 || c.start >= best_)
            continue;
        __m256i acc = _mm256_setzero_si256();
        int missing = 0;
        for (int e = startEnd_; e < stageEnd_; ++e)
            addRunAvx2(runs_[static_cast<std::size_t>(e)], c.origin, acc, missing);
        c.start += horizontalSum(acc) + missing * MissingCost;
        c.scored = stageEnd_;
    }
}

__attribute__((target("avx512f,avx512bw,popcnt"))) void
LevelSolver::startRunsAvx512(Candidate* candidates, int count) const
{
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        if (c.plane < 0) {
            c.start = -1;
            continue;
        }
        c.origin = plane_ + c.plane;
        __m512i acc = _mm512_setzero_si512();
        int missing = 0;
        for (int e = 0; e < startEnd_; ++e)
            addRunAvx512(runs_[static_cast<std::size_t>(e)], c.origin, acc, missing);
        c.start = horizontalSum(acc) + missing * MissingCost;
        c.scored = startEnd_;
    }
    if (stageEnd_ == startEnd_)
        return;
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        if (c.start < 0 || c.start >= best_)
            continue;
        __m512i acc = _mm512_setzero_si512();
        int missing = 0;
        for (int e = startEnd_; e < stageEnd_; ++e)
            addRunAvx512(runs_[static_cast<std::size_t>(e)], c.origin, acc, missing);
        c.start += horizontalSum(acc) + missing * MissingCost;
        c.scored = stageEnd_;
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The same score for a candidate whose neighbourhood leaves the image: the
// positions outside count as cells without colour.
void LevelSolver::evaluateNearEdge(int cx, int cy)
{
    const InpaintGrid& grid = *grid_;
    const int n = neighbourCount_;
    int sum = 0;
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int x = cx + dx_[i];
        const int y = cy + dy_[i];
        const std::uint32_t q = grid.contains(x, y) ? grid.colours()[grid.index(x, y)] : 0u;
        sum += cellCost(q, colour_[i]);
        if (sum >= best_)
            return;
    }
    best_ = sum;
    bestPos_ = {cx, cy};
}

} // namespace tessaly
