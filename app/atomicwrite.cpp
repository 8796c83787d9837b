#include "app/atomicwrite.h"

#include "app/fileattributes.h"

#include <QDebug>
#include <QFileInfo>
#include <QSaveFile>

namespace tessaly {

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
    if (!file.commit()) {
        qDebug() << "cannot write" << path << file.errorString();
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tessaly
