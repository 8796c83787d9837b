#pragma once

#include "engine/inpaint.h"
#include "engine/inpaintgrid.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Scoring picks AVX2 at run time where the processor has it.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TESSALY_X86_DISPATCH 1
#else
#define TESSALY_X86_DISPATCH 0
#endif

namespace tessaly {

/// Thrown by LevelSolver::solve() when a neighbourhood would reach past the
/// grid's window: the fill must start over on a larger one.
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
 */
class LevelSolver {
public:
    static constexpr int NeighbourhoodSize = 100;
    static constexpr int RandomCandidates = 100;
    static constexpr int RandomBlock = 10;
    static constexpr int StartingBest = 1 << 30;
    static constexpr int MissingCost = 3 * 65536;
    static constexpr int ProgressThreshold = 1500;
    static constexpr int PartialShuffleStride = 10;
    /// The rings of the spiral up to this one are walked from a table, and
    /// neighbourhoods within it (in lattice units) can be scored by runs of
    /// cells (see CellRun).
    static constexpr int BoxHalf = InpaintGrid::Border - 1;
    static constexpr int BoxSide = 2 * BoxHalf + 1;

    explicit LevelSolver(const std::atomic<bool>& cancelFlag);

    /// How scores are computed; every path gives the same sums.
    enum class ScoringPath { Fastest, Avx512, Avx2, Sse2, Scalar };
    /// The path solvers created from now on use (tests compare them all);
    /// Fastest by default.
    static void setScoringPath(ScoringPath path);

    /// Called with 0..98 from within solve(); may be empty.
    ProgressHook progressHook;

    /// The targets begun over the levels of one fill. A fill that starts over
    /// on a larger window replays what it did before: the cancel flag is not
    /// read for the first `uncancellable` targets, since it was read for them
    /// already.
    struct FillCount {
        std::int64_t begun = 0;
        std::int64_t uncancellable = 0;
    };
    /// Shared by the solvers of one fill; may be null.
    FillCount* fillCount = nullptr;

    /**
     * @brief Fills the targets on the lattice of a level @p levelWidth x
     * @p levelHeight (the grid holds the level's colours already).
     * @return false when the level has no target or no donor on its lattice,
     *         or when the fill was cancelled; true otherwise.
     * @throw OutsideWindow when a neighbourhood would reach farther than the
     *        grid's reach().
     */
    bool solve(InpaintGrid& grid, int levelWidth, int levelHeight);

    /// The targets in the order of the last pass run (for tests).
    const std::vector<GridPoint>& targets() const { return targets_; }

    /// Where the processor has AVX2, the neighbourhood is also kept as runs
    /// of sixteen consecutive cells of a row of the level's lattice, so that
    /// a candidate's cells are read with plain vector loads instead of
    /// gathers. A sum does not depend on the order of its terms, nor does the
    /// decision taken on it, so the runs may go row by row.
    struct alignas(64) CellRun {
        /// The neighbours' colours with alpha 255; 0 for other cells.
        std::uint32_t wanted[16];
        /// The same widened to 16 bits, in the order byte unpacking gives
        /// within each 128 bits: cells 0, 1, 4, 5, 8, 9, 12, 13 in wantedLow,
        /// the others in wantedHigh.
        std::uint16_t wantedLow[32];
        std::uint16_t wantedHigh[32];
        std::int32_t member[16]; ///< -1 for a neighbour, 0 for another cell
        std::int32_t offset;     ///< of the first cell from the target, in the plane
        std::uint32_t members;   ///< bit i set for a neighbour in cell i
        std::int32_t check;      ///< 1 where scoring compares with the best
    };

private:
    void fillPixel(GridPoint p, int stamp);
    void buildNeighbourhood(GridPoint p);
    void prefetchSurroundings(GridPoint p) const;
    bool visit(int qx, int qy, int u, int v);
    void preparePlane();
    std::int32_t planeIndex(int x, int y) const;
    // A candidate listed for scoring, with the start of its score.
    struct Candidate {
        int x = 0;
        int y = 0;
        const std::uint32_t* origin = nullptr; ///< its colour in the plane scored
        std::int32_t plane = -1; ///< its index in plane_, -1 off the lattice
        int start = 0;    ///< sum over the first `scored` parts; -1 near the edge
        int scored = 0;   ///< parts of the score in start
        std::int32_t oldStamp = 0; ///< its stamp word before this target listed it
    };
    /// Neighbours whose sum is computed for every listed candidate at once.
    static constexpr int StartCount = 16;

    void planRuns();
    void evaluate(int cx, int cy);
    void evaluate(const Candidate& c);
    void evaluateNearEdge(int cx, int cy);
    void startScores(Candidate* candidates, int count) const;
    int score(const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const;
    int scoreScalar(const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const;
#if defined(__SSE2__)
    int scoreSse2(const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const;
#endif
#if TESSALY_X86_DISPATCH
    int scoreAvx2(const std::uint32_t* origin, int from, int to, int sum, bool stopAtBest) const;
    void planRunsAvx2();
    int scoreRunsAvx2(const std::uint32_t* origin, int from, int to, int sum,
                      bool stopAtBest) const;
    int scoreRunsAvx512(const std::uint32_t* origin, int from, int to, int sum,
                        bool stopAtBest) const;
    void startRunsAvx2(Candidate* candidates, int count) const;
    void startRunsAvx512(Candidate* candidates, int count) const;
#endif
    void shuffle(std::size_t stride);
    void reportProgress(int value) const;
    bool cancelled() const;

    static ScoringPath fastestScoringPath();
    static std::atomic<ScoringPath> preferredPath_;

    const std::atomic<bool>& cancelFlag_;
    ScoringPath scoringPath_ = ScoringPath::Scalar;
    InpaintGrid* grid_ = nullptr;
    int stepX_ = 1;
    int stepY_ = 1;
    int levelWidth_ = 0;
    int levelHeight_ = 0;
    std::vector<GridPoint> targets_;
    /// Donors on the level's lattice before each of its rows in the window.
    std::vector<std::int64_t> donorRows_;

    // The current target's neighbourhood, kept compact for scoring: offsets,
    // linear offsets into the grid's window and colours side by side.
    int neighbourCount_ = 0;
    std::int64_t visited_ = 0;
    std::int64_t visitLimit_ = 0;
    std::array<int, NeighbourhoodSize> u_{}; ///< offsets in lattice units
    std::array<int, NeighbourhoodSize> v_{};
    std::array<int, NeighbourhoodSize> dx_{};
    std::array<int, NeighbourhoodSize> dy_{};
    /// Offsets into the grid's window, row by row.
    std::array<std::int32_t, NeighbourhoodSize> linear_{};
    /// Colours as 0x00RRGGBB, four or eight to a vector register.
    alignas(32) std::array<std::uint32_t, NeighbourhoodSize> colour_{};
    int minDx_ = 0, maxDx_ = 0, minDy_ = 0, maxDy_ = 0;

    static constexpr int RunCells = 16;
    static constexpr int MaxRuns = BoxSide * 2;
    /// Room for the last run of a row to read past the row's end.
    static constexpr int BoxStride = BoxSide + RunCells;
    /// Runs first summed for every listed candidate at once.
    static constexpr int StartRuns = 2;
    /// Runs summed, next, for the listed candidates still below the best.
    static constexpr int StageRuns = 4;
    bool runsAllowed_ = false;
    bool useRuns_ = false;
    int runCount_ = 0;
    std::array<CellRun, MaxRuns> runs_{};
    /// The neighbours' colours (alpha 255) by offset, zero elsewhere; cleared
    /// again once the runs are planned.
    alignas(32) std::array<std::uint32_t, BoxSide * BoxStride> box_{};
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
