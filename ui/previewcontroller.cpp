#include "ui/previewcontroller.h"

#include "canvas/scribblearea.h"
#include "engine/qt/qtpixels.h"
#include "ui/previewcache.h"
#include "ui/previewjob.h"
#include "ui/previewsources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QUndoStack>

#include <algorithm>

PreviewController::PreviewController(ScribbleArea* canvas, QObject* parent)
    : QObject(parent)
    , canvas_(canvas)
    , sources_(std::make_shared<PreviewSources>())
    , cache_(std::make_shared<PreviewCache>(KeptPreviews))
{
    liveTimer_.setSingleShot(true);
    liveTimer_.setInterval(LiveDelayMs);
    connect(&liveTimer_, &QTimer::timeout, this, &PreviewController::request);
    // Zero: after the window has set the new photo's mask, in the same turn.
    stepTimer_.setSingleShot(true);
    stepTimer_.setInterval(0);
    connect(&stepTimer_, &QTimer::timeout, this, &PreviewController::request);

    // Every change of the mask is a command on the stack, or a stroke that
    // will become one: the preview goes as soon as the mask starts to change.
    connect(canvas->undoStack(), &QUndoStack::indexChanged, this, &PreviewController::maskEdited);
    connect(canvas, &ScribbleArea::strokeActiveChanged, this, [this](bool active) {
        if (active)
            maskEdited();
    });
    connect(canvas, &ScribbleArea::imageReplaced, this, &PreviewController::photoReplaced);
}

PreviewController::~PreviewController()
{
    // The jobs read nothing of the window; their threads must end before
    // the thread objects go.
    for (auto& worker : workers_)
        worker.second->cancel();
    for (auto& worker : workers_) {
        worker.first->wait();
        delete worker.first;
    }
}

bool PreviewController::isShown() const
{
    return shown_ && canvas_ && canvas_->hasResultLayer();
}

void PreviewController::request()
{
    liveTimer_.stop();
    stepTimer_.stop();
    if (!canvas_ || !canvas_->image() || !canvas_->maskLayer()
        || !canvas_->maskRect().isValid()) {
        drop();
        return;
    }
    // A stroke in progress is a mask not yet recorded: its end will ask again.
    if (canvas_->isStrokeActive())
        return;
    const QString path = photoPath_ ? photoPath_() : QString();
    if (path.isEmpty()) {
        drop();
        return;
    }

    PreviewRequest request;
    request.path = path;
    tessaly::RunInputs& inputs = request.inputs;
    inputs.maskRect = canvas_->maskRect();
    inputs.maskLayer = *canvas_->maskLayer();
    // The band around the mask, steered by the painted sampling area.
    inputs.donorLayer = canvas_->donorForRun(&inputs.donorRect);
    inputs.levelCount = tessaly::levelCountFor(tessaly::toPixelRect(inputs.maskRect));
    if (runSettings_)
        runSettings_(inputs);
    // The fill reads and writes within the mask's and the donors' rectangles.
    request.window = (inputs.maskRect | inputs.donorRect) & canvas_->image()->rect();

    if (currentJob_)
        currentJob_->cancel();
    startJob(std::make_shared<PreviewJob>(std::move(request), sources_, cache_));
}

void PreviewController::startJob(std::shared_ptr<PreviewJob> job)
{
    QThread* thread = QThread::create([job] { job->run(); });
    // A child, so that none is left behind; the destructor waits for those
    // still running before the children go.
    thread->setParent(this);
    thread->setObjectName(QStringLiteral("preview"));
    // Queued: the thread object lives here, its end is signalled there.
    connect(thread, &QThread::finished, this, [this, thread, job] { finished(thread, job); });
    workers_.emplace_back(thread, job);
    setBusy(job);
    thread->start(QThread::LowPriority);
}

void PreviewController::finished(QThread* thread, const std::shared_ptr<PreviewJob>& job)
{
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(),
                                  [thread](const auto& worker) { return worker.first == thread; }),
                   workers_.end());
    thread->deleteLater();
    emit computationEnded(!job->result().cancelled);
    if (job != currentJob_)
        return; // cancelled, or replaced by a newer request
    setBusy(nullptr);
    const PreviewResult& result = job->result();
    if (result.cancelled || !canvas_)
        return;
    if (result.pixels.isNull()) {
        if (!result.failure.isEmpty())
            emit failed(QCoreApplication::translate("MainWindow", "No preview of %1: %2")
                            .arg(QFileInfo(result.path).fileName(), result.failure));
        return;
    }
    canvas_->setResultLayer(result.pixels, result.window.topLeft());
    shown_ = true;
    shownResult_ = result;
    emit shownChanged(true);
}

void PreviewController::setBusy(std::shared_ptr<PreviewJob> job)
{
    const bool wasBusy = isBusy();
    currentJob_ = std::move(job);
    if (wasBusy != isBusy())
        emit busyChanged(isBusy());
}

void PreviewController::setLive(bool live)
{
    if (live_ == live)
        return;
    live_ = live;
    emit liveChanged(live);
    if (live && !isShown() && !isBusy() && canvas_ && canvas_->maskRect().isValid())
        request();
    else if (!live)
        liveTimer_.stop();
}

void PreviewController::drop()
{
    liveTimer_.stop();
    stepTimer_.stop();
    if (currentJob_) {
        currentJob_->cancel();
        setBusy(nullptr);
    }
    if (shown_) {
        // Another photo has taken the layer with it already.
        if (canvas_)
            canvas_->clearResultLayer();
        shown_ = false;
        shownResult_ = PreviewResult();
        emit shownChanged(false);
    }
}

void PreviewController::invalidate()
{
    cache_->clear();
    drop();
}

void PreviewController::maskEdited()
{
    // A photo about to be previewed keeps its turn: its mask is being set.
    const bool stepping = stepTimer_.isActive();
    drop();
    if (stepping)
        stepTimer_.start();
    else if (live_)
        liveTimer_.start();
}

void PreviewController::photoReplaced()
{
    // With a preview on screen (or on its way), the next photo is previewed
    // as well, so the user can check the mask on every photo.
    const bool wanted = live_ || shown_ || isBusy() || stepTimer_.isActive();
    drop();
    // The photo read for the last one is not needed any more.
    sources_->clear();
    if (wanted)
        stepTimer_.start();
}
