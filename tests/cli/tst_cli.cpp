// tessaly-cli from the outside: arguments, exit statuses, files written.
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built tessaly-cli (the TESSALY_CLI path) as a separate process and judges it only by
// what it leaves behind: exit status, standard error, JSON lines on standard output and the files
// written. Most tests build their photos and masks in a QTemporaryDir with makePhoto and makeMask
// and run the program there through runCli. They then compare the status (0 all written, 1 some
// photos not written, 2 command line refused, 130 interrupted), message text, and SHA-256 digests
// from digest. runOnTerminal and runWithReaderLeaving start the program through POSIX calls
// instead: the first gives it a terminal and sends a signal on a cue, the second takes away its
// standard error's reader after one line. Sample photos and project files are reached through the
// samples path.
extern char** environ;

namespace {

// What a finished run left, gathered by runCli once the process is done.
struct Result {
    // -1 when the process did not end by exiting normally, for example when it was killed by a
    // signal; otherwise its exit code.
    int status = -1;
    // Standard error, decoded with the local 8-bit encoding. The program writes its per-photo
    // lines and summary there.
    QString errors;
    QByteArray output; // standard output
};

// Starts the program, feeds it standardInput, and waits up to two minutes (120000 ms) for it to
// end. An empty workingDir or locale leaves the test's own in place.
Result runCli(const QStringList& arguments, const QString& workingDir = QString(),
              const QString& locale = QString(), const QByteArray& standardInput = QByteArray())
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // LC_ALL overrides every other locale variable, so the child decodes file names with that
    // locale's encoding; the rest of the environment is copied unchanged.
    if (!locale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", locale);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(TESSALY_CLI), arguments);
    // Closing the write channel right after writing gives the program end of input, so a run
    // reading a list from standard input ("--files-from -") ends its reading instead of waiting;
    // with empty standardInput it sees end of input at once.
    process.write(standardInput);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // Both channels are read only after the process has ended; QProcess buffers them meanwhile.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError()),
            process.readAllStandardOutput()};
}

// Runs the command line as `tessaly-cli ... 2>&1 | head -1` would: its
// standard error goes into a pipe whose reader leaves after the first line,
// and SIGPIPE does what it does by default. Returns the wait status.
int runWithReaderLeaving(const QStringList& arguments)
{
    // pipeEnds[0] is the read end, kept by the test; pipeEnds[1] is the write end, which becomes
    // the child's standard error.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the write end is first copied onto descriptor 2, then both original descriptors
    // are closed. The child thus holds no read end of its own, which would otherwise keep the pipe
    // readable after the test stops reading.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Empty signal mask and SIGPIPE's default action in the child, whatever the test process
    // blocks or ignores: both are inherited across exec. Each attribute takes effect only with its
    // flag set below.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t byDefault;
    sigemptyset(&byDefault);
    sigaddset(&byDefault, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &byDefault);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // argv[0] is the program path; each argument is encoded with QFile::encodeName, the way a file
    // name would be.
    QByteArrayList texts{QByteArray(TESSALY_CLI)};
    for (const QString& argument : arguments)
        texts << QFile::encodeName(argument);
    // argv points into the buffers of texts, so texts must stay alive until posix_spawn has run;
    // the list ends with nullptr as exec requires.
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns an error number rather than setting errno; 0 means the child started.
    const int spawned = posix_spawn(&child, TESSALY_CLI, &actions, &attributes, argv.data(),
                                    environ);
    // After spawning, the parent's write end is closed as well, so the child holds the pipe's only
    // writer and a read returns 0 once the child has ended.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return -1;
    }
    // Reads one byte at a time and stops at the first newline, as head -1 does. It also stops at
    // end of file or on a read error, when the child closed its standard error before any line
    // break.
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
    }
    ::close(pipeEnds[0]);
    // With the read end closed the pipe has no reader, so the child's next write to standard error
    // brings SIGPIPE, or EPIPE where the program ignores that signal.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The raw wait status, for WIFEXITED and WEXITSTATUS; -1 only when the pipe or the spawn
    // failed.
    return status;
}

// Runs the command line in @p workingDir with its standard error on a
// terminal of its own, where it draws its progress bar. Once what it has
// written contains @p cue, sends it @p signal. Returns the wait status, or
// -1 when it could not be started; @p output receives all it wrote.
int runOnTerminal(const QStringList& arguments, const QString& workingDir,
                  const QByteArray& cue, int signal, QByteArray& output)
{
    // argv is built before forking, so between fork and exec the child only calls chdir, execv and
    // _exit, none of which needs to allocate.
    QByteArrayList texts{QByteArray(TESSALY_CLI)};
    for (const QString& argument : arguments)
        texts << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // The folder is encoded in the parent for the same reason.
    const QByteArray folder = QFile::encodeName(workingDir);

    int terminal = -1;
    // forkpty gives the child a new pseudo-terminal as its standard input, output and error, and
    // hands the parent the master side in terminal. The program thus sees a terminal and draws its
    // progress bar.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0)
        return -1;
    // _exit(127) when chdir or execv fails skips the atexit handlers and Qt clean-up the child
    // inherited through fork. The parent then reads until the terminal closes and gets exit status
    // 127.
    if (child == 0) {
        if (::chdir(folder.constData()) == 0)
            ::execv(TESSALY_CLI, argv.data());
        ::_exit(127);
    }
    // Makes sure the signal goes at most once: at the first read after which the gathered output
    // holds cue.
    bool sent = false;
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        // No output for two minutes ends the wait. The child is killed with SIGKILL so that
        // waitpid below cannot hang, and the caller then sees a status that is not a normal exit.
        if (::poll(&ready, 1, 120000) <= 0) {
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        // On Linux, reading the master after the child's side has closed returns -1 with EIO
        // rather than 0; the check below counts both as the end.
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) // the other end closed: the program has ended
            break;
        // The output is appended before searching, so a cue split across two reads is still found.
        output.append(buffer, static_cast<int>(got));
        // kill reaches the child's pid alone, not the terminal's process group.
        if (!sent && output.contains(cue)) {
            ::kill(child, signal);
            sent = true;
        }
    }
    ::close(terminal);
    // waitpid reaps the child and yields its status even after SIGKILL.
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// SHA-256 of the whole file. An empty array when the file cannot be opened, which never equals the
// 32-byte digest of a readable file.
QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Names of the files directly in folder, sorted by name so that lists compare in a fixed order.
// Subfolders and hidden files are not listed, and a missing folder yields an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A picture with texture and a mask marking a rectangle of it.
void makePhoto(const QString& path, const QSize& size, int seed)
{
    // RGB32 colours computed from x, y and seed, each channel cut to 0–255 by & 0xFF. Different
    // seeds give different pictures of the same size: at (0, 0) red is seed * 40 & 0xFF, 40 for
    // seed 1 and 80 for seed 2.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 5 + seed * 40) & 0xFF, (y * 3) & 0xFF,
                                      ((x ^ y) * 7 + seed) & 0xFF));
    // QVERIFY returns from this helper only; the failure is recorded, but the calling test goes
    // on.
    QVERIFY(image.save(path));
}

// A Grayscale8 mask, black everywhere and white over hole, whose right and bottom edges are
// inclusive. QRect(10, 10, 5, 5) whitens x and y from 10 to 14, 25 pixels. A null QRect() has
// bottom -1, below its top 0, so the loops never run and nothing is marked.
void makeMask(const QString& path, const QSize& size, const QRect& hole)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(0);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    QVERIFY(mask.save(path));
}

// Writes contents exactly, an empty array making an empty file; QFile's destructor closes it.
void makeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

// The objects of --json output, one per line; an empty list when any line
// is not a JSON object.
QList<QJsonObject> jsonObjects(const QByteArray& output)
{
    // The lines are split on '\n'. Empty pieces, such as the one after the final newline, are
    // skipped; a line that does not parse gives a null document, which is no object.
    QList<QJsonObject> objects;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            return {};
        objects << document.object();
    }
    return objects;
}

// The lines of standard error that name @p path, as "path: ...".
QStringList linesAbout(const QString& errors, const QString& path)
{
    // Uses contains rather than startsWith, so a line with a "[2/5] " prefix or a folder before
    // the name still counts. "small.png" also matches a line about "./small.png: ".
    QStringList found;
    for (const QString& line : errors.split('\n'))
        if (line.contains(path + ": "))
            found << line;
    return found;
}

// TESSALY_SAMPLES, set at build time, is the folder of sample photos and stamp-mask.png; the cli
// and docs folders are reached from it through "/..".
const QString samples = QStringLiteral(TESSALY_SAMPLES);

} // namespace

// Each private slot is a QtTest test function. A slot ending in "_data" supplies rows to the slot
// of the same name without that ending.
class TstCli : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a command line and a piece of the message it must bring; every row must end
    // with status 2 and no file written.
    void refusesBadUsageAndWritesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");

        // Relative names throughout: the test runs with the temporary folder as working directory,
        // where each of these files is made.
        const QString mask = QStringLiteral("mask.png");
        QTest::newRow("nothing") << QStringList{} << "--mask is required";
        QTest::newRow("unknown option")
            << QStringList{"--mask", mask, "--colour", "red", "a.png"} << "Unknown option";
        QTest::newRow("no input") << QStringList{"--mask", mask} << "no photo or folder";
        QTest::newRow("missing input")
            << QStringList{"--mask", mask, "a.png", "nope.jpg"} << "no such file or folder: nope.jpg";
        // 9 is one below the lowest --quality taken, 10, as takesEachOptionUpToItsBounds checks.
        QTest::newRow("quality too low")
            << QStringList{"--mask", mask, "--quality", "9", "a.png"} << "--quality";
        QTest::newRow("quality no number")
            << QStringList{"--mask", mask, "--quality", "high", "a.png"} << "--quality";
        // 0 is one below the fewest jobs taken, 1.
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
        // black.png is made from a null rectangle, so no pixel is white.
        QTest::newRow("mask marks nothing")
            << QStringList{"--mask", "black.png", "a.png"} << "marks no pixel";
        // Another job reads the photo meanwhile; it must write nothing.
        QTest::newRow("mask marks nothing, two jobs")
            << QStringList{"--mask", "black.png", "--jobs", "2", "a.png"} << "marks no pixel";
        // whole.png marks all 1200 pixels of the 40 × 30 photo. large.png, in the next row, marks
        // 30 × 30 = 900 of them: 900 / 1200 = 75.0%, the figure the message gives.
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
        // empty/.. resolves to the temporary folder, which "./" names too.
        QTest::newRow("output dir is the input folder by another name")
            << QStringList{"--mask", mask, "--output-dir", "empty/..", "./"}
            << "--output-dir empty/.. is the input folder ./";
        // With --recursive, the top of the tree read is still the input folder named.
        QTest::newRow("output dir is the top of the input tree")
            << QStringList{"--mask", mask, "--recursive", "--output-dir", ".", "."}
            << "--output-dir . is the input folder .";
        // "./" as the output folder holds a.png, which folder mode would write over.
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
        // K must lie from 1 to N. 0/4 and 5/4 fall outside that range, 1/0 has no shards, "x" is
        // no number, and "1/ 4" has a space.
        QTest::newRow("shard 0 of 4")
            << QStringList{"--mask", mask, "--shard", "0/4", "a.png"} << "--shard takes K/N";
        QTest::newRow("shard 5 of 4")
            << QStringList{"--mask", mask, "--shard", "5/4", "a.png"} << "--shard takes K/N";
        QTest::newRow("shard no number")
            << QStringList{"--mask", mask, "--shard", "x", "a.png"} << "--shard takes K/N";
        QTest::newRow("shard of none")
            << QStringList{"--mask", mask, "--shard", "1/0", "a.png"} << "--shard takes K/N";
        QTest::newRow("shard spelt loosely")
            << QStringList{"--mask", mask, "--shard", "1/ 4", "a.png"} << "--shard takes K/N";
        // empty.list has zero bytes; blank.list has two NUL separators and no name.
        QTest::newRow("empty list")
            << QStringList{"--mask", mask, "--files-from", "empty.list", "a.png"}
            << "the list empty.list names no file";
        QTest::newRow("list of separators only")
            << QStringList{"--mask", mask, "--files-from", "blank.list", "--null"}
            << "the list blank.list names no file";
        QTest::newRow("missing list")
            << QStringList{"--mask", mask, "--files-from", "nope.list"}
            << "cannot read the list nope.list: No such file or directory";
        // missing.list names a.png, which exists, and gone.png, which does not. The whole run is
        // refused, not only the missing photo.
        QTest::newRow("list names a missing photo")
            << QStringList{"--mask", mask, "--files-from", "missing.list"}
            << "no such file or folder: gone.png";
        QTest::newRow("NUL without a list")
            << QStringList{"--mask", mask, "--null", "a.png"} << "--null goes with --files-from";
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
        // x-inpainted.png serves both as a valid mask and as the name x.png's result would take.
        makeMask(dir.filePath("x-inpainted.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        makePhoto(dir.filePath("x.png"), QSize(40, 30), 2);
        // FIFOs: opening one for reading waits for a writer, so a program that read them would
        // hang the test.
        for (const char* pipe : {"pipe.jpg", "pipe.png"})
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(pipe)).constData(), 0644), 0);
        // a.txt is left empty, so it is no image.
        QFile text(dir.filePath("a.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.close();
        QDir(dir.path()).mkdir("empty");
        makeFile(dir.filePath("empty.list"), "");
        // The explicit length is needed because the const char* constructor stops at the first
        // NUL.
        makeFile(dir.filePath("blank.list"), QByteArray("\0\0", 2));
        makeFile(dir.filePath("missing.list"), "a.png\ngone.png\n");
        // The snapshot lists the regular files directly in the folder. Comparing it after the run
        // shows that no result or temporary file was left.
        const QStringList before = filesIn(dir.path());

        const Result result = runCli(arguments, dir.path());
        // 2 is the status for a refused command line.
        QCOMPARE(result.status, 2);
        QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
        QCOMPARE(filesIn(dir.path()), before);
        // out is the folder the --output-dir rows name; it must not be created even though the run
        // stopped.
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

    // Each row gives one option, a value at or just past one of its bounds, and whether it is
    // taken.
    void takesEachOptionUpToItsBounds()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        // A 40 × 30 photo and a 25-pixel mask: an accepted value gives status 0 and
        // a-inpainted.png, a refused one status 2 and no result.
        const Result result =
            runCli({"--mask", "mask.png", "--quiet", option, value, "a.png"}, dir.path());
        QCOMPARE(result.status, taken ? 0 : 2);
        QCOMPARE(QFile::exists(dir.filePath("a-inpainted.png")), taken);
        // Both options share the wording "<option> takes a whole number from".
        if (!taken)
            QVERIFY2(result.errors.contains(option + " takes a whole number from"),
                     qPrintable(result.errors));
    }

    // The manual page and the completions of each shell name every option
    // the program's help shows.
    void documentsEveryOption()
    {
        QProcess process;
        process.start(QStringLiteral(TESSALY_CLI), {"--help"});
        // waitForFinished waits its default of 30 seconds.
        QVERIFY(process.waitForFinished());
        const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
        QStringList options;
        // Matches help lines that start with two spaces and an optional short form such as "-q, ",
        // then captures the long name without its dashes: "  -q, --quiet" gives "quiet".
        // MultilineOption lets ^ match at the start of each line.
        const QRegularExpression longName(QStringLiteral("^  (?:-\\w, )?--([\\w-]+)"),
                                          QRegularExpression::MultilineOption);
        for (auto it = longName.globalMatch(help); it.hasNext();)
            options << it.next().captured(1);
        // More than 10 matches guards against a help layout the pattern no longer fits, which
        // would leave the loop below checking nothing.
        QVERIFY(options.size() > 10);
        const QString cli = samples + QStringLiteral("/../cli/");
        // read returns an empty string when a file is missing, so every check on that file then
        // fails, naming the page or shell.
        const auto read = [&cli](const QString& name) {
            QFile file(cli + name);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const QString manual = read("tessaly-cli.1");
        const QString bash = read("completions/tessaly-cli.bash");
        const QString zsh = read("completions/_tessaly-cli");
        const QString fish = read("completions/tessaly-cli.fish");
        for (const QString& option : options) {
            QString escaped = option;
            // The roff man page writes each hyphen as "\-", so "dry-run" is looked for as
            // "\-\-dry\-run".
            escaped.replace('-', "\\-");
            QVERIFY2(manual.contains("\\-\\-" + escaped), qPrintable("man page: " + option));
            QVERIFY2(bash.contains("--" + option), qPrintable("bash: " + option));
            QVERIFY2(zsh.contains("--" + option), qPrintable("zsh: " + option));
            // The fish completions give a long option as "-l name" followed by a space.
            QVERIFY2(fish.contains("-l " + option + " "), qPrintable("fish: " + option));
        }
    }

    // --json: a line per photo on standard output as it finishes, then a
    // summary; what a person reads stays on standard error.
    void reportsEachPhotoAsJson()
    {
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makePhoto(dir.filePath("b.png"), QSize(40, 30), 2);
        // small.png is 20 × 30 against the 40 × 30 mask, so it is passed over as another size,
        // which makes the status 1.
        makePhoto(dir.filePath("small.png"), QSize(20, 30), 3);
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        // With two jobs the photo lines come in the order the photos finish, so they are looked up
        // by input below rather than by place.
        const Result result = runCli({"--mask", "mask.png", "--json", "--jobs", "2", "a.png",
                                      "small.png", "b.png"},
                                     dir.path());
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains("2 written, 1 skipped (other size)"),
                 qPrintable(result.errors));
        const QList<QJsonObject> objects = jsonObjects(result.output);
        // Four lines: three photo lines, then the summary.
        QCOMPARE(objects.size(), 4);
        QHash<QString, QJsonObject> byInput;
        for (int i = 0; i < 3; ++i) {
            const QJsonObject& photo = objects.at(i);
            QCOMPARE(photo.value("version").toInt(), 1);
            QCOMPARE(photo.value("type").toString(), QString("photo"));
            QVERIFY(photo.value("ms").toDouble() >= 0);
            byInput.insert(photo.value("input").toString(), photo);
        }
        QCOMPARE(byInput.size(), 3);
        const QJsonObject a = byInput.value("a.png");
        QCOMPARE(a.value("outcome").toString(), QString("written"));
        // The input was given as "a.png" relative to the working directory and is reported with
        // "./" in front.
        QCOMPARE(a.value("output").toString(), QString("./a-inpainted.png"));
        // size is the written file's size in bytes.
        QCOMPARE(a.value("size").toInt(), int(QFileInfo(dir.filePath("a-inpainted.png")).size()));
        const QJsonObject small = byInput.value("small.png");
        QCOMPARE(small.value("outcome").toString(), QString("other-size"));
        QCOMPARE(small.value("reason").toString(), QString("20 × 30, the mask is 40 × 30"));
        // A photo that was not written has no size.
        QVERIFY(!small.contains("size"));
        const QJsonObject summary = objects.last();
        QCOMPARE(summary.value("type").toString(), QString("summary"));
        QCOMPARE(summary.value("version").toInt(), 1);
        QCOMPARE(summary.value("photos").toInt(), 3);
        QCOMPARE(summary.value("written").toInt(), 2);
        QCOMPARE(summary.value("otherSize").toInt(), 1);
        // The summary repeats the run's exit status, 1.
        QCOMPARE(summary.value("exitStatus").toInt(), 1);
        QCOMPARE(summary.value("cancelled").toBool(), false);
    }

    // --dry-run says what each photo would come to and writes nothing, not
    // even the output folder.
    void plansWithoutWriting()
    {
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makePhoto(dir.filePath("small.png"), QSize(20, 30), 3);
        // broken.png has a .png name but holds no picture.
        makeFile(dir.filePath("broken.png"), "not a picture");
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        const QStringList before = filesIn(dir.path());
        const QStringList arguments{"--mask", "mask.png", "--dry-run", "--output-dir", "out",
                                    "a.png", "small.png", "broken.png"};
        const Result plain = runCli(arguments, dir.path());
        // Status 0 although two photos would be passed over, where a real run over the same files
        // would end with 1.
        QCOMPARE(plain.status, 0);
        // The dry run reports on standard output. Folder mode keeps the photo's name: out/a.png.
        const QString said = QString::fromLocal8Bit(plain.output);
        QVERIFY2(said.contains("a.png: would be written -> out/a.png"), qPrintable(said));
        QVERIFY2(said.contains("small.png: would be passed over (other size): 20 × 30, the mask "
                               "is 40 × 30"),
                 qPrintable(said));
        QVERIFY2(said.contains("broken.png: would be passed over (unreadable)"), qPrintable(said));

        // arguments is const, so a copy takes the extra option.
        const Result json = runCli(QStringList(arguments) << "--json", dir.path());
        QCOMPARE(json.status, 0);
        const QList<QJsonObject> objects = jsonObjects(json.output);
        QCOMPARE(objects.size(), 4);
        QStringList outcomes;
        for (int i = 0; i < 3; ++i)
            outcomes << objects.at(i).value("outcome").toString();
        // The outcomes are compared in the order the photos were given.
        QCOMPARE(outcomes, (QStringList{"planned", "other-size", "unreadable"}));
        // 1 planned + 2 passed over = the 3 photos.
        QCOMPARE(objects.last().value("planned").toInt(), 1);
        QCOMPARE(objects.last().value("passedOver").toInt(), 2);

        // Neither run, plain or JSON, left a file or the output folder behind.
        QCOMPARE(filesIn(dir.path()), before);
        QVERIFY(!QFile::exists(dir.filePath("out")));
    }

    // Lists of paths from a file or standard input, NUL-separated ones with
    // line breaks inside names included.
    void takesPathsFromAList_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("standardInput");
        QTest::addColumn<QStringList>("written");
        // list is the contents of file l, options choose where the list comes from, standardInput
        // feeds "--files-from -", and written holds the result names expected relative to the
        // temporary folder. Here the folder sub, named in the list, is searched like a folder
        // argument, giving sub/c-inpainted.png.
        QTest::newRow("lines") << QByteArray("a.png\nsub\n") << QStringList{"--files-from", "l"}
                               << QByteArray()
                               << QStringList{"a-inpainted.png", "sub/c-inpainted.png"};
        // A path argument given along with the list; its name holds a line break, which an
        // argument can carry.
        QTest::newRow("lines and a photo given")
            << QByteArray("a.png\n") << QStringList{"--files-from", "l", "b\nc.png"}
            << QByteArray() << QStringList{"a-inpainted.png", "b\nc-inpainted.png"};
        // Length 14: "a.png" and its NUL are 6 bytes, "b\nc.png" and its NUL 8. Without the
        // length, the constructor would stop at the first NUL.
        QTest::newRow("NUL, a line break in a name")
            << QByteArray("a.png\0b\nc.png\0", 14) << QStringList{"--files-from", "l", "--null"}
            << QByteArray() << QStringList{"a-inpainted.png", "b\nc-inpainted.png"};
        // "-" reads the list from standard input.
        QTest::newRow("standard input")
            << QByteArray() << QStringList{"--files-from", "-", "--null"}
            << QByteArray("b\nc.png\0sub\0", 13)
            << QStringList{"b\nc-inpainted.png", "sub/c-inpainted.png"};
    }

    void takesPathsFromAList()
    {
        QFETCH(QByteArray, list);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, standardInput);
        QFETCH(QStringList, written);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        // A file name with a line break inside.
        makePhoto(dir.filePath("b\nc.png"), QSize(40, 30), 2);
        makePhoto(dir.filePath("sub/c.png"), QSize(40, 30), 3);
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        // File l is made even in the row whose list is empty and unused.
        makeFile(dir.filePath("l"), list);
        const Result result = runCli(QStringList{"--mask", "mask.png", "--quiet"} << options,
                                     dir.path(), QString(), standardInput);
        QVERIFY2(result.status == 0, qPrintable(result.errors));
        QStringList found;
        // Results can only land in the top folder or sub/, the two folders made. Each name is
        // prefixed with its folder so it compares with written.
        for (const QString& folder : {QString(), QStringLiteral("sub/")})
            for (const QString& name : filesIn(dir.filePath(folder)))
                if (name.contains("-inpainted"))
                    found << folder + name;
        // Both lists are sorted, since the folder listings and the rows give names in different
        // orders.
        found.sort();
        written.sort();
        QCOMPARE(found, written);
    }

    // --skip-existing after an interrupted run: the photos written before the
    // interrupt are left as they are, the others are done, and the results
    // are those of one whole run.
    void finishesAnInterruptedRun()
    {
        QTemporaryDir dir;
        // Large enough that the second fill is still in hand when the
        // interrupt comes.
        const QSize size(320, 240);
        QStringList names;
        for (int i = 1; i <= 3; ++i) {
            names << QStringLiteral("%1.png").arg(i);
            makePhoto(dir.filePath(names.last()), size, i);
        }
        // The mask marks 220 × 160 = 35200 of 76800 pixels, about 45.8%, under the half that would
        // need --large-mask.
        makeMask(dir.filePath("mask.png"), size, QRect(40, 40, 220, 160));
        // Receives all the program wrote to its terminal, printed if a check fails.
        QByteArray errors;
        const QStringList arguments = QStringList{"--mask", "mask.png", "--jobs", "1"} << names;
        // With one job the photos go in list order, so "2/3 2.png" appears on the bar once 1.png
        // is done and the second photo begins; SIGINT then comes during 2.png.
        const int status = runOnTerminal(arguments, dir.path(), "2/3 2.png", SIGINT, errors);
        // The program ends by exiting with 130 (128 + 2, SIGINT's number) rather than being ended
        // by the signal, which WIFEXITED would reject.
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 130, errors.constData());
        QVERIFY(QFile::exists(dir.filePath("1-inpainted.png")));
        QVERIFY(!QFile::exists(dir.filePath("2-inpainted.png")));
        // The digest and the time are kept to show that the rerun leaves 1-inpainted.png
        // untouched.
        const QByteArray first = digest(dir.filePath("1-inpainted.png"));
        const QDateTime firstWritten = QFileInfo(dir.filePath("1-inpainted.png")).lastModified();

        // The two new options go in front of the same arguments, --jobs 1 included.
        const Result rerun =
            runCli(QStringList{"--skip-existing", "--json"} << arguments, dir.path());
        QVERIFY2(rerun.status == 0, qPrintable(rerun.errors));
        QVERIFY2(rerun.errors.contains("1.png: already done -> ./1-inpainted.png"),
                 qPrintable(rerun.errors));
        QVERIFY2(rerun.errors.contains("2 written, 0 skipped (other size), 0 unreadable, "
                                       "0 not written, 1 already done"),
                 qPrintable(rerun.errors));
        const QList<QJsonObject> objects = jsonObjects(rerun.output);
        // Three photo lines and the summary. With one job, the first line is 1.png's.
        QCOMPARE(objects.size(), 4);
        QCOMPARE(objects.first().value("outcome").toString(), QString("existing"));
        QCOMPARE(objects.last().value("existing").toInt(), 1);
        // The same bytes and the same modification time: the file was not rewritten.
        QCOMPARE(digest(dir.filePath("1-inpainted.png")), first);
        QCOMPARE(QFileInfo(dir.filePath("1-inpainted.png")).lastModified(), firstWritten);

        // The same as one run without an interrupt.
        QTemporaryDir whole;
        // Only the three photos and the mask are copied into a fresh folder, not the results.
        for (const QString& name : names + QStringList{"mask.png"})
            QVERIFY(QFile::copy(dir.filePath(name), whole.filePath(name)));
        QCOMPARE(runCli(arguments, whole.path()).status, 0);
        // All three results, one from the interrupted run and two from the rerun, must equal those
        // of the uninterrupted run.
        for (const char* name : {"1-inpainted.png", "2-inpainted.png", "3-inpainted.png"})
            QCOMPARE(digest(dir.filePath(name)), digest(whole.filePath(name)));
    }

    // A result older than its photo is made again: the photo changed since.
    void redoesAResultOlderThanItsPhoto()
    {
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        // Five bytes of text where the result would go; they are no image.
        makeFile(dir.filePath("a-inpainted.png"), "stale");
        // The time is set a day back, so the file is older than a.png made just before. The file
        // is opened because setFileTime needs an open file.
        QFile stale(dir.filePath("a-inpainted.png"));
        QVERIFY(stale.open(QIODevice::ReadWrite));
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                  QFileDevice::FileModificationTime));
        stale.close();
        const Result result =
            runCli({"--mask", "mask.png", "--skip-existing", "a.png"}, dir.path());
        QVERIFY2(result.status == 0, qPrintable(result.errors));
        // The result now loads as a 40 × 30 image, which the five bytes never would:
        // --skip-existing made it again.
        QCOMPARE(QImage(dir.filePath("a-inpainted.png")).size(), QSize(40, 30));
    }

    // Shards run at the same time write exactly what one whole run writes,
    // each photo once.
    void shardsTogetherWriteWhatOneRunWrites()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("in/x"));
        QStringList names;
        // i % 3 == 0 puts p0, p3 and p6 in in/x, and the other six in in/.
        for (int i = 0; i < 9; ++i) {
            names << (i % 3 == 0 ? QStringLiteral("in/x/p%1.png") : QStringLiteral("in/p%1.png"))
                         .arg(i);
            makePhoto(dir.filePath(names.last()), QSize(40, 30), i);
        }
        makeMask(dir.filePath("mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        // One job each and JSON lines, so that every shard's photos can be gathered from its
        // output.
        const QStringList common{"--mask", "mask.png", "--recursive", "--jobs", "1", "--json"};
        // The reference run over the whole tree, into "whole".
        const Result whole =
            runCli(QStringList(common) << "--output-dir" << "whole" << "in", dir.path());
        QVERIFY2(whole.status == 0, qPrintable(whole.errors));

        // All four shards start before any is waited for, so they run at the same time into the
        // same "sharded" folder.
        std::vector<std::unique_ptr<QProcess>> shards;
        for (int k = 1; k <= 4; ++k) {
            shards.push_back(std::make_unique<QProcess>());
            shards.back()->setWorkingDirectory(dir.path());
            shards.back()->start(QStringLiteral(TESSALY_CLI),
                                 QStringList(common) << "--shard" << QStringLiteral("%1/4").arg(k)
                                                     << "--output-dir" << "sharded" << "in");
        }
        QStringList inputs;
        for (const auto& shard : shards) {
            QVERIFY(shard->waitForFinished(120000));
            QCOMPARE(shard->exitCode(), 0);
            const QList<QJsonObject> objects = jsonObjects(shard->readAllStandardOutput());
            QVERIFY(!objects.isEmpty());
            // Every line but the last, the summary, is a photo line; their inputs are gathered
            // across all shards.
            for (int i = 0; i + 1 < objects.size(); ++i)
                inputs << objects.at(i).value("input").toString();
        }
        // The sorted union must equal the names: every photo was done by some shard, and a photo
        // done twice would make the list longer.
        inputs.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(inputs, expected);

        const QStringList wholeFiles =
            QDir(dir.filePath("whole")).entryList(QDir::Files, QDir::Name)
            + QDir(dir.filePath("whole/x")).entryList(QDir::Files, QDir::Name);
        // 9 = 6 results in whole/ + 3 in whole/x.
        QCOMPARE(wholeFiles.size(), 9);
        QCOMPARE(filesIn(dir.filePath("sharded")), filesIn(dir.filePath("whole")));
        QCOMPARE(filesIn(dir.filePath("sharded/x")), filesIn(dir.filePath("whole/x")));
        for (const QString& folder : {QString("/"), QString("/x/")})
            for (const QString& name : filesIn(dir.filePath("whole" + folder)))
                QCOMPARE(digest(dir.filePath("sharded" + folder + name)),
                         digest(dir.filePath("whole" + folder + name)));
    }

    // The cluster guide's run on one machine, by GNU parallel over the local
    // "host", and its totals by jq, as the guide writes them.
    void theClusterGuideRunsAsWritten()
    {
        if (QStandardPaths::findExecutable("parallel").isEmpty()
            || QStandardPaths::findExecutable("jq").isEmpty())
            QSKIP("GNU parallel or jq is not installed (scripts/install-deps installs them)");
        QFile guide(samples + "/../docs/cluster.md");
        QVERIFY(guide.open(QIODevice::ReadOnly));
        QStringList blocks;
        // Splitting on the fence marks puts the text before the first fence at index 0, the first
        // fenced block at 1, the text between blocks at 2, and so on.
        const QStringList parts = QString::fromUtf8(guide.readAll()).split("```");
        // Only blocks whose fence is tagged sh are kept; mid(3) drops the "sh\n".
        for (int i = 1; i < parts.size(); i += 2)
            if (parts.at(i).startsWith("sh\n"))
                blocks << parts.at(i).mid(3);
        QString run;
        QString totals;
        for (const QString& block : blocks) {
            // run is the block that gives parallel "-S 2/:", the local host; totals is the block
            // marked "# totals over all shards", cut at its first blank line.
            if (block.contains("-S 2/:"))
                run = block;
            if (block.contains("# totals over all shards"))
                totals = block.section("\n\n", 0, 0);
        }
        QVERIFY(!run.isEmpty() && !totals.isEmpty());

        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("photos/a") && QDir(dir.path()).mkpath("photos/b"));
        for (int i = 0; i < 6; ++i) {
            // Odd i goes into photos/a (p1, p3, p5), even i into photos/b (p0, p2, p4).
            const QString name = QStringLiteral("photos/%1/p%2.png").arg(i % 2 ? "a" : "b").arg(i);
            makePhoto(dir.filePath(name), QSize(40, 30), i);
        }
        makeMask(dir.filePath("stamp-mask.png"), QSize(40, 30), QRect(10, 10, 5, 5));
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The program's folder is put first on PATH, so the guide's commands find this build by
        // name.
        environment.insert("PATH", QFileInfo(QStringLiteral(TESSALY_CLI)).path() + ':'
                                       + environment.value("PATH"));
        environment.insert("HOME", dir.path()); // parallel keeps its notes there
        shell.setProcessEnvironment(environment);
        // The two blocks run as one script. sh -e stops at the first failing command, so exit code
        // 0 means every step ran.
        shell.start("sh", {"-ec", run + totals});
        QVERIFY(shell.waitForFinished(120000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        // The totals print one JSON object on standard output.
        const QJsonObject sums = QJsonDocument::fromJson(shell.readAllStandardOutput()).object();
        QCOMPARE(sums.value("written").toInt(), 6);
        QCOMPARE(sums.value("notWritten").toInt(), 0);
        // The six results, spread over cleaned/a and cleaned/b.
        QCOMPARE(filesIn(dir.filePath("cleaned/a")).size()
                     + filesIn(dir.filePath("cleaned/b")).size(),
                 6);
    }

    void fillsALargeMaskWhenAsked()
    {
        QTemporaryDir dir;
        makePhoto(dir.filePath("a.png"), QSize(40, 30), 1);
        // large.png marks 900 of 1200 pixels (75%), which refusesBadUsageAndWritesNothing shows is
        // refused without --large-mask.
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
                                   "--jobs", "--quiet", "--large-mask", "--version", "--json",
                                   "--dry-run", "--skip-existing", "--files-from", "--null",
                                   "--shard"})
            QVERIFY2(help.contains(QLatin1String(option)), option);

        // Grouped under headings, each option once.
        for (const char* heading : {"Photos:", "Results:", "Run:", "Reports:", "Help:"})
            QVERIFY2(help.contains(QLatin1String(heading)), heading);
        // A count of exactly 1 shows that none of these is listed twice, for example under two
        // headings.
        for (const char* option : {"--mask <MASK>", "--json ", "--shard <K/N>", "--help-all"})
            QCOMPARE(help.count(QLatin1String(option)), 1);
        // No catch-all group of options appears in the help.
        QVERIFY(!help.contains("Other options:"));

        // The same QProcess starts again now that the first run has finished.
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
        // 50 × 40 is another size. deeper.png is 960 × 540, the size overwritesInPlace finds in a
        // result made with the sample mask.
        makePhoto(in + "/other-size.png", QSize(50, 40), 2);
        // deeper.png lies in sub/, so the first run, without --recursive, does not see it: 5
        // photos counted, not 6.
        makePhoto(in + "/sub/deeper.png", QSize(960, 540), 3);
        QFile broken(in + "/broken.jpg");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // A few bytes that make no whole image; the file is counted unreadable.
        broken.write("\xFF\xD8\xFF truncated");
        broken.close();

        // No working directory is given: the mask and the folder are absolute paths.
        Result result = runCli({"--mask", samples + "/stamp-mask.png", in});
        // Status 1, since one photo was skipped and one was unreadable.
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains(
                     "3 written, 1 skipped (other size), 1 unreadable, 0 not written"),
                 qPrintable(result.errors));
        // Not a terminal: one line per image, in list order.
        QVERIFY(result.errors.contains("[1/5] " + in + "/bridge.jpg: written -> " + in
                                       + "/bridge-inpainted.jpg"));
        // The folder's files in name order are bridge, broken, freespace, other-size and seeding,
        // which makes other-size.png number 4 of 5.
        QVERIFY(result.errors.contains("[4/5] " + in + "/other-size.png: skipped (other size)"));
        // Only the three results are added: nothing is written for other-size.png or broken.jpg.
        QCOMPARE(filesIn(in), (QStringList{"bridge-inpainted.jpg", "bridge.jpg", "broken.jpg",
                                           "freespace-inpainted.jpg", "freespace.jpg",
                                           "other-size.png", "seeding-inpainted.jpg",
                                           "seeding.jpg"}));

        // With its subfolders; everything of the right size written: status 0.
        QDir(in).remove("other-size.png");
        QDir(in).remove("broken.jpg");
        // The folder now holds 3 photos, their 3 results and sub/deeper.png: 7 photos in all.
        result = runCli({"--mask", samples + "/stamp-mask.png", "--recursive", "--quiet",
                         "--output-dir", dir.filePath("out"), in});
        QCOMPARE(result.status, 0);
        // --quiet with every photo written leaves standard error empty, summary included.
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
        // A 12 × 10 mask at (30, 20) inside the 80 × 60 photos.
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        // The output folder in/out lies inside the tree read with --recursive.
        const QStringList arguments{"--mask", dir.filePath("mask.png"), "--recursive",
                                    "--output-dir", in + "/out", in};

        // Two runs. On the second, in/out already holds results, which must neither be read back
        // as photos nor written to in/out/out.
        for (int run = 1; run <= 2; ++run) {
            const Result result = runCli(arguments);
            QCOMPARE(result.status, 0);
            QVERIFY2(result.errors.contains("2 written, 0 skipped"), qPrintable(result.errors));
            QCOMPARE(filesIn(in + "/out/x"), QStringList{"p.png"});
            QCOMPARE(filesIn(in + "/out/y"), QStringList{"p.png"});
            // The photos have different seeds, so equal digests would mean one result had been
            // written over the other.
            QVERIFY(digest(in + "/out/x/p.png") != digest(in + "/out/y/p.png"));
            QVERIFY(!QFile::exists(in + "/out/out"));
            // in/out holds only the folders x and y, no file of its own.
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
        // link.png is a symbolic link to a/p.png.
        QTest::newRow("through a link") << QStringList{"a/p.png", "link.png"} << "link.png";
        // hard.png is a second hard link to the same file, not a link file.
        QTest::newRow("through a hard link") << QStringList{"a/p.png", "hard.png"} << "hard.png";
        QTest::newRow("in a folder given too") << QStringList{"a", "a/p.png"} << "a/p.png";
        QTest::newRow("folder given twice") << QStringList{"a", "./a/"} << "./a/";
        // linked-folder, a link to a, reaches a/p.png as linked-folder/p.png.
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
        // QFile::link with a relative target: it resolves from the link's own folder, the
        // temporary folder.
        QVERIFY(QFile::link("a/p.png", dir.filePath("link.png")));
        QVERIFY(QFile::link("a", dir.filePath("linked-folder")));
        // ::link makes the hard link and returns 0 on success.
        QCOMPARE(::link(QFile::encodeName(dir.filePath("a/p.png")).constData(),
                        QFile::encodeName(dir.filePath("hard.png")).constData()),
                 0);

        // Two jobs, so two names of the one file could be taken by different jobs at once.
        const Result result = runCli(QStringList{"--mask", "mask.png", "--jobs", "2",
                                                 "--output-dir", "out"} + inputs,
                                     dir.path());
        QCOMPARE(result.status, 0);
        QVERIFY2(result.errors.contains("1 written, 0 skipped"), qPrintable(result.errors));
        // Either message counts, depending on whether the repeat was named as a file or through a
        // folder.
        QVERIFY2(result.errors.contains(again + ": the same file as a/p.png, taken once")
                     || result.errors.contains(again + ": the same folder as a, taken once"),
                 qPrintable(result.errors));
        // One result only, under folder mode's unchanged name.
        QCOMPARE(filesIn(dir.filePath("out")), QStringList{"p.png"});
    }

    // The mask is never filled as a photo, nor written over, whichever name
    // it is reached by.
    void leavesTheMaskAlone_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("taken");

        // The mask lies in the folder being scanned.
        QTest::newRow("in the folder given") << "mask.png" << QStringList{"."} << "./mask.png";
        // The mask is given as ./mask.png, while mask.png is named as a photo.
        QTest::newRow("named as a photo by another path")
            << "./mask.png" << QStringList{"mask.png", "p.png"} << "mask.png";
        // The folder also holds mask-link.png, a symbolic link to mask.png.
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
        // The link is made in every row; only the third row expects a line that names it.
        QVERIFY(QFile::link("mask.png", dir.filePath("mask-link.png")));
        const QByteArray before = digest(dir.filePath("mask.png"));

        // In overwrite mode, taking the mask as a photo would replace its bytes, which the digest
        // comparison below would catch.
        const Result result =
            runCli(QStringList{"--mask", mask, "--mode", "overwrite"} + inputs, dir.path());
        QCOMPARE(result.status, 0);
        // p.png is the only photo written.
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
        // 50 × 40 against the 96 × 64 mask: another size.
        makePhoto(dir.filePath("small.png"), QSize(50, 40), 2);
        // SVG text under a .jpg name, which the program cannot read as an image.
        makeFile(dir.filePath("drawing.jpg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
        // Its result's name, with "-inpainted", is too long for the file system.
        const QString longName = QString(246, QLatin1Char('n')) + ".png";
        makePhoto(dir.filePath(longName), size, 3);

        QStringList arguments{"--mask", "mask.png", "good.png", "small.png", "drawing.jpg",
                              longName};
        if (quiet)
            arguments.prepend("--quiet");
        const Result result = runCli(arguments, dir.path());
        // Status 1: three of the four photos were not written.
        QCOMPARE(result.status, 1);

        const QStringList small = linesAbout(result.errors, "small.png");
        QCOMPARE(small.size(), 1);
        QVERIFY2(small.first().contains("small.png: skipped (other size): 50 × 40, the mask is "
                                        "96 × 64"),
                 qPrintable(small.first()));
        const QStringList drawing = linesAbout(result.errors, "drawing.jpg");
        QCOMPARE(drawing.size(), 1);
        // The reason after "unreadable: " must hold some text; its wording is not fixed.
        QVERIFY2(QRegularExpression("drawing.jpg: unreadable: \\S").match(drawing.first()).hasMatch(),
                 qPrintable(drawing.first()));
        // Named once, on its own line with the reason, not a second time by
        // a separate write-failure message.
        const QStringList tooLong = linesAbout(result.errors, longName);
        // Exactly one line names the long name, so no second message about the failed write
        // follows.
        QCOMPARE(tooLong.size(), 1);
        QVERIFY2(QRegularExpression(": not written: \\S").match(tooLong.last()).hasMatch(),
                 qPrintable(tooLong.last()));
        // good.png is named only when progress is shown; a quiet run names nothing that was
        // written.
        QCOMPARE(linesAbout(result.errors, "good.png").isEmpty(), quiet);
        // The summary line appears only without --quiet.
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
        // ::rename takes the new name as raw bytes, appended to the encoded folder path.
        QCOMPARE(::rename(QFile::encodeName(in + "/tmp.png").constData(),
                          (QFile::encodeName(in) + "/caf\xE9.png").constData()),
                 0);
        // A FIFO inside the folder being scanned.
        QCOMPARE(::mkfifo(QFile::encodeName(in + "/pipe.png").constData(), 0644), 0);

        // C.UTF-8 makes UTF-8 the locale's encoding, under which the renamed file's name cannot be
        // decoded.
        const Result result = runCli({"--mask", dir.filePath("mask.png"), "--quiet", in},
                                     QString(), "C.UTF-8");
        QCOMPARE(result.status, 1);
        // The message shows the byte escaped as the text "\xE9"; the C++ literal doubles the
        // backslash.
        QVERIFY2(result.errors.contains(in + "/caf\\xE9.png: the name is not valid in the "
                                                 "locale's encoding"),
                 qPrintable(result.errors));
        QVERIFY2(result.errors.contains(in + "/pipe.png: not a regular file"),
                 qPrintable(result.errors));
        // ok.png is still written despite the two files named.
        QVERIFY(QFile::exists(in + "/ok-inpainted.png"));
        // QTemporaryDir's own removal is turned off, and the folder is removed with rm -rf
        // instead.
        dir.setAutoRemove(false);
        QProcess::execute("rm", {"-rf", dir.path()});
    }

    // A reader that goes away (`tessaly-cli ... 2>&1 | head -1`) does not
    // end the run: every photo is still written and the status says so.
    void goesOnWhenItsOutputIsClosed()
    {
        QTemporaryDir dir;
        const QSize size(320, 240);
        // The mask marks 90 × 70 = 6300 of 76800 pixels.
        makeMask(dir.filePath("mask.png"), size, QRect(100, 80, 90, 70));
        QStringList names;
        for (int i = 0; i < 8; ++i) {
            names << QString("p%1.png").arg(i);
            makePhoto(dir.filePath(names.last()), size, i);
        }
        // Absolute paths, since runWithReaderLeaving keeps the test's own working directory.
        QStringList arguments{"--mask", dir.filePath("mask.png"), "--jobs", "1"};
        for (const QString& name : names)
            arguments << dir.filePath(name);
        // The reader leaves after the first line of standard error, long before one job has done
        // eight photos.
        const int status = runWithReaderLeaving(arguments);
        // WIFEXITED is false if SIGPIPE ended the program; the raw status is printed on failure.
        QVERIFY2(WIFEXITED(status), qPrintable(QString("wait status %1").arg(status)));
        QCOMPARE(WEXITSTATUS(status), 0);
        // Every result exists at full size: the run went on after losing its reader.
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
        // 236 + ".png" gives 240 characters; its result, 236 + 14 = 250, still fits a 255-byte
        // name.
        const QString longName = QString(236, QLatin1Char('n')) + ".png";
        const QStringList names = {"-x.png", "with  two spaces.png",
                                   QString::fromUtf8("f\xC3\xBCr \xE5\x86\x99\xE7\x9C\x9F.png"),
                                   longName};
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            makePhoto(dir.filePath(names[i]), size, i);
            // Paths relative to the working directory, the temporary folder.
            paths << names[i];
        }

        // Without "--" a leading dash starts an option.
        Result result = runCli({"--mask", mask, "-x.png"}, dir.path());
        // Status 2: -x.png is taken as an unknown option, and nothing is written.
        QCOMPARE(result.status, 2);
        QVERIFY(!QFile::exists(dir.filePath("-x-inpainted.png")));

        // SVG text of the mask's size under a .jpg name.
        QFile fake(dir.filePath("drawing.jpg"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"64\"/>");
        fake.close();
        // "--" ends the options, so -x.png is read as a photo.
        result = runCli(QStringList{"--mask", mask, "--"} + paths + QStringList("drawing.jpg"),
                        dir.path());
        QCOMPARE(result.status, 1);
        QVERIFY2(result.errors.contains("drawing.jpg: unreadable"), qPrintable(result.errors));
        // 4 written + 1 unreadable, hence status 1.
        QVERIFY(result.errors.contains("4 written, 0 skipped (other size), 1 unreadable"));
        for (const QString& name : names) {
            // Each expected name replaces ".png" with "-inpainted.png"; every name has ".png"
            // once, at its end.
            const QString written = dir.filePath(QString(name).replace(".png", "-inpainted.png"));
            QCOMPARE(QImage(written).size(), size);
        }
    }

    // Folder mode with the sample mask, run with 1, 2 and 3 jobs, each into its own folder jobsN.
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
            // No working directory is given: every path is absolute.
            const Result result = runCli(QStringList{"--mask", samples + "/stamp-mask.png",
                                                     "--jobs", jobs, "--output-dir", out}
                                         + photos);
            QCOMPARE(result.status, 0);
            QByteArrayList digests;
            for (const char* name : {"bridge.jpg", "seeding.jpg", "freespace.jpg"})
                digests << digest(out + "/" + name);
            // The first run's digests become the reference for the other two.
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
        // A seed-2 photo named a-inpainted.png, the name a.png's result takes, and itself in the
        // list.
        makePhoto(dir.filePath("a-inpainted.png"), size, 2);
        makeMask(dir.filePath("mask.png"), size, QRect(30, 20, 12, 10));
        QByteArray once;
        for (const char* jobs : {"1", "2", "3"}) {
            // Each round starts from the same files. The round before wrote a.png's result over
            // a-inpainted.png and made its own a-inpainted-inpainted.png.
            QFile::remove(dir.filePath("a-inpainted-inpainted.png"));
            makePhoto(dir.filePath("a-inpainted.png"), size, 2);
            const Result result = runCli({"--mask", "mask.png", "--jobs", jobs, "a.png",
                                          "a-inpainted.png"}, dir.path());
            QCOMPARE(result.status, 0);
            // Every round's second result must equal the first round's, made with one job, where
            // the two photos go one after the other.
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
        // Read and write for the owner only.
        QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = digest(photo);
        const Result result = runCli({"--mask", samples + "/stamp-mask.png", "--mode",
                                      "overwrite", photo});
        QCOMPARE(result.status, 0);
        // No result or temporary file is left beside the photo.
        QCOMPARE(filesIn(dir.path()), QStringList{"photo.jpg"});
        QVERIFY(digest(photo) != before);
        // Still a 960 × 540 picture after its contents changed.
        QCOMPARE(QImage(photo).size(), QSize(960, 540));
    }

    void interruptStopsAndLeavesTheImageInHandAlone()
    {
        QTemporaryDir dir;
        // Large photos, so that the fill of the second is still under way when the interrupt
        // comes.
        const QSize big(1600, 1200);
        // 16 × 12 is another size, so this photo is skipped at once.
        makePhoto(dir.filePath("1-other.png"), QSize(16, 12), 1);
        makePhoto(dir.filePath("2-big.png"), big, 2);
        makePhoto(dir.filePath("3-big.png"), big, 3);
        // The mask marks 1100 × 800 = 880000 of 1920000 pixels, about 45.8%.
        makeMask(dir.filePath("mask.png"), big, QRect(200, 200, 1100, 800));
        const QByteArray source = digest(dir.filePath("2-big.png"));

        // On a terminal the bar names the photo in hand as soon as it starts:
        // the interrupt comes while the second photo is read or filled.
        QByteArray errors;
        // 1-other.png is 1/3; "2/3 2-big.png" appears when the second photo starts, which is when
        // SIGINT is sent.
        const int status =
            runOnTerminal({"--mask", "mask.png", "--jobs", "1", "1-other.png", "2-big.png",
                           "3-big.png"},
                          dir.path(), "2/3 2-big.png", SIGINT, errors);
        QVERIFY2(WIFEXITED(status), errors.constData());
        // 130 = 128 + 2, SIGINT's number.
        QCOMPARE(WEXITSTATUS(status), 130);
        // 3-big.png never started and is in none of the counts: 1 skipped + 1 not written.
        QVERIFY2(errors.contains("0 written, 1 skipped (other size), 0 unreadable, 1 not written"),
                 errors.constData());
        QVERIFY2(errors.contains("(interrupted)"), errors.constData());
        QVERIFY2(errors.contains("2-big.png: interrupted, not written"), errors.constData());
        // No result, partial file or temporary file of 2-big.png remains.
        QCOMPARE(filesIn(dir.path()),
                 (QStringList{"1-other.png", "2-big.png", "3-big.png", "mask.png"}));
        // The photo that was in hand is unchanged.
        QCOMPARE(digest(dir.filePath("2-big.png")), source);
    }
};

// QTEST_GUILESS_MAIN makes a main with a QCoreApplication that runs every test slot of TstCli. The
// moc include supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
