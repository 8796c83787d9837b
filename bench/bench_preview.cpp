// The preview: the time from asking for it to the painted result, for a date
// stamp on a 24-megapixel photo and a person-sized hole on a 3-megapixel one,
// the first time on a photo (its file read) and again after the mask changed
// (the photo kept), with the processor time that took; and how long the
// window's thread is kept from its events meanwhile: the longest gap between
// a 1 ms timer's ticks (wall time, which a loaded machine lengthens) and the
// processor time of the longest single event the thread handled.
#include "benchdata.h"

#include "canvas/draggablescrollarea.h"
#include "canvas/scribblearea.h"
#include "ui/previewcontroller.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Measures the processor time of each event the GUI thread handles, from
// its outermost dispatch, while `measuring` is on.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    qint64 longestEventNs = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!measuring || depth_ > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++depth_;
        const qint64 start = threadCpuNs();
        const bool done = QApplication::notify(receiver, event);
        longestEventNs = std::max(longestEventNs, threadCpuNs() - start);
        --depth_;
        return done;
    }

private:
    int depth_ = 0;
};

TimedApplication* application = nullptr;

struct Case {
    QSize size;
    QRect hole;
    HoleShape shape;
};

// A 300 x 60 date stamp at the corner of a 24-megapixel photo, and a
// person-sized figure in a 2000 x 1500 one.
const Case Stamp{QSize(6000, 4000), QRect(5600, 3860, 300, 60), HoleShape::Rectangle};
const Case Person{QSize(2000, 1500), QRect(880, 420, 260, 700), HoleShape::Ellipse};

// The canvas in its scroll area, as the window holds it, showing a photo
// read from its JPEG file, with a mask moved by a pixel each time (so that
// no preview is taken from those kept).
struct Fixture {
    QTemporaryDir dir;
    QString path;
    DraggableScrollArea area;
    ScribbleArea* canvas = new ScribbleArea;
    std::unique_ptr<PreviewController> preview;
    Case shape;
    int turn = 0;

    explicit Fixture(const Case& c)
        : shape(c)
    {
        path = dir.filePath(QStringLiteral("photo.jpg"));
        QImageWriter writer(path);
        writer.setQuality(92);
        writer.write(benchPhoto(c.size));
        area.setWidgetResizable(true);
        area.setWidget(canvas);
        area.resize(1400, 900);
        area.show();
        canvas->setImage(new QImage(QImage(path).convertToFormat(QImage::Format_RGB32)));
        canvas->setZoomFactor(
            std::min(1400.0f / float(c.size.width()), 900.0f / float(c.size.height())));
        newController();
        QCoreApplication::processEvents();
    }

    void newController()
    {
        preview.reset(); // waits for its threads
        preview = std::make_unique<PreviewController>(canvas);
        preview->setPhotoPath([this] { return path; });
    }

    void nextMask()
    {
        const BenchLayers layers =
            benchLayers(shape.size, shape.hole.translated(-(++turn % 40), 0), shape.shape);
        canvas->setMask(layers.mask, layers.maskRect);
        QCoreApplication::processEvents();
    }
};

// Ends an event loop once the canvas has painted a preview.
class PaintWatch : public QObject {
public:
    PaintWatch(ScribbleArea* canvas, QEventLoop* loop) : canvas_(canvas), loop_(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // After this paint event has been handled.
        if (event->type() == QEvent::Paint && canvas_->hasResultLayer())
            QTimer::singleShot(0, loop_, &QEventLoop::quit);
        return false;
    }

private:
    ScribbleArea* canvas_;
    QEventLoop* loop_;
};

qint64 processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Timing {
    double seconds = 0;   ///< from request() to the painted preview
    /// The processor time of all the process's threads meanwhile: on a
    /// loaded machine the wall time grows, this does not.
    double cpuMs = 0;
    double longestGapMs = 0;
    double longestEventMs = 0;
};

// One preview, from request() to its paint.
Timing timePreview(Fixture& f)
{
    QEventLoop loop;
    PaintWatch watch(f.canvas, &loop);
    f.canvas->installEventFilter(&watch);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    QObject::connect(f.preview.get(), &PreviewController::failed, &loop, &QEventLoop::quit);

    QElapsedTimer clock;
    application->longestEventNs = 0;
    application->measuring = true;
    const qint64 cpuStart = processCpuNs();
    clock.start();
    sinceTick.start();
    ticker.start();
    // request() runs as an event handler would, from the Preview action.
    const qint64 requestStart = threadCpuNs();
    f.preview->request();
    const qint64 requestNs = threadCpuNs() - requestStart;
    loop.exec();
    Timing timing;
    timing.seconds = double(clock.nsecsElapsed()) / 1e9;
    timing.cpuMs = double(processCpuNs() - cpuStart) / 1e6;
    ticker.stop();
    application->measuring = false;
    timing.longestGapMs = double(std::max(longestGap, sinceTick.nsecsElapsed())) / 1e6;
    timing.longestEventMs = double(std::max(application->longestEventNs, requestNs)) / 1e6;
    f.canvas->removeEventFilter(&watch);
    return timing;
}

std::unique_ptr<Fixture> current;
const Case* currentCase = nullptr;

Fixture& fixture(const Case& c)
{
    if (currentCase != &c) {
        current.reset();
        current = std::make_unique<Fixture>(c);
        currentCase = &c;
    }
    return *current;
}

void previewCase(benchmark::State& state, const Case& c, bool firstOnPhoto)
{
    Fixture& f = fixture(c);
    if (!firstOnPhoto) {
        f.nextMask();
        timePreview(f); // the photo read once, outside the figures
    }
    double longestGap = 0;
    double longestEvent = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        f.nextMask();
        if (firstOnPhoto)
            f.newController();
        const Timing timing = timePreview(f);
        state.SetIterationTime(timing.seconds);
        longestGap = std::max(longestGap, timing.longestGapMs);
        longestEvent = std::max(longestEvent, timing.longestEventMs);
        cpu.push_back(timing.cpuMs);
    }
    state.counters["cpu_ms"] = median(cpu);
    state.counters["gui_gap_ms"] = longestGap;
    state.counters["gui_event_cpu_ms"] = longestEvent;
}

void stampFirst(benchmark::State& state) { previewCase(state, Stamp, true); }
void stampAgain(benchmark::State& state) { previewCase(state, Stamp, false); }
void personFirst(benchmark::State& state) { previewCase(state, Person, true); }
void personAgain(benchmark::State& state) { previewCase(state, Person, false); }

} // namespace

BENCHMARK(stampAgain)->Name("preview/stamp300x60_6000x4000/again")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(stampFirst)->Name("preview/stamp300x60_6000x4000/first")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(personAgain)->Name("preview/person260x700_2000x1500/again")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(personFirst)->Name("preview/person260x700_2000x1500/first")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    application = &app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    current.reset(); // before the application goes
    return 0;
}
