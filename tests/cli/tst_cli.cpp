// tessaly-cli from the outside: arguments, exit statuses, files written.
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Result {
    int status = -1;
    QString errors;
};

Result runCli(const QStringList& arguments, const QString& workingDir = QString(),
              const QString& locale = QString())
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (!locale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", locale);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(TESSALY_CLI), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Runs the command line as `tessaly-cli ... 2>&1 | head -1` would: its
// standard error goes into a pipe whose reader leaves after the first line,
// and SIGPIPE does what it does by default. Returns the wait status.
int runWithReaderLeaving(const QStringList& arguments)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t byDefault;
    sigemptyset(&byDefault);
    sigaddset(&byDefault, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &byDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    QByteArrayList texts{QByteArray(TESSALY_CLI)};
    for (const QString& argument : arguments)
        texts << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, TESSALY_CLI, &actions, &attributes, argv.data(),
                                    environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Runs the command line in @p workingDir with its standard error on a
// terminal of its own, where it draws its progress bar. Once what it has
// written contains @p cue, sends it @p signal. Returns the wait status, or
// -1 when it could not be started; @p output receives all it wrote.
int runOnTerminal(const QStringList& arguments, const QString& workingDir,
                  const QByteArray& cue, int signal, QByteArray& output)
{
    QByteArrayList texts{QByteArray(TESSALY_CLI)};
    for (const QString& argument : arguments)
        texts << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDir);

    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::chdir(folder.constData()) == 0)
            ::execv(TESSALY_CLI, argv.data());
        ::_exit(127);
    }
    bool sent = false;
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 120000) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) // the other end closed: the program has ended
            break;
        output.append(buffer, static_cast<int>(got));
        if (!sent && output.contains(cue)) {
            ::kill(child, signal);
            sent = true;
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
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

void makeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

// The lines of standard error that name @p path, as "path: ...".
QStringList linesAbout(const QString& errors, const QString& path)
{
    QStringList found;
    for (const QString& line : errors.split('\n'))
        if (line.contains(path + ": "))
            found << line;
    return found;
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
            << QStringList{"--mask", "nomask.png", "a.png"}
            << "cannot read the mask nomask.png: No such file or directory";
        QTest::newRow("mask not an image")
            << QStringList{"--mask", "a.txt", "a.png"}
            << "cannot read the mask a.txt: not a JPEG, PNG, TIFF or BMP file";
        QTest::newRow("mask marks nothing")
            << QStringList{"--mask", "black.png", "a.png"} << "marks no pixel";
        // Another job reads the photo meanwhile; it must write nothing.
        QTest::newRow("mask marks nothing, two jobs")
            << QStringList{"--mask", "black.png", "--jobs", "2", "a.png"} << "marks no pixel";
        QTest::newRow("mask leaves nothing to copy from")
            << QStringList{"--mask", "whole.png", "a.png"} << "leaves nothing to copy from";
        // Most often a mask read the wrong way round: it must be meant.
        QTest::newRow("mask marks more than half")
            << QStringList{"--mask", "large.png", "a.png"}
            << "the mask large.png marks 75.0% of the photo, more than half (give --large-mask";
        QTest::newRow("folder without photos")
            << QStringList{"--mask", mask, "empty"} << "no photo found";
        // Folder mode into a folder of the input would write over the
        // originals, which only --mode overwrite may do.
        QTest::newRow("output dir is the input folder")
            << QStringList{"--mask", mask, "--output-dir", ".", "."}
            << "--output-dir . is the input folder .";
        QTest::newRow("output dir is the input folder by another name")
            << QStringList{"--mask", mask, "--output-dir", "empty/..", "./"}
            << "--output-dir empty/.. is the input folder ./";
        QTest::newRow("output dir is the top of the input tree")
            << QStringList{"--mask", mask, "--recursive", "--output-dir", ".", "."}
            << "--output-dir . is the input folder .";
        QTest::newRow("output dir holds a photo given")
            << QStringList{"--mask", mask, "--output-dir", "./", "a.png"}
            << "--output-dir ./ holds the photo a.png";
        // Reading a pipe or a device would wait for ever, or never end.
        QTest::newRow("pipe as photo")
            << QStringList{"--mask", mask, "a.png", "pipe.jpg"} << "pipe.jpg is not a regular file";
        QTest::newRow("pipe as mask")
            << QStringList{"--mask", "pipe.png", "a.png"}
            << "cannot read the mask pipe.png: not a regular file";
        QTest::newRow("device as photo")
            << QStringList{"--mask", mask, "/dev/null"} << "/dev/null is not a regular file";
        QTest::newRow("device as mask")
            << QStringList{"--mask", "/dev/null", "a.png"}
            << "cannot read the mask /dev/null: not a regular file";
        // x.png would be written as x-inpainted.png, which is the mask.
        QTest::newRow("result over the mask")
            << QStringList{"--mask", "x-inpainted.png", "a.png", "x.png"}
            << "the result of x.png would be written over the mask x-inpainted.png";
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
        makeMask(dir.filePath("large.png"), QSize(40, 30), QRect(0, 0, 30, 30));
        makeMask(dir.filePath("x-inpainted.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        makePhoto(dir.filePath("x.png"), QSize(40, 30), 2);
        for (const char* pipe : {"pipe.jpg", "pipe.png"})
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(pipe)).constData(), 0644), 0);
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

    // Each numeric option at and just past both of its bounds.
    void takesEachOptionUpToItsBounds_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("quality 9") << "--quality" << "9" << false;
        QTest::newRow("quality 10") << "--quality" << "10" << true;
        QTest::newRow("quality 100") << "--quality" << "100" << true;
        QTest::newRow("quality 101") << "--quality" << "101" << false;
        QTest::newRow("jobs 0") << "--jobs" << "0" << false;
        QTest::newRow("jobs 1") << "--jobs" << "1" << true;
        QTest::newRow("jobs 256") << "--jobs" << "256" << true;
        QTest::newRow("jobs 257") << "--jobs" << "257" << false;
    }

    void takesEachOptionUpToItsBounds()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        const Result result =
            runCli({"--mask", "mask.png", "--quiet", option, value, "a.png"}, dir.path());
        QCOMPARE(result.status, taken ? 0 : 2);
        QCOMPARE(QFile::exists(dir.filePath("a-inpainted.png")), taken);
        if (!taken)
            QVERIFY2(result.errors.contains(option + " takes a whole number from"),
                     qPrintable(result.errors));
    }

    void fillsALargeMaskWhenAsked()
    {
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makeMask(dir.filePath("large.png"), QSize(40, 30), QRect(0, 0, 30, 30));
        const Result result =
            runCli({"--mask", "large.png", "--large-mask", "--quiet", "a.png"}, dir.path());
        QVERIFY2(result.status == 0, qPrintable(result.errors));
        QVERIFY(QFile::exists(dir.filePath("a-inpainted.png")));
    }

    void answersHelpAndVersion()
    {
        QProcess process;
        process.start(QStringLiteral(TESSALY_CLI), {"--help"});
        QVERIFY(process.waitForFinished());
        QCOMPARE(process.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
        for (const char* option : {"--mask", "--mode", "--output-dir", "--quality", "--recursive",
                                   "--jobs", "--quiet", "--large-mask", "--version"})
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
        // Folder mode keeps the path below the folder given; the output of
        // the first run was taken as a photo too, since it sat in the folder.
        QCOMPARE(filesIn(dir.filePath("out")),
                 (QStringList{"bridge-inpainted.jpg", "bridge.jpg",
                              "freespace-inpainted.jpg", "freespace.jpg",
                              "seeding-inpainted.jpg", "seeding.jpg"}));
        QCOMPARE(filesIn(dir.filePath("out/sub")), QStringList{"deeper.png"});
    }

    // x/p.png and y/p.png are two photos: each result keeps its place in
    // the tree. The output folder inside the tree is not read back.
    void keepsTheTreeInFolderMode()
    {
        QTemporaryDir dir;
        const QSize size(80, 60);
        const QString in = dir.filePath("in");
        QDir().mkpath(in + "/x");
        QDir().mkpath(in + "/y");
        makePhoto(in + "/x/p.png", size, 1);
        makePhoto(in + "/y/p.png", size, 2);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        const QStringList arguments{"--mask", dir.filePath("mask.png"), "--recursive",
                                    "--output-dir", in + "/out", in};

        for (int run = 1; run <= 2; ++run) {
            const Result result = runCli(arguments);
            QCOMPARE(result.status, 0);
            QVERIFY2(result.errors.contains("2 written, 0 skipped"), qPrintable(result.errors));
            QCOMPARE(filesIn(in + "/out/x"), QStringList{"p.png"});
            QCOMPARE(filesIn(in + "/out/y"), QStringList{"p.png"});
            QVERIFY(digest(in + "/out/x/p.png") != digest(in + "/out/y/p.png"));
            QVERIFY(!QFile::exists(in + "/out/out"));
            QVERIFY(filesIn(in + "/out").isEmpty());
        }
    }

    // One file named several ways is one photo, filled and written once.
    void takesEachFileOnce_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("again");

        QTest::newRow("path spelt three ways")
            << QStringList{"a/p.png", "./a/p.png", "a//p.png"} << "./a/p.png";
        QTest::newRow("through a link") << QStringList{"a/p.png", "link.png"} << "link.png";
        QTest::newRow("through a hard link") << QStringList{"a/p.png", "hard.png"} << "hard.png";
        QTest::newRow("in a folder given too") << QStringList{"a", "a/p.png"} << "a/p.png";
        QTest::newRow("folder given twice") << QStringList{"a", "./a/"} << "./a/";
        QTest::newRow("through a linked folder")
            << QStringList{"a/p.png", "linked-folder"} << "linked-folder/p.png";
    }

    void takesEachFileOnce()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, again);
        QTemporaryDir dir;
        const QSize size(80, 60);
        QDir(dir.path()).mkdir("a");
        makePhoto(dir.filePath("a/p.png"), size, 1);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        QVERIFY(QFile::link("a/p.png", dir.filePath("link.png")));
        QVERIFY(QFile::link("a", dir.filePath("linked-folder")));
        QCOMPARE(::link(QFile::encodeName(dir.filePath("a/p.png")).constData(),
                        QFile::encodeName(dir.filePath("hard.png")).constData()),
                 0);

        const Result result = runCli(QStringList{"--mask", "mask.png", "--jobs", "2",
                                                 "--output-dir", "out"} + inputs,
                                     dir.path());
        QCOMPARE(result.status, 0);
        QVERIFY2(result.errors.contains("1 written, 0 skipped"), qPrintable(result.errors));
        QVERIFY2(result.errors.contains(again + ": the same file as a/p.png, taken once")
                     || result.errors.contains(again + ": the same folder as a, taken once"),
                 qPrintable(result.errors));
        QCOMPARE(filesIn(dir.filePath("out")), QStringList{"p.png"});
    }

    // The mask is never filled as a photo, nor written over, whichever name
    // it is reached by.
    void leavesTheMaskAlone_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("taken");

        QTest::newRow("in the folder given") << "mask.png" << QStringList{"."} << "./mask.png";
        QTest::newRow("named as a photo by another path")
            << "./mask.png" << QStringList{"mask.png", "p.png"} << "mask.png";
        QTest::newRow("through a link in the folder")
            << "mask.png" << QStringList{"."} << "./mask-link.png";
    }

    void leavesTheMaskAlone()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, inputs);
        QFETCH(QString, taken);
        QTemporaryDir dir;
        const QSize size(80, 60);
        makePhoto(dir.filePath("p.png"), size, 1);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        QVERIFY(QFile::link("mask.png", dir.filePath("mask-link.png")));
        const QByteArray before = digest(dir.filePath("mask.png"));

        const Result result =
            runCli(QStringList{"--mask", mask, "--mode", "overwrite"} + inputs, dir.path());
        QCOMPARE(result.status, 0);
        QVERIFY2(result.errors.contains("1 written, 0 skipped"), qPrintable(result.errors));
        QVERIFY2(result.errors.contains(taken + ": the mask, not taken as a photo"),
                 qPrintable(result.errors));
        QCOMPARE(digest(dir.filePath("mask.png")), before);
    }

    // Each photo that was not written is named with the reason, also when
    // quiet; the quiet run names nothing else.
    void saysWhyAPhotoWasNotWritten_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("with progress") << false;
        QTest::newRow("quiet") << true;
    }

    void saysWhyAPhotoWasNotWritten()
    {
        QFETCH(bool, quiet);
        QTemporaryDir dir;
        const QSize size(96, 64);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        makePhoto(dir.filePath("good.png"), size, 1);
        makePhoto(dir.filePath("small.png"), QSize(50, 40), 2);
        makeFile(dir.filePath("drawing.jpg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        // Its result's name, with "-inpainted", is too long for the file system.
        const QString longName = QString(246, QLatin1Char('n')) + ".png";
        makePhoto(dir.filePath(longName), size, 3);

        QStringList arguments{"--mask", "mask.png", "good.png", "small.png", "drawing.jpg",
                              longName};
        if (quiet)
            arguments.prepend("--quiet");
        const Result result = runCli(arguments, dir.path());
        QCOMPARE(result.status, 1);

        const QStringList small = linesAbout(result.errors, "small.png");
        QCOMPARE(small.size(), 1);
        QVERIFY2(small.first().contains("small.png: skipped (other size): 50 × 40, the mask is "
                                        "96 × 64"),
                 qPrintable(small.first()));
        const QStringList drawing = linesAbout(result.errors, "drawing.jpg");
        QCOMPARE(drawing.size(), 1);
        QVERIFY2(QRegularExpression("drawing.jpg: unreadable: \\S").match(drawing.first()).hasMatch(),
                 qPrintable(drawing.first()));
        // Named once, on its own line with the reason, not a second time by
        // a separate write-failure message.
        const QStringList tooLong = linesAbout(result.errors, longName);
        QCOMPARE(tooLong.size(), 1);
        QVERIFY2(QRegularExpression(": not written: \\S").match(tooLong.last()).hasMatch(),
                 qPrintable(tooLong.last()));
        QCOMPARE(linesAbout(result.errors, "good.png").isEmpty(), quiet);
        QCOMPARE(result.errors.contains("1 written,"), !quiet);
    }

    // A folder's files that cannot be taken are named, and the run tells in
    // its status that not everything was written.
    void namesFilesAFolderScanCannotTake()
    {
        QTemporaryDir dir;
        const QSize size(80, 60);
        const QString in = dir.filePath("in");
        QDir().mkpath(in);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        makePhoto(in + "/ok.png", size, 1);
        // Named in Latin-1, which is no UTF-8.
        makePhoto(in + "/tmp.png", size, 2);
        QCOMPARE(::rename(QFile::encodeName(in + "/tmp.png").constData(),
                          (QFile::encodeName(in) + "/caf\xE9.png").constData()),
                 0);
        QCOMPARE(::mkfifo(QFile::encodeName(in + "/pipe.png").constData(), 0644), 0);

        const Result result = runCli({"--mask", dir.filePath("mask.png"), "--quiet", in},
                                     QString(), "C.UTF-8");
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains(in + "/caf\\xE9.png: the name is not valid in the "
                                                 "locale's encoding"),
                 qPrintable(result.errors));
        QVERIFY2(result.errors.contains(in + "/pipe.png: not a regular file"),
                 qPrintable(result.errors));
        QVERIFY(QFile::exists(in + "/ok-inpainted.png"));
        dir.setAutoRemove(false);
        QProcess::execute("rm", {"-rf", dir.path()});
    }

    // A reader that goes away (`tessaly-cli ... 2>&1 | head -1`) does not
    // end the run: every photo is still written and the status says so.
    void goesOnWhenItsOutputIsClosed()
    {
        QTemporaryDir dir;
        const QSize size(320, 240);
        makeMask(dir.filePath("mask.png"), size, QRect(100, 80, 90, 70));
        QStringList names;
        for (int i = 0; i < 8; ++i) {
            names << QString("p%1.png").arg(i);
            makePhoto(dir.filePath(names.last()), size, i);
        }
        QStringList arguments{"--mask", dir.filePath("mask.png"), "--jobs", "1"};
        for (const QString& name : names)
            arguments << dir.filePath(name);
        const int status = runWithReaderLeaving(arguments);
        QVERIFY2(WIFEXITED(status), qPrintable(QString("wait status %1").arg(status)));
        QCOMPARE(WEXITSTATUS(status), 0);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(QImage(dir.filePath(QString("p%1-inpainted.png").arg(i))).size(), size);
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

        // On a terminal the bar names the photo in hand as soon as it starts:
        // the interrupt comes while the second photo is read or filled.
        QByteArray errors;
        const int status =
            runOnTerminal({"--mask", "mask.png", "--jobs", "1", "1-other.png", "2-big.png",
                           "3-big.png"},
                          dir.path(), "2/3 2-big.png", SIGINT, errors);
        QVERIFY2(WIFEXITED(status), errors.constData());
        QCOMPARE(WEXITSTATUS(status), 130);
        QVERIFY2(errors.contains("0 written, 1 skipped (other size), 0 unreadable, 1 not written"),
                 errors.constData());
        QVERIFY2(errors.contains("(interrupted)"), errors.constData());
        QVERIFY2(errors.contains("2-big.png: interrupted, not written"), errors.constData());
        QCOMPARE(filesIn(dir.path()),
                 (QStringList{"1-other.png", "2-big.png", "3-big.png", "mask.png"}));
        QCOMPARE(digest(dir.filePath("2-big.png")), source);
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
