#pragma once

#include "app/batchrun.h"
#include "ui/previewjob.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class PreviewCache;
class PreviewSources;
class QThread;
class ScribbleArea;

/**
 * The preview of the shown photo: fills it under the canvas's mask with the
 * batch run's own fill, on a worker thread, writing nothing, and shows the
 * result as the canvas's result layer.
 *
 * - request() starts a preview; a request while one is computed cancels it.
 * - Any change of the mask (a stroke begun, a command done or undone, a mask
 *   loaded) and another photo drop the preview at once. With live on, the
 *   preview is computed again LiveDelayMs after the last change.
 * - Stepping to another photo while a preview is shown (or computed, or with
 *   live on) previews that photo too; the last KeptPreviews previews are kept,
 *   so stepping back shows them at once.
 *
 * Lives on the GUI thread, as a child of the window. Its destructor cancels
 * the computations in hand and waits for their threads, which then end
 * within a target pixel of the fill (or a photo's read).
 */
class PreviewController : public QObject {
    Q_OBJECT

public:
    static constexpr int LiveDelayMs = 300;
    static constexpr int KeptPreviews = 6;

    /// @p canvas is not owned; it may go before the controller.
    explicit PreviewController(ScribbleArea* canvas, QObject* parent = nullptr);
    ~PreviewController() override;

    /// Says which file the canvas shows; asked at each request. Without it
    /// (or when it returns an empty path) nothing can be previewed.
    void setPhotoPath(std::function<QString()> currentPath) { photoPath_ = std::move(currentPath); }
    /// Sets the run's settings that change the fill (beyond the layers and
    /// the level count) on a preview's inputs, as the run would have them.
    void setRunSettings(std::function<void(tessaly::RunInputs&)> apply)
    {
        runSettings_ = std::move(apply);
    }

    bool isLive() const { return live_; }
    /// A preview is being computed for the photo shown.
    bool isBusy() const { return currentJob_ != nullptr; }
    /// The canvas shows a preview.
    bool isShown() const;
    /// The preview shown: the filled window of the photo in the run's pixel
    /// format (the canvas shows it converted to its own); empty pixels when
    /// none is shown.
    const PreviewResult& shownResult() const { return shownResult_; }
    /// Worker threads not yet ended, cancelled ones included.
    int runningThreads() const { return static_cast<int>(workers_.size()); }

public slots:
    /// Previews the shown photo under the current mask.
    void request();
    /// Live preview on or off; on, a preview is computed at once.
    void setLive(bool live);
    /// Drops the preview shown and cancels one in hand.
    void drop();
    /// The run's settings changed: the preview shown and those kept are no
    /// longer what a run would write; they are dropped.
    void invalidate();

signals:
    void busyChanged(bool busy);
    void shownChanged(bool shown);
    void liveChanged(bool live);
    /// No preview: @p message names the photo and says why, for the status bar.
    void failed(const QString& message);
    /// A computation's thread ended: @p completed, or cancelled (part-way, or
    /// before it began).
    void computationEnded(bool completed);

private:
    void maskEdited();
    void photoReplaced();
    void startJob(std::shared_ptr<PreviewJob> job);
    void finished(QThread* thread, const std::shared_ptr<PreviewJob>& job);
    void setBusy(std::shared_ptr<PreviewJob> job);

    QPointer<ScribbleArea> canvas_;
    std::function<QString()> photoPath_;
    std::function<void(tessaly::RunInputs&)> runSettings_;
    bool live_ = false;
    bool shown_ = false; ///< the canvas's result layer is this controller's preview
    PreviewResult shownResult_;
    QTimer liveTimer_;  ///< a live preview after the last change
    QTimer stepTimer_;  ///< a preview of the next photo, once it shows with its mask
    std::shared_ptr<PreviewSources> sources_;
    std::shared_ptr<PreviewCache> cache_;
    std::shared_ptr<PreviewJob> currentJob_; ///< the one whose result will show
    /// Threads still running, each with its job; a cancelled one ends soon.
    std::vector<std::pair<QThread*, std::shared_ptr<PreviewJob>>> workers_;
};
