// The run log and reverting: a run in each destination mode is taken back
// from the log alone, as after a restart; a revert is refused, naming the
// file, when the result changed since or the Trash lost the original.

#include "app/batchrun.h"
#include "app/runlog.h"
#include "runinputsfixture.h"
#include "trashfixture.h"

#include <QtTest>

using namespace tessaly;

namespace {

// The hole lies wholly inside the photo, covering x 24 to 33 and y 16 to 23 of the 64 by 48
// pixels, so every run has pixels to fill in each photo.
const QSize PhotoSize(64, 48);
const QRect Hole(24, 16, 10, 8);

// Two photos in @p home's photos/, with a run over them in @p mode that keeps
// replaced originals and logs to logPath().
struct LoggedRun {
    // Writes photo1.png and photo2.png from seeds 1 and 2 and keeps each path with its bytes as
    // saved, before any run touches them, so a test can later check that a revert brought back
    // exactly those bytes; keep defaults to true, so replaced originals go to the Trash unless a
    // test says otherwise.
    explicit LoggedRun(const PrivateTrash& home, int mode, bool keep = true)
        : folder(home.path() + QStringLiteral("/photos")),
          logPath(home.path() + QStringLiteral("/data/Tessaly/runs.log"))
    {
        // The photos folder must exist before the save, since saving an image does not create
        // missing folders.
        QDir().mkpath(folder);
        for (quint32 seed : {1u, 2u}) {
            const QString path = folder + QStringLiteral("/photo%1.png").arg(seed);
            photoLike(PhotoSize, seed).save(path);
            paths << path;
            // Read back from disk after the save, so the comparison is against the file's real
            // bytes rather than the image in memory; index i matches paths[i].
            originals << contentsOf(path);
        }
        // The fields set after this replace whatever runInputsFor put there, so this call must
        // come first.
        inputs = runInputsFor(PhotoSize, Hole, paths);
        inputs.destinationMode = mode;
        inputs.destinationFolder = home.path() + QStringLiteral("/out");
        // The out folder is made for every mode, so the IntoFolder rows have somewhere to write.
        QDir().mkpath(inputs.destinationFolder);
        inputs.keepReplacedOriginals = keep;
        inputs.runLogPath = logPath;
    }

    // Runs it; the results, or an empty list when an image was not written.
    std::vector<ImageResult> run()
    {
        BatchRun batch(inputs);
        // Each message is kept so tests can count them: the refused-overwrite test expects one per
        // photo, the failing-log test exactly one.
        batch.messages = [this](const QString& message) { messages << message; };
        batch.run();
        // An image that was not written only draws a warning here; each test checks the outcomes
        // itself, and one test expects every image to be refused.
        for (const ImageResult& result : batch.results())
            if (result.outcome != ImageOutcome::Written)
                qWarning() << "not written:" << result.outputPath << result.reason;
        return batch.results();
    }

    QString folder;
    QString logPath;
    QStringList paths;
    // Bytes of each photo before the run, in the same order as paths.
    QList<QByteArray> originals;
    QStringList messages;
    // Public so a test can change an input between construction and run(), as the failing-log test
    // does with runLogPath.
    RunInputs inputs;
};

} // namespace

class TestRunLog : public QObject {
    Q_OBJECT

private slots:
    void revertsFromTheLogAfterARestart_data();
    void revertsFromTheLogAfterARestart();
    void refusesWhenTheResultChanged_data();
    void refusesWhenTheResultChanged();
    void refusesWhenTheTrashLostTheOriginal();
    void refusesAnOverwriteWhoseOriginalWasNotKept();
    void runRefusesToOverwriteWhenTheTrashCannotTakeTheOriginal();
    void failingLogIsToldOnceAndCostsNoImage();
    void passesOverUnreadableLines();
};

// The mode column is an int because the record's destinationMode is compared as an int.
void TestRunLog::revertsFromTheLogAfterARestart_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("overwrite") << int(OverwriteOriginal);
    QTest::newRow("rename") << int(RenameBesideSource);
    QTest::newRow("folder") << int(IntoFolder);
}

void TestRunLog::revertsFromTheLogAfterARestart()
{
    QFETCH(int, mode);
    PrivateTrash home;
    LoggedRun fixture(home, mode);
    // The result must differ from the photo, or a revert could not be told apart from doing
    // nothing.
    const std::vector<ImageResult> results = fixture.run();
    QCOMPARE(results.size(), std::size_t(2));
    QCOMPARE(results[0].outcome, ImageOutcome::Written);
    const QString output = results[0].outputPath;
    const QByteArray result = contentsOf(output);
    QVERIFY(result != fixture.originals[0]);

    // A new log object on the same file: nothing but the file is carried over.
    RunLog log(fixture.logPath);
    const std::optional<RunRecord> record = log.latestFor(output);
    QVERIFY(record);
    QVERIFY(record->isWritten());
    QCOMPARE(record->sourcePath, fixture.paths[0]);
    QCOMPARE(record->destinationMode, mode);
    QCOMPARE(record->writtenSize, qint64(result.size()));
    // Both photos of one run share one run id in the log.
    QCOMPARE(record->runId, log.latestFor(results[1].outputPath)->runId);
    // The photo as it was, to show beside the result.
    QCOMPARE(contentsOf(originalPathOf(*record)), fixture.originals[0]);
    // Overwriting sends each original to the Trash's files/ folder, two entries for two photos;
    // the other modes leave the source in place, so the record's original is the source path
    // itself and the Trash stays empty.
    if (mode == OverwriteOriginal) {
        QVERIFY(originalPathOf(*record).startsWith(home.trash() + QStringLiteral("/files/")));
        QCOMPARE(home.trashedNames().size(), 2);
    } else {
        QCOMPARE(originalPathOf(*record), fixture.paths[0]);
        QVERIFY(home.trashedNames().isEmpty());
    }

    QString error;
    QVERIFY2(log.revert(*record, &error), qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // After an overwrite is reverted, the photo is back at its path and both of its Trash entries
    // are gone; otherwise the output is gone and the source was never changed.
    if (mode == OverwriteOriginal) {
        QCOMPARE(contentsOf(fixture.paths[0]), fixture.originals[0]);
        QVERIFY(!QFileInfo::exists(record->original.infoPath));
        QVERIFY(!QFileInfo::exists(record->original.filesPath));
    } else {
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(contentsOf(fixture.paths[0]), fixture.originals[0]);
    }
    // The result taken back went into the Trash, where the file manager can
    // bring it back once more.
    bool resultKept = false;
    // Every trashed file is checked, because the name the result was given in the Trash is not
    // known here.
    for (const QString& name : home.trashedNames())
        resultKept |= contentsOf(home.trash() + QStringLiteral("/files/") + name) == result;
    QVERIFY(resultKept);
    // The other photo is still the run's.
    QVERIFY(RunLog(fixture.logPath).latestFor(results[1].outputPath)->isWritten());

    // The log says it was reverted, also to the next start.
    const std::optional<RunRecord> after = RunLog(fixture.logPath).latestFor(output);
    // A second revert of the same record is refused, and the refusal names the output.
    QVERIFY(after);
    QVERIFY(after->reverted);
    QVERIFY(!after->isWritten());
    QVERIFY(!log.revert(*after, &error));
    QVERIFY2(error.contains(output), qPrintable(error));
}

// Each row changes the result after the run in a different way that a revert must notice.
void TestRunLog::refusesWhenTheResultChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grown") << QStringLiteral("grown");
    QTest::newRow("same size, other bytes") << QStringLiteral("same size");
    QTest::newRow("removed") << QStringLiteral("removed");
}

void TestRunLog::refusesWhenTheResultChanged()
{
    QFETCH(QString, change);
    PrivateTrash home;
    LoggedRun fixture(home, OverwriteOriginal);
    const QString output = fixture.run()[0].outputPath;
    QByteArray now = contentsOf(output);
    // For "removed" the flip still runs but nothing is written; for "same size" the last byte's
    // lowest bit is flipped, so the size is unchanged and only a check of the contents can catch
    // it.
    if (change == QLatin1String("grown"))
        now.append('x');
    else
        now[now.size() - 1] = static_cast<char>(now.at(now.size() - 1) ^ 1);
    if (change == QLatin1String("removed"))
        QVERIFY(QFile::remove(output));
    else
        writeContents(output, now);

    RunLog log(fixture.logPath);
    const RunRecord record = *log.latestFor(output);
    // revertRefusal finds the reason from the record alone, and revert then refuses with the
    // output named in the error.
    QVERIFY(!revertRefusal(record).isEmpty());
    QString error;
    QVERIFY(!log.revert(record, &error));
    QVERIFY2(error.contains(output), qPrintable(error));
    // The refused revert left the changed result as it was, the original still in the Trash, and
    // the log entry still written.
    if (change != QLatin1String("removed"))
        QCOMPARE(contentsOf(output), now);
    QVERIFY(Trash::holds(record.original));
    QVERIFY(RunLog(fixture.logPath).latestFor(output)->isWritten());
}

void TestRunLog::refusesWhenTheTrashLostTheOriginal()
{
    PrivateTrash home;
    LoggedRun fixture(home, OverwriteOriginal);
    const QString output = fixture.run()[0].outputPath;
    const QByteArray result = contentsOf(output);
    RunLog log(fixture.logPath);
    const RunRecord record = *log.latestFor(output);
    // Only the Trash's copy of the file is removed, so the original is lost while its info entry
    // stays.
    QVERIFY(QFile::remove(record.original.filesPath));
    QString error;
    QVERIFY(!log.revert(record, &error));
    // The error names the output and the Trash, and the result is left as it was.
    QVERIFY2(error.contains(output) && error.contains(QLatin1String("Trash")), qPrintable(error));
    QCOMPARE(contentsOf(output), result);
}

void TestRunLog::refusesAnOverwriteWhoseOriginalWasNotKept()
{
    PrivateTrash home;
    // keep is false, so nothing goes to the Trash and the record's original stays empty.
    LoggedRun fixture(home, OverwriteOriginal, false);
    const QString output = fixture.run()[0].outputPath;
    const QByteArray result = contentsOf(output);
    QVERIFY(result != fixture.originals[0]);
    QVERIFY(home.trashedNames().isEmpty());
    RunLog log(fixture.logPath);
    const RunRecord record = *log.latestFor(output);
    QVERIFY(record.isWritten());
    QVERIFY(record.original.isEmpty());
    QString error;
    // With nothing to restore, the revert is refused and the result stays.
    QVERIFY(!log.revert(record, &error));
    QVERIFY2(error.contains(output), qPrintable(error));
    QCOMPARE(contentsOf(output), result);
}

void TestRunLog::runRefusesToOverwriteWhenTheTrashCannotTakeTheOriginal()
{
    PrivateTrash home;
    LoggedRun fixture(home, OverwriteOriginal);
    QDir().mkpath(home.trash());
    // A plain file where the Trash's info folder belongs, so no original can be trashed.
    writeContents(home.trash() + QStringLiteral("/info"), "not a folder");
    const std::vector<ImageResult> results = fixture.run();
    for (int i = 0; i < 2; ++i) {
        // Each photo is refused with a reason that begins with the fixed prefix, and its source
        // bytes are untouched.
        QCOMPARE(results[std::size_t(i)].outcome, ImageOutcome::NotWritten);
        QVERIFY2(results[std::size_t(i)].reason.startsWith(
                     QLatin1String("the Trash cannot take the original: ")),
                 qPrintable(results[std::size_t(i)].reason));
        QCOMPARE(contentsOf(fixture.paths[i]), fixture.originals[i]);
    }
    QCOMPARE(fixture.messages.size(), 2);
    QVERIFY2(fixture.messages[0].contains(fixture.paths[0]), qPrintable(fixture.messages[0]));
    // Still two files in photos, so no result or temporary file was left beside the sources.
    QCOMPARE(QDir(fixture.folder).entryList(QDir::Files).size(), 2);
    // In overwrite mode the output path is the source path, so the log is looked up by the source
    // and shows the photo as not written.
    QVERIFY(!RunLog(fixture.logPath).latestFor(fixture.paths[0])->isWritten());
}

void TestRunLog::failingLogIsToldOnceAndCostsNoImage()
{
    PrivateTrash home;
    LoggedRun fixture(home, RenameBesideSource);
    // The log path goes under a plain file, so the log's folder can never be made.
    const QString blocker = home.path() + QStringLiteral("/file");
    writeContents(blocker, "a file, not a folder");
    fixture.inputs.runLogPath = blocker + QStringLiteral("/runs.log");
    const std::vector<ImageResult> results = fixture.run();
    QCOMPARE(results[0].outcome, ImageOutcome::Written);
    QCOMPARE(results[1].outcome, ImageOutcome::Written);
    // A log that cannot be written costs no image: both are written, and the failure is told once
    // for the run, not once per image.
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY2(fixture.messages[0].contains(QLatin1String("run log")), qPrintable(fixture.messages[0]));
}

void TestRunLog::passesOverUnreadableLines()
{
    PrivateTrash home;
    LoggedRun fixture(home, RenameBesideSource);
    const QString output = fixture.run()[0].outputPath;
    QFile file(fixture.logPath);
    QVERIFY(file.open(QIODevice::Append));
    // An unterminated JSON line, as a write cut off midway would leave.
    file.write("{\"run\": \"cut short\n");
    file.close();
    QString error;
    // The two good records are still read; the bad line is reported with the log's path, and
    // lookups still work.
    const QVector<RunRecord> records = RunLog(fixture.logPath).records(&error);
    QCOMPARE(records.size(), 2);
    QVERIFY2(error.contains(fixture.logPath), qPrintable(error));
    QVERIFY(RunLog(fixture.logPath).latestFor(output)->isWritten());
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
