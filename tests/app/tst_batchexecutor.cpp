// The batch executor: which photos wait for which, reading ahead, cancelling,
// and that any number of jobs writes what one job writes.
#include "app/batchexecutor.h"
#include "engine/memorybudget.h"
#include "tests/app/runinputsfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <mutex>
#include <thread>

using namespace tessaly;

// This registers the type of the waitFor column, so QFETCH can carry the lists of indices.
Q_DECLARE_METATYPE(std::vector<std::vector<int>>)

namespace {

// A file that cannot be read gives an empty array, so the isEmpty check below catches a missing
// output.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Photos are 96 by 64 and the hole covers columns 30 to 53 and rows 20 to 35.
const QSize photoSize(96, 64);
const QRect hole(30, 20, 24, 16);

// @p count photos p0.png, p1.png ... (or .jpg) in @p dir.
QStringList writePhotos(const QString& dir, int count, const QString& suffix = "png")
{
    // If any save fails, the list is returned empty, and every caller checks for that.
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(dir).filePath(QStringLiteral("p%1.%2").arg(i).arg(suffix));
        // Seed i + 1 gives each photo pixels of its own, and gives the same pixels on every run.
        if (!photoLike(photoSize, quint32(i + 1)).save(paths.last()))
            return {};
    }
    return paths;
}

// Events of a run as they happen on its threads, in one order.
class EventLog {
public:
    void add(const QString& event)
    {
        // Each add takes the lock, so events from several threads end up in one order.
        std::lock_guard<std::mutex> lock(mutex_);
        events_ << event;
    }
    QStringList events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    // The mutex is mutable so that the const events() can lock it.
    mutable std::mutex mutex_;
    QStringList events_;
};

} // namespace

class TstBatchExecutor : public QObject {
    Q_OBJECT

private slots:
    // The file names are made absolute in a fresh folder; "dir/./x" and
    // "dir/x" name one file.
    void ordersPhotosThatShareAFile_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("outputs");
        // waitFor[i] lists the indices that photo i has to wait for, in the order
        // orderingConstraints is expected to return them.
        QTest::addColumn<std::vector<std::vector<int>>>("waitFor");
        QTest::newRow("apart") << QStringList{"a", "b"} << QStringList{"a1", "b1"}
                               << std::vector<std::vector<int>>{{}, {}};
        QTest::newRow("later reads what an earlier writes")
            << QStringList{"a", "b"} << QStringList{"b", "b1"}
            << std::vector<std::vector<int>>{{}, {0}};
        QTest::newRow("later writes what an earlier reads")
            << QStringList{"a", "b"} << QStringList{"a1", "a"}
            << std::vector<std::vector<int>>{{}, {0}};
        QTest::newRow("both write one file")
            << QStringList{"a", "b"} << QStringList{"c", "c"}
            << std::vector<std::vector<int>>{{}, {0}};
        QTest::newRow("both read one file")
            << QStringList{"a", "a"} << QStringList{"a1", "a2"}
            << std::vector<std::vector<int>>{{}, {}};
        // "./a" and "a" become one absolute file, so photo 1 reads and overwrites what photo 0
        // writes.
        QTest::newRow("one file spelt two ways, overwritten")
            << QStringList{"a", "./a"} << QStringList{"a", "./a"}
            << std::vector<std::vector<int>>{{}, {0}};
        QTest::newRow("a chain")
            << QStringList{"a", "b", "c"} << QStringList{"b", "c", "d"}
            << std::vector<std::vector<int>>{{}, {0}, {1}};
        // Photo 2 reads c, which photo 0 writes, and also writes a, which photo 0 reads: two
        // conflicts with the same photo produce one entry.
        QTest::newRow("met twice, waited for once")
            << QStringList{"a", "b", "c"} << QStringList{"c", "c1", "a"}
            << std::vector<std::vector<int>>{{}, {}, {0}};
    }

    void ordersPhotosThatShareAFile()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, outputs);
        QFETCH(std::vector<std::vector<int>>, waitFor);
        QTemporaryDir dir;
        // Every name is made absolute in the fresh folder before orderingConstraints sees it.
        for (QString& path : paths)
            path = dir.filePath(path);
        for (QString& path : outputs)
            path = dir.filePath(path);
        // The comparison is exact, so the order of the indices matters and so does having no
        // repeated entries.
        QCOMPARE(orderingConstraints(paths, outputs), waitFor);
    }

    void aLinkNamesTheFileItPointsTo()
    {
        QTemporaryDir dir;
        // "real" is created empty so the link has a file to point at.
        QVERIFY(QFile(dir.filePath("real")).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
        const auto waitFor = orderingConstraints({dir.filePath("real"), dir.filePath("link")},
                                                 {dir.filePath("real"), dir.filePath("link")});
        // Both photos name one file through the link and write it, so photo 1 waits for photo 0.
        QCOMPARE(waitFor, (std::vector<std::vector<int>>{{}, {0}}));
    }

    // Any number of jobs writes byte for byte what a serial run writes, with
    // the same outcomes.
    void jobsWriteWhatASerialRunWrites_data()
    {
        QTest::addColumn<int>("jobs");
        // JPEG photos whose blocks are kept, read ahead as blocks, as the
        // command line and the window read them.
        QTest::addColumn<bool>("keepJpeg");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << false;
        // 64 jobs ask for more threads than any core count the test expects.
        QTest::newRow("more than the cores") << 64 << false;
        QTest::newRow("two, JPEG blocks kept") << 2 << true;
    }

    void jobsWriteWhatASerialRunWrites()
    {
        QFETCH(int, jobs);
        QFETCH(bool, keepJpeg);
        QTemporaryDir dir;
        const QStringList paths =
            writePhotos(dir.path(), 5, keepJpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
        QVERIFY(!paths.isEmpty());
        QVERIFY(QDir(dir.path()).mkdir("serial"));
        QVERIFY(QDir(dir.path()).mkdir("jobs"));

        // The serial reference is a BatchRun run alone, with no executor.
        RunInputs serialInputs = runInputsFor(photoSize, hole, paths);
        serialInputs.destinationMode = IntoFolder;
        serialInputs.destinationFolder = dir.filePath("serial");
        serialInputs.keepJpegBlocks = keepJpeg;
        BatchRun serial(serialInputs);
        serial.run();

        RunInputs inputs = runInputsFor(photoSize, hole, paths);
        inputs.destinationMode = IntoFolder;
        inputs.destinationFolder = dir.filePath("jobs");
        inputs.keepJpegBlocks = keepJpeg;
        // Output paths are planned once and given to both the run and the executor, so both agree
        // on where each photo goes.
        inputs.outputPaths = planOutputPaths(paths, IntoFolder, inputs.destinationFolder);
        // readSourceBlocks is the reader when JPEG blocks are kept; otherwise the reader is
        // default-constructed.
        BatchExecutor executor(paths, inputs.outputPaths, jobs,
                               keepJpeg ? BatchExecutor::Reader(readSourceBlocks)
                                        : BatchExecutor::Reader());
        BatchRun run(inputs);
        QList<int> done;
        std::mutex doneMutex;
        bool pathsAgree = true;
        // onDone can be called from several threads, so the mutex guards both pathsAgree and done.
        // The path passed in must be the source path of that index.
        executor.onDone = [&](int index, const QString& path, const ImageResult&) {
            std::lock_guard<std::mutex> lock(doneMutex);
            pathsAgree = pathsAgree && path == paths.at(index);
            done << index;
        };
        executor.run(run);
        QVERIFY(pathsAgree);

        // The order of completion varies with the number of jobs, so the indices are sorted before
        // they are compared.
        std::sort(done.begin(), done.end());
        QCOMPARE(done, (QList<int>{0, 1, 2, 3, 4}));
        for (int i = 0; i < paths.size(); ++i) {
            const auto u = std::size_t(i);
            QCOMPARE(run.results()[u].outcome, ImageOutcome::Written);
            QCOMPARE(run.results()[u].outcome, serial.results()[u].outcome);
            // jpegBlocks must be Kept when blocks were asked for and NotAsked otherwise.
            QCOMPARE(run.results()[u].jpegBlocks,
                     keepJpeg ? JpegBlocks::Kept : JpegBlocks::NotAsked);
            const QByteArray written = contentsOf(run.outputPath(i));
            QVERIFY(!written.isEmpty());
            // The outputs must match byte for byte; the message names the file that differs.
            QVERIFY2(written == contentsOf(serial.outputPath(i)), qPrintable(run.outputPath(i)));
        }
    }

    // With one job, everything happens on the calling thread in list order,
    // each photo read just before it is filled.
    void oneJobIsSerial()
    {
        QTemporaryDir dir;
        const QStringList paths = writePhotos(dir.path(), 3);
        QVERIFY(!paths.isEmpty());
        const RunInputs inputs = runInputsFor(photoSize, hole, paths);
        EventLog log;
        // The caller's thread is recorded so each callback can check that it runs on that thread.
        const auto caller = std::this_thread::get_id();
        bool elsewhere = false;
        BatchExecutor executor(paths, planOutputPaths(paths, RenameBesideSource, {}), 1,
                               [&](const QString& path) {
                                   log.add("read " + QFileInfo(path).fileName());
                                   return readSourceImage(path);
                               });
        BatchRun run(inputs);
        executor.onStarted = [&](int index, const QString&) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            log.add(QStringLiteral("start %1").arg(index));
        };
        executor.onDone = [&](int index, const QString&, const ImageResult&) {
            log.add(QStringLiteral("done %1").arg(index));
        };
        executor.run(run);
        QVERIFY(!elsewhere);
        // For each photo, onStarted comes first, then its read, then onDone, and the next photo
        // begins only after that.
        QCOMPARE(log.events(),
                 (QStringList{"start 0", "read p0.png", "done 0", "start 1", "read p1.png",
                              "done 1", "start 2", "read p2.png", "done 2"}));
    }

    // Before the run exists (its mask still being read), the other threads
    // read their first photos already.
    void readsAheadBeforeTheRunStarts()
    {
        if (processorCores() < 2)
            QSKIP("one processor core: no thread to read ahead on");
        QTemporaryDir dir;
        const QStringList paths = writePhotos(dir.path(), 4);
        QVERIFY(!paths.isEmpty());
        // Each read releases the semaphore. The wait below, up to 10 s, happens before the
        // BatchRun exists, so a read can only come from the executor itself.
        QSemaphore reads;
        // These flags are atomic because the reader sets and reads them on the executor's threads.
        std::atomic<bool> started{false};
        std::atomic<bool> readBeforeStart{false};
        BatchExecutor executor(paths, planOutputPaths(paths, RenameBesideSource, {}), 2,
                               [&](const QString& path) {
                                   if (!started)
                                       readBeforeStart = true;
                                   reads.release();
                                   return readSourceImage(path);
                               });
        QVERIFY(reads.tryAcquire(1, 10000));
        QVERIFY(readBeforeStart);
        BatchRun run(runInputsFor(photoSize, hole, paths));
        // Any read before this point counts as reading ahead.
        started = true;
        executor.run(run);
        for (const ImageResult& result : run.results())
            QCOMPARE(result.outcome, ImageOutcome::Written);
    }

    // A photo that reads a file an earlier one writes waits for it, also
    // when it was next in line on another thread.
    void aPhotoWaitsForTheOneItDependsOn()
    {
        if (processorCores() < 2)
            QSKIP("one processor core: nothing runs at once");
        QTemporaryDir dir;
        const QStringList photos = writePhotos(dir.path(), 1);
        QVERIFY(!photos.isEmpty());
        // Overwriting one photo named two ways: the second reads the first's
        // result.
        const QStringList paths{photos.at(0), dir.filePath("./p0.png")};
        RunInputs inputs = runInputsFor(photoSize, hole, paths);
        inputs.destinationMode = OverwriteOriginal;
        EventLog log;
        // Outputs equal the paths, so each photo overwrites its source.
        BatchExecutor executor(paths, paths, 2, [&](const QString& path) {
            // The second path is spelt differently, so comparing the strings tells the two photos
            // apart even though they name one file.
            log.add(QStringLiteral("read %1").arg(path == paths.at(0) ? 0 : 1));
            return readSourceImage(path);
        });
        BatchRun run(inputs);
        executor.onDone = [&](int index, const QString&, const ImageResult&) {
            log.add(QStringLiteral("done %1").arg(index));
        };
        executor.run(run);
        const QStringList events = log.events();
        // Photo 1's read must come after photo 0 is done, since photo 1 reads what photo 0 wrote.
        QVERIFY2(events.indexOf("done 0") < events.indexOf("read 1"),
                 qPrintable(events.join(", ")));
        // Photo 1 must still be written after waiting for photo 0.
        QCOMPARE(run.results()[1].outcome, ImageOutcome::Written);
    }

    // Cancelling lets no further photo start: they stay NotStarted, and none
    // is written part-filled.
    void cancelStartsNoFurtherPhoto_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one job") << 1;
        QTest::newRow("two jobs") << 2;
    }

    void cancelStartsNoFurtherPhoto()
    {
        QFETCH(int, jobs);
        QTemporaryDir dir;
        const QStringList paths = writePhotos(dir.path(), 6);
        QVERIFY(!paths.isEmpty());
        BatchExecutor executor(paths, planOutputPaths(paths, RenameBesideSource, {}), jobs);
        BatchRun run(runInputsFor(photoSize, hole, paths));
        std::atomic<int> started{0};
        // Every start sets the cancel flag, so from the first start onwards the cancel flag is
        // set.
        executor.onStarted = [&](int, const QString&) {
            ++started;
            run.cancelFlag = true;
        };
        executor.run(run);

        // The first photo, and at most one more on each other thread.
        QVERIFY(started >= 1);
        // At most one photo can start on each thread, and there are at most min(jobs, cores)
        // threads.
        QVERIFY(started <= std::min(jobs, processorCores()));
        int notStarted = 0;
        for (int i = 0; i < paths.size(); ++i) {
            const ImageResult& result = run.results()[std::size_t(i)];
            if (result.outcome == ImageOutcome::NotStarted) {
                ++notStarted;
                // A photo that never started must leave no output file, and so must one that was
                // interrupted.
                QVERIFY(!QFile::exists(run.outputPath(i)));
            }
            if (result.outcome == ImageOutcome::Interrupted)
                QVERIFY(!QFile::exists(run.outputPath(i)));
        }
        // Every photo has either started or stayed NotStarted.
        QCOMPARE(notStarted, paths.size() - started.load());
        // With one job, photo 0 is cancelled during its own fill, so its outcome is Interrupted.
        if (jobs == 1)
            QCOMPARE(run.results()[0].outcome, ImageOutcome::Interrupted);
    }

    // Abandoning before the run starts writes nothing and ends the threads.
    void abandonWritesNothing()
    {
        QTemporaryDir dir;
        const QStringList paths = writePhotos(dir.path(), 4);
        QVERIFY(!paths.isEmpty());
        const QStringList outputs = planOutputPaths(paths, RenameBesideSource, {});
        {
            BatchExecutor executor(paths, outputs, 2);
            executor.abandon();
        }
        for (const QString& output : outputs)
            QVERIFY(!QFile::exists(output));
    }

    // An empty mask is the serial run's to report: every result says so.
    void anEmptyMaskIsReportedAsTheRunDoes()
    {
        QTemporaryDir dir;
        const QStringList paths = writePhotos(dir.path(), 2);
        QVERIFY(!paths.isEmpty());
        BatchExecutor executor(paths, planOutputPaths(paths, RenameBesideSource, {}), 2);
        // An empty QRect gives an empty mask and a hole with no pixels.
        BatchRun run(runInputsFor(photoSize, QRect(), paths));
        executor.run(run);
        for (const ImageResult& result : run.results()) {
            // Every photo is reported NotStarted, each with a reason.
            QCOMPARE(result.outcome, ImageOutcome::NotStarted);
            QVERIFY(!result.reason.isEmpty());
        }
        for (int i = 0; i < paths.size(); ++i)
            QVERIFY(!QFile::exists(run.outputPath(i)));
    }

    // Photos read as their JPEG blocks are never decoded whole: a run plans
    // for their coefficients and files, not for three decoded photos. Any
    // other file, or a run that decodes whole, is planned as before.
    void plansForWhatAPhotoHolds_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("blend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("blocksOnly");
        QTest::newRow("keeping blocks") << true << false << "a.jpg" << true;
        QTest::newRow("keeping blocks, .JPEG") << true << false << "a.JPEG" << true;
        QTest::newRow("not keeping blocks") << false << false << "a.jpg" << false;
        QTest::newRow("blending the edges") << true << true << "a.jpg" << false;
        QTest::newRow("a PNG among them") << true << false << "a.png" << false;
    }

    void plansForWhatAPhotoHolds()
    {
        QFETCH(bool, keep);
        QFETCH(bool, blend);
        QFETCH(QString, name);
        QFETCH(bool, blocksOnly);
        // Each photo is 1200 by 800; at 4 bytes a pixel that is 3,840,000 bytes.
        const QSize size(1200, 800);
        // There are two photos, and the first is always a JPEG, so name decides whether the
        // planned memory counts blocks alone. The "a PNG among them" row expects a single non-JPEG
        // to make the whole run plan for whole photos, and the ".JPEG" row expects the extension's
        // case to make no difference.
        RunInputs inputs = runInputsFor(size, QRect(500, 300, 60, 20), {"b.jpg", name});
        const std::uint64_t photo = 4ull * 1200 * 800;
        const std::uint64_t whole = photoMemoryEstimate(inputs);
        // With whole decoding, the estimate must exceed three decoded photos.
        QVERIFY(whole > 3 * photo);
        inputs.keepJpegBlocks = keep;
        inputs.blendEdges = blend;
        const std::uint64_t planned = photoMemoryEstimate(inputs);
        if (!blocksOnly) {
            QCOMPARE(planned, whole);
            return;
        }
        // The coefficients at 4:4:4 and the files: twice the photo, and the
        // fill with its part.
        QVERIFY(planned >= 2 * photo);
        // Planning for blocks alone must come in at least half a photo below the whole estimate.
        QVERIFY(planned < whole - photo / 2);
    }
};

QTEST_GUILESS_MAIN(TstBatchExecutor)
#include "tst_batchexecutor.moc"
