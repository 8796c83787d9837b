#include "app/atomicwrite.h"

#include "app/fileattributes.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>

namespace tessaly {

namespace {
// The innermost recorder of each thread.
thread_local WriteRecorder* innermostRecorder = nullptr;
} // namespace

WriteRecorder::WriteRecorder(bool keepReplaced)
    : keepReplaced_(keepReplaced), outer_(innermostRecorder)
{
    innermostRecorder = this;
}

WriteRecorder::~WriteRecorder()
{
    innermostRecorder = outer_;
}

WriteRecorder* WriteRecorder::current()
{
    return innermostRecorder;
}

// QSaveFile writes the temporary file and renames it over the destination on
// commit (giving the new file the permissions of the file it replaces); on
// failure the temporary file is removed and the destination is untouched.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         const QString& attributesFrom)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "cannot open" << path << file.errorString();
        *error = file.errorString();
        return false;
    }
    // A full disk can end a write short without an error being recorded,
    // and commit() would then install the truncated file.
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        qDebug() << "cannot write" << path << written << "of" << bytes.size() << "bytes written";
        *error = file.errorString().isEmpty() || file.error() == QFileDevice::NoError
            ? QStringLiteral("only %1 of %2 bytes could be written (disk full or file too large)")
                  .arg(qMax<qint64>(0, written))
                  .arg(bytes.size())
            : file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    const QString like = QFileInfo::exists(path) ? path : attributesFrom;
    if (!like.isEmpty()) {
        const QString missed = copyFileAttributes(like, file.handle());
        if (!missed.isEmpty())
            qDebug() << "not carried to" << path << "from" << like << ":" << missed;
    }
    // The new file is whole in its temporary file: only now does the one it
    // replaces get its second name in the Trash, before the rename below
    // takes its path. Killed in between, both names hold the old file.
    WriteRecorder* recorder = WriteRecorder::current();
    WrittenFile record;
    if (recorder && recorder->keepsReplaced() && QFileInfo::exists(path)) {
        record.replacedSize = QFileInfo(path).size();
        QString why;
        if (!Trash::linkIn(path, &record.replaced, &why)) {
            qDebug() << "not written:" << path << "the Trash cannot take it:" << why;
            *error = QStringLiteral("the Trash cannot take the original: %1").arg(why);
            file.cancelWriting();
            file.commit();
            return false;
        }
    }
    if (!file.commit()) {
        qDebug() << "cannot write" << path << file.errorString();
        *error = file.errorString();
        Trash::forget(record.replaced);
        return false;
    }
    if (recorder) {
        const QFileInfo placed(path);
        record.path = placed.canonicalFilePath();
        record.size = bytes.size();
        record.modified = placed.lastModified();
        record.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        recorder->written_ = record;
    }
    return true;
}

} // namespace tessaly
