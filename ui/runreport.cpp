/*
 * Turns one run's paths and per-photo results into the texts the main window shows. The
 * constructor pairs each path with the result at the same index. summary() counts each outcome, in
 * the order of the Outcomes table. details() walks the photos in list order and writes a line for
 * each one that needs the user's attention. describe() builds one photo's tool tip, and
 * markEntries() puts it, with the outcome, on the list entry found by that photo's path.
 */
#include "ui/runreport.h"

#include <QCoreApplication>

#include <algorithm>

using tessaly::ImageOutcome;
using tessaly::ImageResult;

namespace {

// Pairs an outcome with its translatable label, so that summary(), details() and describe() all
// read the same wording from one table.
struct OutcomeText {
    ImageOutcome outcome;
    const char* label; ///< "%1" is a count in the summary, a reason or path in a tool tip
};

// In the order the summary names them.
const OutcomeText Outcomes[] = {
    {ImageOutcome::Written, QT_TRANSLATE_NOOP("MainWindow", "Written: %1")},
    {ImageOutcome::OtherSize, QT_TRANSLATE_NOOP("MainWindow", "Passed over (other size): %1")},
    {ImageOutcome::Unreadable, QT_TRANSLATE_NOOP("MainWindow", "Unreadable: %1")},
    {ImageOutcome::NotWritten, QT_TRANSLATE_NOOP("MainWindow", "Not written: %1")},
    {ImageOutcome::Interrupted, QT_TRANSLATE_NOOP("MainWindow", "Interrupted: %1")},
    {ImageOutcome::NotStarted, QT_TRANSLATE_NOOP("MainWindow", "Not started: %1")},
    {ImageOutcome::NotMatched, QT_TRANSLATE_NOOP("MainWindow", "Not matched: %1")},
};

// The labels are marked with QT_TRANSLATE_NOOP in the "MainWindow" context, so they must be
// translated in that same context to find their translations.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// How the mask was laid on the photo, when not simply where it was painted:
// the placement, and where the object was found (or the best score when it
// was not), each on a line of its own.
QString placementNote(const ImageResult& result)
{
    QString note;
    // An empty placement or "same" adds no line, so a mask used where it was painted gets no note.
    if (!result.placement.isEmpty() && result.placement != QLatin1String("same"))
        note += QLatin1Char('\n') + tr("Placement: %1").arg(result.placement);
    // found is checked before located, and when neither is set no line is added. For example, an
    // offset of (3, -2) with score 0.873 gives "Found 3, -2 px from its place (score 0.87)".
    if (result.found)
        note += QLatin1Char('\n')
            + tr("Found %1, %2 px from its place (score %3)")
                  .arg(result.offset.x())
                  .arg(result.offset.y())
                  .arg(result.score, 0, 'f', 2);
    else if (result.located)
        note += QLatin1Char('\n') + tr("Not found (best score %1)").arg(result.score, 0, 'f', 2);
    return note;
}

// An outcome missing from the table falls back to a bare "%1", so arg() still gives the path or
// reason by itself.
QString label(ImageOutcome outcome)
{
    for (const OutcomeText& entry : Outcomes)
        if (entry.outcome == outcome)
            return tr(entry.label);
    return QStringLiteral("%1");
}

} // namespace

// resize() also drops any results beyond the count of paths, so results_ and paths_ always have
// the same length for the index loops below.
RunReport::RunReport(QStringList paths, std::vector<ImageResult> results)
    : paths_(std::move(paths))
    , results_(std::move(results))
{
    // A run that ended before some photo had a result leaves it not started.
    results_.resize(static_cast<std::size_t>(paths_.size()));
}

int RunReport::count(ImageOutcome outcome) const
{
    return static_cast<int>(std::count_if(results_.cbegin(), results_.cend(),
                                          [outcome](const ImageResult& result) {
                                              return result.outcome == outcome;
                                          }));
}

int RunReport::jpegFallbacks() const
{
    return static_cast<int>(std::count_if(results_.cbegin(), results_.cend(),
                                          [](const ImageResult& result) {
                                              return result.jpegBlocks
                                                  == tessaly::JpegBlocks::ReEncoded;
                                          }));
}

QString RunReport::summary() const
{
    QStringList parts;
    for (const OutcomeText& entry : Outcomes) {
        // Written is listed even at 0. With 3 written and 1 unreadable this gives "Written: 3,
        // Unreadable: 1", and every other outcome is left out.
        const int n = count(entry.outcome);
        if (n > 0 || entry.outcome == ImageOutcome::Written)
            parts << tr(entry.label).arg(n);
    }
    // Written all the same, but not as asked.
    if (jpegFallbacks() > 0)
        parts << tr("JPEG blocks not kept: %1").arg(jpegFallbacks());
    return parts.join(QStringLiteral(", "));
}

QStringList RunReport::details() const
{
    QStringList lines;
    for (int i = 0; i < paths_.size(); ++i) {
        const ImageResult& result = results_.at(static_cast<std::size_t>(i));
        const QString& path = paths_.at(i);
        // The leading space lets the reason follow "Cannot read file x." directly, while an empty
        // reason adds nothing.
        const QString why = result.reason.isEmpty() ? QString() : QLatin1Char(' ') + result.reason;
        // This line comes before the outcome's line, so a photo that was written can still get a
        // line here.
        if (result.jpegBlocks == tessaly::JpegBlocks::ReEncoded)
            lines << tr("JPEG blocks not kept for %1: %2").arg(path, result.jpegFallback);
        switch (result.outcome) {
        case ImageOutcome::Written:
        case ImageOutcome::NotStarted: // counted; a line each would bury the others
            break;
        case ImageOutcome::Unreadable:
            lines << tr("Cannot read file %1.").arg(path) + why;
            break;
        case ImageOutcome::NotWritten:
            // The output path is named when the run planned one, otherwise the source path is.
            lines << tessaly::cannotWriteMessage(
                result.outputPath.isEmpty() ? path : result.outputPath, result.reason);
            break;
        case ImageOutcome::OtherSize:
        case ImageOutcome::NotMatched:
        case ImageOutcome::Interrupted:
            // The reason goes in parentheses after the path, as in "Interrupted: a.jpg (reason)",
            // or just the path when there is no reason.
            lines << label(result.outcome)
                         .arg(result.reason.isEmpty()
                                  ? path
                                  : QStringLiteral("%1 (%2)").arg(path, result.reason));
            break;
        }
    }
    return lines;
}

QStringList RunReport::writtenPaths() const
{
    QStringList written;
    for (const ImageResult& result : results_)
        if (result.outcome == ImageOutcome::Written)
            written << result.outputPath;
    return written;
}

// A written photo names its output path, with the JPEG line when it was re-encoded. Any other
// outcome names its reason, or the output path when the reason is empty. The placement note
// follows in either case.
QString RunReport::describe(const ImageResult& result)
{
    if (result.outcome == ImageOutcome::Written
        && result.jpegBlocks == tessaly::JpegBlocks::ReEncoded)
        return label(result.outcome).arg(result.outputPath) + QLatin1Char('\n')
            + tr("JPEG blocks not kept: %1").arg(result.jpegFallback) + placementNote(result);
    if (result.outcome == ImageOutcome::Written)
        return label(result.outcome).arg(result.outputPath) + placementNote(result);
    return label(result.outcome).arg(result.reason.isEmpty() ? result.outputPath : result.reason)
        + placementNote(result);
}

// Calls setOutcome() once for each of the run's paths, in list order.
void RunReport::markEntries(ImageList* list) const
{
    for (int i = 0; i < paths_.size(); ++i) {
        const ImageResult& result = results_.at(static_cast<std::size_t>(i));
        list->setOutcome(paths_.at(i), result.outcome, describe(result));
    }
}
