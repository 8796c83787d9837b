#include "engine/levelsolver.h"
#include "engine/randomgenerator.h"
#include "engine/spiralwalker.h"
#include "engine/x86scoring.h"
#include "platform/platform.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <utility>

namespace tessaly {

namespace {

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

LevelSolver::LevelSolver(FillReplay& replay)
    : replay_(replay)
{
    static const ScoringPath fastest = fastestScoringPath();
    const ScoringPath preferred = preferredPath_.load();
    scoringPath_ = preferred == ScoringPath::Fastest ? fastest : preferred;
    // A path the processor or the build lacks (one listed before the fastest)
    // falls back to the plain loop.
    if (static_cast<int>(scoringPath_) < static_cast<int>(fastest))
        scoringPath_ = ScoringPath::Scalar;
#if TESSALY_X86_DISPATCH
    if (scoringPath_ == ScoringPath::Avx512 || scoringPath_ == ScoringPath::Avx2)
        runKernels_ = x86::runKernels(scoringPath_ == ScoringPath::Avx512);
#endif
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
            // The order of these steps is the replay's (see FillReplay).
            if (!replay_.beginTarget())
                break;
            if (progressEvery != 0 && j % progressEvery == 0)
                replay_.report(base + static_cast<int>(50 * std::int64_t{j} / n));
            if (runsAllowed_ && j + 1 < n)
                prefetchSurroundings(targets_[static_cast<std::size_t>(j + 1)]);
            fillPixel(targets_[static_cast<std::size_t>(j)], j);
        }
        // The second pass visits the targets in pseudo-random order.
        if (base == 0)
            shuffle(1);
    }
    return !replay_.cancelled();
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
        platform::prefetch(grid.kinds() + grid.index(left, y) / 4);
    }
}

void LevelSolver::shuffle(std::size_t stride)
{
    RandomGenerator rng;
    const auto n = static_cast<std::uint32_t>(targets_.size());
    for (std::size_t j = 0; j < targets_.size(); j += stride)
        std::swap(targets_[j], targets_[rng.index(n)]);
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

    const std::int32_t ownMatch = grid.match(p.x, p.y);
    if (ownMatch >= 0) {
        const GridPoint match = grid.point(static_cast<std::size_t>(ownMatch));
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
        int proposed = 0;
        std::int32_t last = -1;
        for (int k = 0; k < hood_.count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const std::int32_t offset = hood_.linear[i];
            const std::int32_t match = grid.match(p.x + hood_.dx[i], p.y + hood_.dy[i]);
            // Wrapping arithmetic: a word that is no match (as low as
            // NotTarget) gives a meaningless index, which is not kept.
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
            if (grid.kind(index) != DonorCell)
                continue;
            const std::int32_t word = grid.stampWord(index);
            if (word == stampWord)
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
        // Neighbours next to each other often propose the same cell; the
        // stamp would pass over a repeat, so the cell need not be read.
        int lastX = -1, lastY = -1;
        for (int k = 0; k < hood_.count; ++k) {
            const std::int32_t match = grid.match(p.x + hood_.dx[static_cast<std::size_t>(k)],
                                                  p.y + hood_.dy[static_cast<std::size_t>(k)]);
            if (match < 0)
                continue;
            const GridPoint from = grid.point(static_cast<std::size_t>(match));
            const int cx = from.x - hood_.dx[static_cast<std::size_t>(k)];
            const int cy = from.y - hood_.dy[static_cast<std::size_t>(k)];
            if (cx == lastX && cy == lastY)
                continue;
            lastX = cx;
            lastY = cy;
            // Cells outside the window are no donors.
            if (!grid.inWindow(cx, cy))
                continue;
            const std::size_t index = grid.index(cx, cy);
            if (grid.kind(index) != DonorCell)
                continue;
            const std::int32_t word = grid.stampWord(index);
            if (word == stampWord)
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
    grid.setMatch(p.x, p.y, source);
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
    const auto k = static_cast<std::size_t>(hood_.count);
    hood_.u[k] = u;
    hood_.v[k] = v;
    hood_.dx[k] = dx;
    hood_.dy[k] = dy;
    hood_.linear[k] = dy * grid_->stride() + dx;
    hood_.colour[k] = colour & 0x00FFFFFFu;
    hood_.minDx = std::min(hood_.minDx, dx);
    hood_.maxDx = std::max(hood_.maxDx, dx);
    hood_.minDy = std::min(hood_.minDy, dy);
    hood_.maxDy = std::max(hood_.maxDy, dy);
    return ++hood_.count < NeighbourhoodSize;
}

// The neighbourhood is the first 100 cells with a colour met by a square
// spiral around p in lattice units (see SpiralWalker). Each ring is walked as
// its four sides, each side clipped to the grid first: positions outside the
// grid are passed over uncounted, so skipping them changes nothing.
void LevelSolver::buildNeighbourhood(GridPoint p)
{
    hood_.count = 0;
    hood_.minDx = hood_.maxDx = hood_.minDy = hood_.maxDy = 0;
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
                hood_.u[i] = table.dx[s];
                hood_.v[i] = table.dy[s];
                hood_.dx[i] = table.dx[s] * sx;
                hood_.dy[i] = table.dy[s] * sy;
                hood_.linear[i] = offset;
                hood_.colour[i] = colour & 0x00FFFFFFu;
                k += static_cast<int>(colour >> 31);
                if (k == NeighbourhoodSize)
                    break;
            }
            if (k == NeighbourhoodSize || r == inside) {
                hood_.count = k;
                first = r + 1;
                visited_ = std::int64_t{2 * r + 1} * (2 * r + 1);
                break;
            }
        }
        for (int i = 0; i < hood_.count; ++i) {
            const auto u = static_cast<std::size_t>(i);
            hood_.minDx = std::min(hood_.minDx, hood_.dx[u]);
            hood_.maxDx = std::max(hood_.maxDx, hood_.dx[u]);
            hood_.minDy = std::min(hood_.minDy, hood_.dy[u]);
            hood_.maxDy = std::max(hood_.maxDy, hood_.dy[u]);
        }
        if (hood_.count == NeighbourhoodSize)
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
    useRuns_ = runsAllowed_ && hood_.count > 0 && hood_.minDx >= -BoxHalf * stepX_
            && hood_.maxDx <= BoxHalf * stepX_ && hood_.minDy >= -BoxHalf * stepY_
            && hood_.maxDy <= BoxHalf * stepY_;
#if TESSALY_X86_DISPATCH
    if (useRuns_)
        runCount_ = x86::planRuns(hood_, stepX_, stepY_, planeStride_, box_.data(), runs_.data());
#else
    useRuns_ = false;
#endif
    if (useRuns_) {
        startEnd_ = std::min(runCount_, StartRuns);
        stageEnd_ = std::min(runCount_, StageRuns);
        scoreEnd_ = runCount_;
    } else {
        startEnd_ = std::min(hood_.count, StartCount);
        stageEnd_ = startEnd_;
        scoreEnd_ = hood_.count;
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
                        || (!useRuns_ && cx + hood_.minDx >= 0 && cx + hood_.maxDx < grid.width()
                            && cy + hood_.minDy >= 0 && cy + hood_.maxDy < grid.height());
    if (!allInside) {
        evaluateNearEdge(cx, cy);
        return;
    }
    const std::uint32_t* origin = plane >= 0 ? plane_ + plane : grid.colours() + grid.index(cx, cy);
    const int sum = score(origin, 0, scoreEnd_, 0, true);
    // Without neighbours no partial sum is ever compared: every candidate
    // is taken, and the last one wins.
    if (sum < best_ || hood_.count == 0) {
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
        runKernels_.start(runs_.data(), startEnd_, stageEnd_, plane_, candidates, count, best_);
        return;
    }
#endif
    const InpaintGrid& grid = *grid_;
    for (int m = 0; m < count; ++m) {
        Candidate& c = candidates[m];
        const bool inside = c.x + hood_.minDx >= 0 && c.x + hood_.maxDx < grid.width()
                         && c.y + hood_.minDy >= 0 && c.y + hood_.maxDy < grid.height();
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
    const int n = hood_.count;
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
    case ScoringPath::Avx2:
        if (useRuns_)
            return runKernels_.score(runs_.data(), origin, from, to, sum, stopAtBest, best_);
        return x86::scoreNeighboursAvx2(hood_, origin, from, to, sum, stopAtBest, best_);
#endif
#if TESSALY_X86_DISPATCH && defined(__SSE2__)
    case ScoringPath::Sse2:
        return x86::scoreNeighboursSse2(hood_, origin, from, to, sum, stopAtBest, best_);
#endif
    default:
        return scoring::scoreNeighbours(hood_, origin, from, to, sum, stopAtBest, best_);
    }
}

LevelSolver::ScoringPath LevelSolver::fastestScoringPath()
{
#if TESSALY_X86_DISPATCH
    if (x86::hasAvx512())
        return ScoringPath::Avx512;
    if (x86::hasAvx2())
        return ScoringPath::Avx2;
#endif
#if TESSALY_X86_DISPATCH && defined(__SSE2__)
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

// The same score for a candidate whose neighbourhood leaves the image: the
// positions outside count as cells without colour.
void LevelSolver::evaluateNearEdge(int cx, int cy)
{
    const InpaintGrid& grid = *grid_;
    const int n = hood_.count;
    int sum = 0;
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int x = cx + hood_.dx[i];
        const int y = cy + hood_.dy[i];
        const std::uint32_t q = grid.contains(x, y) ? grid.colours()[grid.index(x, y)] : 0u;
        sum += scoring::cellCost(q, hood_.colour[i]);
        if (sum >= best_)
            return;
    }
    best_ = sum;
    bestPos_ = {cx, cy};
}

} // namespace tessaly
