#pragma once

#include "ui/previewjob.h"

#include <QDateTime>
#include <QMutex>
#include <QRect>
#include <QString>

#include <deque>
#include <optional>

/// What makes two previews the same: the photo's file as it is on disk, the
/// layers within the preview's window and the fill's settings.
struct PreviewKey {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    QRect window;
    int levelCount = 0;
    /// A hash of the mask and donor layers within the window.
    quint64 layers = 0;

    bool operator==(const PreviewKey& other) const
    {
        return path == other.path && modified == other.modified && size == other.size
            && window == other.window && levelCount == other.levelCount && layers == other.layers;
    }
};

/**
 * The last few previews, so that stepping back and forth through the list
 * shows each photo's preview at once. A preview holds only its window of the
 * photo, so a few of them cost little beside the photo shown.
 *
 * Thread: any; the jobs look results up and add them on their threads.
 */
class PreviewCache {
public:
    explicit PreviewCache(int capacity) : capacity_(capacity) {}

    /// The key of @p request as it stands now (reads the file's size and
    /// time, and hashes the layers within the window).
    static PreviewKey keyOf(const PreviewRequest& request);

    /// The result kept for @p key, if any.
    std::optional<PreviewResult> find(const PreviewKey& key);
    /// Keeps @p result, forgetting the least recently used beyond capacity.
    void insert(const PreviewKey& key, const PreviewResult& result);
    /// Forgets every result (the fill's settings changed).
    void clear();
    int count();

private:
    QMutex mutex_;
    const int capacity_;
    std::deque<std::pair<PreviewKey, PreviewResult>> entries_; ///< most recent first
};
