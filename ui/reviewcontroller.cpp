#include "ui/reviewcontroller.h"

#include "app/imagefile.h"
#include "canvas/scribblearea.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUndoStack>

namespace {

// The review's texts are the window's, translated in its context.
QString windowText(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

ReviewController::ReviewController(ScribbleArea* canvas, QObject* parent)
    : QObject(parent)
    , canvas_(canvas)
    , logPath_(tessaly::RunLog::defaultPath())
{
    // Any change of the mask shows the mask again: the result hides it.
    connect(canvas->undoStack(), &QUndoStack::indexChanged, this, &ReviewController::maskEdited);
    connect(canvas, &ScribbleArea::strokeActiveChanged, this, [this](bool active) {
        if (active)
            maskEdited();
    });
    // Another photo takes the result layer with it.
    connect(canvas, &ScribbleArea::imageReplaced, this, [this] { layerShown_ = false; });
}

void ReviewController::setLogPath(const QString& path)
{
    logPath_ = path;
    loaded_ = false;
}

QString ReviewController::keyOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void ReviewController::load()
{
    if (loaded_)
        return;
    latest_.clear();
    // Oldest first: a later record of a photo (a new run, a revert) wins.
    const tessaly::RunLog log(logPath_);
    for (const tessaly::RunRecord& record : log.records())
        latest_.insert(keyOf(record.sourcePath), record);
    loaded_ = true;
}

std::optional<tessaly::RunRecord> ReviewController::writtenRecord(const QString& sourcePath)
{
    load();
    const auto found = latest_.constFind(keyOf(sourcePath));
    if (found == latest_.constEnd() || !found->isWritten())
        return std::nullopt;
    return *found;
}

QStringList ReviewController::replacedByResults(const QStringList& sourcePaths)
{
    QStringList replaced;
    for (const QString& path : sourcePaths) {
        const std::optional<tessaly::RunRecord> record = writtenRecord(path);
        if (record && !record->original.isEmpty())
            replaced << path;
    }
    return replaced;
}

QString ReviewController::fileToShow(const QString& sourcePath, bool written)
{
    drop();
    record_.reset();
    shownFile_ = sourcePath;
    if (!written)
        return shownFile_;
    std::optional<tessaly::RunRecord> record = writtenRecord(sourcePath);
    if (!record)
        return shownFile_;
    // Without the original beside it (not kept, or the Trash emptied since)
    // there is nothing to compare the result with: it shows as any photo.
    const QString before = tessaly::originalPathOf(*record);
    if (before.isEmpty() || keyOf(before) == keyOf(record->outputPath)
        || !QFileInfo(before).isFile())
        return shownFile_;
    record_ = std::move(record);
    shownFile_ = before;
    return shownFile_;
}

QString ReviewController::showResult()
{
    if (!record_ || !canvas_ || !canvas_->image())
        return QString();
    const QString& path = record_->outputPath;
    tessaly::ExifMetadata metadata;
    tessaly::ReadStatus status;
    const QImage result = tessaly::loadImage(path, metadata, &status);
    if (result.isNull())
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Cannot show the result %1: %2"))
            .arg(path, status.error);
    if (result.size() != canvas_->image()->size())
        return windowText(QT_TRANSLATE_NOOP("MainWindow", "Cannot show the result %1: %2"))
            .arg(path, windowText(QT_TRANSLATE_NOOP("MainWindow",
                                                    "it is no longer of the photo's size")));
    // The whole photo: the divider of the split view can go anywhere; at the
    // edge, where no divider was put yet, it would show one side only.
    canvas_->setResultLayer(result, QPoint(0, 0));
    if (canvas_->splitPosition() <= 0)
        canvas_->setSplitPosition(result.width() / 2);
    layerShown_ = true;
    return QString();
}

bool ReviewController::isShown() const
{
    return layerShown_ && canvas_ && canvas_->hasResultLayer();
}

void ReviewController::drop()
{
    if (isShown())
        canvas_->clearResultLayer();
    layerShown_ = false;
}

void ReviewController::previewShown(bool shown)
{
    // The preview's layer replaced the result, or went with it.
    if (shown || !canvas_ || !canvas_->hasResultLayer())
        layerShown_ = false;
}

void ReviewController::maskEdited()
{
    drop();
}

QStringList ReviewController::revert(const QStringList& sourcePaths, QStringList* reverted,
                                     QStringList* warnings)
{
    QStringList refused;
    tessaly::RunLog log(logPath_);
    for (const QString& path : sourcePaths) {
        const std::optional<tessaly::RunRecord> record = writtenRecord(path);
        if (!record) {
            refused << windowText(QT_TRANSLATE_NOOP("MainWindow",
                                                    "%1: no result of a run to take back"))
                           .arg(path);
            continue;
        }
        QString error;
        if (!log.revert(*record, &error)) {
            refused << error;
            continue;
        }
        if (reverted)
            *reverted << path;
        // The revert stands even when its line could not be logged; this
        // window remembers it all the same.
        if (!error.isEmpty() && warnings)
            *warnings << error;
        latest_[keyOf(path)].reverted = true;
    }
    return refused;
}
