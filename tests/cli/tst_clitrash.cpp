// tessaly-cli overwriting: the originals go to the Trash (or, with
// --no-trash, do not), the summary and the JSON lines say where; --revert
// takes a result back from the run log, and refuses, naming the file, when
// the result changed since. Every run has a home and data folder of its own.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QSize PhotoSize(96, 64);
// The hole covers x 40 to 51 and y 24 to 33 of the 96 × 64 photos.
const QRect Hole(40, 24, 12, 10);

struct Result {
    // Stays -1 when the process does not finish within the timeout, since run() then returns
    // early.
    int exitCode = -1;
    QString errors;
    QList<QJsonObject> lines; // standard output, as JSON lines
};

// An unreadable or missing file reads as a marker rather than as empty bytes, so it never equals a
// real image's contents.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets up a temporary folder with home, photos and out, a mask and two photos p1 and p2. originals
// holds each photo's saved bytes: index 0 is p1 and index 1 is p2.
class Scene {
public:
    Scene()
    {
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        QDir(dir.path()).mkpath(QStringLiteral("photos"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        // Only the path is chosen; the data folder itself is not created here.
        dataHome = dir.filePath(QStringLiteral("data"));
        QImage mask(PhotoSize, QImage::Format_ARGB32);
        // Transparent everywhere except the opaque red hole.
        mask.fill(0);
        for (int y = Hole.top(); y <= Hole.bottom(); ++y)
            for (int x = Hole.left(); x <= Hole.right(); ++x)
                mask.setPixel(x, y, qRgb(255, 0, 0));
        mask.save(maskPath());
        for (int i = 1; i <= 2; ++i) {
            QImage photo(PhotoSize, QImage::Format_RGB32);
            // Seeded by the photo's number, so p1 and p2 differ from each other and come out the
            // same on every run.
            QRandomGenerator rng(static_cast<quint32>(i));
            for (int y = 0; y < PhotoSize.height(); ++y)
                for (int x = 0; x < PhotoSize.width(); ++x)
                    photo.setPixel(x, y, qRgb((x * 5 + int(rng.bounded(20))) & 0xFF,
                                              (y * 3) & 0xFF, (x ^ y) & 0xFF));
            const QString path = photoPath(i);
            photo.save(path);
            originals << contentsOf(path);
        }
    }

    QString maskPath() const { return dir.filePath(QStringLiteral("mask.png")); }
    QString photoPath(int i) const { return dir.filePath(QStringLiteral("photos/p%1.png").arg(i)); }
    // The Trash under the data folder, laid out as files/ for the moved files and info/ for their
    // .trashinfo records.
    QString trash() const { return dataHome + QStringLiteral("/Trash"); }
    QStringList trashed() const
    {
        return QDir(trash() + QStringLiteral("/files")).entryList(QDir::Files);
    }

    // HOME and XDG_DATA_HOME point into the scene, so the Trash and anything the CLI keeps under
    // home stay inside the temporary folder. Each non-empty standard output line is parsed as a
    // JSON object; a line that is not valid JSON becomes an empty object.
    Result run(const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(TESSALY_CLI), arguments);
        Result result;
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errors = QString::fromLocal8Bit(process.readAllStandardError());
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                result.lines << QJsonDocument::fromJson(line).object();
        return result;
    }

    // Runs with the scene's mask and --jobs 1, then the extra options, and the two photos last, p1
    // before p2.
    Result inpaint(const QStringList& more) const
    {
        return run(QStringList{QStringLiteral("--mask"), maskPath(), QStringLiteral("--jobs"),
                               QStringLiteral("1")}
                   + more + QStringList{photoPath(1), photoPath(2)});
    }

    // dir is declared first, so it exists before the constructor body creates folders and files in
    // it.
    QTemporaryDir dir;
    QString dataHome;
    QList<QByteArray> originals;
};

} // namespace

class TstCliTrash : public QObject {
    Q_OBJECT

private slots:
    void overwriteKeepsTheOriginalsInTheTrash()
    {
        Scene scene;
        const Result result = scene.inpaint({QStringLiteral("--mode"), QStringLiteral("overwrite"),
                                             QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        // One line per photo plus a summary line.
        QCOMPARE(result.lines.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject line = result.lines.at(i);
            const QString trashed = line.value(QStringLiteral("trashed")).toString();
            QVERIFY2(trashed.startsWith(scene.trash() + QStringLiteral("/files/")),
                     qPrintable(trashed));
            // The photo is identified by its input name, so the order of the two per-photo lines
            // does not matter.
            const int index = line.value(QStringLiteral("input")).toString().endsWith(
                                  QLatin1String("p1.png")) ? 0 : 1;
            QCOMPARE(contentsOf(trashed), scene.originals.at(index));
            QVERIFY(contentsOf(scene.photoPath(index + 1)) != scene.originals.at(index));
            // Each trashed file must have a matching info/<name>.trashinfo record.
            QVERIFY(QFileInfo::exists(scene.trash() + QStringLiteral("/info/")
                                      + QFileInfo(trashed).fileName()
                                      + QStringLiteral(".trashinfo")));
        }
        // The summary line carries the number of originals trashed rather than a path.
        QCOMPARE(result.lines.at(2).value(QStringLiteral("trashed")).toInt(), 2);
        QVERIFY2(result.errors.contains(
                     QStringLiteral("originals moved to the Trash (%1)").arg(scene.trash())),
                 qPrintable(result.errors));
    }

    void noTrashOverwritesAsBefore()
    {
        Scene scene;
        const Result result = scene.inpaint({QStringLiteral("--mode"), QStringLiteral("overwrite"),
                                             QStringLiteral("--no-trash"),
                                             QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(scene.trashed().isEmpty());
        // With --no-trash, the per-photo line has no "trashed" key at all.
        QVERIFY(!result.lines.at(0).contains(QStringLiteral("trashed")));
        QVERIFY(contentsOf(scene.photoPath(1)) != scene.originals.at(0));
        QVERIFY2(result.errors.contains(QLatin1String("not kept (--no-trash)")),
                 qPrintable(result.errors));
        // Nothing to take back then: the result is all there is of the photo.
        const Result revert = scene.run({QStringLiteral("--revert"), scene.photoPath(1)});
        // With no original kept, --revert fails with exit code 1 and names the photo.
        QCOMPARE(revert.exitCode, 1);
        QVERIFY2(revert.errors.contains(scene.photoPath(1)), qPrintable(revert.errors));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Without --mode overwrite, the default mode writes p1-inpainted.png beside the photo, so
        // --no-trash has nothing to apply to.
        QTest::newRow("--no-trash without overwriting")
            << QStringList{QStringLiteral("--mask"), QStringLiteral("mask.png"),
                           QStringLiteral("--no-trash"), QStringLiteral("photos")};
        QTest::newRow("--revert without files") << QStringList{QStringLiteral("--revert")};
        QTest::newRow("--revert with a mask")
            << QStringList{QStringLiteral("--revert"), QStringLiteral("--mask"),
                           QStringLiteral("mask.png"), QStringLiteral("photos/p1.png")};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        Scene scene;
        const Result result = scene.run(arguments);
        // Usage errors exit with 2, distinct from the 1 of a failed photo, and p1 is left
        // untouched.
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(contentsOf(scene.photoPath(1)), scene.originals.at(0));
    }

    void refusesWhenTheTrashIsOnAnotherFileSystem()
    {
        Scene scene;
        QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tst_clitrash-XXXXXX"));
        struct stat shm {}, photos {};
        // /dev/shm must exist and sit on a different device from the scene; otherwise the Trash
        // would not be on another file system and the test cannot apply.
        if (!elsewhere.isValid() || ::stat("/dev/shm", &shm) != 0
            || ::stat(QFile::encodeName(scene.dir.path()).constData(), &photos) != 0
            || shm.st_dev == photos.st_dev)
            QSKIP("needs /dev/shm on a file system of its own");
        // Checks for a Trash at the top of the root directory, which could take the original there
        // instead.
        if (QFileInfo::exists(QStringLiteral("/.Trash-%1").arg(::getuid()))
            || QFileInfo::exists(QStringLiteral("/.Trash")))
            QSKIP("the photos' file system has a Trash of its own at its top");
        // run() reads dataHome on each call, so moving it after construction puts the Trash on
        // /dev/shm.
        scene.dataHome = elsewhere.path();
        const Result result = scene.inpaint({QStringLiteral("--mode"), QStringLiteral("overwrite")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains(scene.photoPath(1))
                     && result.errors.contains(QLatin1String("the Trash cannot take the original")),
                 qPrintable(result.errors));
        // Neither photo may be overwritten, and the photos folder must still hold exactly its two
        // files, with no result or leftover beside them.
        QCOMPARE(contentsOf(scene.photoPath(1)), scene.originals.at(0));
        QCOMPARE(contentsOf(scene.photoPath(2)), scene.originals.at(1));
        QCOMPARE(QDir(scene.dir.filePath(QStringLiteral("photos"))).entryList(QDir::Files).size(), 2);
    }

    void revertsEachMode_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("output"); // of p1, relative to the scene
        QTest::newRow("overwrite") << QStringList{QStringLiteral("--mode"), QStringLiteral("overwrite")}
                                   << QStringLiteral("photos/p1.png");
        // An empty option list selects the default mode, which writes beside the photo.
        QTest::newRow("rename") << QStringList{} << QStringLiteral("photos/p1-inpainted.png");
        QTest::newRow("folder") << QStringList{QStringLiteral("--output-dir"), QStringLiteral("out")}
                                << QStringLiteral("out/p1.png");
    }

    void revertsEachMode()
    {
        QFETCH(QStringList, mode);
        QFETCH(QString, output);
        Scene scene;
        QCOMPARE(scene.inpaint(mode).exitCode, 0);
        const QString result = scene.dir.filePath(output);
        const QByteArray written = contentsOf(result);
        QVERIFY(written != scene.originals.at(0));

        // Named by its photo: the latest result of that photo is taken back.
        const Result revert = scene.run({QStringLiteral("--revert"), scene.photoPath(1)});
        QCOMPARE(revert.exitCode, 0);
        QVERIFY2(revert.errors.contains(QLatin1String("reverted")), qPrintable(revert.errors));
        QCOMPARE(contentsOf(scene.photoPath(1)), scene.originals.at(0));
        // In rename and folder modes the separate result file must be gone; in overwrite mode that
        // path is the photo itself, which now holds the original again.
        if (output != QLatin1String("photos/p1.png"))
            QVERIFY(!QFileInfo::exists(result));
        // The reverted result is moved to the Trash, not deleted: its exact bytes must be found
        // among the trashed files.
        bool inTrash = false;
        for (const QString& name : scene.trashed())
            inTrash |= contentsOf(scene.trash() + QStringLiteral("/files/") + name) == written;
        QVERIFY(inTrash);
        // The other photo keeps its result.
        QVERIFY(contentsOf(scene.photoPath(2)) != scene.originals.at(1)
                || output != QLatin1String("photos/p1.png"));

        // Names the result instead of the photo, so both ways of naming are exercised, and a
        // second revert must fail.
        const Result again = scene.run({QStringLiteral("--revert"), result});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.errors.contains(QLatin1String("already reverted")), qPrintable(again.errors));
    }

    void revertRefusesAChangedResult()
    {
        Scene scene;
        QCOMPARE(scene.inpaint({QStringLiteral("--mode"), QStringLiteral("overwrite")}).exitCode, 0);
        QFile file(scene.photoPath(1));
        // Appending bytes makes the result differ from what the run wrote.
        QVERIFY(file.open(QIODevice::Append));
        file.write("edited");
        file.close();
        const QByteArray edited = contentsOf(scene.photoPath(1));
        const Result revert = scene.run({QStringLiteral("--revert"), QStringLiteral("--json"),
                                         scene.photoPath(1)});
        QCOMPARE(revert.exitCode, 1);
        QVERIFY2(revert.errors.contains(scene.photoPath(1))
                     && revert.errors.contains(QLatin1String("changed")),
                 qPrintable(revert.errors));
        QCOMPARE(contentsOf(scene.photoPath(1)), edited);
        // The refusal is also reported as a JSON line with outcome "not-reverted".
        QCOMPARE(revert.lines.at(0).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("not-reverted"));
        // The Trash still holds only the two originals from the overwrite run; the refused revert
        // trashed nothing.
        QCOMPARE(scene.trashed().size(), 2);
    }
};

// Runs the test object without a GUI application object.
QTEST_GUILESS_MAIN(TstCliTrash)
#include "tst_clitrash.moc"
