// tessaly-cli end to end on a folder of camera-sized JPEGs with a date stamp,
// beside the time it takes only to decode and encode the same files.
#include "app/imagefile.h"
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>


namespace {

// 24-megapixel photos with a date stamp near the corner.
constexpr int Photos = 6;
const QSize PhotoSize(6000, 4000);
const QRect Stamp(5600, 3860, 300, 60);

// A folder of photos and a stamp mask, made once per process, and a folder
// holding only a small photo of another size.
const QString& workFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir().mkpath(dir.filePath("in"));
        QDir().mkpath(dir.filePath("other"));
        benchPhoto(QSize(64, 48)).save(dir.filePath("other/small.jpg"));
        for (int i = 0; i < Photos; ++i) {
            QImageWriter writer(dir.filePath(QStringLiteral("in/photo%1.jpg").arg(i)));
            writer.setQuality(92);
            writer.write(benchPhoto(PhotoSize, i));
        }
        benchLayers(PhotoSize, Stamp, HoleShape::Rectangle).mask.save(dir.filePath("mask.png"));
        return true;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

void cliPerImage(benchmark::State& state)
{
    const QString& folder = workFolder();
    const QStringList arguments{"--quiet", "--jobs", QString::number(state.range(0)), "--mask",
                                folder + "/mask.png", "--output-dir", folder + "/out",
                                folder + "/in"};
    for (auto _ : state) {
        const CommandRun run = runCommand(QStringLiteral(TESSALY_CLI), arguments);
        if (!run.ok)
            state.SkipWithError("tessaly-cli failed");
        state.SetIterationTime(run.seconds);
        state.counters["peak_MiB"] = run.peakMiB;
    }
    // The decoded photo, for the peak's sake: 32 bits per pixel.
    state.counters["photo_MiB"] = PhotoSize.width() * PhotoSize.height() * 4 / 1048576.0;
    state.SetItemsProcessed(state.iterations() * Photos);
}

// What a run costs before and after its photos: starting, reading the mask
// and making the donor band. The run passes over the one photo, of another
// size, and reports it (status 1).
void cliFixedCost(benchmark::State& state)
{
    const QString& folder = workFolder();
    const QStringList arguments{"--quiet", "--mask", folder + "/mask.png", "--output-dir",
                                folder + "/out", folder + "/other"};
    for (auto _ : state) {
        const CommandRun run = runCommand(QStringLiteral(TESSALY_CLI), arguments);
        state.SetIterationTime(run.seconds);
    }
}

void decodeEncodePerImage(benchmark::State& state)
{
    const QString& folder = workFolder();
    for (auto _ : state) {
        for (int i = 0; i < Photos; ++i) {
            const QImage image(folder + QStringLiteral("/in/photo%1.jpg").arg(i));
            QImageWriter writer(folder + QStringLiteral("/plain%1.jpg").arg(i));
            writer.setQuality(80);
            writer.write(image);
        }
    }
    state.SetItemsProcessed(state.iterations() * Photos);
}

// The same through the program's own reader, which decodes into memory
// mapped in huge pages: the stricter measure to hold the command line to.
void decodeEncodeOwnReaderPerImage(benchmark::State& state)
{
    const QString& folder = workFolder();
    for (auto _ : state) {
        for (int i = 0; i < Photos; ++i) {
            const QImage image =
                tessaly::readImageFile(folder + QStringLiteral("/in/photo%1.jpg").arg(i));
            QImageWriter writer(folder + QStringLiteral("/plain%1.jpg").arg(i));
            writer.setQuality(80);
            writer.write(image);
        }
    }
    state.SetItemsProcessed(state.iterations() * Photos);
}

} // namespace

// Wall time, as a user waits for it; items_per_second is photos per second.
BENCHMARK(cliPerImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(cliFixedCost)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(decodeEncodePerImage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(decodeEncodeOwnReaderPerImage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

BENCHMARK_MAIN();
