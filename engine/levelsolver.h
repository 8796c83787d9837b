#pragma once

#include "engine/fillreplay.h"
#include "engine/inpaint.h"
#include "engine/inpaintgrid.h"
#include "engine/scoring.h"
#include "engine/x86scoring.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaly {

/// Thrown by LevelSolver::solve() when a neighbourhood would reach past the
/// grid's window: the fill must start over on a larger one (see FillReplay).
struct OutsideWindow {};

/**
 * Fills the targets of one pyramid level on the working grid.
 *
 * Each target on the level's lattice gets the colour of the one donor whose
 * surroundings best match its own, where the surroundings are the 100 nearest
 * cells with a colour along a square spiral. Candidates are the target's own
 * previous match, its neighbours' matches shifted by their offsets, and 100
 * donors drawn at random. Two passes: rim inwards, then in random order.
 *
 * One solver serves one level; it keeps its lists between targets so that a
 * fill allocates nothing per target. Runs on the thread that calls solve().
 *
 * The same steps, without the shortcuts taken here for speed (the lattice
 * plane, runs of cells, the scores started in sweeps, the vector kernels of
 * x86scoring.h), are the reference's LevelSolver in
 * tests/engine/referenceinpaint.cpp.
 */
class LevelSolver {
public:
    static constexpr int NeighbourhoodSize = scoring::Neighbourhood::Size;
    static constexpr int RandomCandidates = 100;
    static constexpr int RandomBlock = 10;
    static constexpr int StartingBest = 1 << 30;
    static constexpr int MissingCost = scoring::MissingCost;
    static constexpr int ProgressThreshold = 1500;
    static constexpr int PartialShuffleStride = 10;
    /// The rings of the spiral up to this one are walked from a table, and
    /// neighbourhoods within it (in lattice units) can be scored by runs of
    /// cells (see scoring::CellRun).
    static constexpr int BoxHalf = scoring::BoxHalf;
    static constexpr int BoxSide = scoring::BoxSide;

    /// Reads the cancel flag and reports progress through @p replay, which
    /// outlives the solver.
    explicit LevelSolver(FillReplay& replay);

    /// How scores are computed; every path gives the same sums.
    enum class ScoringPath { Fastest, Avx512, Avx2, Sse2, Scalar };
    /// The path solvers created from now on use (tests compare them all);
    /// Fastest by default.
    static void setScoringPath(ScoringPath path);

    /**
     * @brief Fills the targets on the lattice of a level @p levelWidth x
     * @p levelHeight (the grid holds the level's colours already), reporting
     * 0..98 through the replay.
     * @return false when the level has no target or no donor on its lattice,
     *         or when the fill was cancelled; true otherwise.
     * @throw OutsideWindow when a neighbourhood would reach farther than the
     *        grid's reach().
     */
    bool solve(InpaintGrid& grid, int levelWidth, int levelHeight);

    /// The targets in the order of the last pass run (for tests).
    const std::vector<GridPoint>& targets() const { return targets_; }

private:
    void fillPixel(GridPoint p, int stamp);
    void buildNeighbourhood(GridPoint p);
    void prefetchSurroundings(GridPoint p) const;
    bool visit(int qx, int qy, int u, int v);
    void preparePlane();
    std::int32_t planeIndex(int x, int y) const;
    using Candidate = scoring::Candidate;
    /// Neighbours whose sum is computed for every listed candidate at once.
    static constexpr int StartCount = 16;

    void planRuns();
    void evaluate(int cx, int cy);
    void evaluate(const Candidate& c);
    void evaluateNearEdge(int cx, int cy);
    void startScores(Candidate* candidates, int count) const;
    int score(const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const;
    void shuffle(std::size_t stride);

    static ScoringPath fastestScoringPath();
    static std::atomic<ScoringPath> preferredPath_;

    FillReplay& replay_;
    ScoringPath scoringPath_ = ScoringPath::Scalar;
    InpaintGrid* grid_ = nullptr;
    int stepX_ = 1;
    int stepY_ = 1;
    int levelWidth_ = 0;
    int levelHeight_ = 0;
    std::vector<GridPoint> targets_;
    /// Donors on the level's lattice before each of its rows in the window.
    std::vector<std::int64_t> donorRows_;

    /// The current target's neighbourhood.
    scoring::Neighbourhood hood_;
    std::int64_t visited_ = 0;
    std::int64_t visitLimit_ = 0;

    /// Runs first summed for every listed candidate at once.
    static constexpr int StartRuns = 2;
    /// Runs summed, next, for the listed candidates still below the best.
    static constexpr int StageRuns = 4;
    bool runsAllowed_ = false;
    bool useRuns_ = false;
    int runCount_ = 0;
    std::array<scoring::CellRun, scoring::MaxRuns> runs_{};
    /// Scratch for planning the runs: all zero between targets.
    alignas(32) std::array<std::uint32_t, BoxSide * scoring::BoxStride> box_{};
#if TESSALY_X86_DISPATCH
    x86::RunKernels runKernels_{};
#endif
    /// Offsets into the grid's window of the spiral's positions on the
    /// level's lattice.
    std::array<std::int32_t, BoxSide * BoxSide - 1> spiralLinear_{};
    /// The colours runs read, by lattice position (see preparePlane()).
    const std::uint32_t* plane_ = nullptr;
    int planeStride_ = 0;
    int planeColumn0_ = 0; ///< lattice column and row at index 0
    int planeRow0_ = 0;
    std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>> latticePlane_;
    /// The parts of a score: neighbours, or runs where useRuns_ is set. The
    /// first startEnd_ parts make a candidate's start, the first stageEnd_
    /// its second stage (see startScores()).
    int startEnd_ = 0;
    int stageEnd_ = 0;
    int scoreEnd_ = 0;

    std::array<Candidate, NeighbourhoodSize> propagated_{};
    /// Propagation's proposals by cell index.
    std::array<std::int32_t, NeighbourhoodSize> proposal_{};
    // The random donors are the same for every target of a level: every
    // search starts a fresh generator over the same donor list. Drawn once
    // per level; only the starts of their scores change from target to target.
    std::array<Candidate, RandomCandidates> random_{};

    int best_ = StartingBest;
    GridPoint bestPos_{-1, -1};
};

} // namespace tessaly
