// A stamp job on a 24-megapixel JPEG held as its blocks the way the run
// holds it (readJpegBlocks()): with a restart marker every MCU row, or
// every 5 MCUs, worked interval by interval (RestartJpeg); without restart
// markers, at 4:2:0 with the standard Huffman tables and at 4:4:4 with
// tables made for the photo, worked on as its coded bits (SequentialJpeg);
// progressive at 4:2:0 and 4:4:4, worked on as its coded scans
// (ProgressiveJpeg).
// The window around the stamp decoded, the stamp's MCUs coded anew and
// every other interval or bit copied, beside a program that only decodes
// and encodes the photo with OpenCV at quality 80. Processor time, peak
// memory and file size.
#include "app/jpegblocksource.h"
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <tuple>
#include <vector>

#include <jpeglib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QSize PhotoSize(6000, 4000);
const QRect Stamp(5600, 3860, 300, 60);
// What the fill reads around the stamp: its donor band and the engine's
// margin, generously.
const QRect Window = Stamp.adjusted(-200, -200, 200, 200).intersected(QRect(QPoint(), PhotoSize));

// The restart intervals of the photos, in MCUs (0: none), and their
// folders: one MCU row (375 MCUs), and 5 MCUs, as some cameras write them;
// none, at 4:2:0, as OpenCV and Qt write photos; none at 4:4:4 with tables
// made for the photo, as image editors write them; progressive at 4:2:0
// and 4:4:4, as web tools and optimisers write them.
const int Intervals[] = {375, 5, 0, 0, 0, 0};
const char* const IntervalFolders[] = {"row", "five", "none", "444", "progressive",
                                       "progressive444"};

// A photo coded by libjpeg at quality 90 with Huffman tables made for it:
// 4:4:4 or 4:2:0, baseline or progressive.
bool writeWithTablesOfItsOwn(const QImage& photo, const QString& path, bool fullChroma,
                             bool progressive)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors); // its errors end the program
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(photo.width());
    c.image_height = JDIMENSION(photo.height());
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (fullChroma) {
        c.comp_info[0].h_samp_factor = 1;
        c.comp_info[0].v_samp_factor = 1;
    }
    c.optimize_coding = TRUE;
    if (progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        auto* row = const_cast<JSAMPROW>(photo.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const bool ok = file.write(reinterpret_cast<const char*>(buffer), qint64(size)) == qint64(size);
    std::free(buffer);
    return ok;
}

// Writes the photos into @p folder's subfolders: quality 92, 4:2:0, a
// restart marker after each interval; and those libjpeg codes.
bool makeInputs(const QDir& folder)
{
    const QImage photo = benchPhoto(PhotoSize).convertToFormat(QImage::Format_RGB32);
    const cv::Mat bgrx(photo.height(), photo.width(), CV_8UC4, const_cast<uchar*>(photo.bits()),
                       std::size_t(photo.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(bgrx, bgr, cv::COLOR_BGRA2BGR);
    for (const auto& [sub, fullChroma, progressive] :
         {std::tuple("444", true, false), std::tuple("progressive", false, true),
          std::tuple("progressive444", true, true)})
        if (!folder.mkpath(sub)
            || !writeWithTablesOfItsOwn(photo, folder.filePath(QString(sub) + "/photo.jpg"),
                                        fullChroma, progressive))
            return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const QString sub = QString::fromLatin1(IntervalFolders[i]);
        if (!folder.mkpath(sub)
            || !cv::imwrite(folder.filePath(sub + "/photo.jpg").toStdString(), bgr,
                            {cv::IMWRITE_JPEG_QUALITY, 92, cv::IMWRITE_JPEG_RST_INTERVAL,
                             Intervals[i]}))
            return false;
    }
    return true;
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

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs @p work and leaves the processor time it took, in seconds, in
// @p folder's file @p name: what starting the process costs (some 0.15 s
// and 60 MiB of libraries on these machines, the same for both) is left out.
int timed(const QString& folder, const char* name, int (*work)(const QString&))
{
    const double start = processorSeconds();
    const int status = work(folder);
    const double seconds = processorSeconds() - start;
    QFile out(folder + "/" + name);
    return out.open(QIODevice::WriteOnly) && out.write(QByteArray::number(seconds, 'f', 6)) > 0
        ? status
        : 9;
}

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

// The stamp job on the photo held as its blocks: the window decoded, the
// stamp painted over (the fill's own cost is the same on every path), its
// MCUs replaced, the stream written.
int blocksMain(const QString& folder)
{
    QFile in(folder + "/photo.jpg");
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray source = in.readAll();
    QString why;
    const std::unique_ptr<tessaly::JpegBlockSource> blocks = tessaly::readJpegBlocks(source, &why);
    if (!blocks)
        return 2;
    tessaly::JpegBlockSource& jpeg = *blocks;
    QPoint origin;
    QImage window = jpeg.decodePart(Window, &origin, &why);
    if (window.isNull())
        return 3;
    const QRect hole = Stamp.translated(-origin);
    for (int y = hole.top(); y <= hole.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(window.scanLine(y));
        std::fill(line + hole.left(), line + hole.right() + 1, qRgb(200, 180, 40));
    }
    QImage mask(Stamp.size(), QImage::Format_Grayscale8);
    mask.fill(255);
    if (!jpeg.replaceMaskedBlocks(window, origin, mask, Stamp.topLeft(), &why))
        return 4;
    const QByteArray result = jpeg.write(&why);
    QFile out(folder + "/blocks.jpg");
    return !result.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(result) == result.size()
        ? 0
        : 5;
}

// A run of this program in a process of its own: the processor time of its
// work (user and system) and its peak resident memory.
struct ChildRun {
    bool ok = false;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

ChildRun runSelf(const char* mode, const QString& photoFolder, const char* timeFile)
{
    const QByteArray folder = photoFolder.toLocal8Bit();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(selfPath, selfPath, mode, folder.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    if (timeFile) {
        QFile in(photoFolder + "/" + timeFile);
        run.ok = run.ok && in.open(QIODevice::ReadOnly);
        run.cpuSeconds = in.readAll().toDouble();
    }
    return run;
}

// Each iteration runs the two, back to back, each in a process of its own,
// and one that starts and does nothing, whose peak is the floor of the
// others'. The time column is the blocks path's processor time; the ratio
// is the median of each iteration's ratios.
void jpegBlocks(benchmark::State& state)
{
    if (workFolder().isEmpty()) {
        state.SkipWithError("the photo could not be made");
        return;
    }
    const QString folder =
        workFolder() + "/" + QString::fromLatin1(IntervalFolders[state.range(0)]);
    std::vector<double> plain, blocks, ratio;
    double plainPeak = 0, blocksPeak = 0, startPeak = 0;
    for (auto _ : state) {
        const ChildRun plainRun = runSelf("--decode-encode", folder, "plain.time");
        const ChildRun blocksRun = runSelf("--blocks", folder, "blocks.time");
        const ChildRun startRun = runSelf("--start", folder, nullptr);
        if (!plainRun.ok || !blocksRun.ok || !startRun.ok) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(blocksRun.cpuSeconds);
        plain.push_back(plainRun.cpuSeconds);
        blocks.push_back(blocksRun.cpuSeconds);
        ratio.push_back(blocksRun.cpuSeconds / plainRun.cpuSeconds);
        plainPeak = std::max(plainPeak, plainRun.peakMiB);
        blocksPeak = std::max(blocksPeak, blocksRun.peakMiB);
        startPeak = std::max(startPeak, startRun.peakMiB);
    }
    state.counters["interval_mcus"] = Intervals[state.range(0)];
    state.counters["plain_decode_encode_cpu_ms"] = median(plain) * 1e3;
    state.counters["blocks_cpu_ms"] = median(blocks) * 1e3;
    state.counters["blocks_vs_plain"] = median(ratio);
    state.counters["plain_peak_MiB"] = plainPeak;
    state.counters["blocks_peak_MiB"] = blocksPeak;
    state.counters["start_peak_MiB"] = startPeak;
    // The decoded photo, for the peak's sake: 32 bits per pixel.
    state.counters["photo_MiB"] = PhotoSize.width() * PhotoSize.height() * 4 / 1048576.0;
    state.counters["size_vs_source"] = double(QFileInfo(folder + "/blocks.jpg").size())
        / double(QFileInfo(folder + "/photo.jpg").size());
}

BENCHMARK(jpegBlocks)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    selfPath = argv[0];
    if (argc == 3 && std::strcmp(argv[1], "--decode-encode") == 0)
        return timed(QString::fromLocal8Bit(argv[2]), "plain.time", decodeEncodeMain);
    if (argc == 3 && std::strcmp(argv[1], "--blocks") == 0)
        return timed(QString::fromLocal8Bit(argv[2]), "blocks.time", blocksMain);
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0)
        return 0;
    // The inputs alone, into a folder that stays, for a profiler.
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
        return makeInputs(QDir(QString::fromLocal8Bit(argv[2]))) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
