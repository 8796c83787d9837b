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
 * is read again. It also keeps the memory a fill last worked in, for the next.
 *
 * Thread: any; the jobs of several previews may ask at once.
 */
class PreviewSources {
public:
    /// The photo at @p path as the run reads it (readSourceImage()).
    tessaly::SourceImage read(const QString& path);
    /// Gives up the photo kept (the scratch stays for the next one).
    void clear();

    /// A photo-sized image of @p like's size and format, its pages already
    /// in place, for a fill to work in; null when none is kept. The caller
    /// owns it (none is kept any more) until it hands one back.
    QImage takeScratch(const QImage& like);
    /// Keeps @p scratch for the next fill (one only).
    void keepScratch(QImage scratch);

private:
    QMutex mutex_;
    QString path_;
    QDateTime modified_;
    qint64 size_ = -1;
    tessaly::SourceImage source_;
    /// A fill writes into its photo: into the photo kept, that would make a
    /// copy in fresh memory, whose first touch of each page costs more, on
    /// these machines, than the fill of a small mask. This one is reused.
    QImage scratch_;
};
