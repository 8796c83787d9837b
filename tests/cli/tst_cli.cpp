// tessaly-cli from the outside: arguments, exit statuses, files written.
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

struct Result {
    int status = -1;
    QString errors;
};

Result runCli(const QStringList& arguments, const QString& workingDir = QString())
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(TESSALY_CLI), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A picture with texture and a mask marking a rectangle of it.
void makePhoto(const QString& path, const QSize& size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 5 + seed * 40) & 0xFF, (y * 3) & 0xFF,
                                      ((x ^ y) * 7 + seed) & 0xFF));
    QVERIFY(image.save(path));
}

void makeMask(const QString& path, const QSize& size, const QRect& hole)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    QVERIFY(mask.save(path));
}

const QString samples = QStringLiteral(TESSALY_SAMPLES);

} // namespace

class TstCli : public QObject {
    Q_OBJECT

private slots:
    void refusesBadUsageAndWritesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        const QString mask = QStringLiteral("mask.png");
        QTest::newRow("nothing") << QStringList{} << "--mask is required";
        QTest::newRow("unknown option")
            << QStringList{"--mask", mask, "--colour", "red", "a.png"} << "Unknown option";
        QTest::newRow("no input") << QStringList{"--mask", mask} << "no photo or folder";
        QTest::newRow("missing input")
            << QStringList{"--mask", mask, "a.png", "nope.jpg"} << "no such file or folder: nope.jpg";
        QTest::newRow("quality too low")
            << QStringList{"--mask", mask, "--quality", "9", "a.png"} << "--quality";
        QTest::newRow("quality no number")
            << QStringList{"--mask", mask, "--quality", "high", "a.png"} << "--quality";
        QTest::newRow("no jobs") << QStringList{"--mask", mask, "--jobs", "0", "a.png"} << "--jobs";
        QTest::newRow("bad mode")
            << QStringList{"--mask", mask, "--mode", "replace", "a.png"} << "unknown --mode";
        QTest::newRow("folder mode without folder")
            << QStringList{"--mask", mask, "--mode", "folder", "a.png"} << "--output-dir";
        QTest::newRow("output dir in rename mode")
            << QStringList{"--mask", mask, "--mode", "rename", "--output-dir", "out", "a.png"}
            << "--output-dir";
        QTest::newRow("mask missing")
            << QStringList{"--mask", "nomask.png", "a.png"} << "cannot read the mask";
        QTest::newRow("mask not an image")
            << QStringList{"--mask", "a.txt", "a.png"} << "cannot read the mask";
        QTest::newRow("mask marks nothing")
            << QStringList{"--mask", "black.png", "a.png"} << "marks no pixel";
        // Another job reads the photo meanwhile; it must write nothing.
        QTest::newRow("mask marks nothing, two jobs")
            << QStringList{"--mask", "black.png", "--jobs", "2", "a.png"} << "marks no pixel";
        QTest::newRow("mask leaves nothing to copy from")
            << QStringList{"--mask", "whole.png", "a.png"} << "leaves nothing to copy from";
        QTest::newRow("folder without photos")
            << QStringList{"--mask", mask, "empty"} << "no photo found";
    }

    void refusesBadUsageAndWritesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        makeMask(dir.filePath("black.png"), QSize(40, 30), QRect());
        makeMask(dir.filePath("whole.png"), QSize(40, 30), QRect(0, 0, 40, 30));
        QFile text(dir.filePath("a.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        QDir(dir.path()).mkdir("empty");
        const QStringList before = filesIn(dir.path());

        const Result result = runCli(arguments, dir.path());
        QCOMPARE(result.status, 2);
        QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
        QCOMPARE(filesIn(dir.path()), before);
        QVERIFY(!QFile::exists(dir.filePath("out")));
    }

    void answersHelpAndVersion()
    {
        QProcess process;
        process.start(QStringLiteral(TESSALY_CLI), {"--help"});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
        for (const char* option : {"--mask", "--mode", "--output-dir", "--quality", "--recursive",
                                   "--jobs", "--quiet", "--version"})
            QVERIFY2(help.contains(QLatin1String(option)), option);

        process.start(QStringLiteral(TESSALY_CLI), {"--version"});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().startsWith("tessaly-cli "));
    }

    void processesAFolderAndSummarises()
    {
        QTemporaryDir dir;
        const QString in = dir.filePath("in");
        QDir().mkpath(in + "/sub");
        for (const char* name : {"bridge.jpg", "seeding.jpg", "freespace.jpg"})
            QVERIFY(QFile::copy(samples + "/" + name, in + "/" + name));
        makePhoto(in + "/other-size.png", QSize(50, 40), 2);
        makePhoto(in + "/sub/deeper.png", QSize(960, 540), 3);
        QFile broken(in + "/broken.jpg");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("\xFF\xD8\xFF truncated");
        broken.close();

        Result result = runCli({"--mask", samples + "/stamp-mask.png", in});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains(
                     "3 written, 1 skipped (other size), 1 unreadable, 0 not written"),
                 qPrintable(result.errors));
        // Not a terminal: one line per image, in list order.
        QVERIFY(result.errors.contains("[1/5] " + in + "/bridge.jpg: written -> " + in
                                       + "/bridge-inpainted.jpg"));
        QVERIFY(result.errors.contains("[4/5] " + in + "/other-size.png: skipped (other size)"));
        QCOMPARE(filesIn(in), (QStringList{"bridge-inpainted.jpg", "bridge.jpg", "broken.jpg",
                                           "freespace-inpainted.jpg", "freespace.jpg",
                                           "other-size.png", "seeding-inpainted.jpg",
                                           "seeding.jpg"}));

        // With its subfolders; everything of the right size written: status 0.
        QDir(in).remove("other-size.png");
        QDir(in).remove("broken.jpg");
        result = runCli({"--mask", samples + "/stamp-mask.png", "--recursive", "--quiet",
                         "--output-dir", dir.filePath("out"), in});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.errors, QString());
        // Folder mode keeps the file name; the output of the first run was
        // taken as a photo too, since it sat in the folder.
        QCOMPARE(filesIn(dir.filePath("out")),
                 (QStringList{"bridge-inpainted.jpg", "bridge.jpg", "deeper.png",
                              "freespace-inpainted.jpg", "freespace.jpg",
                              "seeding-inpainted.jpg", "seeding.jpg"}));
    }

    // Names are taken as they are: dashes after "--", spaces, any script,
    // names near the file system's limit. A file that is no photo is
    // reported on standard error and the run goes on.
    void takesAnyFileName()
    {
        QTemporaryDir dir;
        const QSize size(96, 64);
        const QString mask = dir.filePath("mask.png");
        makeMask(mask, size, QRect(30, 20, 12, 10));
        const QString longName = QString(236, QLatin1Char('n')) + ".png";
        const QStringList names = {"-x.png", "with  two spaces.png",
                                   QString::fromUtf8("f\xC3\xBCr \xE5\x86\x99\xE7\x9C\x9F.png"),
                                   longName};
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            makePhoto(dir.filePath(names[i]), size, i);
            paths << names[i];
        }

        // Without "--" a leading dash starts an option.
        Result result = runCli({"--mask", mask, "-x.png"}, dir.path());
        QCOMPARE(result.status, 2);
        QVERIFY(!QFile::exists(dir.filePath("-x-inpainted.png")));

        QFile fake(dir.filePath("drawing.jpg"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"64\"/>");
        fake.close();
        result = runCli(QStringList{"--mask", mask, "--"} + paths + QStringList("drawing.jpg"),
                        dir.path());
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains("drawing.jpg: unreadable"), qPrintable(result.errors));
        QVERIFY(result.errors.contains("4 written, 0 skipped (other size), 1 unreadable"));
        for (const QString& name : names) {
            const QString written = dir.filePath(QString(name).replace(".png", "-inpainted.png"));
            QCOMPARE(QImage(written).size(), size);
        }
    }

    void writesTheSameFilesWithAnyNumberOfJobs()
    {
        QTemporaryDir dir;
        QStringList photos;
        for (const char* name : {"bridge.jpg", "seeding.jpg", "freespace.jpg"})
            photos << samples + "/" + name;
        QByteArrayList first;
        for (const char* count : {"1", "2", "3"}) {
            const QString jobs = QString::fromLatin1(count);
            const QString out = dir.filePath("jobs" + jobs);
            const Result result = runCli(QStringList{"--mask", samples + "/stamp-mask.png",
                                                     "--jobs", jobs, "--output-dir", out}
                                         + photos);
            QCOMPARE(result.status, 0);
            QByteArrayList digests;
            for (const char* name : {"bridge.jpg", "seeding.jpg", "freespace.jpg"})
                digests << digest(out + "/" + name);
            if (first.isEmpty())
                first = digests;
            QCOMPARE(digests, first);
        }
    }

    void keepsListOrderForFilesThatMeet()
    {
        // a.png writes a-inpainted.png, which is listed after it: that image
        // must be read only once it has been written, whatever the jobs.
        QTemporaryDir dir;
        const QSize size(80, 60);
        makePhoto(dir.filePath("a.png"), size, 1);
        makePhoto(dir.filePath("a-inpainted.png"), size, 2);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        QByteArray once;
        for (const char* jobs : {"1", "2", "3"}) {
            QFile::remove(dir.filePath("a-inpainted-inpainted.png"));
            makePhoto(dir.filePath("a-inpainted.png"), size, 2);
            const Result result = runCli({"--mask", "mask.png", "--jobs", jobs, "a.png",
                                          "a-inpainted.png"}, dir.path());
            QCOMPARE(result.status, 0);
            const QByteArray now = digest(dir.filePath("a-inpainted-inpainted.png"));
            if (once.isEmpty())
                once = now;
            QCOMPARE(now, once);
        }
    }

    void overwritesInPlace()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath("photo.jpg");
        QVERIFY(QFile::copy(samples + "/seeding.jpg", photo));
        QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = digest(photo);
        const Result result = runCli({"--mask", samples + "/stamp-mask.png", "--mode",
                                      "overwrite", photo});
        QCOMPARE(result.status, 0);
        QCOMPARE(filesIn(dir.path()), QStringList{"photo.jpg"});
        QVERIFY(digest(photo) != before);
        QCOMPARE(QImage(photo).size(), QSize(960, 540));
    }

    void interruptStopsAndLeavesTheImageInHandAlone()
    {
        QTemporaryDir dir;
        const QSize big(1600, 1200);
        makePhoto(dir.filePath("1-other.png"), QSize(16, 12), 1);
        makePhoto(dir.filePath("2-big.png"), big, 2);
        makePhoto(dir.filePath("3-big.png"), big, 3);
        makeMask(dir.filePath("mask.png"), big, QRect(200, 200, 1100, 800));
        const QByteArray source = digest(dir.filePath("2-big.png"));

        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(TESSALY_CLI),
                      {"--mask", "mask.png", "--jobs", "1", "1-other.png", "2-big.png",
                       "3-big.png"});
        QVERIFY(process.waitForStarted());
        // Once the first image is passed over, the second one's fill is in hand.
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT((errors += process.readAllStandardError()).contains("[1/3]"),
                                 60000);
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        errors += process.readAllStandardError();
        QVERIFY2(errors.contains("0 written, 1 skipped (other size)"), errors.constData());
        QVERIFY2(errors.contains("(interrupted)"), errors.constData());
        QCOMPARE(filesIn(dir.path()),
                 (QStringList{"1-other.png", "2-big.png", "3-big.png", "mask.png"}));
        QCOMPARE(digest(dir.filePath("2-big.png")), source);
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
