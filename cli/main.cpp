// tessaly-cli: the window's batch job from a terminal. One mask, many photos:
// every photo of the mask's size is filled under the mask and written over
// the source, beside it, or into a folder, with its metadata.
#include "app/batchexecutor.h"
#include "app/batchrun.h"
#include "app/imagefolder.h"
#include "app/maskfile.h"
#include "app/photomemory.h"
#include "cli/cliprogress.h"
#include "cli/photolist.h"
#include "engine/donorregion.h"
#include "engine/memorybudget.h"
#include "engine/qt/qtpixels.h"
#include "platform/platform.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QLoggingCategory>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace tessaly;

namespace {

enum ExitStatus { AllWritten = 0, SomeNotWritten = 1, UsageError = 2, Interrupted = 130 };

std::atomic<bool>* cancelRequest = nullptr;

extern "C" void onInterrupt(int)
{
    // Lock-free, so safe in a signal handler. A second Ctrl-C ends the
    // program at once (onStopSignals() resets the handler when it runs).
    if (cancelRequest)
        cancelRequest->store(true);
}

void installInterruptHandler(std::atomic<bool>& flag)
{
    cancelRequest = &flag;
    platform::onStopSignals(onInterrupt);
}

[[noreturn]] void usageError(const QString& text)
{
    std::fprintf(stderr, "tessaly-cli: %s\n", qUtf8Printable(text));
    std::fprintf(stderr, "Try 'tessaly-cli --help' for more information.\n");
    std::exit(UsageError);
}

struct Options {
    QString maskPath;
    int mode = RenameBesideSource;
    QString outputDir;
    int quality = 80;
    bool recursive = false;
    int jobs = 1;
    bool quiet = false;
    bool largeMask = false; // a mask may mark more than half the photo
    QStringList inputs;
};

int parseInt(const QString& text, const QString& option, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        usageError(QStringLiteral("--%1 takes a whole number from %2 to %3, not '%4'")
                       .arg(option)
                       .arg(low)
                       .arg(high)
                       .arg(text));
    return value;
}

Options parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Removes an object from a batch of photos: every photo of the mask's size is\n"
        "filled under the mask from its surroundings and written with its metadata.\n\n"
        "The mask is an image of the photos' size. A pixel is masked when it is opaque\n"
        "red (the window's Save Mask: red on transparent), or when its grey value over\n"
        "black is at least 128 (white on black); transparent pixels are not masked.\n"
        "A mask that marks more than half the photo is refused without --large-mask."));
    const QCommandLineOption mask(QStringLiteral("mask"),
                                  QStringLiteral("The mask image (required)."),
                                  QStringLiteral("MASK"));
    const QCommandLineOption mode(QStringLiteral("mode"),
                                  QStringLiteral("overwrite: over the source; rename: "
                                                 "NAME-inpainted.SUFFIX beside it (default); "
                                                 "folder: into --output-dir."),
                                  QStringLiteral("MODE"));
    const QCommandLineOption outputDir(QStringLiteral("output-dir"),
                                       QStringLiteral("Write into DIR, created if missing "
                                                      "(folder mode)."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption quality(QStringLiteral("quality"),
                                     QStringLiteral("JPEG quality, 10 to 100 (default 80); "
                                                    "PNG compression follows it."),
                                     QStringLiteral("N"));
    const QCommandLineOption recursive(QStringLiteral("recursive"),
                                       QStringLiteral("Take folders with all their subfolders."));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Photos processed at once (default: the "
                                                 "number of cores)."),
                                  QStringLiteral("N"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("No progress and no summary; errors only."));
    const QCommandLineOption largeMask(QStringLiteral("large-mask"),
                                       QStringLiteral("Accept a mask that marks more than half "
                                                      "the photo."));
    parser.addOptions({mask, mode, outputDir, quality, recursive, jobs, quiet, largeMask});
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE_OR_FOLDER"),
                                 QStringLiteral("Photos, or folders whose JPEG, PNG, TIFF "
                                                "and BMP files are taken in name order."),
                                 QStringLiteral("FILE_OR_FOLDER..."));

    if (!parser.parse(app.arguments()))
        usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    Options options;
    if (!parser.isSet(mask))
        usageError(QStringLiteral("--mask is required"));
    options.maskPath = parser.value(mask);
    if (parser.isSet(mode)) {
        const QString m = parser.value(mode);
        if (m == QLatin1String("overwrite"))
            options.mode = OverwriteOriginal;
        else if (m == QLatin1String("rename"))
            options.mode = RenameBesideSource;
        else if (m == QLatin1String("folder"))
            options.mode = IntoFolder;
        else
            usageError(QStringLiteral("unknown --mode '%1' (overwrite, rename or folder)").arg(m));
    }
    if (parser.isSet(outputDir)) {
        if (parser.isSet(mode) && options.mode != IntoFolder)
            usageError(QStringLiteral("--output-dir goes with --mode folder only"));
        options.mode = IntoFolder;
        options.outputDir = parser.value(outputDir);
        if (options.outputDir.isEmpty())
            usageError(QStringLiteral("--output-dir needs a folder"));
    } else if (options.mode == IntoFolder) {
        usageError(QStringLiteral("--mode folder needs --output-dir"));
    }
    if (parser.isSet(quality))
        options.quality = parseInt(parser.value(quality), QStringLiteral("quality"), 10, 100);
    options.jobs = parser.isSet(jobs)
        ? parseInt(parser.value(jobs), QStringLiteral("jobs"), 1, 256)
        : std::max(1, QThread::idealThreadCount());
    options.recursive = parser.isSet(recursive);
    options.quiet = parser.isSet(quiet);
    options.largeMask = parser.isSet(largeMask);
    options.inputs = parser.positionalArguments();
    if (options.inputs.isEmpty())
        usageError(QStringLiteral("no photo or folder given"));
    return options;
}

// The photos to process and where each goes; on a usage error, says why and
// ends the program before anything is read or written. Files left out are
// named on standard error (left-out notes only when not quiet).
PhotoList photosFor(const Options& options)
{
    PhotoRequest request;
    request.inputs = options.inputs;
    request.recursive = options.recursive;
    request.maskPath = options.maskPath;
    request.mode = options.mode;
    request.outputDir = options.outputDir;
    PhotoList list = collectPhotos(request);
    for (const QString& problem : list.problems)
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("left out: ") + problem));
    if (!options.quiet) {
        for (const QString& note : list.notes)
            std::fprintf(stderr, "%s\n", qPrintable(note));
    }
    if (!list.error.isEmpty())
        usageError(list.error);
    return list;
}

// The run's inputs; the photo-sized layers built here live only until the
// run has taken the part of them it needs. On failure, @p error says why.
RunInputs runInputsFor(const Options& options, const PhotoList& photos, QString& error)
{
    ReadStatus status;
    QImage maskLayer = loadMaskLayer(options.maskPath, &status);
    if (maskLayer.isNull()) {
        error = QStringLiteral("cannot read the mask %1").arg(options.maskPath);
        if (!status.error.isEmpty())
            error += QStringLiteral(": ") + status.error;
        return {};
    }
    const PixelRect maskRect = boundingRectOf(constPixelsOf(maskLayer));
    if (maskRect.isEmpty()) {
        error = QStringLiteral("the mask %1 marks no pixel").arg(options.maskPath);
        return {};
    }
    // A new layer is zeros already, so only the band is written.
    QImage donorLayer = newImage(maskLayer.size(), QImage::Format_ARGB32);
    if (donorLayer.isNull()) {
        error = QStringLiteral("not enough memory for the mask %1").arg(options.maskPath);
        return {};
    }
    const PixelRect donorRect =
        computeDefaultDonor(constPixelsOf(maskLayer), maskRect, pixelsOf(donorLayer), maskRect);
    // A mask over the whole photo (or every pixel around its areas) has no
    // pixel to fill from: every photo would come out as it went in.
    if (boundingRectOf(constPixelsOf(donorLayer), donorRect).isEmpty()) {
        error = QStringLiteral("the mask %1 leaves nothing to copy from").arg(options.maskPath);
        return {};
    }
    // A mask read the wrong way round marks nearly everything: ask for it
    // to be meant.
    const double fraction = maskedFraction(maskLayer);
    if (fraction > 0.5 && !options.largeMask) {
        error = QStringLiteral("the mask %1 marks %2% of the photo, more than half "
                               "(give --large-mask to fill it)")
                    .arg(options.maskPath, QString::number(fraction * 100.0, 'f', 1));
        return {};
    }

    if (options.mode == IntoFolder) {
        // The output folder, and below it the subfolders that results of a
        // folder tree go to.
        QSet<QString> folders{options.outputDir};
        for (const QString& output : photos.outputs)
            folders.insert(QFileInfo(output).path());
        for (const QString& folder : folders) {
            if (!QDir().mkpath(folder)) {
                error = QStringLiteral("cannot create the folder %1").arg(folder);
                return {};
            }
        }
    }

    RunInputs inputs;
    inputs.paths = photos.paths;
    inputs.outputPaths = photos.outputs;
    inputs.destinationMode = options.mode;
    inputs.destinationFolder = options.outputDir;
    inputs.jpegQuality = options.quality;
    inputs.maskRect = toQRect(maskRect);
    inputs.maskLayer = std::move(maskLayer);
    inputs.donorLayer = std::move(donorLayer);
    inputs.donorRect = toQRect(donorRect);
    inputs.levelCount = levelCountFor(maskRect);
    return inputs;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Everything said goes to standard error, which may be a pipe that its
    // reader closes (`tessaly-cli ... 2>&1 | head -1`): the run goes on, its
    // later lines are lost, and the exit status still tells how it went.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard error carries the progress and the outcome of each photo; the
    // program's developer diagnostics stay off unless QT_LOGGING_RULES turns
    // them on ("default.debug=true").
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    QCoreApplication::setApplicationName(QStringLiteral("tessaly-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));

    const Options options = parseOptions(app);
    const PhotoList photos = photosFor(options);
    const QStringList& paths = photos.paths;

    // The other threads read their first photos while the mask is read.
    BatchExecutor jobs(paths, photos.outputs, options.jobs);
    QString error;
    RunInputs inputs = runInputsFor(options, photos, error);
    if (!error.isEmpty()) {
        jobs.abandon();
        usageError(error);
    }
    // Fewer photos at once where the memory available would not hold more.
    const std::uint64_t perPhoto = photoMemoryEstimate(inputs);
    jobs.limitPhotosAtOnce(
        photosAtOnce(options.jobs, processorCores(), availableMemory(), perPhoto), perPhoto);
    BatchRun run(std::move(inputs));
    CliProgress progress(static_cast<int>(paths.size()), run.inputs().levelCount, options.quiet);
    // A failed write is printed once, with its photo's line and reason; the
    // run's messages would say it a second time.
    installInterruptHandler(run.cancelFlag);

    jobs.onStarted = [&progress](int index, const QString& path) {
        progress.imageStarted(index, path);
    };
    jobs.onProgress = [&progress](int index, int value) { progress.imageProgress(index, value); };
    jobs.onDone = [&progress](int index, const QString& path, const ImageResult& result) {
        progress.imageDone(index, path, result);
    };
    jobs.start(run);
    jobs.finish();
    const bool interrupted = run.cancelFlag;
    progress.finish(interrupted, static_cast<int>(photos.problems.size()));

    if (interrupted)
        return Interrupted;
    return photos.problems.isEmpty()
            && progress.count(ImageOutcome::Written) == static_cast<int>(paths.size())
        ? AllWritten
        : SomeNotWritten;
}
