#include "app/batchexecutor.h"

#include "engine/inpaint.h"
#include "engine/memorybudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace tessaly {

namespace {

// One text per file, whichever way a path names it: the canonical path of
// its folder with the file's name, or the file's own canonical path when it
// is a link. A result not written yet has a key too. Each folder is resolved
// once, and nothing asks for the working folder per file: with tens of
// thousands of photos, that would take longer than everything else.
class FileKeys {
public:
    QString keyOf(const QString& path)
    {
        struct stat info = {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (!canonical.isEmpty())
                return canonical;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : path.left(std::max(slash, 1));
        auto known = folders_.constFind(folder);
        if (known == folders_.constEnd()) {
            const QFileInfo folderInfo(folder);
            const QString canonical = folderInfo.canonicalFilePath();
            known = folders_.insert(folder, canonical.isEmpty()
                                                ? QDir::cleanPath(folderInfo.absoluteFilePath())
                                                : canonical);
        }
        return *known + QLatin1Char('/') + path.mid(slash + 1);
    }

private:
    QHash<QString, QString> folders_; // a folder as written, its canonical path
};

} // namespace

std::vector<std::vector<int>> orderingConstraints(const QStringList& paths,
                                                  const QStringList& outputs)
{
    const int n = static_cast<int>(paths.size());
    std::vector<QString> reads(static_cast<std::size_t>(n)), writes(static_cast<std::size_t>(n));
    QHash<QString, std::vector<int>> touching;
    FileKeys keys;
    for (int i = 0; i < n; ++i) {
        reads[static_cast<std::size_t>(i)] = keys.keyOf(paths.at(i));
        writes[static_cast<std::size_t>(i)] = keys.keyOf(outputs.at(i));
    }
    std::vector<std::vector<int>> waitFor(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        for (const QString* key : {&reads[uj], &writes[uj]}) {
            for (const int i : touching.value(*key)) {
                const auto ui = static_cast<std::size_t>(i);
                // Two readers of one file need no order; a writer on either
                // side does.
                const bool conflict = writes[ui] == *key || writes[uj] == *key;
                if (conflict && (waitFor[uj].empty() || waitFor[uj].back() != i))
                    waitFor[uj].push_back(i);
            }
        }
        touching[reads[uj]].push_back(j);
        if (writes[uj] != reads[uj])
            touching[writes[uj]].push_back(j);
    }
    return waitFor;
}

std::uint64_t photoMemoryEstimate(const RunInputs& inputs)
{
    const QImage& mask = inputs.maskLayer;
    const QRect area = inputs.maskRect.united(inputs.donorRect);
    const auto part = [&area](const QImage& layer) {
        return ConstPixels32(layer.constScanLine(area.top()) + 4 * area.left(), area.width(),
                             area.height(), layer.bytesPerLine());
    };
    const FillLayers layers{part(mask), part(inputs.donorLayer), area.x(), area.y()};
    const std::uint64_t photo = std::uint64_t{4} * static_cast<std::uint64_t>(mask.width())
                              * static_cast<std::uint64_t>(mask.height());
    const std::uint64_t fill =
        fillMemoryEstimate(mask.width(), mask.height(), layers, inputs.levelCount);
    // JPEG photos read as their blocks (BatchRun::readsJpegBlocks()) are
    // never decoded whole. A baseline photo holds its coded data and its
    // result, well under a photo together; a progressive one, planned for
    // here as the most, its coefficients, two bytes each, 64 for every 8 x 8
    // block of every component: 6 bytes a pixel at 4:4:4 (1.5 photos of 4
    // bytes a pixel), 3 at 4:2:0; and each the decoded part the fill reads, a
    // few times over (stored, upright, the piece coded anew). Any other file
    // of the list, and a JPEG photo that falls back, is decoded whole.
    const bool blocksOnly = readsJpegBlocks(inputs.keepJpegBlocks, inputs.placement,
                                            inputs.locateRadius, inputs.blendEdges)
                         && std::all_of(inputs.paths.cbegin(), inputs.paths.cend(),
                                        [](const QString& path) {
                                            const QString suffix = QFileInfo(path).suffix().toLower();
                                            return suffix == QLatin1String("jpg")
                                                || suffix == QLatin1String("jpeg");
                                        });
    if (blocksOnly) {
        const PixelRect reads =
            fillReadArea(mask.width(), mask.height(), layers, inputs.levelCount);
        const std::uint64_t decoded = reads.isEmpty()
            ? 0
            : std::uint64_t{4} * static_cast<std::uint64_t>(reads.width())
                  * static_cast<std::uint64_t>(reads.height());
        return fill + photo * 3 / 2 + photo / 2 + 4 * decoded;
    }
    return fill + 3 * photo;
}

BatchExecutor::BatchExecutor(QStringList paths, const QStringList& outputs, int jobs,
                             Reader reader)
    : paths_(std::move(paths))
    , waitFor_(orderingConstraints(paths_, outputs))
    , reader_(std::move(reader))
    , finished_(static_cast<std::size_t>(paths_.size()), false)
{
    const int threads = std::min(jobs, processorCores());
    const int helpers = std::min(threads - 1, static_cast<int>(paths_.size()));
    for (int t = 0; t < helpers; ++t)
        threads_.emplace_back([this] { work(); });
}

BatchExecutor::~BatchExecutor()
{
    abandon();
}

void BatchExecutor::limitPhotosAtOnce(int count, std::uint64_t perPhoto)
{
    std::lock_guard<std::mutex> lock(mutex_);
    atOnce_ = std::max(count, 1);
    perPhoto_ = perPhoto;
}

void BatchExecutor::start(BatchRun& run)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        run_ = &run;
    }
    changed_.notify_all();
}

void BatchExecutor::finish()
{
    work();
    join();
}

void BatchExecutor::run(BatchRun& run)
{
    if (run.inputs().maskRect.isEmpty()) {
        abandon();
        run.run();
        return;
    }
    run.startClock();
    start(run);
    finish();
}

void BatchExecutor::abandon()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
    join();
}

void BatchExecutor::join()
{
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
}

// The run, once started; null when abandoned.
BatchRun* BatchExecutor::awaitRun()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return run_ || abandoned_; });
    return abandoned_ ? nullptr : run_;
}

// Waits for a place among the photos being filled. A thread holding a place
// waits for nothing else, so places always come free.
void BatchExecutor::admit()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        return abandoned_
            || mayStartAnother(filling_, atOnce_, perPhoto_ != 0 ? availableMemory() : 0,
                               perPhoto_);
    });
    ++filling_;
}

void BatchExecutor::leave()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --filling_;
    }
    changed_.notify_all();
}

// Waits until the photos @p index depends on have finished; false when
// abandoned meanwhile.
bool BatchExecutor::awaitEarlier(int index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] {
        if (abandoned_)
            return true;
        for (const int i : waitFor_[static_cast<std::size_t>(index)])
            if (!finished_[static_cast<std::size_t>(i)])
                return false;
        return true;
    });
    return !abandoned_;
}

void BatchExecutor::work()
{
    for (;;) {
        BatchRun* run = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (abandoned_ || (run_ && run_->cancelFlag))
                return;
            run = run_;
        }
        const int index = next_.fetch_add(1);
        if (index >= paths_.size() || !awaitEarlier(index))
            return;
        const QString& path = paths_.at(index);
        // Before the run is there, only reading can be done.
        std::optional<SourceImage> source;
        if (!run) {
            source = reader_ ? reader_(path) : readSourceImage(path);
            run = awaitRun();
            if (!run)
                return;
        }
        if (!run->cancelFlag) {
            admit();
            run->currentIndex = index;
            if (onStarted)
                onStarted(index, path);
            const auto hook = [this, index](int value) {
                if (onProgress)
                    onProgress(index, value);
            };
            // No image can be filled without donors: reading one would only
            // take time.
            if (!source && !run->nothingToCopyFrom())
                source = reader_ ? reader_(path) : run->readSource(path);
            const ImageResult result = run->processImage(
                index, source ? std::move(*source) : SourceImage(), hook);
            if (onDone)
                onDone(index, path, result);
            leave();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_[static_cast<std::size_t>(index)] = true;
        }
        changed_.notify_all();
    }
}

} // namespace tessaly
