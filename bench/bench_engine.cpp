// The engine on realistic cases: milliseconds per image and the process's
// peak memory. Run each case in a process of its own (scripts/bench does) for
// a peak that belongs to that case alone.
#include "benchdata.h"

#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace tessaly;

namespace {

// As a batch run calls the engine: with the layers cropped to the part that
// holds the mask and its donors.
void fill(benchmark::State& state, QSize size, QRect hole, HoleShape shape)
{
    const QImage photo = benchPhoto(size);
    const BenchLayers layers = benchLayers(size, hole, shape);
    const QRect area = layers.maskRect.united(
        toQRect(boundingRectOf(constPixelsOf(layers.donor))));
    const QImage maskPart = layers.mask.copy(area);
    const QImage donorPart = layers.donor.copy(area);
    const FillLayers parts{constPixelsOf(maskPart), constPixelsOf(donorPart), area.x(), area.y()};
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        state.PauseTiming();
        QImage image = photo.copy();
        state.ResumeTiming();
        int levelsDone = 0;
        inpaintImage(pixelsOf(image), parts, layers.levelCount, cancel, nullptr, levelsDone);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["levels"] = layers.levelCount;
    state.counters["megapixels"] = size.width() * size.height() / 1e6;
    state.counters["peak_MiB"] = peakMemoryMiB();
}

} // namespace

BENCHMARK_CAPTURE(fill, hole100_at_1000x800, QSize(1000, 800), QRect(450, 350, 100, 100),
                  HoleShape::Rectangle)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The same stamp near the corner of a small and of a 24-megapixel photo:
// the cost follows the stamp, not the photo.
BENCHMARK_CAPTURE(fill, stamp300x60_1000x800, QSize(1000, 800), QRect(600, 700, 300, 60),
                  HoleShape::Rectangle)
    ->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(fill, stamp300x80_corner_4000x3000, QSize(4000, 3000),
                  QRect(3620, 2860, 300, 80), HoleShape::Rectangle)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(fill, blob600x400_6000x4000, QSize(6000, 4000), QRect(2700, 1800, 600, 400),
                  HoleShape::Ellipse)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(fill, stamp300x60_6000x4000, QSize(6000, 4000), QRect(5600, 3860, 300, 60),
                  HoleShape::Rectangle)
    ->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
