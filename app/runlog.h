#pragma once

#include "app/atomicwrite.h"
#include "app/batchrun.h"
#include "app/trash.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <mutex>
#include <optional>

namespace tessaly {

/// What became of one photo of one run, as the run log keeps it.
struct RunRecord {
    QString runId;           ///< the same for every photo of one run
    QDateTime time;          ///< when the photo ended (UTC)
    QString sourcePath;      ///< the photo, as the run was given it
    ImageOutcome outcome = ImageOutcome::NotStarted;
    bool reverted = false;   ///< a later revert took this result back
    QString reason;          ///< ImageResult::reason
    QString outputPath;      ///< where the result was, or would have been, written
    int destinationMode = RenameBesideSource;
    /// The original in the Trash, when the result replaced it there; empty
    /// when the original was kept at its path (or nothing was written).
    TrashedFile original;
    qint64 originalSize = -1; ///< the original's size in bytes, when kept in the Trash
    /// The file the run wrote at outputPath: its size, modification time and
    /// SHA-256, to tell it from a file put there since. Size -1 unless written.
    qint64 writtenSize = -1;
    QDateTime writtenModified;
    QByteArray writtenSha256;  ///< raw bytes

    bool isWritten() const { return outcome == ImageOutcome::Written && !reverted; }
};

/// The record of @p sourcePath, photo of run @p runId written in
/// @p destinationMode, as it ended with @p result; @p written is what its
/// write left (WriteRecorder), read only when the photo was written.
RunRecord recordOf(const QString& runId, const QString& sourcePath, int destinationMode,
                   const ImageResult& result, const WrittenFile& written);

/**
 * Where the photo as it was before the run lies now, to show beside the
 * result: the Trash's copy when the result replaced it, otherwise its source
 * path. Empty for a record without a written result.
 */
QString originalPathOf(const RunRecord& record);

/// Why @p record cannot be reverted now (the result changed on disk since,
/// the Trash no longer holds the original, ...), naming the file; empty when
/// it can.
QString revertRefusal(const RunRecord& record);

/**
 * Takes back the result of @p record. When it replaced its original, the
 * original comes back from the Trash to its path and the result goes into
 * the Trash in its place; otherwise the result file is moved to the Trash.
 * Refuses (revertRefusal()) when the file at the output path is no longer the
 * one the run wrote, or the Trash no longer holds the original.
 * Does not write the log: RunLog::revert() does both.
 * @return false, with @p error naming the file and why, when refused or failed.
 */
bool revertResult(const RunRecord& record, QString* error);

/**
 * The run log: every photo of every run, one JSON object a line, appended
 * and never rewritten, so that a result can be taken back after the program
 * was closed. The window and the command line append to the same file.
 *
 * Thread: append() and revert() may be called on several threads at once;
 * each line is written with one write to a file opened for appending, so
 * lines of several processes never mix.
 */
class RunLog {
    Q_DECLARE_TR_FUNCTIONS(RunLog)

public:
    /// The log at @p path; nothing is read or written yet.
    explicit RunLog(QString path = defaultPath());

    /// runs.log in the window's data folder (the command line uses it too).
    static QString defaultPath();
    /// A new run's id: its start time and the process.
    static QString newRunId();

    QString path() const { return path_; }

    /// Appends one line. @return false, with @p error, when it cannot.
    bool append(const RunRecord& record, QString* error);

    /// Every record of the log, oldest first; lines that cannot be read are
    /// passed over (@p error, when given, then says how many).
    QVector<RunRecord> records(QString* error = nullptr) const;

    /// The latest record whose output path is @p outputPath (compared as
    /// cleaned absolute paths), reverts included; nothing when there is none.
    std::optional<RunRecord> latestFor(const QString& outputPath) const;
    /// The latest record of the photo @p sourcePath (compared the same way),
    /// whatever its output; nothing when there is none.
    std::optional<RunRecord> latestFromSource(const QString& sourcePath) const;

    /// revertResult(), and on success a line that marks the result reverted.
    /// A log that cannot be written then is told in @p error, but the revert
    /// stands and true is returned.
    bool revert(const RunRecord& record, QString* error);

private:
    QString path_;
    std::mutex mutex_;
};

} // namespace tessaly
