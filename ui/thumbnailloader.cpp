/*
 * Runs one pool job per requested path, each with a cancel flag that the jobs table and the worker
 * share. The worker calls makeThumbnail and queues its result back to this object's thread. There
 * finished() keeps the result only if that same flag is still the path's uncancelled entry.
 * Cancelling sets the flag and drops the entry, which frees room at once.
 */
#include "ui/thumbnailloader.h"

#include <QRunnable>

ThumbnailLoader::ThumbnailLoader(QObject* parent)
    : QObject(parent)
{
    // Half the cores, held between 1 and 2: 8 cores give 2, and one core gives 1.
    capacity = qBound(1, QThread::idealThreadCount() / 2, 2);
    pool.setMaxThreadCount(capacity);
}

ThumbnailLoader::~ThumbnailLoader()
{
    cancelAll();
    // Results still on their way are posted to this object, and go with it.
    pool.waitForDone();
}

void ThumbnailLoader::request(const QString& path)
{
    if (jobs.contains(path))
        return;
    auto flag = std::make_shared<std::atomic<bool>>(false);
    jobs.insert(path, flag);
    // Copied so the worker never reads members the GUI thread may reset.
    const ThumbnailCache cache = cache_;
    const ThumbnailCache::Flavour flavour = flavour_;
    pool.start(QRunnable::create([this, path, cache, flavour, flag] {
        ThumbnailResult result = makeThumbnail(path, cache, flavour, *flag);
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result), flag]() mutable {
                finished(std::move(result), flag);
            },
            Qt::QueuedConnection);
    }));
}

void ThumbnailLoader::cancel(const QString& path)
{
    if (const auto flag = jobs.take(path))
        *flag = true;
}

void ThumbnailLoader::cancelAll()
{
    for (const auto& flag : qAsConst(jobs))
        *flag = true;
    jobs.clear();
}

void ThumbnailLoader::finished(ThumbnailResult result,
                               const std::shared_ptr<std::atomic<bool>>& flag)
{
    // A job cancelled, and perhaps asked for again since, is not this one.
    if (*flag || jobs.value(result.path) != flag)
        return;
    jobs.remove(result.path);
    if (!result.thumbnail.isNull())
        ++(result.fromCache ? reused : made);
    emit ready(result);
}
