// tessaly-cli --keep-jpeg on a 24-megapixel JPEG with a date stamp, beside
// the same run without it, beside a program that only decodes and encodes
// the photo with OpenCV at quality 80, and beside the run's dry run, which
// reads the mask and the photo's header and writes nothing (what every run
// costs before its first photo): time, peak memory and file size. With
// --keep-jpeg the photo is never decoded whole: it is held as its coded
// bits, the part the fill reads is decoded from the rows around it, the
// rows under the stamp are coded anew and every other bit is copied.
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <vector>

namespace {

const QSize PhotoSize(6000, 4000);
const QRect Stamp(5600, 3860, 300, 60);

// Writes the photo (quality 92, 4:2:0, no restart markers, as Qt writes it)
// and the stamp's mask into @p folder.
bool makeInputs(const QDir& folder)
{
    QImageWriter writer(folder.filePath("photo.jpg"));
    writer.setQuality(92);
    return writer.write(benchPhoto(PhotoSize))
        && benchLayers(PhotoSize, Stamp, HoleShape::Rectangle)
               .mask.save(folder.filePath("mask.png"));
}

// The inputs, made once per process.
const QString& workFolder()
{
    static QTemporaryDir dir;
    static const bool made = makeInputs(QDir(dir.path()));
    static const QString path = made ? dir.path() : QString();
    return path;
}

const char* selfPath = nullptr;

// Decodes the photo and encodes it at quality 80 with OpenCV: the floor
// every tool that decodes and encodes is bound by.
int decodeEncodeMain(const QString& folder)
{
    const cv::Mat image = cv::imread((folder + "/photo.jpg").toStdString(), cv::IMREAD_COLOR);
    if (image.empty())
        return 1;
    return cv::imwrite((folder + "/plain.jpg").toStdString(), image,
                       {cv::IMWRITE_JPEG_QUALITY, 80})
        ? 0
        : 1;
}

CommandRun runCli(bool keep, bool dryRun = false)
{
    const QString& folder = workFolder();
    QStringList arguments{"--quiet", "--jobs", "1", "--mask", folder + "/mask.png",
                          "--mode", "folder", "--output-dir",
                          folder + (keep ? "/kept" : "/today"), folder + "/photo.jpg"};
    if (keep)
        arguments.prepend("--keep-jpeg");
    if (dryRun)
        arguments.prepend("--dry-run");
    return runCommand(QStringLiteral(TESSALY_CLI), arguments);
}

// Each iteration runs, each in a process of its own: the plain decoding and
// encoding, the command line without --keep-jpeg and with it, and its dry
// run. The time column is the run with --keep-jpeg; the ratios are the
// medians of each iteration's ratios; "_photo" ratios leave out what the dry
// run takes, the cost of the mask that every run pays once.
void keepJpeg(benchmark::State& state)
{
    std::vector<double> plain, today, kept, dry, keptVsPlain, keptVsToday, photoVsPlain,
        photoVsToday;
    double plainPeak = 0, todayPeak = 0, keptPeak = 0, dryPeak = 0;
    for (auto _ : state) {
        const CommandRun plainRun =
            runCommand(QString::fromLocal8Bit(selfPath), {"--decode-encode", workFolder()});
        const CommandRun todayRun = runCli(false);
        const CommandRun keptRun = runCli(true);
        const CommandRun dryRun = runCli(true, true);
        if (!plainRun.ok || !todayRun.ok || !keptRun.ok || !dryRun.ok)
            state.SkipWithError("a run failed");
        state.SetIterationTime(keptRun.seconds);
        plain.push_back(plainRun.seconds);
        today.push_back(todayRun.seconds);
        kept.push_back(keptRun.seconds);
        keptVsPlain.push_back(keptRun.seconds / plainRun.seconds);
        keptVsToday.push_back(keptRun.seconds / todayRun.seconds);
        dry.push_back(dryRun.seconds);
        photoVsPlain.push_back((keptRun.seconds - dryRun.seconds) / plainRun.seconds);
        photoVsToday.push_back((keptRun.seconds - dryRun.seconds)
                               / (todayRun.seconds - dryRun.seconds));
        dryPeak = std::max(dryPeak, dryRun.peakMiB);
        plainPeak = std::max(plainPeak, plainRun.peakMiB);
        todayPeak = std::max(todayPeak, todayRun.peakMiB);
        keptPeak = std::max(keptPeak, keptRun.peakMiB);
    }
    const QString& folder = workFolder();
    state.counters["plain_decode_encode_ms"] = median(plain) * 1e3;
    state.counters["today_ms"] = median(today) * 1e3;
    state.counters["keep_jpeg_ms"] = median(kept) * 1e3;
    state.counters["keep_vs_plain"] = median(keptVsPlain);
    state.counters["keep_vs_today"] = median(keptVsToday);
    state.counters["dry_run_ms"] = median(dry) * 1e3;
    state.counters["keep_photo_vs_plain"] = median(photoVsPlain);
    state.counters["keep_photo_vs_today_photo"] = median(photoVsToday);
    state.counters["dry_run_peak_MiB"] = dryPeak;
    state.counters["plain_peak_MiB"] = plainPeak;
    state.counters["today_peak_MiB"] = todayPeak;
    state.counters["keep_jpeg_peak_MiB"] = keptPeak;
    // The decoded photo, for the peak's sake: 32 bits per pixel.
    state.counters["photo_MiB"] = PhotoSize.width() * PhotoSize.height() * 4 / 1048576.0;
    // The result's size beside the source's.
    state.counters["keep_size_vs_source"] =
        double(QFileInfo(folder + "/kept/photo.jpg").size())
        / double(QFileInfo(folder + "/photo.jpg").size());
}

BENCHMARK(keepJpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    selfPath = argv[0];
    if (argc == 3 && std::strcmp(argv[1], "--decode-encode") == 0)
        return decodeEncodeMain(QString::fromLocal8Bit(argv[2]));
    // The inputs alone, into a folder that stays, for a profiler.
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
        return makeInputs(QDir(QString::fromLocal8Bit(argv[2]))) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
