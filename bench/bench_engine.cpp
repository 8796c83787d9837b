// The engine on realistic cases: milliseconds per image and the process's
// peak memory. Run each case in a process of its own (scripts/bench does) for
// a peak that belongs to that case alone.
#include "benchdata.h"

#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <vector>

using namespace tessaly;

namespace {

// Lowers the process's peak resident memory to what it holds now, so that a
// later peak is the work's since then; false where the system cannot.
bool resetPeakMemory()
{
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

// As a batch run calls the engine: with the layers cropped to the part that
// holds the mask and its donors, kept at two bits a pixel.
void fill(benchmark::State& state, QSize size, QRect hole, HoleShape shape)
{
    const QImage photo = benchPhoto(size);
    BenchLayers layers = benchLayers(size, hole, shape);
    const QRect area = layers.maskRect.united(
        toQRect(boundingRectOf(constPixelsOf(layers.donor))));
    const auto part = [&area](const QImage& layer) {
        return ConstPixels32(layer.constScanLine(area.top()) + 4 * area.left(), area.width(),
                             area.height(), layer.bytesPerLine());
    };
    const FillLayers wide{part(layers.mask), part(layers.donor), area.x(), area.y()};
    const auto packedWidth = static_cast<std::size_t>(area.width() + 3) / 4;
    std::vector<std::uint8_t> roles(packedWidth * static_cast<std::size_t>(area.height()));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(area.width()));
    for (int y = 0; y < area.height(); ++y)
        packRoles(wide.rolesOfRow(y, row.data()), area.width(),
                  roles.data() + static_cast<std::size_t>(y) * packedWidth);
    // The run gives the photo-sized layers up once it has its part.
    layers.mask = QImage();
    layers.donor = QImage();
    FillLayers parts;
    parts.left = area.x();
    parts.top = area.y();
    parts.packedRoles = {roles.data(), area.width(), area.height(),
                         static_cast<std::ptrdiff_t>(packedWidth)};
    const std::atomic<bool> cancel{false};
    const double estimate =
        static_cast<double>(fillMemoryEstimate(size.width(), size.height(), parts, layers.levelCount));
    // The first fill's own memory: its peak over what the process held just
    // before it (photo, its copy and the layers' part). The photo-sized
    // layers, given up by then, made an earlier peak, which is set aside
    // first; where it cannot be, the fill's shows only above it.
    double before = -1;
    double earlierPeak = 0;
    double processPeak = 0; // before the reset
    double fillPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QImage image = photo.copy();
        if (before < 0) {
            before = currentMemoryMiB();
            earlierPeak = peakMemoryMiB();
            processPeak = earlierPeak;
            if (resetPeakMemory())
                earlierPeak = before;
        }
        state.ResumeTiming();
        int levelsDone = 0;
        inpaintImage(pixelsOf(image), parts, layers.levelCount, cancel, nullptr, levelsDone);
        benchmark::DoNotOptimize(image.constBits());
        if (fillPeak == 0)
            fillPeak = peakMemoryMiB() > earlierPeak + 1 ? peakMemoryMiB() - before : -1;
    }
    state.counters["levels"] = layers.levelCount;
    state.counters["megapixels"] = size.width() * size.height() / 1e6;
    state.counters["peak_MiB"] = std::max(peakMemoryMiB(), processPeak);
    // Beside the decoded photo: what the fill adds at its peak (-1 where an
    // earlier peak of the process hid it), and what the run estimates.
    state.counters["photo_MiB"] = 4.0 * size.width() * size.height() / (1024.0 * 1024.0);
    state.counters["fill_MiB"] = fillPeak;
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
