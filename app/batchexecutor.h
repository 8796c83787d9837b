#pragma once

#include "app/batchrun.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

/**
 * For each photo of a run, the earlier photos that must have finished before
 * it starts: those that write a file it reads or writes, and those that read
 * a file it writes. Paths are compared as files (a link, or another spelling
 * of the same folder, names the same file). With these, any number of jobs
 * writes the same files as one.
 */
std::vector<std::vector<int>> orderingConstraints(const QStringList& paths,
                                                  const QStringList& outputs);

/**
 * What filling one photo of @p inputs takes at its peak: the fill's own
 * memory, and the photo three times over (decoded; converted or kept for its
 * format; encoded for writing); for a run whose JPEG photos are read as
 * their blocks (BatchRun::readsJpegBlocks()), twice over (their
 * coefficients, the file read and written) and the part the fill reads.
 * Reads the layers, so call it before a BatchRun takes them.
 */
std::uint64_t photoMemoryEstimate(const RunInputs& inputs);

/**
 * The photos of a run on a number of threads, the calling one included.
 *
 * The list and the outputs are known before the mask is read, so the other
 * threads start in the constructor and read their first photo ahead while
 * the caller prepares the run. start() hands them the run; finish() works on
 * the photos left on the calling thread and returns once every thread is
 * done. With one job everything happens on the calling thread, photo after
 * photo in list order, as BatchRun::run() does.
 *
 *     BatchExecutor executor(paths, outputs, jobs);   // reading starts
 *     BatchRun run(inputs);                           // mask, layers...
 *     executor.onDone = ...;                          // before start()
 *     executor.run(run);                              // start() + finish()
 *
 * Photos that write or read one another's files wait for each other
 * (orderingConstraints()). Setting the run's cancelFlag lets no further photo
 * start; the fills in hand stop, and the photos not started stay NotStarted
 * in the run's results(). abandon() (or the destructor) ends the threads
 * without writing anything more.
 *
 * Threads: construct, start(), finish(), run() and abandon() on one thread.
 * The callbacks are set before start() and are called on whichever thread
 * processes the photo (a helper or the one in finish()), several at once for
 * different photos: they must be thread-safe and must not block for long.
 */
class BatchExecutor {
public:
    /// How a photo is read. Empty: as the run reads it (BatchRun::readSource()),
    /// and with readSourceImage() when read ahead before the run is known;
    /// tests give others.
    using Reader = std::function<SourceImage(const QString& path)>;

    /// @p outputs: one per path, the run's planned outputs. @p jobs: photos
    /// processed at once, at most the number of processor cores (more would
    /// add their photos' memory, not speed).
    BatchExecutor(QStringList paths, const QStringList& outputs, int jobs,
                  Reader reader = {});
    ~BatchExecutor();

    BatchExecutor(const BatchExecutor&) = delete;
    BatchExecutor& operator=(const BatchExecutor&) = delete;

    /// A photo is about to be read (unless it was read ahead) and filled.
    std::function<void(int index, const QString& path)> onStarted;
    /// Progress of photo @p index: levels done * 100 + the level's 0..98.
    std::function<void(int index, int value)> onProgress;
    /// Photo @p index has ended with @p result (also in run.results()).
    std::function<void(int index, const QString& path, const ImageResult& result)> onDone;

    /// At most @p count photos are filled at the same time (set before
    /// start()): fewer than the jobs when memory would not hold more. Each
    /// photo beyond the first also waits until the memory available holds
    /// the @p perPhoto bytes it is estimated to need (0: no such wait).
    void limitPhotosAtOnce(int count, std::uint64_t perPhoto);

    /// Lets the threads fill and write; @p run outlives them (finish() or
    /// abandon() returns only after they are done).
    void start(BatchRun& run);
    /// Works on the photos left, then waits for the other threads.
    void finish();
    /// start() and finish(). A run whose mask marks nothing is left to
    /// BatchRun::run(), which says so in every result and writes nothing.
    void run(BatchRun& run);
    /// Ends the threads without writing anything more: what they have read
    /// is dropped.
    void abandon();

private:
    void join();
    BatchRun* awaitRun();
    void admit();
    void leave();
    bool awaitEarlier(int index);
    void work();

    const QStringList paths_;
    const std::vector<std::vector<int>> waitFor_;
    const Reader reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_.
    std::vector<bool> finished_;
    BatchRun* run_ = nullptr;
    bool abandoned_ = false;
    int atOnce_ = 1 << 30;
    std::uint64_t perPhoto_ = 0;
    int filling_ = 0;
    // The next photo no thread has taken yet.
    std::atomic<int> next_{0};
    std::vector<std::thread> threads_;
};

} // namespace tessaly
