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
    const double estimate =
        static_cast<double>(fillMemoryEstimate(size.width(), size.height(), parts, layers.levelCount));
    // The first fill's own memory: its peak over what the process held just
    // before it (photo, its copy and the layers).
    double before = -1;
    double fillPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QImage image = photo.copy();
        if (before < 0) {
            before = currentMemoryMiB();
            if (peakMemoryMiB() > before + 1)
                before = -2; // an earlier peak hides this one
        }
        state.ResumeTiming();
        int levelsDone = 0;
        inpaintImage(pixelsOf(image), parts, layers.levelCount, cancel, nullptr, levelsDone);
        benchmark::DoNotOptimize(image.constBits());
        if (before >= 0 && fillPeak == 0)
            fillPeak = peakMemoryMiB() - before;
    }
    state.counters["levels"] = layers.levelCount;
    state.counters["megapixels"] = size.width() * size.height() / 1e6;
    state.counters["peak_MiB"] = peakMemoryMiB();
    // Beside the decoded photo: what the fill adds at its peak (-1 where an
    // earlier peak of the process hid it), and what the run estimates.
    state.counters["photo_MiB"] = 4.0 * size.width() * size.height() / (1024.0 * 1024.0);
    state.counters["fill_MiB"] = before >= 0 ? fillPeak : -1;
    state.counters["estimate_MiB"] = estimate / (1024.0 * 1024.0);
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

// A wire 8 pixels wide across the whole photo, corner to corner: its band
// is the whole photo, the largest fill a thin mask makes.
BENCHMARK_CAPTURE(fill, wire8_diagonal_6000x4000, QSize(6000, 4000),
                  QRect(0, 0, 6000, 4000), HoleShape::WideWire)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
