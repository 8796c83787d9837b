#pragma once

#include "app/batchrun.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class InpaintThread;
class QImage;
class QProgressDialog;
class QWidget;
class RunProgress;
class RunReport;

/**
 * The window's side of a batch run: the worker thread, the modal progress
 * dialog with its Cancel button, and the report when the worker has ended.
 * The window gathers the inputs; this class runs them.
 *
 * GUI thread only, except that progress() is emitted on the worker thread.
 * The progress dialog is a child of the window, like its other dialogs.
 */
class RunController : public QObject {
    Q_OBJECT

public:
    explicit RunController(QWidget* window);
    /// Waits for a worker still in hand (see stop()).
    ~RunController() override;

    /// A worker exists: from start() until its thread object is gone, which
    /// may be a moment after Cancel hid the dialog.
    bool isRunning() const { return !worker.isNull(); }

    /// Asks the user before a run whose mask covers more than half of the
    /// photo; true when the run may go on.
    bool confirmLargeMask(const QImage& maskLayer);
    /// True, having told the user, when results written into @p folder would
    /// replace photos of @p sources.
    bool outputFolderHoldsSources(const QStringList& sources, const QString& folder);

    /// Starts a worker on @p inputs and runs the progress dialog modally;
    /// returns when the dialog is hidden, at the run's end or by Cancel. The
    /// worker fills @p jobs photos at once through the batch executor the
    /// command line uses; one job fills them one after another in list order.
    void start(tessaly::RunInputs inputs, int jobs = 1);

    /// Cancels a run in hand and waits for its worker, which finishes the
    /// photo in hand so that no file is left half-written. For the window's
    /// close and its destruction; does nothing when no worker exists.
    void stop();

    QProgressDialog* progressDialog() const { return dialog; }

signals:
    /// Progress of the photo in hand, levels done * 100 + the level's 0..98.
    /// Emitted on the worker thread.
    void progress(int val);
    /// The worker has ended; @p report tells what became of every photo.
    void finished(const RunReport& report);

public slots:
    // Kept under the run control's documented name; the "2" tells nothing.
    /// Shows @p val on the progress dialog. GUI thread.
    void threadProgress2(int val);
    /// Cancel on the dialog: no further photo starts, the one in hand stops.
    void cancel();

private slots:
    void inpaintFinished();

private:
    void imageDone(int index);
    // Worker threads: photo @p index has ended; returns the first photo of
    // the list not yet ended, the one the dialog shows.
    int photoEnded(int index);

    QWidget* window; ///< the parent of the dialogs
    QProgressDialog* dialog;
    std::unique_ptr<RunProgress> runProgress;
    // The run in hand; the worker reads it alone until it has finished.
    std::unique_ptr<tessaly::BatchRun> batchRun;
    QStringList paths; ///< the run's photos, in list order, for the report
    // With several jobs the photos end in any order; the dialog follows the
    // first photo of the list not yet ended and shows only its values.
    std::mutex endedMutex;
    std::vector<bool> ended; ///< guarded by endedMutex
    std::atomic<int> shownIndex{0};
    QPointer<InpaintThread> worker;
};
