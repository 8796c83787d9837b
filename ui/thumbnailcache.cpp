/*
 * Reads and writes entries of the shared thumbnail cache. stampOf turns a file into its URI,
 * whole-second modification time and size, and fileNameOf names the entry from that URI under
 * normal/, large/ or the versioned fail/ folder. find and failedBefore read a PNG and accept it
 * only when matches finds the stamp in its text keys. store and recordFailure write those keys,
 * and write makes owner-only folders and replaces the file by renaming a temporary one beside it.
 */
#include "ui/thumbnailcache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace {

const QString UriKey = QStringLiteral("Thumb::URI");
const QString MTimeKey = QStringLiteral("Thumb::MTime");
const QString SizeKey = QStringLiteral("Thumb::Size");
const QString WidthKey = QStringLiteral("Thumb::Image::Width");
const QString HeightKey = QStringLiteral("Thumb::Image::Height");
// Keys of our own carry the X- prefix the cache's readers skip.
const QString ReasonKey = QStringLiteral("X-Tessaly::Reason");

// The hex MD5 of the encoded URI bytes, 32 characters plus ".png"; the same name is used in each
// flavour folder and in the failure folder.
QString fileNameOf(const ThumbnailCache::Stamp& stamp)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(stamp.uri, QCryptographicHash::Md5).toHex())
           + QStringLiteral(".png");
}

// Reads a cache file with its text keys; null when absent or no PNG.
QImage readEntry(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QImage();
    QImageReader reader(path, "png");
    // With detection off, a file by this name that is not a PNG reads as a null image instead of
    // being decoded as another format.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

bool matches(const QImage& entry, const ThumbnailCache::Stamp& stamp)
{
    if (entry.isNull() || entry.text(UriKey).toUtf8() != stamp.uri)
        return false;
    // The time may be written with a fraction by other programs.
    bool ok = false;
    // Parsed as a double and truncated, so "12.75" matches a stamp of 12; text that is no number
    // fails.
    const double mtime = entry.text(MTimeKey).toDouble(&ok);
    if (!ok || static_cast<qint64>(mtime) != stamp.mtime)
        return false;
    // Optional: when given it must agree too.
    const QString size = entry.text(SizeKey);
    // An entry without a size key still matches; one with a size key must have the stamp's size.
    return size.isEmpty() || size.toLongLong() == stamp.size;
}

} // namespace

ThumbnailCache::ThumbnailCache(QString root)
    : root_(std::move(root))
{
}

QString ThumbnailCache::defaultRoot()
{
    // $XDG_CACHE_HOME, or ~/.cache when it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/thumbnails");
}

ThumbnailCache::Stamp ThumbnailCache::stampOf(const QString& path)
{
    Stamp stamp;
    const QFileInfo info(path);
    // A missing file leaves mtime at -1, which isValid rejects, so find, failedBefore and
    // recordFailure then do nothing.
    if (!info.exists())
        return stamp;
    // cleanPath drops "." and ".." parts so one file always gives one URI; toEncoded
    // percent-encodes characters such as spaces.
    stamp.uri = QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath())).toEncoded();
    // Whole seconds, the same truncation matches applies to a stored time.
    stamp.mtime = info.lastModified().toSecsSinceEpoch();
    stamp.size = info.size();
    return stamp;
}

QString ThumbnailCache::thumbnailPath(const Stamp& stamp, Flavour flavour) const
{
    return root_ + (flavour == Large ? QStringLiteral("/large/") : QStringLiteral("/normal/"))
           + fileNameOf(stamp);
}

QString ThumbnailCache::failurePath(const Stamp& stamp) const
{
    return root_ + QStringLiteral("/fail/tessaly-" TESSALY_VERSION "/") + fileNameOf(stamp);
}

QImage ThumbnailCache::find(const Stamp& stamp, Flavour flavour) const
{
    if (!stamp.isValid())
        return QImage();
    const QImage entry = readEntry(thumbnailPath(stamp, flavour));
    return matches(entry, stamp) ? entry : QImage();
}

bool ThumbnailCache::store(const Stamp& stamp, Flavour flavour, const QImage& thumbnail,
                           QSize photoSize, QString* error) const
{
    QImage entry = thumbnail;
    entry.setText(UriKey, QString::fromUtf8(stamp.uri));
    entry.setText(MTimeKey, QString::number(stamp.mtime));
    entry.setText(SizeKey, QString::number(stamp.size));
    if (photoSize.isValid()) {
        entry.setText(WidthKey, QString::number(photoSize.width()));
        entry.setText(HeightKey, QString::number(photoSize.height()));
    }
    entry.setText(QStringLiteral("Software"), QStringLiteral("Tessaly " TESSALY_VERSION));
    return write(thumbnailPath(stamp, flavour), entry, error);
}

bool ThumbnailCache::failedBefore(const Stamp& stamp, QString* reason) const
{
    if (!stamp.isValid())
        return false;
    const QImage entry = readEntry(failurePath(stamp));
    if (!matches(entry, stamp))
        return false;
    if (reason)
        *reason = entry.text(ReasonKey);
    return true;
}

void ThumbnailCache::recordFailure(const Stamp& stamp, const QString& reason) const
{
    if (!stamp.isValid())
        return;
    // A failure record is a 1×1 transparent PNG; only its text keys are read back.
    QImage entry(1, 1, QImage::Format_ARGB32);
    entry.fill(Qt::transparent);
    entry.setText(UriKey, QString::fromUtf8(stamp.uri));
    entry.setText(MTimeKey, QString::number(stamp.mtime));
    entry.setText(SizeKey, QString::number(stamp.size));
    entry.setText(ReasonKey, reason);
    write(failurePath(stamp), entry, nullptr); // a cache: losing a record costs a retry
}

bool ThumbnailCache::write(const QString& path, const QImage& image, QString* error) const
{
    // The cache is private to the user: folders 0700, files 0600.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("cannot make the folder %1").arg(folder);
            return false;
        }
        // The folders made: this one and those between it and the root.
        for (QString made = folder; made.startsWith(root_);) {
            QFile::setPermissions(made, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QString parent = QFileInfo(made).absolutePath();
            if (parent == made)
                break;
            made = parent;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The whole PNG is encoded in memory first, so a failed encoding leaves any existing entry
    // untouched.
    if (!writer.write(image)) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    // Written beside under another name and renamed: never half a file.
    // Not synced to the disk first: a thumbnail lost to a crash is made again.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    // The temporary file sits in the target folder, so the rename stays on one filesystem.
    bool ok = file.open() && file.write(bytes) == bytes.size() && file.flush();
    if (ok) {
        // Auto-removal is turned off so closing keeps the file for the rename; if the rename
        // fails, the temporary file is removed by hand.
        file.setAutoRemove(false);
        file.close();
        ok = std::rename(QFile::encodeName(file.fileName()).constData(),
                         QFile::encodeName(path).constData())
             == 0;
        if (!ok)
            QFile::remove(file.fileName());
    }
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
