// Finding the object near its place on a 24-megapixel photo: a 300 x 60
// stamp searched for within ±40 px, as a run does for each photo before its
// fill (the look laid on the photo, the search, the mask moved).
#include "app/locate.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

using namespace tessaly;

namespace {

const QSize PhotoSize(6000, 4000);
const QRect Stamp(5400, 3800, 300, 60);

// Textured ground, so that every place has edges to compare.
QImage ground(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = static_cast<int>(rng.bounded(40));
            row[x] = qRgb((x / 7 + noise) & 0xFF, (y / 5 + noise) & 0xFF, 90 + noise);
        }
    }
    return image;
}

// Digits of a date stamp, 3 px strokes, over @p rect.
void burn(QImage& image, const QRect& rect)
{
    QPainter painter(&image);
    for (int x = rect.left(); x + 30 <= rect.right(); x += 38) {
        for (const QRect& r : {QRect(x, rect.top(), 30, 6), QRect(x, rect.top() + 27, 30, 6),
                               QRect(x, rect.bottom() - 5, 30, 6), QRect(x, rect.top(), 6, 60),
                               QRect(x + 24, rect.top(), 6, 60)})
            painter.fillRect(r, QColor(255, 138, 20));
    }
}

void locateStamp(benchmark::State& state)
{
    QImage reference = ground(PhotoSize);
    burn(reference, Stamp);
    QImage photo = ground(PhotoSize);
    const QPoint drift(-27, 31);
    burn(photo, Stamp.translated(drift));
    QRect rect;
    const QImage look = lookAround(reference, Stamp, &rect);
    QImage mask(rect.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.fillRect(Stamp.translated(-rect.topLeft()).adjusted(-2, -2, 2, 2), Qt::white);
    }
    LocateResult result;
    for (auto _ : state) {
        result = locateLook(photo, look, mask, rect.topLeft(), 40);
        benchmark::DoNotOptimize(result);
    }
    if (!result.found || result.offset != drift)
        state.SkipWithError("the stamp was not found where it was burned");
    state.counters["score"] = result.score;
}

} // namespace

BENCHMARK(locateStamp)->Name("locate/stamp300x60_within40_6000x4000")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
