/*
 * Keeps recent preview results, most recent first, under one mutex so jobs on several threads may
 * look up and add them. keyOf reads the file's time and size and hashes the mask's rows, then the
 * donor's rows seeded with that hash, so a change in either layer changes the key. A hit in find
 * moves to the front; insert replaces an equal key and trims the back.
 */
#include "ui/previewcache.h"

#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>

namespace {

// Hashes @p layer's rows within @p window (clipped to the layer).
quint64 hashRows(const QImage& layer, const QRect& window, quint64 seed)
{
    const QRect area = window & layer.rect();
    if (area.isEmpty())
        return seed;
    const auto bytes = static_cast<size_t>(area.width()) * 4;
    quint64 hash = seed;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = layer.constScanLine(y) + static_cast<ptrdiff_t>(area.left()) * 4;
        // Rows fold in order, so swapping two rows changes the hash.
        hash = hash * 1099511628211ULL + qHashBits(row, bytes, static_cast<uint>(hash));
    }
    return hash;
}

} // namespace

PreviewKey PreviewCache::keyOf(const PreviewRequest& request)
{
    PreviewKey key;
    const QFileInfo file(request.path);
    key.path = request.path;
    key.modified = file.lastModified();
    key.size = file.size();
    key.window = request.window;
    key.levelCount = request.inputs.levelCount;
    const quint64 mask = hashRows(request.inputs.maskLayer, request.window, 14695981039346656037ULL);
    key.layers = hashRows(request.inputs.donorLayer, request.window, mask);
    return key;
}

std::optional<PreviewResult> PreviewCache::find(const PreviewKey& key)
{
    QMutexLocker lock(&mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // Copied before erase invalidates the iterator.
            auto entry = *it;
            entries_.erase(it);
            entries_.push_front(entry);
            return entry.second;
        }
    }
    return std::nullopt;
}

void PreviewCache::insert(const PreviewKey& key, const PreviewResult& result)
{
    QMutexLocker lock(&mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            break;
        }
    }
    entries_.emplace_front(key, result);
    // With capacity 6, a seventh insert drops the least recently used; capacity zero keeps
    // nothing.
    while (static_cast<int>(entries_.size()) > capacity_)
        entries_.pop_back();
}

void PreviewCache::clear()
{
    QMutexLocker lock(&mutex_);
    entries_.clear();
}

int PreviewCache::count()
{
    QMutexLocker lock(&mutex_);
    return static_cast<int>(entries_.size());
}
