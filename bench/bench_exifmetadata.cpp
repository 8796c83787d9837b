// The metadata step of a JPEG result of 24 megapixels: a photo's Exif,
// comment and the program's IPTC written into the encoder's bytes, as
// ExifMetadata::writeInto() does it (exiv2 given the file's head alone, the
// scan's bytes moved behind the new head), beside exiv2 given the whole file
// and its result copied out, as the program did it before (records of the
// same kind, not the same bytes). Processor time and minor page faults
// (fresh memory touched) per result, as means: the allocator soon keeps the
// large buffers it was given back, so that later rounds fault less than the
// first, as in a run where other work comes between.
#include "app/exifmetadata.h"
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace {

// The encoder's bytes: the bench photo at quality 97, some 10 MB.
const QByteArray& encoded()
{
    static const QByteArray bytes = [] {
        const QImage photo = benchPhoto(QSize(6000, 4000)).convertToFormat(QImage::Format_RGB32);
        const cv::Mat bgrx(photo.height(), photo.width(), CV_8UC4,
                           const_cast<uchar*>(photo.bits()), std::size_t(photo.bytesPerLine()));
        cv::Mat bgr;
        cv::cvtColor(bgrx, bgr, cv::COLOR_BGRA2BGR);
        std::vector<uchar> out;
        cv::imencode(".jpg", bgr, out, {cv::IMWRITE_JPEG_QUALITY, 97});
        return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
    }();
    return bytes;
}

// A small photo with a camera's Exif and a comment, read as a run reads it.
const tessaly::ExifMetadata& sourceRecords()
{
    static const tessaly::ExifMetadata records = [] {
        tessaly::ExifMetadata m;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("source.jpg"));
        QImage small(64, 48, QImage::Format_RGB32);
        small.fill(Qt::darkCyan);
        if (!small.save(path, "jpeg"))
            return m;
        const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Bench Camera";
        exif["Exif.Image.Model"] = "BC-24";
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.DateTimeOriginal"] = "2026:12:01 10:00:00";
        file->setExifData(exif);
        file->setComment("Harbour at dawn");
        file->writeMetadata();
        m.read(path, "jpeg");
        return m;
    }();
    return records;
}

// exiv2 given the whole file, its result copied into a new array.
void wholeFile(QByteArray& bytes, const tessaly::ExifMetadata& records)
{
    const auto file = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.constData()), static_cast<long>(bytes.size()));
    file->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = records.value(QStringLiteral("Exif.Image.Make")).toStdString();
    file->setExifData(exif);
    Exiv2::IptcData iptc;
    iptc["Iptc.Envelope.CharacterSet"] = "UTF-8";
    iptc["Iptc.Application2.Program"] = "Tessaly";
    file->setIptcData(iptc);
    file->setComment("Harbour at dawn");
    file->writeMetadata();
    Exiv2::BasicIo& io = file->io();
    io.open();
    QByteArray out(reinterpret_cast<const char*>(io.mmap()), static_cast<int>(io.size()));
    io.munmap();
    io.close();
    bytes = std::move(out);
}

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void metadata(benchmark::State& state)
{
    const bool head = state.range(0) == 1;
    const QByteArray& input = encoded();
    const tessaly::ExifMetadata& records = sourceRecords();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    double seconds = 0;
    double faults = 0;
    std::size_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A copy of its own, as an encoder hands over: no sharing to undo.
        QByteArray bytes(input.constData(), input.size());
        state.ResumeTiming();
        const long faultsBefore = minorFaults();
        const double start = processorSeconds();
        if (head)
            records.writeInto(bytes, "jpeg", QStringLiteral("bench.jpg"));
        else
            wholeFile(bytes, records);
        seconds += processorSeconds() - start;
        faults += double(minorFaults() - faultsBefore);
        written = std::size_t(bytes.size());
        benchmark::DoNotOptimize(bytes.constData());
    }
    const auto rounds = double(state.iterations());
    state.counters["cpu_ms"] = seconds / rounds * 1000;
    state.counters["minor_faults"] = faults / rounds;
    state.counters["file_MB"] = double(written) / 1e6;
}

} // namespace

BENCHMARK(metadata)->ArgName("head")->Arg(1)->Arg(0)->Iterations(9)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
