// tessaly-cli end to end on a folder of camera-sized JPEGs with a date stamp,
// beside the time it takes only to decode and encode the same files.
#include "app/imagefile.h"
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace {

// 24-megapixel photos with a date stamp near the corner.
constexpr int Photos = 6;
constexpr int LongBatch = 24;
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
        // A longer batch, the same photos four times, for the rate a batch of
        // hundreds goes at: starting, reading the mask and the last photo's
        // wait for the other job count for less in it. Both batches also in
        // two halves, for two one-job runs side by side.
        for (const char* folder : {"long", "first-half", "second-half", "long-first-half",
                                   "long-second-half"})
            QDir().mkpath(dir.filePath(folder));
        const auto copy = [](const QString& source, const QString& target) {
            QFile::copy(source, dir.filePath(target));
        };
        for (int i = 0; i < Photos; ++i) {
            const QString source = dir.filePath(QStringLiteral("in/photo%1.jpg").arg(i));
            const QString half = i < Photos / 2 ? "first-half" : "second-half";
            copy(source, QStringLiteral("%1/photo%2.jpg").arg(half).arg(i));
            for (int round = 0; round < LongBatch / Photos; ++round) {
                const QString name = QStringLiteral("photo%1-%2.jpg").arg(i).arg(round);
                const QString longHalf =
                    round < LongBatch / Photos / 2 ? "long-first-half" : "long-second-half";
                copy(source, "long/" + name);
                copy(source, longHalf + '/' + name);
            }
        }
        benchLayers(PhotoSize, Stamp, HoleShape::Rectangle).mask.save(dir.filePath("mask.png"));
        // A wire 8 pixels wide from corner to corner: its band is the whole
        // photo, the most memory a thin mask asks of a fill.
        benchLayers(PhotoSize, QRect(QPoint(0, 0), PhotoSize), HoleShape::WideWire)
            .mask.save(dir.filePath("wire.png"));
        return true;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

Command cliCommand(int jobs, const char* photos, int cpu = -1, const char* output = "out")
{
    const QString& folder = workFolder();
    return {QStringLiteral(TESSALY_CLI),
            {"--quiet", "--jobs", QString::number(jobs), "--mask", folder + "/mask.png",
             "--output-dir", folder + "/" + output, folder + "/" + photos},
            cpu};
}

CommandRun runCli(int jobs, const char* photos, int cpu = -1)
{
    return runCommands({cliCommand(jobs, photos, cpu)}).front();
}

// The photos as two runs with one job each over half of them, started
// together, into folders of their own: the work of two jobs shared out with
// nothing shared in the program, each run reading the mask on its own. What
// the machine allows two jobs. The later end counts.
CommandRun runCliHalves(const char* first, const char* second)
{
    const std::vector<CommandRun> runs =
        runCommands({cliCommand(1, first, -1, "out"), cliCommand(1, second, -1, "out2")});
    CommandRun both;
    both.ok = runs[0].ok && runs[1].ok;
    both.seconds = std::max(runs[0].seconds, runs[1].seconds);
    both.peakMiB = std::max(runs[0].peakMiB, runs[1].peakMiB);
    return both;
}

const char* selfPath = nullptr;

// Decodes and encodes the photos of @p folder at the command line's default
// quality, reading them with the program's own reader when @p own: what the
// baselines run, each in a process of its own as the command line is.
int decodeEncodeMain(const QString& folder, bool own)
{
    for (int i = 0; i < Photos; ++i) {
        const QString source = folder + QStringLiteral("/in/photo%1.jpg").arg(i);
        const QImage image = own ? tessaly::readImageFile(source) : QImage(source);
        QImageWriter writer(folder + QStringLiteral("/plain%1.jpg").arg(i));
        writer.setQuality(80);
        if (image.isNull() || !writer.write(image))
            return 1;
    }
    return 0;
}

CommandRun runDecodeEncode(bool own, int cpu)
{
    return runCommand(QString::fromLocal8Bit(selfPath),
                      {"--decode-encode", own ? "own" : "plain", workFolder()}, cpu);
}

// The cores' speeds, from the same arithmetic timed on each in turn. On
// these virtual machines a core runs at times at less than half its speed
// for seconds while the other does not: a single job then takes twice as
// long on one core as on the other, and two jobs cannot reach twice one
// job's throughput however they share the work.
struct CoreSpeeds {
    int fastest = -1;    ///< the fastest core
    double capacity = 0; ///< all together, in cores as fast as the fastest
};

CoreSpeeds measureCores()
{
    CoreSpeeds speeds;
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return speeds;
    std::vector<std::pair<double, int>> seconds;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            continue;
        const auto start = std::chrono::steady_clock::now();
        volatile std::uint64_t sink = 0;
        for (std::uint64_t i = 0; i < 100'000'000; ++i)
            sink = sink + i * i;
        seconds.emplace_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<int>(cpu));
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
    if (seconds.empty())
        return speeds;
    const auto fastest = *std::min_element(seconds.begin(), seconds.end());
    speeds.fastest = fastest.second;
    for (const auto& s : seconds)
        speeds.capacity += fastest.first / s.first;
    return speeds;
}

// Each iteration runs, back to back: the command line with one job, on the
// core that is the fastest at the time; the command line with two jobs; two
// runs with one job over half the photos each, side by side; a program that
// only decodes and encodes the same photos, once through the program's own
// reader (which decodes into memory mapped in huge pages, and reuses it) and
// once with plain QImage reading, both on the one-job run's core; then the
// same three runs of the command line over the longer batch. The runs of six
// go first and together, so that all three start from the memory a run of
// the command line leaves: the plain reading leaves pages that are slow to
// touch again. Each runs in a process of its own, so that this one stays
// small and the peak memory counted for a child is the child's own. The
// ratios are the medians of each iteration's ratios: these shared machines
// have spells of running markedly slower, and one iteration mostly falls
// into one spell. The time column is the run with one job, wall time as a
// user waits for it.
void cliRun(benchmark::State& state)
{
    std::vector<double> one, two, plain, own, twoJobsGain, sideBySideGain, longBatchGain,
        longSideBySideGain, besidePlain, besideOwn, capacity;
    double peakOne = 0, peakTwo = 0;
    for (auto _ : state) {
        const CoreSpeeds cores = measureCores();
        const CommandRun first = runCli(1, "in", cores.fastest);
        const CommandRun second = runCli(2, "in");
        const CommandRun halves = runCliHalves("first-half", "second-half");
        capacity.push_back((cores.capacity + measureCores().capacity) / 2);
        const CommandRun ownRun = runDecodeEncode(true, cores.fastest);
        const CommandRun plainRun = runDecodeEncode(false, cores.fastest);
        const CommandRun firstLong = runCli(1, "long", measureCores().fastest);
        const CommandRun secondLong = runCli(2, "long");
        const CommandRun longHalves = runCliHalves("long-first-half", "long-second-half");
        if (!first.ok || !second.ok || !firstLong.ok || !secondLong.ok || !halves.ok
            || !longHalves.ok)
            state.SkipWithError("tessaly-cli failed");
        if (!plainRun.ok || !ownRun.ok)
            state.SkipWithError("decoding and encoding failed");
        const double p = plainRun.seconds;
        const double o = ownRun.seconds;
        state.SetIterationTime(first.seconds);
        one.push_back(first.seconds);
        two.push_back(second.seconds);
        plain.push_back(p);
        own.push_back(o);
        twoJobsGain.push_back(first.seconds / second.seconds);
        sideBySideGain.push_back(first.seconds / halves.seconds);
        longBatchGain.push_back(firstLong.seconds / secondLong.seconds);
        longSideBySideGain.push_back(firstLong.seconds / longHalves.seconds);
        besidePlain.push_back(first.seconds / p);
        besideOwn.push_back(first.seconds / o);
        peakOne = std::max(peakOne, first.peakMiB);
        peakTwo = std::max(peakTwo, second.peakMiB);
    }
    state.counters["photos"] = Photos;
    state.counters["jobs1_ms"] = median(one) * 1e3;
    state.counters["jobs2_ms"] = median(two) * 1e3;
    state.counters["plain_decode_encode_ms"] = median(plain) * 1e3;
    state.counters["own_decode_encode_ms"] = median(own) * 1e3;
    // Throughput with two jobs over one, over six photos and over the longer
    // batch; the run over decoding and encoding.
    state.counters["jobs2_gain"] = median(twoJobsGain);
    state.counters["jobs2_gain_long_batch"] = median(longBatchGain);
    // What the cores could do together, in arithmetic, around the runs of six.
    state.counters["core_capacity"] = median(capacity);
    // Two one-job runs over three photos each, side by side, over one job on
    // all six: the gain the machine allows two jobs, with nothing shared in
    // the program.
    state.counters["side_by_side_gain"] = median(sideBySideGain);
    state.counters["side_by_side_gain_long_batch"] = median(longSideBySideGain);
    state.counters["run_vs_plain"] = median(besidePlain);
    state.counters["run_vs_own"] = median(besideOwn);
    state.counters["jobs1_peak_MiB"] = peakOne;
    state.counters["jobs2_peak_MiB"] = peakTwo;
    // The decoded photo, for the peak's sake: 32 bits per pixel.
    state.counters["photo_MiB"] = PhotoSize.width() * PhotoSize.height() * 4 / 1048576.0;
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

// Small photos in numbers, as a scan archive or a camera trap's season has
// them: folders of 100 and of 1,000 photos of 160 x 120 with a hole, made
// once per process.
constexpr int ManyPhotos = 1000;
const QSize SmallSize(160, 120);

const QString& smallFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        QDir().mkpath(dir.filePath("in100"));
        QDir().mkpath(dir.filePath("in1000"));
        for (int i = 0; i < ManyPhotos; ++i) {
            const QImage photo = benchPhoto(SmallSize, i);
            const QString name = QStringLiteral("/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            photo.save(dir.filePath("in1000") + name, nullptr, 92);
            if (i < ManyPhotos / 10)
                photo.save(dir.filePath("in100") + name, nullptr, 92);
        }
        benchLayers(SmallSize, QRect(60, 50, 30, 20), HoleShape::Rectangle)
            .mask.save(dir.filePath("mask.png"));
        return true;
    }();
    static const QString path = made ? dir.path() : QString();
    return path;
}

// A run over 100 and over 1,000 small photos with as many jobs as cores: its
// peak memory must not grow with the number of photos. Then the run over the
// 1,000 again with --skip-existing, which starts, reads the mask, lists and
// checks every photo but fills none: the command line's own cost per photo.
// The time column is the run over 1,000.
void cliManySmallPhotos(benchmark::State& state)
{
    const QString& folder = smallFolder();
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const auto run = [&](const char* photos, const char* output, bool skip) {
        QStringList arguments{"--quiet", "--jobs", QString::number(cores), "--mask",
                              folder + "/mask.png", "--output-dir", folder + "/" + output};
        if (skip)
            arguments << "--skip-existing";
        return runCommand(QStringLiteral(TESSALY_CLI), arguments << folder + "/" + photos);
    };
    double peak100 = 0, peak1000 = 0;
    std::vector<double> perPhoto, overhead;
    for (auto _ : state) {
        QDir(folder + "/out100").removeRecursively();
        QDir(folder + "/out1000").removeRecursively();
        const CommandRun hundred = run("in100", "out100", false);
        const CommandRun thousand = run("in1000", "out1000", false);
        const CommandRun again = run("in1000", "out1000", true);
        if (!hundred.ok || !thousand.ok || !again.ok)
            state.SkipWithError("tessaly-cli failed");
        state.SetIterationTime(thousand.seconds);
        peak100 = std::max(peak100, hundred.peakMiB);
        peak1000 = std::max(peak1000, thousand.peakMiB);
        perPhoto.push_back(thousand.seconds / ManyPhotos);
        overhead.push_back(again.seconds / ManyPhotos);
    }
    state.counters["jobs"] = cores;
    state.counters["peak_MiB_100_photos"] = peak100;
    state.counters["peak_MiB_1000_photos"] = peak1000;
    state.counters["ms_per_photo"] = median(perPhoto) * 1e3;
    // Starting, the mask, the listing and the check of each photo, spread
    // over the 1,000.
    state.counters["cli_overhead_ms_per_photo"] = median(overhead) * 1e3;
}

// Peak memory with the wire's mask over the first half of the photos: one
// job, as many jobs as cores, and four times that (no more memory than the
// cores need). What each job beyond the first adds is set beside the decoded
// photo. The time column is the one-job run.
void cliWireMemory(benchmark::State& state)
{
    const QString& folder = workFolder();
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const auto run = [&](int jobs) {
        return runCommand(QStringLiteral(TESSALY_CLI),
                          {"--quiet", "--jobs", QString::number(jobs), "--mask",
                           folder + "/wire.png", "--output-dir", folder + "/wire-out",
                           folder + "/first-half"});
    };
    double one = 0, atCores = 0, beyond = 0;
    for (auto _ : state) {
        const CommandRun single = run(1);
        const CommandRun all = run(cores);
        const CommandRun many = run(4 * cores);
        if (!single.ok || !all.ok || !many.ok)
            state.SkipWithError("tessaly-cli failed");
        state.SetIterationTime(single.seconds);
        one = std::max(one, single.peakMiB);
        atCores = std::max(atCores, all.peakMiB);
        beyond = std::max(beyond, many.peakMiB);
    }
    const double photo = PhotoSize.width() * PhotoSize.height() * 4 / 1048576.0;
    state.counters["cores"] = cores;
    state.counters["photo_MiB"] = photo;
    state.counters["jobs1_peak_MiB"] = one;
    state.counters["jobs_cores_peak_MiB"] = atCores;
    state.counters["jobs_4x_cores_peak_MiB"] = beyond;
    state.counters["per_job_vs_photo"] = cores > 1 ? (atCores - one) / (cores - 1) / photo : 0;
}

} // namespace

BENCHMARK(cliWireMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(cliRun)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(cliFixedCost)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(cliManySmallPhotos)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--decode-encode") == 0)
        return decodeEncodeMain(QString::fromLocal8Bit(argv[3]), std::strcmp(argv[2], "own") == 0);
    selfPath = argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
