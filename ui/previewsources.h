#pragma once

#include "app/batchrun.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

/**
 * The photo a preview last read, kept for the next preview of the same file:
 * each change of the mask fills the photo again, and reading a large photo
 * takes longer than filling a small mask. One photo only: stepping to another
 * photo replaces it. A file changed on disk (its size or modification time)
 * is read again.
 *
 * Thread: any; the jobs of several previews may ask at once.
 */
class PreviewSources {
public:
    /// The photo at @p path as the run reads it (readSourceImage()).
    tessaly::SourceImage read(const QString& path);
    /// Gives up the photo kept.
    void clear();

private:
    QMutex mutex_;
    QString path_;
    QDateTime modified_;
    qint64 size_ = -1;
    tessaly::SourceImage source_;
};
