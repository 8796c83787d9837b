/*
 * Scores candidate patches on x86 with SSE2, AVX2 or AVX-512, giving the same sums as
 * scoring::scoreNeighbours(). There are two paths. The neighbour scorers gather a neighbourhood's
 * cells by their linear offsets, four or eight at a time, and hand any remainder to the scalar
 * code. The run path first has planRuns() lay the neighbourhood out once as runs of cells;
 * runKernels() then hands out a scorer and a starter, each built on an adder of the chosen width.
 * Every kernel adds squared channel differences, charges MissingCost for a neighbour whose cell
 * has no colour, and may return once its partial sum reaches best.
 */
#include "engine/x86scoring.h"

#if TESSALY_X86_DISPATCH

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

namespace tessaly::x86 {

using scoring::BoxHalf;
using scoring::BoxStride;
using scoring::CellRun;
using scoring::MissingCost;
using scoring::RunCells;

bool hasAvx2()
{
    // __builtin_cpu_supports asks about the running processor, not the flags of the build, so the
    // answer can differ from the compile-time target.
    return __builtin_cpu_supports("avx2");
}

bool hasAvx512()
{
    // AVX-512 Foundation alone is not enough here. Avx512Adder widens, subtracts and multiplies
    // bytes and 16-bit words, and those are byte-and-word instructions.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}

#if defined(__SSE2__)
// Four neighbours at a time: their colours are gathered from the packed
// colour plane, widened to 16 bits, differenced and squared in pairs (each
// channel difference is at most 255, so b^2 + g^2 fits 32 bits). A cell
// without colour costs MissingCost, spread over its two lanes.
int scoreNeighboursSse2(const scoring::Neighbourhood& n, const std::uint32_t* origin, int from,
                        int to, int sum, bool stopAtBest, int best)
{
    // Only whole groups of four are vectorised. For example, from 0 and to 11 give end 8, and
    // neighbours 8 to 10 go to the scalar tail.
    const int end = from + (to - from) / 4 * 4;
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i missingHalf = _mm_set1_epi32(MissingCost / 2);
    // Folds the four 32-bit lanes into lane 0 and adds the incoming sum. 0x4E swaps the 64-bit
    // halves, then 0xB1 swaps neighbouring lanes.
    const auto total = [&](__m128i t) {
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0x4E));
        t = _mm_add_epi32(t, _mm_shuffle_epi32(t, 0xB1));
        return sum + _mm_cvtsi128_si32(t);
    };
    __m128i acc = zero;
    for (int k = from; k < end; k += 4) {
        const auto i = static_cast<std::size_t>(k);
        // _mm_set_epi32 takes its arguments from the highest lane down, so lane j holds neighbour
        // i + j, in the same order as n.colour.
        const __m128i cells = _mm_set_epi32(
            static_cast<int>(origin[n.linear[i + 3]]), static_cast<int>(origin[n.linear[i + 2]]),
            static_cast<int>(origin[n.linear[i + 1]]), static_cast<int>(origin[n.linear[i]]));
        // This is an aligned load, so n.colour.data() + i must lie on a 16-byte boundary.
        const __m128i wanted = _mm_load_si128(reinterpret_cast<const __m128i*>(n.colour.data() + i));
        const __m128i colours = _mm_and_si128(cells, rgb);
        // A lane is all ones when its bits outside the colour are zero, which marks a cell without
        // colour.
        const __m128i missing = _mm_cmpeq_epi32(_mm_andnot_si128(rgb, cells), zero);

        // The low unpack widens the bytes of cells 0 and 1. madd then gives two 32-bit lanes per
        // cell, in the order cell 0, cell 0, cell 1, cell 1, which is the order the doubled
        // missing mask uses.
        const __m128i dLow = _mm_sub_epi16(_mm_unpacklo_epi8(colours, zero),
                                           _mm_unpacklo_epi8(wanted, zero));
        const __m128i dHigh = _mm_sub_epi16(_mm_unpackhi_epi8(colours, zero),
                                            _mm_unpackhi_epi8(wanted, zero));
        const __m128i sqLow = _mm_madd_epi16(dLow, dLow);
        const __m128i sqHigh = _mm_madd_epi16(dHigh, dHigh);
        const __m128i mLow = _mm_unpacklo_epi32(missing, missing);
        const __m128i mHigh = _mm_unpackhi_epi32(missing, missing);
        // For a missing cell, its squared difference is dropped and MissingCost / 2 is put in each
        // of its two lanes instead.
        const __m128i costLow = _mm_or_si128(_mm_andnot_si128(mLow, sqLow),
                                             _mm_and_si128(mLow, missingHalf));
        const __m128i costHigh = _mm_or_si128(_mm_andnot_si128(mHigh, sqHigh),
                                              _mm_and_si128(mHigh, missingHalf));
        acc = _mm_add_epi32(acc, _mm_add_epi32(costLow, costHigh));
        // Each check costs a horizontal sum per group, so it is made only when an early stop is
        // asked for.
        if (stopAtBest) {
            const int partial = total(acc);
            if (partial >= best)
                return partial;
        }
    }
    // The scalar code finishes the neighbours from end to to. It starts from the sum so far and
    // keeps the same early stop.
    return scoring::scoreNeighbours(n, origin, end, to, total(acc), stopAtBest, best);
}
#endif

namespace {

__attribute__((target("avx2"))) inline int horizontalSum(__m256i t)
{
    // Adds the upper 128 bits to the lower, then reduces the four lanes as scoreNeighboursSse2()
    // does.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

} // namespace

// The same eight neighbours at a time, with a hardware gather. AVX2's byte
// unpacking works within each 128-bit half, which pairs the missing-cell
// masks with the right lanes just as in scoreNeighboursSse2(). The two are
// kept apart on purpose: costing eight cells as two fours with the SSE2 code
// made the fill of a 600 x 400 hole, where many candidates are scored here,
// about a quarter slower.
__attribute__((target("avx2"))) int scoreNeighboursAvx2(const scoring::Neighbourhood& n,
                                                         const std::uint32_t* origin, int from,
                                                         int to, int sum, bool stopAtBest, int best)
{
    const int end = from + (to - from) / 8 * 8;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i missingHalf = _mm256_set1_epi32(MissingCost / 2);
    // The gather scales each 32-bit offset by 4 bytes, so lane j loads origin[n.linear[i + j]].
    const auto* base = reinterpret_cast<const int*>(origin);
    __m256i acc = zero;
    for (int k = from; k < end; k += 8) {
        const auto i = static_cast<std::size_t>(k);
        const __m256i offsets =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.linear.data() + i));
        const __m256i cells = _mm256_i32gather_epi32(base, offsets, 4);
        const __m256i wanted =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(n.colour.data() + i));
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
            if (partial >= best)
                return partial;
        }
    }
    return scoring::scoreNeighbours(n, origin, end, to, sum + horizontalSum(acc), stopAtBest, best);
}

__attribute__((target("avx2"))) int planRuns(const scoring::Neighbourhood& n, int stepX, int stepY,
                                              int planeStride, std::uint32_t* box, CellRun* runs)
{
    for (int k = 0; k < n.count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Paints each neighbour's wanted colour into the box at its lattice offset from the
        // centre. The top byte 0xFF keeps a black neighbour nonzero, so a zero cell means no
        // neighbour.
        box[(n.v[i] + BoxHalf) * BoxStride + n.u[i] + BoxHalf] = n.colour[i] | 0xFF000000u;
    }
    // The box in lattice units.
    const int minU = n.minDx / stepX, maxU = n.maxDx / stepX;
    const int minV = n.minDy / stepY, maxV = n.maxDy / stepY;
    const __m256i zero = _mm256_setzero_si256();
    int runCount = 0;
    int rows = 0;
    for (int dy = minV; dy <= maxV; ++dy) {
        // row points at lattice column 0 of the box row, so row + dx reaches offsets left of the
        // centre as well.
        std::uint32_t* row = box + (dy + BoxHalf) * BoxStride + BoxHalf;
        int last = -1;
        for (int dx = minU; dx <= maxU; dx += RunCells) {
            // The run is written in place. A run without members does not advance runCount, so the
            // next run overwrites its slot.
            CellRun& run = runs[runCount];
            run.members = 0;
            // Each run reads sixteen box cells from dx, as two halves of eight.
            for (int half = 0; half < 2; ++half) {
                const __m256i wanted =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + dx + 8 * half));
                // A lane is all ones where its box cell is nonzero, that is, where it holds a
                // neighbour.
                const __m256i member = _mm256_xor_si256(_mm256_cmpeq_epi32(wanted, zero),
                                                        _mm256_set1_epi32(-1));
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.wanted + 8 * half), wanted);
                // The wanted colours are widened once here, so the adders need not unpack them for
                // every candidate. The store order, cells 0, 1, 4, 5 then 8, 9, 12, 13 in
                // wantedLow, matches both the AVX2 adder's per-half unpacks and the AVX-512
                // unpack, which works per 128-bit lane.
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.wantedLow + 16 * half),
                                   _mm256_unpacklo_epi8(wanted, zero));
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.wantedHigh + 16 * half),
                                   _mm256_unpackhi_epi8(wanted, zero));
                _mm256_store_si256(reinterpret_cast<__m256i*>(run.member + 8 * half), member);
                // movemask takes each lane's sign bit, so bit j of members is set when cell j of
                // the run (0 to 15) is a neighbour.
                run.members |= static_cast<std::uint32_t>(
                                   _mm256_movemask_ps(_mm256_castsi256_ps(member)))
                            << (8 * half);
            }
            if (run.members == 0)
                continue;
            // offset is counted from a candidate's origin in the plane. For example, dy -2 and dx
            // -5 with planeStride 100 give -205.
            run.offset = dy * planeStride + dx;
            run.check = 0;
            last = runCount++;
        }
        // rows counts only rows that produced a run, because the increment is skipped otherwise.
        // The last run of every second such row is marked: with runs on rows -3, -1 and 0, the
        // check falls on row -1.
        if (last >= 0 && ++rows % 2 == 0)
            runs[last].check = 1;
        // Clears the painted cells so that the box is all zero again for the next call.
        std::fill(row + minU, row + maxU + 1, 0u);
    }
    return runCount;
}

// GCC 12's AVX-512 intrinsics fill unused lanes with "undefined" values, and
// it then warns that they may be used uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

// The adders sum the cells of runs of one candidate. A cell that is a
// neighbour and has a colour is compared with the wanted colour: widened to
// 16 bits, differenced, squared and summed in pairs into acc. Any other cell
// is taken as the wanted colour itself, which adds nothing, and those of them
// that are neighbours without colour (sign bit clear) are counted in missing.

// Eight cells at a time.
struct Avx2Adder {
    __m256i acc;
    int missing;

    __attribute__((target("avx2"))) void clear()
    {
        acc = _mm256_setzero_si256();
        missing = 0;
    }

    __attribute__((target("avx2,popcnt"))) void add(const CellRun& run, const std::uint32_t* origin)
    {
        const __m256i zero = _mm256_setzero_si256();
        for (int half = 0; half < 2; ++half) {
            // A half without members adds nothing, so its load is skipped.
            if (((run.members >> (8 * half)) & 0xFFu) == 0)
                continue;
            const __m256i cells = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(origin + run.offset + 8 * half));
            const __m256i member =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(run.member + 8 * half));
            const __m256i wanted =
                _mm256_load_si256(reinterpret_cast<const __m256i*>(run.wanted + 8 * half));
            // blendv picks each lane by the sign bit of cells & member. Only a coloured neighbour
            // takes its cell; every other lane takes the wanted colour, whose differences come out
            // zero.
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
            // andnot(cells, member) keeps member's sign bit where the cell's is clear, giving one
            // bit per neighbour without colour.
            missing += __builtin_popcount(static_cast<unsigned>(
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(cells, member)))));
        }
    }

    __attribute__((target("avx2"))) int total() const
    {
        // Squares and missing neighbours are kept apart until here, where each missing one adds
        // MissingCost.
        return horizontalSum(acc) + missing * MissingCost;
    }
};

// Sixteen cells at a time.
struct Avx512Adder {
    __m512i acc;
    int missing;

    __attribute__((target("avx512f,avx512bw"))) void clear()
    {
        acc = _mm512_setzero_si512();
        missing = 0;
    }

    __attribute__((target("avx512f,avx512bw,popcnt"))) void add(const CellRun& run,
                                                                const std::uint32_t* origin)
    {
        const __m512i zero = _mm512_setzero_si512();
        // All sixteen cells are loaded even when some are not neighbours. The mask members &
        // coloured decides which lanes take them.
        const __m512i cells = _mm512_loadu_si512(origin + run.offset);
        const auto members = static_cast<__mmask16>(run.members);
        // This is a signed compare with zero, so it is true where the sign bit is set, which marks
        // a coloured cell.
        const __mmask16 coloured = _mm512_cmplt_epi32_mask(cells, zero);
        const __m512i chosen = _mm512_mask_blend_epi32(static_cast<__mmask16>(members & coloured),
                                                       _mm512_load_si512(run.wanted), cells);
        const __m512i dLow =
            _mm512_sub_epi16(_mm512_unpacklo_epi8(chosen, zero), _mm512_load_si512(run.wantedLow));
        const __m512i dHigh =
            _mm512_sub_epi16(_mm512_unpackhi_epi8(chosen, zero), _mm512_load_si512(run.wantedHigh));
        acc = _mm512_add_epi32(acc, _mm512_madd_epi16(dLow, dLow));
        acc = _mm512_add_epi32(acc, _mm512_madd_epi16(dHigh, dHigh));
        // The complement widens to int with its high bits set, so the mask keeps only the sixteen
        // cells' bits.
        missing += __builtin_popcount(static_cast<unsigned>(members & ~coloured) & 0xFFFFu);
    }

    __attribute__((target("avx512f,avx512bw"))) int total() const
    {
        // Folds the 512-bit sum to 256 bits, then reuses the AVX2 reduction.
        const __m256i half =
            _mm256_add_epi32(_mm512_castsi512_si256(acc), _mm512_extracti64x4_epi64(acc, 1));
        return horizontalSum(half) + missing * MissingCost;
    }
};

// The run kernels, once for both adders. Their instances below carry the
// adder's instruction set and are flattened: the adder's calls are inlined
// there, in code that may use its instructions (a template of its own cannot
// carry a target that depends on its argument).
template <class Adder>
int scoreRunsWith(const CellRun* runs, const std::uint32_t* origin, int from, int to, int sum,
                  bool stopAtBest, int best)
{
    Adder adder;
    adder.clear();
    // Runs are added one at a time. The horizontal reduction behind total() happens only at runs
    // that planRuns() marked, at the end of every second row.
    for (int e = from; e < to; ++e) {
        const CellRun& run = runs[e];
        adder.add(run, origin);
        if (stopAtBest && run.check != 0) {
            const int partial = sum + adder.total();
            if (partial >= best)
                return partial;
        }
    }
    return sum + adder.total();
}

template <class Adder>
void startRunsWith(const CellRun* runs, int startEnd, int stageEnd, const std::uint32_t* plane,
                   scoring::Candidate* candidates, int count, int best)
{
    // In the first stage, each candidate on the lattice gets its origin and its sum over runs [0,
    // startEnd). A candidate off the lattice gets start -1, which keeps it out of the second
    // stage.
    for (int m = 0; m < count; ++m) {
        scoring::Candidate& c = candidates[m];
        if (c.plane < 0) {
            c.start = -1;
            continue;
        }
        c.origin = plane + c.plane;
        Adder adder;
        adder.clear();
        for (int e = 0; e < startEnd; ++e)
            adder.add(runs[e], c.origin);
        c.start = adder.total();
        c.scored = startEnd;
    }
    if (stageEnd == startEnd)
        return;
    for (int m = 0; m < count; ++m) {
        scoring::Candidate& c = candidates[m];
        // Only candidates still below best are extended to stageEnd. The others keep scored equal
        // to startEnd, which records how far their start reaches.
        if (c.start < 0 || c.start >= best)
            continue;
        Adder adder;
        adder.clear();
        for (int e = startEnd; e < stageEnd; ++e)
            adder.add(runs[e], c.origin);
        c.start += adder.total();
        c.scored = stageEnd;
    }
}

__attribute__((target("avx2,popcnt"), flatten)) int
scoreRunsAvx2(const CellRun* runs, const std::uint32_t* origin, int from, int to, int sum,
              bool stopAtBest, int best)
{
    return scoreRunsWith<Avx2Adder>(runs, origin, from, to, sum, stopAtBest, best);
}

__attribute__((target("avx512f,avx512bw,popcnt"), flatten)) int
scoreRunsAvx512(const CellRun* runs, const std::uint32_t* origin, int from, int to, int sum,
                bool stopAtBest, int best)
{
    return scoreRunsWith<Avx512Adder>(runs, origin, from, to, sum, stopAtBest, best);
}

__attribute__((target("avx2,popcnt"), flatten)) void
startRunsAvx2(const CellRun* runs, int startEnd, int stageEnd, const std::uint32_t* plane,
              scoring::Candidate* candidates, int count, int best)
{
    startRunsWith<Avx2Adder>(runs, startEnd, stageEnd, plane, candidates, count, best);
}

__attribute__((target("avx512f,avx512bw,popcnt"), flatten)) void
startRunsAvx512(const CellRun* runs, int startEnd, int stageEnd, const std::uint32_t* plane,
                scoring::Candidate* candidates, int count, int best)
{
    startRunsWith<Avx512Adder>(runs, startEnd, stageEnd, plane, candidates, count, best);
}

} // namespace

RunKernels runKernels(bool avx512)
{
    // Only function pointers are handed out. avx512 must be set only where hasAvx512() is true,
    // and the AVX2 pair needs hasAvx2().
    if (avx512)
        return {scoreRunsAvx512, startRunsAvx512};
    return {scoreRunsAvx2, startRunsAvx2};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace tessaly::x86

#endif
