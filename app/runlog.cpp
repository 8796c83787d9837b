/*
 * Keeps an append-only log of runs, one compact JSON line per image, and undoes a run's written
 * result from it. recordOf() turns an image's outcome and the facts of the written file into a
 * RunRecord, and append() adds it as one line under mutex_. records() reads every line back, and
 * latestFor() and latestFromSource() pick the newest record for a path. revert() first asks
 * revertRefusal() whether the file on disk and the Trash still match the record, then moves files
 * through Trash, then appends a copy of the record marked reverted.
 */
#include "app/runlog.h"

#include "app/settingskeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tessaly {

namespace {

// Only "written" is read back as such; the others are kept for the reader.
ImageOutcome outcomeNamed(const QString& name)
{
    // A name not among these five, such as the empty text a missing "outcome" key reads as, falls
    // through to NotStarted.
    for (const ImageOutcome outcome :
         {ImageOutcome::Written, ImageOutcome::OtherSize, ImageOutcome::Unreadable,
          ImageOutcome::NotWritten, ImageOutcome::Interrupted})
        if (name == outcomeName(outcome))
            return outcome;
    return ImageOutcome::NotStarted;
}

// Makes paths given from different working folders compare equal by making them absolute and
// removing "." and ".." parts; symbolic links are not followed.
QString pathKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QJsonObject toJson(const RunRecord& record)
{
    QJsonObject object{{QStringLiteral("run"), record.runId},
                       {QStringLiteral("time"), record.time.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("source"), record.sourcePath},
                       {QStringLiteral("outcome"), outcomeName(record.outcome)},
                       {QStringLiteral("reason"), record.reason},
                       {QStringLiteral("output"), record.outputPath},
                       {QStringLiteral("mode"), record.destinationMode}};
    // Absent unless true; fromJson reads an absent key as false, so both sides agree.
    if (record.reverted)
        object.insert(QStringLiteral("reverted"), true);
    // The Trash fields appear only when the run moved an original there; when they are absent,
    // fromJson reads them as empty strings.
    if (!record.original.isEmpty()) {
        object.insert(QStringLiteral("trashed"), record.original.filesPath);
        object.insert(QStringLiteral("trashinfo"), record.original.infoPath);
        object.insert(QStringLiteral("original"), record.original.originalPath);
        object.insert(QStringLiteral("originalSize"), record.originalSize);
    }
    // A negative size means no file facts were kept, and then none are stored. The time is stored
    // in UTC and the hash as hex text.
    if (record.writtenSize >= 0) {
        object.insert(QStringLiteral("size"), record.writtenSize);
        object.insert(QStringLiteral("modified"),
                      record.writtenModified.toUTC().toString(Qt::ISODateWithMs));
        object.insert(QStringLiteral("sha256"), QString::fromLatin1(record.writtenSha256.toHex()));
    }
    return object;
}

// A line counts as a record only with a run id and an output path; other keys may be missing and
// take the defaults below.
bool fromJson(const QJsonObject& object, RunRecord* record)
{
    const auto text = [&object](const char* key) {
        return object.value(QLatin1String(key)).toString();
    };
    record->runId = text("run");
    record->time = QDateTime::fromString(text("time"), Qt::ISODateWithMs);
    record->sourcePath = text("source");
    record->outcome = outcomeNamed(text("outcome"));
    record->reverted = object.value(QLatin1String("reverted")).toBool();
    record->reason = text("reason");
    record->outputPath = text("output");
    record->destinationMode = object.value(QLatin1String("mode")).toInt(RenameBesideSource);
    record->original.filesPath = text("trashed");
    record->original.infoPath = text("trashinfo");
    record->original.originalPath = text("original");
    // JSON numbers come back as doubles; a missing key gives -1, the same "nothing kept" value
    // toJson leaves out.
    record->originalSize =
        static_cast<qint64>(object.value(QLatin1String("originalSize")).toDouble(-1));
    record->writtenSize = static_cast<qint64>(object.value(QLatin1String("size")).toDouble(-1));
    record->writtenModified = QDateTime::fromString(text("modified"), Qt::ISODateWithMs);
    record->writtenSha256 = QByteArray::fromHex(text("sha256").toLatin1());
    return !record->runId.isEmpty() && !record->outputPath.isEmpty();
}

// The SHA-256 of the file at @p path, or empty when it cannot be read.
QByteArray fileSha256(const QString& path)
{
    // addData() reads the file to its end; a read that fails makes the hash unusable, so empty is
    // returned and never equals a stored hash.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

} // namespace

RunRecord recordOf(const QString& runId, const QString& sourcePath, int destinationMode,
                   const ImageResult& result, const WrittenFile& written)
{
    RunRecord record;
    record.runId = runId;
    record.time = QDateTime::currentDateTimeUtc();
    // Absolute, so that a revert from another folder finds the files.
    record.sourcePath = QFileInfo(sourcePath).absoluteFilePath();
    record.outcome = result.outcome;
    record.reason = result.reason;
    record.outputPath = QFileInfo(result.outputPath).absoluteFilePath();
    record.destinationMode = destinationMode;
    // Only a written result with a known size gets the file's facts; any other outcome leaves them
    // at RunRecord's defaults.
    if (result.outcome == ImageOutcome::Written && written.size >= 0) {
        record.original = written.replaced;
        record.originalSize = record.original.isEmpty() ? -1 : written.replacedSize;
        record.writtenSize = written.size;
        record.writtenModified = written.modified;
        record.writtenSha256 = written.sha256;
    }
    return record;
}

// With nothing trashed, the original is the source file left in place; otherwise it is the copy
// held in the Trash.
QString originalPathOf(const RunRecord& record)
{
    if (!record.isWritten())
        return {};
    return record.original.isEmpty() ? record.sourcePath : record.original.filesPath;
}

// Empty when the revert may go ahead. Cheap checks come before the hash, which reads the whole
// file.
QString revertRefusal(const RunRecord& record)
{
    const QString output = record.outputPath;
    if (record.reverted)
        return RunLog::tr("%1 was already reverted.").arg(output);
    if (record.outcome != ImageOutcome::Written || record.writtenSize < 0)
        return RunLog::tr("%1 was not written by that run.").arg(output);
    const QFileInfo onDisk(output);
    if (!onDisk.exists())
        return RunLog::tr("%1 is no longer there.").arg(output);
    // Size first: it needs no reading. The hash tells an edit that kept it.
    if (onDisk.size() != record.writtenSize || fileSha256(output) != record.writtenSha256)
        return RunLog::tr("%1 has changed since the run wrote it.").arg(output);
    // A result that replaced its source without keeping it is all there
    // is of the photo: moving it to the Trash would take back nothing.
    if (record.original.isEmpty() && pathKey(output) == pathKey(record.sourcePath))
        return RunLog::tr("The original of %1 was not kept in the Trash.").arg(output);
    // The Trash entry must still exist and keep the size recorded when the original was moved in,
    // so a swapped file is not restored.
    if (!record.original.isEmpty()) {
        if (!Trash::holds(record.original)
            || QFileInfo(record.original.filesPath).size() != record.originalSize)
            return RunLog::tr("The Trash no longer holds the original of %1 (%2).")
                .arg(output, record.original.filesPath);
    }
    return {};
}

bool revertResult(const RunRecord& record, QString* error)
{
    const QString refusal = revertRefusal(record);
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    QString why;
    // No original was trashed, so the result sits beside a source that was never touched, and
    // trashing the result is the whole revert.
    if (record.original.isEmpty()) {
        TrashedFile result;
        if (!Trash::moveIn(record.outputPath, &result, &why)) {
            *error = RunLog::tr("%1 cannot be moved to the Trash: %2").arg(record.outputPath, why);
            return false;
        }
        return true;
    }
    // The result goes into the Trash as well, so that the revert can itself
    // be undone from the file manager; the original then takes the path
    // back in one rename.
    TrashedFile result;
    if (!Trash::linkIn(record.outputPath, &result, &why)) {
        *error = RunLog::tr("%1 cannot be moved to the Trash: %2").arg(record.outputPath, why);
        return false;
    }
    // A record without the original's former path puts the original back at the output's path.
    const QString to = record.original.originalPath.isEmpty() ? record.outputPath
                                                               : record.original.originalPath;
    if (!Trash::restore(record.original, to, &why)) {
        Trash::forget(result);
        *error = RunLog::tr("The original of %1 cannot be put back: %2").arg(record.outputPath, why);
        return false;
    }
    return true;
}

RunLog::RunLog(QString path) : path_(std::move(path)) {}

QString RunLog::defaultPath()
{
    // The window's data folder, named here so that the command line, which
    // has an application name of its own, writes the same log.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1Char('/') + AppIdentity::Organisation + QLatin1Char('/') + AppIdentity::Name
        + QStringLiteral("/runs.log");
}

// UTC time to the millisecond, the process id and 16 random bits in hex; for example, a random
// value of 0x1A2B3C4D keeps 0x3C4D and gives "3c4d", with no leading zeros.
QString RunLog::newRunId()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmss.zzzZ"))
        + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QString::number(QRandomGenerator::global()->generate() & 0xFFFFu, 16);
}

// The line is built before the lock is taken, so the lock is held only for the file work. The
// folder is made on every call, in case it was removed between runs.
bool RunLog::append(const RunRecord& record, QString* error)
{
    const QByteArray line = QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard<std::mutex> lock(mutex_);
    const QString folder = QFileInfo(path_).path();
    if (!QDir().mkpath(folder)) {
        *error = tr("%1 cannot be made.").arg(folder);
        return false;
    }
    // One write to a file opened for appending: a line lands whole after
    // every other, whichever process writes it.
    const int fd = ::open(QFile::encodeName(path_).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = tr("%1 cannot be opened: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // errno is saved before close(), which may overwrite it.
    const ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    const int code = errno;
    const bool closed = ::close(fd) == 0;
    // A short write sets no errno, so it is reported as ENOSPC; a failed close with a full write
    // is reported the same way.
    if (written != line.size() || !closed) {
        *error = tr("%1 cannot be written: %2")
                     .arg(path_, QString::fromLocal8Bit(std::strerror(written < 0 ? code : ENOSPC)));
        return false;
    }
    return true;
}

// A missing or unopenable log gives an empty list and no error. Blank lines are skipped, and lines
// that are not a valid record are only counted.
QVector<RunRecord> RunLog::records(QString* error) const
{
    QVector<RunRecord> all;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return all;
    int unreadable = 0;
    while (!file.atEnd()) {
        // trimmed() drops the newline and any carriage return before parsing.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        RunRecord record;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject() && fromJson(document.object(), &record))
            all.append(record);
        else
            ++unreadable;
    }
    if (error && unreadable > 0)
        *error = tr("%n line(s) of %1 cannot be read.", nullptr, unreadable).arg(path_);
    return all;
}

// Scans from the end, so the last appended line wins. After revert(), that is the record marked
// reverted, and revertRefusal() then refuses a second revert.
std::optional<RunRecord> RunLog::latestFor(const QString& outputPath) const
{
    const QString key = pathKey(outputPath);
    const QVector<RunRecord> all = records();
    for (auto record = all.crbegin(); record != all.crend(); ++record)
        if (pathKey(record->outputPath) == key)
            return *record;
    return std::nullopt;
}

// Same newest-first search, matched on the source path instead of the output.
std::optional<RunRecord> RunLog::latestFromSource(const QString& sourcePath) const
{
    const QString key = pathKey(sourcePath);
    const QVector<RunRecord> all = records();
    for (auto record = all.crbegin(); record != all.crend(); ++record)
        if (pathKey(record->sourcePath) == key)
            return *record;
    return std::nullopt;
}

// The files are reverted before the log is written. When the append fails, this still returns
// true, with @p error set, so callers must read the error on success too.
bool RunLog::revert(const RunRecord& record, QString* error)
{
    if (!revertResult(record, error))
        return false;
    RunRecord reverted = record;
    reverted.reverted = true;
    // The reverted copy carries the time of the revert, not that of the run.
    reverted.time = QDateTime::currentDateTimeUtc();
    QString why;
    if (!append(reverted, &why))
        *error = tr("Reverted, but the run log cannot say so: %1").arg(why);
    return true;
}

} // namespace tessaly
