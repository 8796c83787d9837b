// The window on 24-megapixel photos: selecting the next photo of the list
// (decoding it, carrying the mask over, the donor band) beside decoding it
// alone, and a marker stroke with the area it makes the window repaint.
#include "benchdata.h"
#include "widgetbenchmain.h"

#include "app/imagefile.h"
#include "canvas/scribblearea.h"
#include "ui/mainwindow.h"

#include <benchmark/benchmark.h>

#include <QImageWriter>
#include <QListWidget>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSize PhotoSize(6000, 4000);

struct Fixture {
    QTemporaryDir dir;
    QStringList paths;
    MainWindow window;
    ScribbleArea* canvas = nullptr;
    QListWidget* list = nullptr;

    Fixture()
    {
        for (int i = 0; i < 2; ++i) {
            paths << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            QImageWriter writer(paths.last());
            writer.setQuality(92);
            writer.write(benchPhoto(PhotoSize, i));
        }
        window.resize(1400, 900);
        window.show();
        window.addPaths(paths);
        canvas = window.findChild<ScribbleArea*>();
        list = window.findChild<QListWidget*>();
        const BenchLayers layers =
            benchLayers(PhotoSize, QRect(5600, 3860, 300, 60), HoleShape::Rectangle);
        canvas->setMask(layers.mask);
        QCoreApplication::processEvents();
    }
};

Fixture* current = nullptr;

Fixture& fixture()
{
    if (!current)
        current = new Fixture;
    return *current;
}

void selectNextPhoto(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.list->setCurrentRow(1 - f.list->currentRow());
        QCoreApplication::processEvents();
    }
}

void decodePhoto(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        tessaly::ExifMetadata metadata;
        benchmark::DoNotOptimize(tessaly::loadImage(f.paths[0], metadata).constBits());
    }
}

// Counts the pixels of the canvas's paint events.
class PaintCounter : public QObject {
public:
    qint64 pixels = 0;
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
            ++events;
        }
        return false;
    }
};

void markerStroke(benchmark::State& state)
{
    Fixture& f = fixture();
    PaintCounter counter;
    f.canvas->installEventFilter(&counter);
    const QPoint from(f.canvas->width() / 4, f.canvas->height() / 2);
    for (auto _ : state) {
        QTest::mousePress(f.canvas, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 40; ++i) {
            QTest::mouseMove(f.canvas, from + QPoint(i * 4, i % 7));
            QCoreApplication::processEvents();
        }
        QTest::mouseRelease(f.canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(160, 5));
        QCoreApplication::processEvents();
    }
    f.canvas->removeEventFilter(&counter);
    // How much of the canvas a stroke repaints (its segments as they are
    // drawn, and the mask and donor band when it is recorded).
    const double canvasPixels = double(f.canvas->width()) * f.canvas->height();
    state.counters["repainted_share"] =
        double(counter.pixels) / double(state.iterations()) / canvasPixels;
    state.counters["ms_per_move"] = benchmark::Counter(
        double(state.iterations()) * 40, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(decodePhoto)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(selectNextPhoto)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(markerStroke)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv, [] { delete current; });
}
