#pragma once

#include "engine/inpaintgrid.h"

#include <array>
#include <cstddef>
#include <cstdint>

/**
 * What the level solver and its scoring kernels share: the target's
 * neighbourhood, the candidates listed for scoring, the runs of cells the
 * vector kernels read, and the plain score that every kernel must equal.
 *
 * A candidate's score is the sum, over the target's neighbours, of the cost
 * of the candidate's cell at the neighbour's offset against the neighbour's
 * colour (cellCost()). Kernels may add the terms in any order and in any
 * grouping, and may stop early once a partial sum reaches the best so far:
 * terms are never negative, so the decision taken is the one the whole sum
 * gives.
 */
namespace tessaly::scoring {

/// The cost of a neighbour whose cell at the candidate has no colour.
constexpr int MissingCost = 3 * 65536;

/// The cost of a cell (packed as in InpaintGrid::colours(): alpha byte set
/// where it has a colour) against a neighbour's colour 0x00RRGGBB: the
/// squared colour distance, or MissingCost for a cell without colour.
inline int cellCost(std::uint32_t cell, std::uint32_t wanted)
{
    if (cell >> 24 == 0)
        return MissingCost;
    const int dr = static_cast<int>((cell >> 16) & 0xFF) - static_cast<int>(wanted >> 16);
    const int dg = static_cast<int>((cell >> 8) & 0xFF) - static_cast<int>((wanted >> 8) & 0xFF);
    const int db = static_cast<int>(cell & 0xFF) - static_cast<int>(wanted & 0xFF);
    return dr * dr + dg * dg + db * db;
}

/// The rings of the spiral up to this one are walked from a table, and
/// neighbourhoods within it (in lattice units) can be scored by runs of cells
/// (see CellRun): the grid's border guarantees that much room beside the
/// window.
constexpr int BoxHalf = InpaintGrid::Border - 1;
constexpr int BoxSide = 2 * BoxHalf + 1;
/// Cells in a run.
constexpr int RunCells = 16;
/// Room for the last run of a row of the box to read past the row's end.
constexpr int BoxStride = BoxSide + RunCells;
/// Runs a neighbourhood within the box can need at most.
constexpr int MaxRuns = BoxSide * 2;

/**
 * A target's neighbourhood: the first Size cells with a colour along the
 * square spiral around it. Kept compact for scoring: offsets and colours side
 * by side. Owned by the level solver; the kernels read it.
 */
struct Neighbourhood {
    static constexpr int Size = 100;

    int count = 0;
    std::array<int, Size> u{}; ///< offsets in lattice units
    std::array<int, Size> v{};
    std::array<int, Size> dx{}; ///< offsets in pixels
    std::array<int, Size> dy{};
    /// Offsets in the grid's colours (row by row, InpaintGrid::stride()).
    std::array<std::int32_t, Size> linear{};
    /// Colours as 0x00RRGGBB, four or eight to a vector register.
    alignas(32) std::array<std::uint32_t, Size> colour{};
    /// The box the offsets lie in, in pixels.
    int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
};

/**
 * Sixteen consecutive cells of a row of the level's lattice, as the run
 * kernels score them: a candidate's cells are then read with plain vector
 * loads instead of gathers. A sum does not depend on the order of its terms,
 * nor does the decision taken on it, so the runs may go row by row.
 */
struct alignas(64) CellRun {
    /// The neighbours' colours with alpha 255; 0 for other cells.
    std::uint32_t wanted[RunCells];
    /// The same widened to 16 bits, in the order byte unpacking gives within
    /// each 128 bits: cells 0, 1, 4, 5, 8, 9, 12, 13 in wantedLow, the others
    /// in wantedHigh.
    std::uint16_t wantedLow[2 * RunCells];
    std::uint16_t wantedHigh[2 * RunCells];
    std::int32_t member[RunCells]; ///< -1 for a neighbour, 0 for another cell
    std::int32_t offset;           ///< of the first cell from the target, in the plane
    std::uint32_t members;         ///< bit i set for a neighbour in cell i
    std::int32_t check;            ///< 1 where scoring compares with the best
};

/// A candidate donor listed for scoring, with the start of its score.
struct Candidate {
    int x = 0;
    int y = 0;
    const std::uint32_t* origin = nullptr; ///< its colour in the plane scored
    std::int32_t plane = -1; ///< its index in the runs' plane, -1 off the lattice
    int start = 0;           ///< sum over the first `scored` parts; -1 near the edge
    int scored = 0;          ///< parts of the score in start
    std::int32_t oldStamp = 0; ///< its stamp word before this target listed it
};

/**
 * The plain score, as the algorithm states it: over neighbours [@p from,
 * @p to), the cost of the candidate's cell at the neighbour's offset from
 * @p origin (the candidate's own cell) against the neighbour's colour, added
 * to @p sum. With @p stopAtBest it returns as soon as the sum reaches
 * @p best, with the partial sum.
 */
inline int scoreNeighbours(const Neighbourhood& n, const std::uint32_t* origin, int from, int to,
                           int sum, bool stopAtBest, int best)
{
    for (int k = from; k < to; ++k) {
        const auto i = static_cast<std::size_t>(k);
        sum += cellCost(origin[n.linear[i]], n.colour[i]);
        if (stopAtBest && sum >= best)
            return sum;
    }
    return sum;
}

} // namespace tessaly::scoring
