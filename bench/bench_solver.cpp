// The solver alone: time per target at the finest level, the engine beside
// the plain reference implementation the tests compare it with. Both are
// timed from the finest level's first target to the end of that level (the
// engine's clock also covers its small write-back). The pixels of the two
// must agree bit for bit (the counter identical).
#include "benchdata.h"

#include "engine/qt/qtpixels.h"
#include "referenceinpaint.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

using namespace tessaly;

namespace {

using Clock = std::chrono::steady_clock;

struct SolverCase {
    QImage photo;
    BenchLayers layers;
    long long targets = 0; // masked pixels that are not donors
};

SolverCase makeCase(QSize size, QRect hole, HoleShape shape)
{
    SolverCase c{benchPhoto(size), benchLayers(size, hole, shape), 0};
    for (int y = 0; y < size.height(); ++y) {
        const auto* mask = reinterpret_cast<const quint32*>(c.layers.mask.constScanLine(y));
        const auto* donor = reinterpret_cast<const quint32*>(c.layers.donor.constScanLine(y));
        for (int x = 0; x < size.width(); ++x)
            c.targets += mask[x] != 0 && donor[x] == 0 ? 1 : 0;
    }
    return c;
}

std::vector<std::uint32_t> words(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(argb.width()) * static_cast<std::size_t>(argb.height()));
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
        std::copy(row, row + argb.width(), out.begin() + static_cast<std::ptrdiff_t>(y) * argb.width());
    }
    return out;
}

// The finest level's time, engine and reference; each leaves its result in
// @p result.
double engineSeconds(const SolverCase& c, QImage& result)
{
    const std::atomic<bool> cancel{false};
    const int finest = c.layers.levelCount - 1;
    QImage image = c.photo.copy();
    int levelsDone = 0;
    Clock::time_point start{};
    const ProgressHook hook = [&](int) {
        if (levelsDone == finest && start == Clock::time_point{})
            start = Clock::now();
    };
    inpaintImage(image, c.layers.mask, c.layers.donor, c.layers.levelCount, cancel, hook,
                 levelsDone);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result = image;
    return seconds;
}

double referenceSeconds(const SolverCase& c, const std::vector<std::uint32_t>& photo,
                        const std::vector<std::uint32_t>& mask,
                        const std::vector<std::uint32_t>& donor, std::vector<std::uint32_t>& image)
{
    const int levels = c.layers.levelCount;
    image = photo;
    Clock::time_point start{}, end{};
    reference::inpaint(
        image, mask, donor, c.photo.width(), c.photo.height(), levels, nullptr, nullptr,
        [&](int value) {
            if (value >= (levels - 1) * 100 && start == Clock::time_point{})
                start = Clock::now();
        },
        [&](int levelsDone) {
            if (levelsDone == levels)
                end = Clock::now();
        });
    return std::chrono::duration<double>(end - start).count();
}

// Each iteration runs the engine and the reference one after the other, and
// the speed-up is the median of the pairs' ratios: these shared machines have
// spells of running markedly slower, and a pair run back to back mostly falls
// into the same spell. The time column is the engine's.
void finestLevel(benchmark::State& state, QSize size, QRect hole, HoleShape shape)
{
    const SolverCase c = makeCase(size, hole, shape);
    const std::vector<std::uint32_t> photo = words(c.photo);
    const std::vector<std::uint32_t> mask = words(c.layers.mask);
    const std::vector<std::uint32_t> donor = words(c.layers.donor);
    std::vector<double> engine, reference, ratio;
    bool identical = true;
    for (auto _ : state) {
        QImage engineResult;
        std::vector<std::uint32_t> referenceResult;
        const double e = engineSeconds(c, engineResult);
        const double r = referenceSeconds(c, photo, mask, donor, referenceResult);
        identical = identical && words(engineResult) == referenceResult;
        state.SetIterationTime(e);
        engine.push_back(e);
        reference.push_back(r);
        ratio.push_back(r / e);
    }
    const double targets = static_cast<double>(c.targets);
    state.counters["targets"] = targets;
    state.counters["engine_ns_per_target"] = median(engine) * 1e9 / targets;
    state.counters["reference_ns_per_target"] = median(reference) * 1e9 / targets;
    state.counters["speedup"] = median(ratio);
    // 1 when every pair's pixels agreed bit for bit, as the differential
    // tests demand of small cases.
    state.counters["identical"] = identical ? 1 : 0;
}

} // namespace

#define SOLVER_CASE(name, size, hole, shape, pairs)                                               \
    BENCHMARK_CAPTURE(finestLevel, name, size, hole, shape)                                       \
        ->Unit(benchmark::kMillisecond)                                                           \
        ->UseManualTime()                                                                         \
        ->Iterations(pairs);

SOLVER_CASE(hole100_at_1000x800, QSize(1000, 800), QRect(450, 350, 100, 100),
            HoleShape::Rectangle, 7)
SOLVER_CASE(stamp300x60_at_1000x800, QSize(1000, 800), QRect(600, 700, 300, 60),
            HoleShape::Rectangle, 7)
SOLVER_CASE(stamp300x60_at_6000x4000, QSize(6000, 4000), QRect(5600, 3860, 300, 60),
            HoleShape::Rectangle, 5)
SOLVER_CASE(blob600x400_at_6000x4000, QSize(6000, 4000), QRect(2700, 1800, 600, 400),
            HoleShape::Ellipse, 3)

BENCHMARK_MAIN();
