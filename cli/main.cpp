// tessaly-cli: the window's batch job from a terminal. One mask, many photos:
// every photo of the mask's size is filled under the mask and written over
// the source, beside it, or into a folder, with its metadata.
#include "app/batchexecutor.h"
#include "app/batchrun.h"
#include "app/imagefolder.h"
#include "app/maskfile.h"
#include "app/jpegmemory.h"
#include "app/maskplacement.h"
#include "app/photomemory.h"
#include "app/runlog.h"
#include "cli/cliprogress.h"
#include "cli/helptext.h"
#include "cli/inputlist.h"
#include "cli/jsonlines.h"
#include "cli/photolist.h"
#include "engine/donorregion.h"
#include "engine/memorybudget.h"
#include "engine/samplingarea.h"
#include "engine/qt/qtpixels.h"
#include "platform/platform.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QLoggingCategory>
#include <QThread>

#include <QImageReader>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sys/stat.h>

using namespace tessaly;

namespace {

// The process exit codes. 0 means every selected photo was written and none was left out, 1
// otherwise. 2 means a usage error, and 130 follows the shell's 128 + SIGINT convention after an
// interrupt.
enum ExitStatus { AllWritten = 0, SomeNotWritten = 1, UsageError = 2, Interrupted = 130 };

// Points at the run's cancel flag once installInterruptHandler runs. It is null before then, so an
// early signal sets nothing.
std::atomic<bool>* cancelRequest = nullptr;

// C linkage, so that it can be handed to the platform as a plain signal handler.
extern "C" void onInterrupt(int)
{
    // Lock-free, so safe in a signal handler. A second Ctrl-C ends the
    // program at once (onStopSignals() resets the handler when it runs).
    if (cancelRequest)
        cancelRequest->store(true);
}

// The flag must outlive the handler. Here it is the BatchRun's cancelFlag, which lives in main
// until it returns.
void installInterruptHandler(std::atomic<bool>& flag)
{
    cancelRequest = &flag;
    platform::onStopSignals(onInterrupt);
}

// Never returns, so parse code can treat each call as the end of its path. std::exit runs no
// destructors of local objects, which is why main abandons its workers before calling it.
[[noreturn]] void usageError(const QString& text)
{
    std::fprintf(stderr, "tessaly-cli: %s\n", qUtf8Printable(text));
    std::fprintf(stderr, "Try 'tessaly-cli --help' for more information.\n");
    std::exit(UsageError);
}

struct Options {
    QString maskPath;
    QString samplePath;     // where fills copy from, and never copy from; empty: none
    // Results go beside their source unless --mode or --output-dir says otherwise.
    int mode = RenameBesideSource;
    QString outputDir;
    int quality = 80;
    bool keepJpeg = false;  // JPEG photos keep their blocks away from the hole
    bool recursive = false;
    // Replaced in parseOptions by --jobs or by the core count.
    int jobs = 1;
    bool quiet = false;
    bool largeMask = false; // a mask may mark more than half the photo
    bool blend = false;     // each fill blended into its surroundings
    bool json = false;      // a JSON object per photo on standard output
    bool dryRun = false;    // say what would happen, write nothing
    bool skipExisting = false;
    bool noTrash = false;   // overwritten photos are not kept in the Trash
    bool revert = false;    // take back the logged results of the paths given
    // Empty when --shard is not given, so that every photo of the list is taken.
    std::optional<Shard> shard;
    MaskPlacement placement; // how the mask is laid on each photo
    int locateRadius = 0;    // find the object within this many pixels; 0: off
    QString referencePath;   // the photo the mask was painted on
    bool fillNotFound = false; // fill where the object is not found, at its place
    QStringList inputs;     // the files and folders given, then those of the list
};

// Text that toInt cannot read, or a value outside low..high, ends the program with status 2. For
// example, --jobs 0 against the range 1..256 is refused.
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

// Builds the parser and handles --help and --version, each of which ends the program. It then
// checks every value and combination. Each failure goes through usageError, so the Options
// returned have passed all the checks below.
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
    const QCommandLineOption sampleMask(
        QStringLiteral("sample-mask"),
        QStringLiteral("Where the fills copy from, an image of the mask's size: white (or "
                       "green) areas are copied from instead of the band around each hole "
                       "they reach (an area away from every hole serves all), blue areas are "
                       "never copied from; black or transparent pixels change nothing. It is "
                       "laid on each photo as the mask is. The window saves it beside its "
                       "mask as NAME.sample.png."),
        QStringLiteral("FILE"));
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
    const QCommandLineOption keepJpeg(
        QStringLiteral("keep-jpeg"),
        QStringLiteral("JPEG photos keep every 8 x 8 block away from the hole as it was, and "
                       "their orientation; --quality applies to the other photos."));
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
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per photo on standard output "
                                                 "as it finishes, and a summary object."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("Say for every photo what would happen; "
                                                   "write nothing."));
    const QCommandLineOption skipExisting(
        QStringLiteral("skip-existing"),
        QStringLiteral("Pass over photos whose result exists and is newer than the photo."));
    const QCommandLineOption filesFrom(QStringLiteral("files-from"),
                                       QStringLiteral("Also take the files and folders listed "
                                                      "in FILE, one per line (- for standard "
                                                      "input)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption nul(QStringLiteral("null"),
                                 QStringLiteral("The --files-from list is NUL-separated "
                                                "(find -print0)."));
    const QCommandLineOption shard(QStringLiteral("shard"),
                                   QStringLiteral("Take part K of N of the list sorted by path "
                                                  "(1 <= K <= N): N runs cover every photo "
                                                  "once."),
                                   QStringLiteral("K/N"));
    const QCommandLineOption noTrash(
        QStringLiteral("no-trash"),
        QStringLiteral("With --mode overwrite: replace the photos without keeping the "
                       "originals in the Trash."));
    const QCommandLineOption revert(
        QStringLiteral("revert"),
        QStringLiteral("Take back the latest result of each FILE (a result, or the photo it "
                       "came from) as the run log has it: an overwritten photo comes back "
                       "from the Trash, a result beside it or in a folder goes to the "
                       "Trash. Needs no --mask."));
    const QCommandLineOption blend(QStringLiteral("blend"),
                                   QStringLiteral("Blend each fill into its surroundings, so "
                                                  "that no outline shows."));
    // The order given here does not decide the help layout, since groupedHelp regroups the options
    // by the headings below.
    parser.addOptions({mask, sampleMask, mode, outputDir, quality, recursive, jobs, quiet, largeMask, json,
                       dryRun, skipExisting, filesFrom, nul, shard, blend, keepJpeg, noTrash,
                       revert});
    const QCommandLineOption place(
        QStringLiteral("place"),
        QStringLiteral("How the mask is laid on each photo: same (default: photos of its "
                       "size), camera (turned with the camera: portrait shots of the same "
                       "camera too), corner[:CORNER] (the same distance to top-left, "
                       "top-right, bottom-left, bottom-right (default) or centre, on any "
                       "size), scale (scaled to photos of its aspect ratio within 1 %)."),
        QStringLiteral("PLACE"));
    const QCommandLineOption locate(
        QStringLiteral("locate"),
        QStringLiteral("Find the object on each photo within N pixels of its place and "
                       "move the mask there; needs --reference."),
        QStringLiteral("N"));
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("The photo the mask was painted on: what --locate looks for, and "
                       "the orientation --place camera turns the mask from."),
        QStringLiteral("FILE"));
    const QCommandLineOption notFound(
        QStringLiteral("not-found"),
        QStringLiteral("skip (default): pass over a photo where --locate does not find the "
                       "object; fill: fill it at the mask's place."),
        QStringLiteral("ACTION"));
    parser.addOptions({place, locate, reference, notFound});
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE_OR_FOLDER"),
                                 QStringLiteral("Photos, or folders whose JPEG, PNG, TIFF "
                                                "and BMP files are taken in name order."),
                                 QStringLiteral("FILE_OR_FOLDER..."));

    // parse() rather than process(), so that a parse error reaches usageError and gives exit
    // status 2.
    if (!parser.parse(app.arguments()))
        usageError(parser.errorText());
    // Help is printed by hand so that parser.helpText() can be regrouped under headings. It then
    // exits with 0.
    if (parser.isSet(QStringLiteral("help"))) {
        const QList<HelpGroup> groups{
            {QStringLiteral("Photos:"),
             {QStringLiteral("mask"), QStringLiteral("sample-mask"), QStringLiteral("large-mask"),
              QStringLiteral("recursive"),
              QStringLiteral("files-from"), QStringLiteral("null"), QStringLiteral("shard")}},
            {QStringLiteral("Results:"),
             {QStringLiteral("mode"), QStringLiteral("output-dir"), QStringLiteral("quality"),
              QStringLiteral("keep-jpeg"), QStringLiteral("skip-existing"),
              QStringLiteral("blend"), QStringLiteral("no-trash")}},
            {QStringLiteral("Taking back:"), {QStringLiteral("revert")}},
            {QStringLiteral("Placing the mask:"),
             {QStringLiteral("place"), QStringLiteral("locate"), QStringLiteral("reference"),
              QStringLiteral("not-found")}},
            {QStringLiteral("Run:"), {QStringLiteral("jobs"), QStringLiteral("dry-run")}},
            {QStringLiteral("Reports:"), {QStringLiteral("quiet"), QStringLiteral("json")}},
            {QStringLiteral("Help:"),
             {QStringLiteral("help"), QStringLiteral("help-all"), QStringLiteral("version")}}};
        std::fputs(groupedHelp(parser.helpText(), groups).toLocal8Bit().constData(), stdout);
        std::exit(0);
    }
    // showVersion prints the application name and version and ends the program.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    Options options;
    // --revert takes its own path. Options that pick or write results are refused, any other
    // option is ignored, and only --json, --quiet and the positional files are kept.
    if (parser.isSet(revert)) {
        for (const QCommandLineOption* other :
             {&mask, &sampleMask, &mode, &outputDir, &dryRun, &filesFrom})
            if (parser.isSet(*other))
                usageError(QStringLiteral("--revert takes only the files to take back, "
                                          "not --%1").arg(other->names().constFirst()));
        options.revert = true;
        options.json = parser.isSet(json);
        options.quiet = parser.isSet(quiet);
        options.inputs = parser.positionalArguments();
        if (options.inputs.isEmpty())
            usageError(QStringLiteral("--revert needs the files to take back"));
        return options;
    }
    // Every path past --revert needs a mask.
    if (!parser.isSet(mask))
        usageError(QStringLiteral("--mask is required"));
    options.maskPath = parser.value(mask);
    options.samplePath = parser.value(sampleMask);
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
    // --output-dir alone implies folder mode, and given with an explicit --mode it must be folder.
    // Folder mode without a folder is refused either way.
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
    // Without --jobs, one job per core as Qt reports it, but never fewer than 1.
    options.jobs = parser.isSet(jobs)
        ? parseInt(parser.value(jobs), QStringLiteral("jobs"), 1, 256)
        : std::max(1, QThread::idealThreadCount());
    options.recursive = parser.isSet(recursive);
    options.keepJpeg = parser.isSet(keepJpeg);
    options.quiet = parser.isSet(quiet);
    options.largeMask = parser.isSet(largeMask);
    options.blend = parser.isSet(blend);
    options.json = parser.isSet(json);
    options.dryRun = parser.isSet(dryRun);
    options.skipExisting = parser.isSet(skipExisting);
    options.noTrash = parser.isSet(noTrash);
    // Checked after --output-dir, since that option may have switched the mode to folder.
    if (options.noTrash && options.mode != OverwriteOriginal)
        usageError(QStringLiteral("--no-trash goes with --mode overwrite only"));
    if (parser.isSet(shard)) {
        options.shard = parseShard(parser.value(shard));
        if (!options.shard)
            usageError(QStringLiteral("--shard takes K/N, whole numbers with 1 <= K <= N, "
                                      "not '%1'").arg(parser.value(shard)));
    }
    // MaskPlacement::parse fills options.placement and reports text it does not know by returning
    // false.
    if (parser.isSet(place) && !MaskPlacement::parse(parser.value(place), &options.placement))
        usageError(QStringLiteral("unknown --place '%1' (same, camera, corner[:CORNER] with "
                                  "top-left, top-right, bottom-left, bottom-right or "
                                  "centre, or scale)")
                       .arg(parser.value(place)));
    // --locate 0 turns locating off and needs no reference. Any positive radius needs one.
    if (parser.isSet(locate)) {
        options.locateRadius = parseInt(parser.value(locate), QStringLiteral("locate"), 0, 1000);
        if (options.locateRadius > 0 && !parser.isSet(reference))
            usageError(QStringLiteral("--locate needs --reference, the photo the mask was "
                                      "painted on"));
    }
    // Empty when --reference is not given, which later means there is no reference photo to read.
    options.referencePath = parser.value(reference);
    if (parser.isSet(reference) && options.referencePath.isEmpty())
        usageError(QStringLiteral("--reference needs a photo"));
    // Checked after --locate, so locateRadius is known. --locate 0 counts as not given here.
    if (parser.isSet(notFound)) {
        const QString action = parser.value(notFound);
        if (action != QLatin1String("skip") && action != QLatin1String("fill"))
            usageError(QStringLiteral("unknown --not-found '%1' (skip or fill)").arg(action));
        if (options.locateRadius == 0)
            usageError(QStringLiteral("--not-found goes with --locate"));
        options.fillNotFound = action == QLatin1String("fill");
    }
    options.inputs = parser.positionalArguments();
    // --null only shapes how --files-from is read, so it is refused on its own.
    if (parser.isSet(nul) && !parser.isSet(filesFrom))
        usageError(QStringLiteral("--null goes with --files-from"));
    if (parser.isSet(filesFrom)) {
        const QString list = parser.value(filesFrom);
        QStringList listed;
        QString error;
        if (!readPathList(list, parser.isSet(nul), listed, error))
            usageError(error);
        // A list that names nothing is refused even when photos were given as arguments too.
        if (listed.isEmpty())
            usageError(QStringLiteral("the list %1 names no file").arg(list));
        options.inputs << listed;
    }
    if (options.inputs.isEmpty())
        usageError(QStringLiteral("no photo or folder given"));
    return options;
}

// The photos to process and where each goes; on a usage error, says why and
// ends the program before anything is read or written. Files left out are
// named on standard error (left-out notes only when not quiet).
PhotoList photosFor(const Options& options)
{
    // The list is sorted only for --shard, since shard membership counts positions and every run
    // of a split must see the same order.
    PhotoRequest request;
    request.inputs = options.inputs;
    request.recursive = options.recursive;
    request.maskPath = options.maskPath;
    request.mode = options.mode;
    request.outputDir = options.outputDir;
    request.sorted = options.shard.has_value();
    PhotoList list = collectPhotos(request);
    for (const QString& problem : list.problems)
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("left out: ") + problem));
    if (!options.quiet) {
        for (const QString& note : list.notes)
            std::fprintf(stderr, "%s\n", qPrintable(note));
    }
    // Checked after the problems are printed, so the reasons files were left out show before the
    // usage message.
    if (!list.error.isEmpty())
        usageError(list.error);
    return list;
}

// Whether the result @p output of @p photo is there already and newer than
// the photo: a run interrupted earlier wrote it whole (results replace their
// destination only once written in full).
bool alreadyDone(const QString& photo, const QString& output)
{
    struct stat source = {};
    struct stat result = {};
    // When either file is missing, or stat fails on it, the photo counts as not done and is
    // processed.
    if (::stat(QFile::encodeName(output).constData(), &result) != 0
        || ::stat(QFile::encodeName(photo).constData(), &source) != 0)
        return false;
    if (source.st_dev == result.st_dev && source.st_ino == result.st_ino)
        return false; // overwriting: the photo is its own result
    // Seconds are compared first, then nanoseconds when the seconds tie. An equal time is not
    // newer, so such a photo is processed again.
    if (result.st_mtim.tv_sec != source.st_mtim.tv_sec)
        return result.st_mtim.tv_sec > source.st_mtim.tv_sec;
    return result.st_mtim.tv_nsec > source.st_mtim.tv_nsec;
}

// The photos of @p photos this run takes: its part of the list with
// --shard, less those already done with --skip-existing, which go to
// @p done (each as its path and output).
PhotoList selectPhotos(const Options& options, const PhotoList& photos, PhotoList& done)
{
    // Shard membership uses the position in the full list, taken before --skip-existing removes
    // anything. Every run of a split therefore sees the same positions whatever the others already
    // wrote. For example, with 2/3 positions 1, 4, 7, … are taken.
    PhotoList selected;
    for (int i = 0; i < photos.paths.size(); ++i) {
        if (options.shard && !options.shard->holds(i))
            continue;
        const QString& path = photos.paths.at(i);
        const QString& output = photos.outputs.at(i);
        // Picks which list gets this photo; without --skip-existing it is always selected.
        PhotoList& into = options.skipExisting && alreadyDone(path, output) ? done : selected;
        into.paths << path;
        into.outputs << output;
    }
    return selected;
}

// The size of @p path as the run would read it, upright, from the file's
// header alone; invalid, with @p error, when it cannot be told.
QSize uprightSize(const QString& path, QString& error)
{
    QImageReader reader(path);
    // With automatic transforms, transformation() reports the file's stored orientation. Any turn
    // by a quarter includes the Rotate90 bit, so a 4000 × 3000 header turned that way gives 3000 ×
    // 4000.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        error = reader.errorString();
        return size;
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

// --dry-run: for every photo, what a run would do, on standard output (as
// JSON with --json); nothing is written. Where the object would be found is
// not looked for: that takes the photo's pixels.
void planRun(const PhotoList& selected, const PhotoList& done, const MaskShape& mask,
             const MaskPlacement& placement, JsonLines& json)
{
    int planned = 0;
    int passedOver = 0;
    // Plain lines are printed only without --json, so standard output carries one format at a
    // time. The json.photo calls do nothing when JSON is off, so both are always made.
    const auto say = [&json](const QString& line) {
        if (!json.enabled())
            std::printf("%s\n", line.toLocal8Bit().constData());
    };
    // Already-done photos come first, then the selected ones in list order.
    for (int i = 0; i < done.paths.size(); ++i) {
        json.photo(done.paths.at(i), done.outputs.at(i), QStringLiteral("existing"),
                   QStringLiteral("the result is newer than the photo"));
        say(QStringLiteral("%1: already done -> %2").arg(done.paths.at(i), done.outputs.at(i)));
    }
    for (int i = 0; i < selected.paths.size(); ++i) {
        const QString& path = selected.paths.at(i);
        const QString& output = selected.outputs.at(i);
        QString error;
        const QSize size = uprightSize(path, error);
        if (!size.isValid()) {
            ++passedOver;
            json.photo(path, output, outcomeName(ImageOutcome::Unreadable), error);
            say(QStringLiteral("%1: would be passed over (unreadable): %2").arg(path, error));
        } else if (const PlacedMask placed =
                       placeMask(mask, placement, size, exifOrientationOf(path));
                   !placed.fits) {
            ++passedOver;
            const QString& reason = placed.reason;
            json.photo(path, output, outcomeName(ImageOutcome::OtherSize), reason);
            say(QStringLiteral("%1: would be passed over (other size): %2").arg(path, reason));
        } else {
            ++planned;
            json.photo(path, output, QStringLiteral("planned"), QString());
            say(QStringLiteral("%1: would be written -> %2").arg(path, output));
        }
    }
    // "photos" counts the selected and already-done photos. Files left out when the list was
    // collected are not included.
    json.summary({{QStringLiteral("dryRun"), true},
                  {QStringLiteral("photos"), selected.paths.size() + done.paths.size()},
                  {QStringLiteral("planned"), planned},
                  {QStringLiteral("passedOver"), passedOver},
                  {QStringLiteral("existing"), done.paths.size()}});
    std::fflush(stdout);
}

// @p fields with how the mask was laid on the photo of @p result: the
// placement's name and, where the object was looked for, the match's score
// and, when it was found, the offset the mask moved by ([x, y] in pixels).
QJsonObject withPlacement(const ImageResult& result, QJsonObject fields)
{
    // An empty placement name leaves the key out.
    if (!result.placement.isEmpty())
        fields.insert(QStringLiteral("placement"), result.placement);
    if (result.located) {
        if (result.found)
            fields.insert(QStringLiteral("offset"),
                          QJsonArray{result.offset.x(), result.offset.y()});
        // The score is present whenever the object was looked for, found or not, and rounded to
        // three decimals, so 0.87654 becomes 0.877. The offset appears only when the object was
        // found.
        fields.insert(QStringLiteral("score"), std::round(result.score * 1000.0) / 1000.0);
    }
    return fields;
}

// The run's inputs; the photo-sized layers built here live only until the
// run has taken the part of them it needs. On failure, @p error says why.
RunInputs runInputsFor(const Options& options, const PhotoList& photos, QString& error)
{
    ReadStatus status;
    // Null when the mask cannot be read. status.error then says why, if it has anything to say.
    QImage maskLayer = loadMaskLayer(options.maskPath, &status);
    if (maskLayer.isNull()) {
        error = QStringLiteral("cannot read the mask %1").arg(options.maskPath);
        if (!status.error.isEmpty())
            error += QStringLiteral(": ") + status.error;
        return {};
    }
    // The mask's bounding rectangle. It is empty when no pixel is marked, and the band
    // computations below work within it.
    const PixelRect maskRect = boundingRectOf(constPixelsOf(maskLayer));
    if (maskRect.isEmpty()) {
        error = QStringLiteral("the mask %1 marks no pixel").arg(options.maskPath);
        return {};
    }
    // A new layer is zeros already, so only the band is written.
    QImage donorLayer = newImage(maskLayer.size(), QImage::Format_ARGB32);
    // newImage gives a null image when the memory cannot be had, so the result is checked.
    if (donorLayer.isNull()) {
        error = QStringLiteral("not enough memory for the mask %1").arg(options.maskPath);
        return {};
    }
    // The band around the mask, steered by the sampling mask when given.
    QImage samplingLayer;
    if (!options.samplePath.isEmpty()) {
        samplingLayer = loadSamplingLayer(options.samplePath, &status);
        if (samplingLayer.isNull()) {
            error = QStringLiteral("cannot read the sampling mask %1").arg(options.samplePath);
            if (!status.error.isEmpty())
                error += QStringLiteral(": ") + status.error;
            return {};
        }
        // The sampling mask must match the mask's size exactly, before any placement moves either
        // of them.
        if (samplingLayer.size() != maskLayer.size()) {
            error = QStringLiteral("the sampling mask %1 is %2 × %3, the mask is %4 × %5")
                        .arg(options.samplePath)
                        .arg(samplingLayer.width())
                        .arg(samplingLayer.height())
                        .arg(maskLayer.width())
                        .arg(maskLayer.height());
            return {};
        }
    }
    // Either computation writes the band into donorLayer through its pixels and returns the
    // rectangle kept as donorRect. With a sampling mask, that mask's own bounding rectangle is
    // passed as well.
    const PixelRect donorRect = samplingLayer.isNull()
        ? computeDefaultDonor(constPixelsOf(maskLayer), maskRect, pixelsOf(donorLayer), maskRect)
        : computeDonorWithSampling(constPixelsOf(maskLayer), maskRect,
                                   constPixelsOf(samplingLayer),
                                   boundingRectOf(constPixelsOf(samplingLayer)),
                                   pixelsOf(donorLayer), maskRect);
    // A mask laid on each photo by a placement takes its sampling area along.
    QImage samplingArea;
    QRect samplingRect;
    // A cropped sampling area is kept only when the mask may move on each photo, through a
    // placement other than Same or through locating. samplingRect records where the crop sat.
    if (!samplingLayer.isNull()
        && (options.placement.kind != MaskPlacement::Same || options.locateRadius > 0)) {
        samplingRect = toQRect(boundingRectOf(constPixelsOf(samplingLayer)));
        samplingArea = samplingLayer.copy(samplingRect);
    }
    // The full-size sampling layer is released here, leaving at most its cropped copy.
    samplingLayer = QImage();
    // A mask over the whole photo (or every pixel around its areas) has no
    // pixel to fill from: every photo would come out as it went in.
    if (boundingRectOf(constPixelsOf(donorLayer), donorRect).isEmpty()) {
        error = options.samplePath.isEmpty()
            ? QStringLiteral("the mask %1 leaves nothing to copy from").arg(options.maskPath)
            : QStringLiteral("the mask %1 with the sampling mask %2 leaves nothing to copy from")
                  .arg(options.maskPath, options.samplePath);
        return {};
    }
    // A mask read the wrong way round marks nearly everything: ask for it
    // to be meant.
    const double fraction = maskedFraction(maskLayer);
    // Refused unless --large-mask is given. For example, a fraction of 0.623 is reported as
    // "62.3%".
    if (fraction > 0.5 && !options.largeMask) {
        error = QStringLiteral("the mask %1 marks %2% of the photo, more than half "
                               "(give --large-mask to fill it)")
                    .arg(options.maskPath, QString::number(fraction * 100.0, 'f', 1));
        return {};
    }

    // Folders are created only for a real run, so a dry run leaves the disk as it was.
    if (options.mode == IntoFolder && !options.dryRun) {
        // The output folder, and below it the subfolders that results of a
        // folder tree go to.
        QSet<QString> folders{options.outputDir};
        // The set keeps each folder once. mkpath also succeeds when the folder already exists.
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
    inputs.keepJpegBlocks = options.keepJpeg;
    inputs.maskRect = toQRect(maskRect);
    inputs.maskLayer = std::move(maskLayer);
    inputs.donorLayer = std::move(donorLayer);
    inputs.donorRect = toQRect(donorRect);
    // The level count also sets how far CliProgress counts each image, at 100 per level.
    inputs.levelCount = levelCountFor(maskRect);
    inputs.blendEdges = options.blend;
    inputs.placement = options.placement;
    inputs.locateRadius = options.locateRadius;
    inputs.fillWhenNotFound = options.fillNotFound;
    inputs.samplingArea = std::move(samplingArea);
    inputs.samplingRect = samplingRect;
    // Without --reference there is no locate reference, and the mask's orientation is left as
    // RunInputs has it.
    if (!options.referencePath.isEmpty()) {
        // The reference is read as every photo is: upright, so that it lies
        // under the mask as the photo it was painted on did.
        SourceImage reference = readSourceImage(options.referencePath);
        if (reference.image.isNull()) {
            error = QStringLiteral("cannot read the reference %1").arg(options.referencePath);
            if (!reference.status.error.isEmpty())
                error += QStringLiteral(": ") + reference.status.error;
            return {};
        }
        // Compared against the mask's size after the reference has been read upright.
        if (reference.image.size() != inputs.maskLayer.size()) {
            error = QStringLiteral("the reference %1 is %2 × %3, the mask %4 × %5")
                        .arg(options.referencePath)
                        .arg(reference.image.width())
                        .arg(reference.image.height())
                        .arg(inputs.maskLayer.width())
                        .arg(inputs.maskLayer.height());
            return {};
        }
        // The reference's stored orientation is the one --place camera turns the mask from.
        inputs.maskOrientation = reference.metadata.storedOrientation();
        inputs.locateReference = std::move(reference.image);
    }
    inputs.keepReplacedOriginals = !options.noTrash;
    // Each result is recorded in the run log at its default path.
    inputs.runLogPath = RunLog::defaultPath();
    return inputs;
}

// @p folder for the user: the home folder as ~.
QString shownFolder(const QString& folder)
{
    // Only the home folder itself, or a path with a slash right after it, is shortened. With home
    // /home/u, /home/u/photos shows as ~/photos, while /home/u2 stays as it is.
    const QString home = QDir::homePath();
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + folder.mid(home.size());
    return folder;
}

// --revert: each path's latest logged result taken back, or why not, one
// line each on standard error (and a JSON line with --json).
int revertResults(const Options& options)
{
    // Each path is looked up first as a logged result, then as a logged source. A path found in
    // neither is reported as not reverted.
    RunLog log;
    JsonLines json(options.json);
    int reverted = 0;
    for (const QString& path : options.inputs) {
        std::optional<RunRecord> record = log.latestFor(path);
        if (!record)
            record = log.latestFromSource(path);
        QString error;
        bool done = false;
        if (!record)
            error = QStringLiteral("no run of %1 is in the log %2").arg(path, log.path());
        else
            done = log.revert(*record, &error);
        // The messages name the record's result when there is one, and otherwise the path as
        // given.
        const QString output = record ? record->outputPath : path;
        QString said;
        if (done) {
            ++reverted;
            // An empty original means the result was the new file, so reverting moved it to the
            // Trash. Otherwise the original came back. An error beside a success is added as a
            // side note.
            said = record->original.isEmpty()
                ? QStringLiteral("%1: reverted, the result moved to the Trash").arg(output)
                : QStringLiteral("%1: reverted, the original back from the Trash").arg(output);
            if (!error.isEmpty())
                said += QStringLiteral(" (%1)").arg(error);
        } else {
            said = QStringLiteral("%1: not reverted: %2").arg(path, error);
        }
        // Failures are printed even when quiet, and successes only when not quiet.
        if (!done || !options.quiet)
            std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
        // The JSON input is the record's source photo when a record was found.
        json.photo(record ? record->sourcePath : path, output,
                   done ? QStringLiteral("reverted") : QStringLiteral("not-reverted"),
                   done ? QString() : error);
    }
    json.summary({{QStringLiteral("revert"), true},
                  {QStringLiteral("photos"), options.inputs.size()},
                  {QStringLiteral("reverted"), reverted}});
    std::fflush(stdout);
    // 0 only when every path given was reverted, and 1 otherwise.
    return reverted == options.inputs.size() ? AllWritten : SomeNotWritten;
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
    // --version prints the application name set above with this version.
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));

    // Every usage error ends the program here, before any photo is read.
    const Options options = parseOptions(app);
    // --revert needs no mask and no photo list, so it returns before either is built.
    if (options.revert)
        return revertResults(options);
    const PhotoList photos = photosFor(options);
    PhotoList done;
    // Sharding and --skip-existing act on the full list. done receives the photos passed over as
    // already done.
    const PhotoList selected = selectPhotos(options, photos, done);
    const QStringList& paths = selected.paths;
    JsonLines json(options.json);
    // Every photo line carries whether fills were blended.
    json.setPhotoFields({{QStringLiteral("blend"), options.blend}});

    // The other threads read their first photos while the mask is read;
    // photos read as blocks hand their coefficients' memory on to the next.
    const JpegMappingsKept jpegMappings;
    std::optional<BatchExecutor> jobs;
    // Workers are created before the mask is read, so that they start reading photos meanwhile. A
    // dry run creates none. The block reader is passed only when readsJpegBlocks says these
    // options read JPEG blocks, and otherwise a default Reader.
    if (!options.dryRun)
        jobs.emplace(paths, selected.outputs, options.jobs,
                     readsJpegBlocks(options.keepJpeg, options.placement, options.locateRadius,
                                     options.blend)
                         ? BatchExecutor::Reader(readSourceBlocks)
                         : BatchExecutor::Reader());
    QString error;
    RunInputs inputs = runInputsFor(options, selected, error);
    if (!error.isEmpty()) {
        // Workers already started are abandoned first, because usageError ends the program with
        // std::exit, which skips the optional's destructor.
        if (jobs)
            jobs->abandon();
        usageError(error);
    }
    // A dry run returns here. Every jobs-> use below is therefore reached only on a real run,
    // where jobs was created.
    if (options.dryRun) {
        planRun(selected, done, maskShapeOf(inputs.maskLayer, inputs.maskOrientation),
                inputs.placement, json);
        return AllWritten;
    }
    // Fewer photos at once where the memory available would not hold more.
    const std::uint64_t perPhoto = photoMemoryEstimate(inputs);
    // The estimate is taken before inputs is moved into the run. photosAtOnce weighs the requested
    // jobs against the cores and the available memory for it.
    jobs->limitPhotosAtOnce(
        photosAtOnce(options.jobs, processorCores(), availableMemory(), perPhoto), perPhoto);
    // inputs is moved into the run, so from here on it is read through run.inputs().
    BatchRun run(std::move(inputs));
    // Sized by the selected photos only. Already-done photos get notes, not places on the bar.
    CliProgress progress(static_cast<int>(paths.size()), run.inputs().levelCount, options.quiet);
    // A failed write is printed once, with its photo's line and reason; the
    // run's messages would say it a second time.
    installInterruptHandler(run.cancelFlag);

    // Already-done photos are reported before the run starts, as plain notes and JSON lines.
    for (int i = 0; i < done.paths.size(); ++i) {
        progress.note(QStringLiteral("%1: already done -> %2").arg(done.paths.at(i),
                                                                  done.outputs.at(i)));
        json.photo(done.paths.at(i), done.outputs.at(i), QStringLiteral("existing"),
                   QStringLiteral("the result is newer than the photo"));
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point runStarted = Clock::now();
    // Each entry written and read only by the thread processing its photo.
    std::vector<Clock::time_point> started(static_cast<std::size_t>(paths.size()));
    const auto millisecondsSince = [](Clock::time_point then) {
        return static_cast<qint64>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - then).count());
    };
    // Called on worker threads. progress locks for itself.
    jobs->onStarted = [&progress, &started](int index, const QString& path) {
        started[static_cast<std::size_t>(index)] = Clock::now();
        progress.imageStarted(index, path);
    };
    jobs->onProgress = [&progress](int index, int value) { progress.imageProgress(index, value); };
    // Where the originals of overwritten photos went, for the summary.
    std::mutex trashMutex;
    QStringList trashFolders;
    int trashed = 0;
    // Runs on several workers at once. progress and json lock for themselves, while the trash
    // tallies need trashMutex.
    jobs->onDone = [&](int index, const QString& path, const ImageResult& result) {
        progress.imageDone(index, path, result);
        // The found note is added only for human readers, since a JSON line carries the offset and
        // score instead.
        if (result.found && !options.quiet && !json.enabled())
            progress.note(QStringLiteral("%1: found %2, %3 px from its place (score %4)")
                              .arg(path)
                              .arg(result.offset.x())
                              .arg(result.offset.y())
                              .arg(result.score, 0, 'f', 2));
        const TrashedFile& original = result.written.replaced;
        // trashMutex guards trashed and trashFolders, and each Trash folder is listed once.
        if (!original.isEmpty()) {
            const std::lock_guard<std::mutex> lock(trashMutex);
            ++trashed;
            if (!trashFolders.contains(original.trashFolder()))
                trashFolders << original.trashFolder();
        }
        if (json.enabled()) {
            // A written result's size is read from the disk. For any other outcome -1 leaves the
            // size out.
            const bool written = result.outcome == ImageOutcome::Written;
            const QString keptJpeg = JsonLines::keepJpegValue(result);
            QJsonObject own;
            if (!keptJpeg.isEmpty())
                own.insert(QStringLiteral("keepJpeg"), keptJpeg);
            if (!original.isEmpty())
                own.insert(QStringLiteral("trashed"), original.filesPath);
            own = withPlacement(result, own);
            json.photo(path, result.outputPath, outcomeName(result.outcome),
                       result.reason, written ? QFileInfo(result.outputPath).size() : -1,
                       millisecondsSince(started[static_cast<std::size_t>(index)]), own);
        }
    };
    // The results and counts below are read only after finish returns.
    jobs->start(run);
    jobs->finish();
    // A set cancel flag means an interrupt came during the run.
    const bool interrupted = run.cancelFlag;
    const int leftOut = static_cast<int>(photos.problems.size());
    const int existing = static_cast<int>(done.paths.size());
    progress.finish(interrupted, leftOut, existing);
    // The Trash line appears only for overwrite mode with at least one photo written.
    if (!options.quiet && options.mode == OverwriteOriginal
        && progress.count(ImageOutcome::Written) > 0) {
        QStringList shown;
        for (const QString& folder : trashFolders)
            shown << shownFolder(folder);
        const QString where = options.noTrash
            ? QStringLiteral("originals overwritten, not kept (--no-trash)")
            : QStringLiteral("originals moved to the Trash (%1)").arg(shown.join(QStringLiteral(", ")));
        std::fprintf(stderr, "%s\n", where.toLocal8Bit().constData());
    }

    // An interrupt comes first. Otherwise 0 needs nothing left out and every selected photo
    // written, while already-done photos count neither way. For example, 10 selected with 9
    // written gives 1.
    const int status = interrupted ? Interrupted
        : photos.problems.isEmpty()
            && progress.count(ImageOutcome::Written) == static_cast<int>(paths.size())
        ? AllWritten
        : SomeNotWritten;
    if (json.enabled()) {
        // The photos an interrupt kept from starting have a line too.
        int notStarted = 0;
        // Photos an interrupt kept from starting never reach onDone, so their lines come from
        // run.results() here.
        for (int i = 0; i < paths.size(); ++i) {
            const ImageResult& result = run.results()[static_cast<std::size_t>(i)];
            if (result.outcome == ImageOutcome::NotStarted) {
                ++notStarted;
                json.photo(paths.at(i), result.outputPath,
                           outcomeName(result.outcome), result.reason);
            }
        }
        // "photos" counts the selected and already-done photos, not those left out.
        QJsonObject summary{{QStringLiteral("photos"), paths.size() + existing},
                      {QStringLiteral("written"), progress.count(ImageOutcome::Written)},
                      {QStringLiteral("otherSize"), progress.count(ImageOutcome::OtherSize)},
                      {QStringLiteral("unreadable"), progress.count(ImageOutcome::Unreadable)},
                      {QStringLiteral("notWritten"), progress.count(ImageOutcome::NotWritten)},
                      {QStringLiteral("interrupted"), progress.count(ImageOutcome::Interrupted)},
                      {QStringLiteral("notMatched"), progress.count(ImageOutcome::NotMatched)},
                      {QStringLiteral("notStarted"), notStarted},
                      {QStringLiteral("existing"), existing},
                      {QStringLiteral("leftOut"), leftOut},
                      {QStringLiteral("cancelled"), interrupted},
                      {QStringLiteral("exitStatus"), status},
                      {QStringLiteral("ms"), millisecondsSince(runStarted)}};
        // The Trash keys appear only when some original went to the Trash.
        if (!trashFolders.isEmpty()) {
            summary.insert(QStringLiteral("trashed"), trashed);
            summary.insert(QStringLiteral("trash"), QJsonArray::fromStringList(trashFolders));
        }
        // The JPEG counts appear only with --keep-jpeg, where they can be other than 0.
        if (options.keepJpeg) {
            summary.insert(QStringLiteral("jpegKept"), progress.count(JpegBlocks::Kept));
            summary.insert(QStringLiteral("jpegReEncoded"), progress.count(JpegBlocks::ReEncoded));
        }
        json.summary(summary);
    }
    return status;
}
