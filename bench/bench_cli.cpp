// tessaly-cli end to end on a folder of camera-sized JPEGs with a date stamp,
// beside the time it takes only to decode and encode the same files.
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int Photos = 4;
const QSize PhotoSize(4000, 3000);
const QRect Stamp(3560, 2840, 300, 80);

// A folder of photos and a stamp mask, made once per process.
const QString& workFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir().mkpath(dir.filePath("in"));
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
    const QByteArray command =
        QStringLiteral("%1 --quiet --jobs %2 --mask %3/mask.png --output-dir %3/out %3/in")
            .arg(QStringLiteral(TESSALY_CLI))
            .arg(state.range(0))
            .arg(folder)
            .toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("tessaly-cli failed");
    }
    state.SetItemsProcessed(state.iterations() * Photos);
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

} // namespace

// Wall time, as a user waits for it; items_per_second is photos per second.
BENCHMARK(cliPerImage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(decodeEncodePerImage)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
