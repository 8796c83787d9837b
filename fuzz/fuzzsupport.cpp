#include "fuzz/fuzzsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzzsupport {

namespace {

std::string folder; // the private folder, removed at exit

void removeFolder()
{
    // Only our own folder, created by mkdtemp below.
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// The base of the private folder: TESSALY_FUZZ_TMP (scripts/fuzz sets it to a
// folder of its own run), else /dev/shm, else the system's temporary folder.
std::string baseFolder()
{
    if (const char* chosen = std::getenv("TESSALY_FUZZ_TMP"); chosen && *chosen)
        return chosen;
    if (::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return tmp;
    return "/tmp";
}

const char* suffixFor(const std::uint8_t* data, std::size_t size)
{
    const auto startsWith = [&](const char* magic, std::size_t length) {
        return size >= length && std::memcmp(data, magic, length) == 0;
    };
    if (startsWith("\x89PNG", 4))
        return ".png";
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        return ".tif";
    if (startsWith("BM", 2))
        return ".bmp";
    return ".jpg";
}

// @p name: the program's, as the fuzzer was started.
void initialise(const char* name)
{
    // The application object lives to the end of the process; argc and argv
    // must outlive it. The fuzzer's own arguments are no business of Qt's.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    Q_UNUSED(application)

    // Qt's warnings about broken files and our own qDebug lines would bury
    // the fuzzer's status lines.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    std::string pattern = baseFolder() + "/tessaly-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror(pattern.c_str());
        std::exit(1);
    }
    folder = pattern;
    std::atexit(removeFolder);
}

} // namespace

QString path(const QString& fileName)
{
    return QFile::decodeName(folder.c_str()) + QLatin1Char('/') + fileName;
}

QString writeInput(const std::uint8_t* data, std::size_t size)
{
    const QString file = path(QStringLiteral("input") + QLatin1String(suffixFor(data, size)));
    QFile out(file);
    const auto length = static_cast<qint64>(size);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char*>(data), length) != length || !out.flush()) {
        // Not a fault of the code under test: the fuzzer cannot go on.
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        std::_Exit(1);
    }
    return file;
}

void fault(const char* what)
{
    std::fprintf(stderr, "==FAULT== %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

unsigned touchPixels(const QImage& image)
{
    unsigned sum = 0;
    const auto rowBytes = (static_cast<qsizetype>(image.width()) * image.depth() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (qsizetype x = 0; x < rowBytes; ++x)
            sum += row[x];
    }
    return sum;
}

} // namespace fuzzsupport

// libFuzzer calls this once before the first input, with the program's
// arguments (argv[0] stays valid to the end of the process).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::initialise(*argc > 0 ? (*argv)[0] : "tessaly-fuzz");
    return 0;
}
