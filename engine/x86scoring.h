#pragma once

#include "engine/scoring.h"

#include <cstdint>

// Scoring picks AVX2 or AVX-512 at run time where the processor has them.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TESSALY_X86_DISPATCH 1
#else
#define TESSALY_X86_DISPATCH 0
#endif

/**
 * The level solver's vector kernels for x86 processors. Each gives exactly
 * the sums of scoring::scoreNeighbours(), and stops early at the same best
 * (see scoring.h for why the order of the terms does not matter). The solver
 * chooses among them once per level (LevelSolver::ScoringPath); functions
 * that need AVX2 or AVX-512 must only be called where the processor has it.
 *
 * Stateless and thread-safe: everything they read is passed in.
 */
namespace tessaly::x86 {

#if TESSALY_X86_DISPATCH

/// Whether the processor runs AVX2, and AVX-512 with byte and word
/// instructions.
bool hasAvx2();
bool hasAvx512();

#if defined(__SSE2__)
/// scoring::scoreNeighbours() four neighbours at a time, gathered one by
/// one. @p from is a multiple of 8.
int scoreNeighboursSse2(const scoring::Neighbourhood& n, const std::uint32_t* origin, int from,
                        int to, int sum, bool stopAtBest, int best);
#endif

/// The same eight at a time, with the hardware gather. Needs AVX2.
int scoreNeighboursAvx2(const scoring::Neighbourhood& n, const std::uint32_t* origin, int from,
                        int to, int sum, bool stopAtBest, int best);

/**
 * Lays out the neighbourhood @p n, which lies within scoring::BoxHalf lattice
 * cells of its target, as runs of cells of a plane @p planeStride cells wide,
 * row by row, leaving out runs without a neighbour; scoring then compares
 * with the best at the end of every second row. @p box is
 * BoxSide x BoxStride scratch cells, all zero, and left so. Returns the
 * number of runs written to @p runs (at most scoring::MaxRuns). Needs AVX2.
 */
int planRuns(const scoring::Neighbourhood& n, int stepX, int stepY, int planeStride,
             std::uint32_t* box, scoring::CellRun* runs);

/**
 * The kernels that score by runs (see scoring::CellRun), for one vector
 * width; the only difference between the widths is how many of a run's
 * cells one instruction takes.
 */
struct RunKernels {
    /// The score over runs [from, to) of the candidate whose colour is at
    /// origin in the runs' plane, added to sum; with stopAtBest it returns
    /// once the sum reaches best, where a run says to compare.
    int (*score)(const scoring::CellRun* runs, const std::uint32_t* origin, int from, int to,
                 int sum, bool stopAtBest, int best);
    /// The starts of the scores of count candidates: a candidate on the
    /// lattice (plane >= 0) gets its origin in plane and the sum over runs
    /// [0, startEnd), and those of them still below best the sum over
    /// [0, stageEnd); the others get start -1. The sums of one stage do not
    /// depend on each other, so their reads can be in flight at once.
    void (*start)(const scoring::CellRun* runs, int startEnd, int stageEnd,
                  const std::uint32_t* plane, scoring::Candidate* candidates, int count, int best);
};

/// The run kernels on AVX2, or on AVX-512 where @p avx512 is set.
RunKernels runKernels(bool avx512);

#endif

} // namespace tessaly::x86
