#include "app/trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

QString TrashedFile::trashFolder() const
{
    return filesPath.isEmpty() ? QString() : QFileInfo(QFileInfo(filesPath).path()).path();
}

namespace {

// A trash entry's name may be taken by a file that is not ours at any moment:
// names are tried in turn, up to this many.
constexpr int MaxNameTries = 10000;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool statOf(const QString& path, struct stat* info)
{
    return ::stat(encoded(path).constData(), info) == 0;
}

// The device of @p path, or of its nearest existing folder above it.
bool deviceOfNearest(QString path, dev_t* device)
{
    struct stat info {};
    while (!statOf(path, &info)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
    *device = info.st_dev;
    return true;
}

// The top folder of the file system that holds @p path (an existing path).
QString topFolderOf(const QString& path, dev_t device)
{
    QString top = QFileInfo(path).absoluteFilePath();
    for (;;) {
        const QString parent = QFileInfo(top).path();
        struct stat info {};
        if (parent == top || !statOf(parent, &info) || info.st_dev != device)
            return top;
        top = parent;
    }
}

// files/ and info/ in @p folder, made (private to the user) when missing.
bool makeTrashFolders(const QString& folder, QString* error)
{
    for (const QString& sub : {QStringLiteral("/files"), QStringLiteral("/info")}) {
        const QString path = folder + sub;
        if (QFileInfo(path).isDir())
            continue;
        // Each level private: the Trash shows what the user threw away.
        QString made = path;
        QStringList missing;
        while (!QFileInfo::exists(made)) {
            missing.prepend(made);
            made = QFileInfo(made).path();
        }
        for (const QString& level : missing) {
            if (::mkdir(encoded(level).constData(), 0700) != 0 && errno != EEXIST) {
                *error = QStringLiteral("the Trash folder %1 cannot be made: %2")
                             .arg(level, systemError(errno));
                return false;
            }
        }
    }
    return true;
}

// A folder that is what it says and not a link to elsewhere.
bool isRealFolder(const QString& path, struct stat* info)
{
    return ::lstat(encoded(path).constData(), info) == 0 && S_ISDIR(info->st_mode);
}

// The entry names tried for @p fileName: photo.jpg, photo.2.jpg, ...
QString candidateName(const QString& fileName, int attempt)
{
    if (attempt == 1)
        return fileName;
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fileName + QLatin1Char('.') + QString::number(attempt);
    return fileName.left(dot) + QLatin1Char('.') + QString::number(attempt) + fileName.mid(dot);
}

// Writes the record of @p original under a free name in @p folder's info/
// (taken with O_EXCL, so that no other process takes it too) and returns the
// entry, files path still empty of a file. Empty on failure, with @p error.
TrashedFile reserveEntry(const QString& folder, const QString& original, int* attempt,
                         QString* error)
{
    const QString fileName = QFileInfo(original).fileName();
    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/")
        + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1()
        + "\n";
    for (; *attempt <= MaxNameTries; ++*attempt) {
        const QString name = candidateName(fileName, *attempt);
        TrashedFile entry;
        entry.filesPath = folder + QStringLiteral("/files/") + name;
        entry.infoPath = folder + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        entry.originalPath = original;
        const int fd = ::open(encoded(entry.infoPath).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *error = QStringLiteral("its record %1 cannot be written: %2")
                         .arg(entry.infoPath, systemError(errno));
            return {};
        }
        const ssize_t written = ::write(fd, record.constData(), static_cast<size_t>(record.size()));
        const int writeError = errno;
        const bool closed = ::close(fd) == 0;
        if (written != record.size() || !closed) {
            ::unlink(encoded(entry.infoPath).constData());
            *error = QStringLiteral("its record %1 cannot be written: %2")
                         .arg(entry.infoPath,
                              written < 0 ? systemError(writeError) : systemError(ENOSPC));
            return {};
        }
        // A file of that name without a record (left by another program).
        struct stat info {};
        if (::lstat(encoded(entry.filesPath).constData(), &info) == 0) {
            ::unlink(encoded(entry.infoPath).constData());
            continue;
        }
        return entry;
    }
    *error = QStringLiteral("no free name for %1 in %2").arg(fileName, folder);
    return {};
}

// Places @p path (its link itself, not the target) in the Trash under a
// second name, with its record for @p original.
bool placeLink(const QString& path, const QString& original, TrashedFile* kept, QString* error)
{
    QString why;
    const QString folder = Trash::folderFor(path, &why);
    if (folder.isEmpty()) {
        *error = why;
        return false;
    }
    for (int attempt = 1; attempt <= MaxNameTries; ++attempt) {
        TrashedFile entry = reserveEntry(folder, original, &attempt, &why);
        if (entry.isEmpty()) {
            *error = why;
            return false;
        }
        if (::link(encoded(path).constData(), encoded(entry.filesPath).constData()) == 0) {
            *kept = entry;
            return true;
        }
        const int code = errno;
        ::unlink(encoded(entry.infoPath).constData());
        if (code != EEXIST) {
            *error = QStringLiteral("%1 cannot be placed in %2: %3")
                         .arg(path, folder, systemError(code));
            return false;
        }
    }
    *error = QStringLiteral("no free name for %1 in %2").arg(path, folder);
    return false;
}

} // namespace

namespace Trash {

QString homeFolder()
{
    // The data folder the run log lies in too ($XDG_DATA_HOME, or
    // ~/.local/share); in Qt's test mode a test one.
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/Trash"));
}

QString folderFor(const QString& path, QString* error)
{
    struct stat file {};
    if (!statOf(path, &file)) {
        *error = QStringLiteral("%1 cannot be found: %2").arg(path, systemError(errno));
        return {};
    }
    const QString home = homeFolder();
    dev_t homeDevice = 0;
    if (deviceOfNearest(home, &homeDevice) && homeDevice == file.st_dev)
        return makeTrashFolders(home, error) ? home : QString();

    const QString top = topFolderOf(path, file.st_dev);
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
    struct stat info {};
    // A shared Trash is used only as its administrator set it up: a real,
    // sticky folder (no one can remove another user's folder in it).
    if (isRealFolder(shared, &info) && (info.st_mode & S_ISVTX) != 0) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (makeTrashFolders(own, error))
            return own;
        return {};
    }
    const QString own = QDir(top).filePath(QStringLiteral(".Trash-") + uid);
    if (isRealFolder(own, &info) && info.st_uid == ::getuid())
        return makeTrashFolders(own, error) ? own : QString();
    *error = QStringLiteral("there is no Trash on the file system of %1 (%2 is on another)")
                 .arg(top, home);
    return {};
}

bool linkIn(const QString& path, TrashedFile* kept, QString* error)
{
    // The file itself, as the file manager would restore it: a link's target.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) {
        *error = QStringLiteral("%1 cannot be found").arg(path);
        return false;
    }
    return placeLink(target, target, kept, error);
}

bool moveIn(const QString& path, TrashedFile* kept, QString* error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    TrashedFile entry;
    if (!placeLink(absolute, absolute, &entry, error))
        return false;
    if (::unlink(encoded(absolute).constData()) != 0) {
        *error = QStringLiteral("%1 cannot be removed: %2").arg(absolute, systemError(errno));
        forget(entry);
        return false;
    }
    *kept = entry;
    return true;
}

void forget(const TrashedFile& kept)
{
    if (kept.isEmpty())
        return;
    // The record last, as it was written first.
    ::unlink(encoded(kept.filesPath).constData());
    ::unlink(encoded(kept.infoPath).constData());
}

bool holds(const TrashedFile& kept)
{
    struct stat info {};
    return !kept.isEmpty() && ::lstat(encoded(kept.filesPath).constData(), &info) == 0
        && ::lstat(encoded(kept.infoPath).constData(), &info) == 0;
}

bool restore(const TrashedFile& kept, const QString& to, QString* error)
{
    if (::rename(encoded(kept.filesPath).constData(), encoded(to).constData()) != 0) {
        *error = QStringLiteral("%1 cannot be put back as %2: %3")
                     .arg(kept.filesPath, to, systemError(errno));
        return false;
    }
    ::unlink(encoded(kept.infoPath).constData());
    return true;
}

} // namespace Trash

} // namespace tessaly
