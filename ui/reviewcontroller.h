#pragma once

#include "app/runlog.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class ScribbleArea;

/**
 * The review of a run's results, and taking them back.
 *
 * An entry the last run wrote shows the photo as it was before the run on
 * the canvas (from its source, or from the Trash when the result replaced
 * it), with the written file over it as the canvas's result layer: the
 * preview's Show Original and Split View then compare the two. The run log
 * says where each result went and where its original lies now, so a result
 * can be reverted also after the program was closed.
 *
 * The result layer goes, as a preview does, as soon as the mask starts to
 * change (the mask is hidden under it), when another photo is shown, and when
 * a preview takes its place.
 *
 * GUI thread; a child of the window. The canvas is not owned and may go first.
 */
class ReviewController : public QObject {
    Q_OBJECT

public:
    ReviewController(ScribbleArea* canvas, QObject* parent);

    /// The log the runs append to; RunLog::defaultPath() unless set.
    void setLogPath(const QString& path);
    QString logPath() const { return logPath_; }
    /// The log changed (a run or a revert wrote to it): read it again when asked.
    void reload() { loaded_ = false; }

    /// The latest result of the photo at @p sourcePath that the log knows and
    /// that was not taken back; nothing when there is none.
    std::optional<tessaly::RunRecord> writtenRecord(const QString& sourcePath);

    /// Those of @p sourcePaths that hold a result which replaced its
    /// original (kept in the Trash): a run over them would fill the result.
    QStringList replacedByResults(const QStringList& sourcePaths);

    /**
     * Which file to read for the entry of @p sourcePath. For an entry the run
     * wrote (@p written: its mark says so) whose original still lies beside
     * the result, that original, and the entry is reviewed; otherwise
     * @p sourcePath itself. The answer is shownFile() until the next call.
     */
    QString fileToShow(const QString& sourcePath, bool written);
    /// The file the canvas's photo was read from (fileToShow()'s last answer).
    QString shownFile() const { return shownFile_; }
    /// The entry asked for last is reviewed: its before photo is the one shown.
    bool isReviewing() const { return record_.has_value(); }

    /// Puts the reviewed entry's written file over the photo shown, which is
    /// its before photo. Returns why it could not, naming the file; empty
    /// when shown (or when no entry is reviewed).
    QString showResult();
    /// The canvas shows the written result of the reviewed entry.
    bool isShown() const;
    /// Takes the result off the canvas; the before photo stays.
    void drop();

    /**
     * Takes back the latest result of each of @p sourcePaths (RunLog::revert).
     * @p reverted receives the paths taken back, @p warnings what went wrong
     * around a revert that stands (its line could not be logged). Returns a
     * line for each path that was refused or failed, naming the file and why.
     */
    QStringList revert(const QStringList& sourcePaths, QStringList* reverted,
                       QStringList* warnings);

public slots:
    /// A preview took the canvas's result layer, or gave it up.
    void previewShown(bool shown);

private:
    void maskEdited();
    void load();
    static QString keyOf(const QString& path);

    QPointer<ScribbleArea> canvas_;
    QString logPath_;
    bool loaded_ = false;
    /// The log's latest record of each photo, by its cleaned absolute path.
    QHash<QString, tessaly::RunRecord> latest_;
    QString shownFile_;
    std::optional<tessaly::RunRecord> record_; ///< of the entry reviewed
    bool layerShown_ = false; ///< the canvas's result layer is record_'s result
};
