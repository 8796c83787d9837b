#pragma once

#include "ui/thumbnailcache.h"
#include "ui/thumbnailmaker.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>

/**
 * Makes thumbnails on worker threads of its own, a few at a time, and hands
 * each result back on the GUI thread through ready(). It keeps no queue: its
 * user asks for the next photo whenever hasRoom() says a worker is free, so
 * what is asked for follows what the user sees, and a photo taken off the
 * list is simply never asked for.
 *
 * GUI thread only; makeThumbnail() runs on the workers. The destructor
 * cancels the jobs in hand and waits for them.
 */
class ThumbnailLoader : public QObject {
    Q_OBJECT

public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    /// The cache read and written; the desktop's by default.
    void setCache(const ThumbnailCache& cache) { cache_ = cache; }
    const ThumbnailCache& cache() const { return cache_; }
    void setFlavour(ThumbnailCache::Flavour flavour) { flavour_ = flavour; }
    ThumbnailCache::Flavour flavour() const { return flavour_; }

    /// A worker is free for request().
    bool hasRoom() const { return jobs.size() < capacity; }
    /// Jobs started and not yet handed back.
    int pending() const { return jobs.size(); }
    /// Starts a job for @p path unless one is in hand for it.
    void request(const QString& path);
    /// The job for @p path, if any, stops as soon as it can; its result is
    /// never handed back.
    void cancel(const QString& path);
    void cancelAll();

    /// Thumbnails made anew, and taken from the cache, since this loader began.
    int madeCount() const { return made; }
    int reusedCount() const { return reused; }

signals:
    /// The job for @p result.path has ended (not after cancel()).
    void ready(const ThumbnailResult& result);

private:
    void finished(ThumbnailResult result, const std::shared_ptr<std::atomic<bool>>& flag);

    ThumbnailCache cache_;
    ThumbnailCache::Flavour flavour_ = ThumbnailCache::Normal;
    // Photos are decoded a few at a time: they take the processor cores a
    // run or a preview would use, and a folder of large photos at once would
    // take their memory.
    int capacity = 2;
    QThreadPool pool;
    // The jobs in hand, by path, each with its cancel flag.
    QHash<QString, std::shared_ptr<std::atomic<bool>>> jobs;
    int made = 0;
    int reused = 0;
};
