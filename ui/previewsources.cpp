#include "ui/previewsources.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <utility>

tessaly::SourceImage PreviewSources::read(const QString& path)
{
    const QFileInfo file(path);
    const QDateTime modified = file.lastModified();
    const qint64 size = file.size();
    {
        QMutexLocker lock(&mutex_);
        if (path == path_ && modified == modified_ && size == size_)
            return source_;
        // The photo kept is no longer wanted: its memory goes before the
        // next one is read.
        source_ = tessaly::SourceImage();
        path_.clear();
    }
    // Read outside the lock: another job may be waiting for a photo kept.
    tessaly::SourceImage source = tessaly::readSourceImage(path);
    QMutexLocker lock(&mutex_);
    path_ = path;
    modified_ = modified;
    size_ = size;
    source_ = source;
    return source;
}

void PreviewSources::clear()
{
    QMutexLocker lock(&mutex_);
    source_ = tessaly::SourceImage();
    path_.clear();
}

QImage PreviewSources::takeScratch(const QImage& like)
{
    QMutexLocker lock(&mutex_);
    if (scratch_.size() != like.size() || scratch_.format() != like.format())
        return {};
    return std::exchange(scratch_, QImage());
}

void PreviewSources::keepScratch(QImage scratch)
{
    QMutexLocker lock(&mutex_);
    scratch_ = std::move(scratch);
}
