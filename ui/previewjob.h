#pragma once

#include "app/batchrun.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PreviewCache;
class PreviewSources;

/// What a preview fills: the shown photo's file under the canvas's layers.
struct PreviewRequest {
    QString path;              ///< the photo's file, read as a run reads it
    /// The run's inputs for that one photo. The layers are shallow copies of
    /// the canvas's: the job gives them up as soon as it has packed them.
    tessaly::RunInputs inputs;
    /// The rectangle the preview covers, in image pixels: the mask's and the
    /// donors' bounding rectangles, where the fill reads and writes.
    QRect window;
};

/// What became of a preview.
struct PreviewResult {
    QString path;
    /// The filled photo over PreviewRequest::window, in the pixel format the
    /// run hands to its writer (16 bits a channel for a 16-bit photo, ...);
    /// null when there is no preview.
    QImage pixels;
    QRect window;
    /// Why there is no preview, in the run's words (the photo is of another
    /// size, unreadable, nothing to copy from); empty otherwise.
    QString failure;
    bool cancelled = false;
};

/**
 * One preview's computation: reads the photo (or takes it from the sources
 * kept), fills it with the batch run's own fill and keeps the window it
 * covers. Nothing is written.
 *
 * Thread: run() on a worker thread, once; cancel() from any thread, at any
 * time, also before run() starts. The job touches no widget.
 */
class PreviewJob {
public:
    PreviewJob(PreviewRequest request, std::shared_ptr<PreviewSources> sources,
               std::shared_ptr<PreviewCache> cache);
    PreviewJob(const PreviewJob&) = delete;
    PreviewJob& operator=(const PreviewJob&) = delete;

    /// Computes the preview; a result that was kept for the same photo,
    /// layers and settings is returned without filling again.
    void run();
    /// Stops the job: a fill in progress stops before its next target pixel,
    /// and the result is marked cancelled.
    void cancel();
    bool isCancelled() const { return cancelled_; }

    /// Called on the worker with the fill's progress (levels done * 100 +
    /// the level's 0..98); set before run().
    std::function<void(int)> progress;

    /// The result; complete once run() returned.
    const PreviewResult& result() const { return result_; }

private:
    void compute();

    PreviewRequest request_;
    std::shared_ptr<PreviewSources> sources_;
    std::shared_ptr<PreviewCache> cache_;
    PreviewResult result_;
    std::atomic<bool> cancelled_{false};
    /// Guards fill_: cancel() must not reach a run that is going away.
    std::mutex fillMutex_;
    /// The run whose fill is in progress, for cancel(); set by run() only.
    tessaly::BatchRun* fill_ = nullptr;
};
