// How good a fill looks where the truth is known: holes of the kinds users
// remove are cut from real photos, filled, and the result compared with the
// photo as it was. Methods: the engine's fill, the fill with the edge blend
// after it, and another patch-based inpainting program (the gmic package's
// "inpaint" command, run as a user would run it on BMP files).
//
// Per case and method: PSNR over the hole; the step across the outline (for
// each kept pixel beside the hole, |it - the mean of its filled neighbours|,
// averaged over pixels and colours, minus the same on the original photo: 0
// is seamless); the texture ratio (mean gradient magnitude inside the hole,
// at least 3 pixels from the outline where the hole has such pixels, over
// the original's: near 1 is real texture, near 0.3 a blur); pixels changed
// outside the hole; the time (processor time, see threadMs() and childrenMs()).
//
// bench_quality [--no-gmic] [--only TEXT] [--large] [--crops DIR] [PHOTO...]
// Without photos: the samples, and the photos of TESSALY_TESTDATA when that
// folder exists. --large adds the 24-megapixel stamp (the largest photo
// scaled to 6000 x 4000). --only keeps the cases whose name holds TEXT.
// --crops writes, per case, the hole's surroundings as PNG files to look at:
// the photo and each method's result.
#include "engine/donorregion.h"
#include "engine/edgeblend.h"
#include "engine/inpaint.h"
#include "engine/qt/qtpixels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include <sys/resource.h>
#include <time.h>

using namespace tessaly;

namespace {

struct Photo {
    QString name;
    QImage image; // RGB32
};

struct HoleKind {
    const char* name;
    // Paints the hole (opaque MaskValue) on a mask of the photo's size.
    std::function<void(QPainter&, const QSize&)> paint;
};

const std::vector<HoleKind>& holeKinds()
{
    static const std::vector<HoleKind> kinds = {
        {"stamp 300x60",
         [](QPainter& p, const QSize& s) {
             // A date stamp in the lower left corner (the samples have one
             // of their own in the lower right, which is no truth to meet).
             p.drawRect(QRect(16, s.height() - 76, 300, 60));
         }},
        {"wire 4px",
         [](QPainter& p, const QSize& s) {
             p.setPen(QPen(QColor::fromRgba(MaskValue), 4));
             p.drawLine(QPoint(0, s.height() * 35 / 100), QPoint(s.width() - 1, s.height() * 55 / 100));
         }},
        {"two spots",
         [](QPainter& p, const QSize& s) {
             const int d = std::max(12, s.width() / 60);
             p.drawEllipse(QRect(s.width() * 30 / 100, s.height() * 40 / 100, d, d));
             p.drawEllipse(QRect(s.width() * 62 / 100, s.height() * 28 / 100, d, d));
         }},
        {"person",
         [](QPainter& p, const QSize& s) {
             const int w = std::max(40, s.width() / 9);
             const int h = std::max(100, s.height() * 45 / 100);
             p.drawEllipse(QRect(s.width() * 55 / 100, s.height() - h - s.height() / 10, w, h));
         }},
    };
    return kinds;
}

QImage maskFor(const QSize& size, const HoleKind& kind)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(MaskValue));
    kind.paint(painter, size);
    return mask;
}

struct Scores {
    double psnr = 0;
    double step = 0;
    double texture = 0;
    long changedOutside = 0;
    double milliseconds = 0;
    bool ok = false;
};

// One grey value a pixel, for gradients.
double grey(QRgb p)
{
    return (qRed(p) + qGreen(p) + qBlue(p)) / 3.0;
}

// The step measure of @p image alone: for every kept pixel beside the hole,
// |it - the mean of its filled neighbours|, over pixels and colours.
double outlineStep(const QImage& image, const QImage& mask)
{
    const int w = image.width(), h = image.height();
    const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
    double sum = 0;
    long count = 0;
    for (int y = 0; y < h; ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (m[x] != 0)
                continue;
            double r = 0, g = 0, b = 0;
            int n = 0;
            for (int d = 0; d < 4; ++d) {
                const int nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || mask.pixel(nx, ny) == 0)
                    continue;
                const QRgb p = image.pixel(nx, ny);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
                ++n;
            }
            if (n == 0)
                continue;
            const QRgb p = image.pixel(x, y);
            sum += std::abs(qRed(p) - r / n) + std::abs(qGreen(p) - g / n) + std::abs(qBlue(p) - b / n);
            count += 3;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The hole's pixels at least 3 pixels from any kept one; where the hole has
// none (a thin wire), those at least 1 pixel from it; else the whole hole.
cv::Mat innerHole(const QImage& mask)
{
    cv::Mat hole(mask.height(), mask.width(), CV_8U);
    for (int y = 0; y < mask.height(); ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            hole.at<unsigned char>(y, x) = m[x] != 0 ? 255 : 0;
    }
    for (const int size : {7, 3}) {
        cv::Mat inner;
        cv::erode(hole, inner, cv::Mat::ones(size, size, CV_8U), cv::Point(-1, -1), 1,
                  cv::BORDER_CONSTANT, cv::Scalar(255));
        if (cv::countNonZero(inner) > 0)
            return inner;
    }
    return hole;
}

double meanGradient(const QImage& image, const cv::Mat& inner)
{
    double sum = 0;
    long count = 0;
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            if (inner.at<unsigned char>(y, x) == 0)
                continue;
            const double here = grey(image.pixel(x, y));
            const double gx = grey(image.pixel(x + 1, y)) - here;
            const double gy = grey(image.pixel(x, y + 1)) - here;
            sum += std::sqrt(gx * gx + gy * gy);
            ++count;
        }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

Scores score(const QImage& result, const QImage& truth, const QImage& mask, const cv::Mat& inner,
             double truthStep, double truthTexture)
{
    Scores s;
    double squares = 0;
    long samples = 0;
    for (int y = 0; y < truth.height(); ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(result.constScanLine(y));
        const auto* t = reinterpret_cast<const QRgb*>(truth.constScanLine(y));
        for (int x = 0; x < truth.width(); ++x) {
            if (m[x] == 0) {
                s.changedOutside += (r[x] & 0xFFFFFFu) != (t[x] & 0xFFFFFFu);
                continue;
            }
            const int dr = qRed(r[x]) - qRed(t[x]), dg = qGreen(r[x]) - qGreen(t[x]),
                      db = qBlue(r[x]) - qBlue(t[x]);
            squares += dr * dr + dg * dg + db * db;
            samples += 3;
        }
    }
    const double mse = squares / static_cast<double>(std::max(samples, 1L));
    s.psnr = mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
    s.step = outlineStep(result, mask) - truthStep;
    s.texture = truthTexture > 0 ? meanGradient(result, inner) / truthTexture : 0.0;
    s.ok = true;
    return s;
}

// Processor time of the calling thread, in milliseconds: the engine runs on
// one thread, and the machine may be shared, which wall time would count.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Processor time of the finished children, all their threads, in milliseconds.
double childrenMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Filled {
    QImage plain;
    QImage blended;
    double fillMs = 0;
    double blendMs = 0;
};

Filled fillWithEngine(const QImage& photo, const QImage& mask)
{
    QImage donor(mask.size(), QImage::Format_ARGB32);
    const PixelRect rect = boundingRectOf(constPixelsOf(mask));
    computeDefaultDonor(constPixelsOf(mask), rect, pixelsOf(donor));
    // The layers over the masked and donor pixels only, as a run hands
    // them to the engine: neither step then reads the whole photo's layers.
    const QRect area = toQRect(rect.united(boundingRectOf(constPixelsOf(donor))));
    const auto part = [&area](const QImage& layer) {
        return ConstPixels32(layer.constScanLine(area.top()) + 4 * area.left(), area.width(),
                             area.height(), layer.bytesPerLine());
    };
    const FillLayers layers{part(mask), part(donor), area.x(), area.y()};
    Filled f;
    f.plain = photo;
    const std::atomic<bool> never{false};
    int levelsDone = 0;
    double start = threadMs();
    inpaintImage(pixelsOf(f.plain), layers, levelCountFor(rect), never, {}, levelsDone);
    f.fillMs = threadMs() - start;
    f.blended = f.plain;
    f.blended.detach();
    start = threadMs();
    blendEdges(pixelsOf(f.blended), layers);
    f.blendMs = threadMs() - start;
    return f;
}

// The other program on the same photo and hole; a null image when it is
// missing or fails. Its time, the processor time of all its threads,
// includes starting it and its BMP files.
QImage fillWithGmic(const QImage& photo, const QImage& mask, double& milliseconds)
{
    const QString gmic = QStandardPaths::findExecutable(QStringLiteral("gmic"));
    if (gmic.isEmpty())
        return QImage();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("photo.bmp"));
    const QString holes = dir.filePath(QStringLiteral("mask.bmp"));
    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    photo.convertToFormat(QImage::Format_RGB888).save(in);
    QImage grey(mask.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        uchar* g = grey.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            g[x] = m[x] != 0 ? 255 : 0;
    }
    grey.save(holes);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    const double start = childrenMs();
    process.start(gmic, {QStringLiteral("-v"), QStringLiteral("-1"), in, holes,
                         QStringLiteral("inpaint[0]"), QStringLiteral("[1],5,15,0.5,1,9,0"),
                         QStringLiteral("output[0]"), out});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return QImage();
    milliseconds = childrenMs() - start;
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

void printRow(const QString& photo, const char* hole, const char* method, const Scores& s)
{
    if (!s.ok) {
        std::printf("| %s | %s | %s | – | – | – | – | – |\n", qPrintable(photo), hole, method);
        return;
    }
    std::printf("| %s | %s | %s | %.2f | %.2f | %.2f | %ld | %.0f |\n", qPrintable(photo), hole,
                method, s.psnr, s.step, s.texture, s.changedOutside, s.milliseconds);
    std::fflush(stdout);
}

Photo load(const QString& path, const QString& name, const QSize& scaledTo = QSize())
{
    QImage image(path);
    if (!scaledTo.isEmpty())
        image = image.scaled(scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {name, image.convertToFormat(QImage::Format_RGB32)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool gmic = !args.removeAll(QStringLiteral("--no-gmic")) ? true : false;
    const bool large = args.removeAll(QStringLiteral("--large")) > 0;
    QString only, crops;
    const int cropsAt = args.indexOf(QStringLiteral("--crops"));
    if (cropsAt >= 0 && cropsAt + 1 < args.size()) {
        crops = args.at(cropsAt + 1);
        args.removeAt(cropsAt + 1);
        args.removeAt(cropsAt);
        QDir().mkpath(crops);
    }
    const int onlyAt = args.indexOf(QStringLiteral("--only"));
    if (onlyAt >= 0 && onlyAt + 1 < args.size()) {
        only = args.at(onlyAt + 1);
        args.removeAt(onlyAt + 1);
        args.removeAt(onlyAt);
    }

    std::vector<Photo> photos;
    QStringList paths = args;
    if (paths.isEmpty()) {
        const QDir samples(QStringLiteral(TESSALY_SAMPLES));
        for (const QString& f : samples.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
            paths << samples.filePath(f);
        const QDir testdata(QStringLiteral(TESSALY_TESTDATA));
        for (const QString& f : testdata.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
            paths << testdata.filePath(f);
    }
    QString largest;
    qint64 largestArea = 0;
    for (const QString& path : paths) {
        Photo p = load(path, QFileInfo(path).completeBaseName());
        if (p.image.isNull()) {
            std::fprintf(stderr, "bench_quality: %s cannot be read\n", qPrintable(path));
            return 1;
        }
        const qint64 area = qint64{p.image.width()} * p.image.height();
        if (area > largestArea) {
            largestArea = area;
            largest = path;
        }
        photos.push_back(std::move(p));
    }

    std::printf("| photo | hole | method | PSNR dB | step | texture | changed outside | ms |\n");
    std::printf("|---|---|---|---:|---:|---:|---:|---:|\n");
    const auto runCase = [&](const Photo& photo, const HoleKind& kind) {
        const QString caseName = photo.name + QLatin1Char(' ') + QLatin1String(kind.name);
        if (!only.isEmpty() && !caseName.contains(only))
            return;
        const QImage mask = maskFor(photo.image.size(), kind);
        const cv::Mat inner = innerHole(mask);
        const double truthStep = outlineStep(photo.image, mask);
        const double truthTexture = meanGradient(photo.image, inner);

        const Filled f = fillWithEngine(photo.image, mask);
        QImage peer;
        double peerMs = 0;
        if (gmic)
            peer = fillWithGmic(photo.image, mask, peerMs);
        if (!crops.isEmpty()) {
            const QRect around = toQRect(boundingRectOf(constPixelsOf(mask)))
                                     .adjusted(-40, -40, 40, 40)
                                     .intersected(photo.image.rect());
            const QString base = QDir(crops).filePath(QString(caseName).replace(QLatin1Char(' '), QLatin1Char('-')));
            photo.image.copy(around).save(base + QStringLiteral("-photo.png"));
            f.plain.copy(around).save(base + QStringLiteral("-fill.png"));
            f.blended.copy(around).save(base + QStringLiteral("-blend.png"));
            if (!peer.isNull())
                peer.copy(around).save(base + QStringLiteral("-gmic.png"));
        }
        Scores plain = score(f.plain, photo.image, mask, inner, truthStep, truthTexture);
        plain.milliseconds = f.fillMs;
        Scores blended = score(f.blended, photo.image, mask, inner, truthStep, truthTexture);
        blended.milliseconds = f.fillMs + f.blendMs;
        printRow(photo.name, kind.name, "fill", plain);
        printRow(photo.name, kind.name, "fill + blend", blended);
        if (gmic) {
            Scores other;
            if (!peer.isNull()) {
                other = score(peer, photo.image, mask, inner, truthStep, truthTexture);
                other.milliseconds = peerMs;
            }
            printRow(photo.name, kind.name, "gmic", other);
        }
        std::fprintf(stderr, "%s: step %.2f -> %.2f, PSNR %+.2f dB, texture %+.1f %%, blend %.0f ms (%+.1f %%)\n",
                     qPrintable(caseName), plain.step, blended.step, blended.psnr - plain.psnr,
                     100.0 * (blended.texture - plain.texture) / std::max(plain.texture, 1e-9),
                     f.blendMs, 100.0 * f.blendMs / std::max(f.fillMs, 1e-9));
    };
    for (const Photo& photo : photos)
        for (const HoleKind& kind : holeKinds())
            runCase(photo, kind);
    if (large && !largest.isEmpty()) {
        const Photo big = load(largest, QFileInfo(largest).completeBaseName() + QStringLiteral(" 24MP"),
                               QSize(6000, 4000));
        runCase(big, holeKinds().front());
    }
    return 0;
}
