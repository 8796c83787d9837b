#include "ui/runcontroller.h"

#include "app/batchexecutor.h"
#include "app/maskfile.h"
#include "engine/memorybudget.h"
#include "ui/inpaintthread.h"
#include "ui/messagedlg.h"
#include "ui/runprogress.h"
#include "ui/runreport.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QProgressDialog>
#include <QWidget>

#include <cmath>

namespace {

// The run's texts are the window's, translated in its context.
QString windowText(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

RunController::RunController(QWidget* parentWindow)
    : QObject(parentWindow)
    , window(parentWindow)
    , dialog(new QProgressDialog(windowText(QT_TRANSLATE_NOOP("MainWindow", "Inpainting...")),
                                 windowText(QT_TRANSLATE_NOOP("MainWindow", "Cancel")), 0, 100,
                                 parentWindow))
{
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Shown by the run only; reset() also stops the timer that would show it.
    dialog->reset();
    connect(dialog, &QProgressDialog::canceled, this, &RunController::cancel);
    runProgress = std::make_unique<RunProgress>(dialog);
}

RunController::~RunController()
{
    // A run still in hand must end before the inputs it reads go.
    stop();
}

void RunController::stop()
{
    if (!worker)
        return;
    // After inpaintFinished() the thread object lingers until its
    // deleteLater() runs, while the run itself has gone.
    if (batchRun)
        batchRun->cancelFlag = true;
    worker->wait();
}

bool RunController::confirmLargeMask(const QImage& maskLayer)
{
    // A mask over most of the photo is more likely a mask read or painted
    // the wrong way round than an object to remove: the user says so first.
    const double fraction = tessaly::maskedFraction(maskLayer);
    if (fraction <= 0.5)
        return true;
    MessageDlg question(window);
    question.textLabel->setText(
        windowText(QT_TRANSLATE_NOOP("MainWindow",
                             "The mask covers %1% of the photo: most of every photo of the list "
                             "would be replaced.\nInpaint anyway?"))
            .arg(static_cast<int>(std::ceil(fraction * 100.0))));
    question.addButton(windowText(QT_TRANSLATE_NOOP("MainWindow", "Inpaint")), QDialogButtonBox::YesRole);
    question.addButton(windowText(QT_TRANSLATE_NOOP("MainWindow", "Cancel")), QDialogButtonBox::NoRole);
    // Escape and the title bar's close give 0: no run.
    return question.exec() == QDialogButtonBox::YesRole;
}

bool RunController::outputFolderHoldsSources(const QStringList& sources, const QString& folder)
{
    // Results written into a folder of the list's photos would replace them
    // under their own names: refused before anything is written.
    const QString target = QFileInfo(folder).canonicalFilePath();
    if (target.isEmpty())
        return false; // no such folder yet: it holds nothing
    QHash<QString, QString> canonicalOf; // a photo's folder -> its canonical path
    for (const QString& path : sources) {
        const QString parent = QFileInfo(path).absolutePath();
        auto found = canonicalOf.find(parent);
        if (found == canonicalOf.end())
            found = canonicalOf.insert(parent, QFileInfo(parent).canonicalFilePath());
        if (found.value() == target) {
            MessageDlg::inform(
                window, windowText(QT_TRANSLATE_NOOP("MainWindow",
                                             "The output folder %1 holds photos of the list: the "
                                             "results would replace them.\nPlease choose another "
                                             "folder."))
                            .arg(folder));
            return true;
        }
    }
    return false;
}

void RunController::start(tessaly::RunInputs inputs, int jobs)
{
    paths = inputs.paths;
    ended.assign(static_cast<std::size_t>(paths.size()), false);
    shownIndex = 0;
    const int levelCount = inputs.levelCount;
    // Planned here so that the executor's ordering and the run's writes agree.
    inputs.outputPaths =
        tessaly::planOutputPaths(inputs.paths, inputs.destinationMode, inputs.destinationFolder);
    const QStringList outputs = inputs.outputPaths;
    // Fewer photos at once where the memory available would not hold more,
    // as the command line does.
    const std::uint64_t perPhoto = tessaly::photoMemoryEstimate(inputs);
    batchRun = std::make_unique<tessaly::BatchRun>(std::move(inputs));
    // Queued like the progress values, so a photo's end arrives after its
    // values and before the next photo's. What became of it is read from
    // results() once the run has ended: a failure is told once, in the report.
    batchRun->imageDone = [this](int index, const tessaly::ImageResult&) {
        const int shown = photoEnded(index);
        QMetaObject::invokeMethod(this, [this, shown] { imageDone(shown - 1); },
                                  Qt::QueuedConnection);
    };

    tessaly::BatchRun* run = batchRun.get();
    worker = new InpaintThread([this, run, sources = paths, outputs, jobs, perPhoto] {
        // The photos read ahead are read as the run reads them.
        tessaly::BatchExecutor executor(sources, outputs, jobs,
                                        run->readsJpegBlocks()
                                            ? tessaly::BatchExecutor::Reader(
                                                  tessaly::readSourceBlocks)
                                            : tessaly::BatchExecutor::Reader());
        executor.limitPhotosAtOnce(tessaly::photosAtOnce(jobs, tessaly::processorCores(),
                                                         tessaly::availableMemory(), perPhoto),
                                   perPhoto);
        executor.onProgress = [this](int index, int value) {
            if (index == shownIndex)
                emit progress(value);
        };
        executor.run(*run);
    });
    connect(worker, &QThread::finished, this, &RunController::inpaintFinished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);

    runProgress->start(paths, levelCount * 100);
    worker->start(QThread::InheritPriority);
    dialog->exec();
}

int RunController::photoEnded(int index)
{
    std::lock_guard<std::mutex> lock(endedMutex);
    ended[static_cast<std::size_t>(index)] = true;
    int first = shownIndex;
    while (first < static_cast<int>(ended.size()) && ended[static_cast<std::size_t>(first)])
        ++first;
    shownIndex = first;
    return first;
}

void RunController::threadProgress2(int val)
{
    if (batchRun)
        runProgress->setValue(val);
}

void RunController::imageDone(int index)
{
    if (batchRun)
        runProgress->imageEnded(index);
}

void RunController::cancel()
{
    runProgress->stop(); // a value still queued must not show the dialog again
    if (batchRun)
        batchRun->cancelFlag = true;
}

void RunController::inpaintFinished()
{
    runProgress->stop();
    dialog->reset(); // hides it, ending its modal run
    const RunReport report(paths, batchRun->results());
    batchRun.reset();
    paths.clear();
    emit finished(report);
}
