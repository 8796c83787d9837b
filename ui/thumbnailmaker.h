#pragma once

#include "ui/thumbnailcache.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

/// What a thumbnail job found out about one photo.
struct ThumbnailResult {
    QString path;       ///< the photo, as listed
    QImage thumbnail;   ///< upright, at most the cache's edge a side; null when unreadable
    QSize photoSize;    ///< the photo's size upright, as a run reads it; invalid when unknown
    QString error;      ///< why the photo cannot be read; empty when it can
    bool fromCache = false; ///< the thumbnail was the cache's, not made anew
    bool cancelled = false; ///< the job stopped before it was done
};

/**
 * Makes the thumbnail of one photo, or takes it from @p cache when the cache
 * holds a valid one, and stores what it made (or that it failed) there.
 *
 * The photo is turned upright by its Exif orientation, as a run turns it.
 * JPEG photos are decoded at a reduced scale; every check of the program's
 * image reader that keeps hostile files from costing time or memory applies.
 * Any thread; @p cancel is looked at between steps.
 */
ThumbnailResult makeThumbnail(const QString& path, const ThumbnailCache& cache,
                              ThumbnailCache::Flavour flavour,
                              const std::atomic<bool>& cancel);
