/*
 * Reports a batch run on standard error. Each image's fraction done feeds one running sum, which a
 * throttled text bar draws when standard error is a terminal. Finished images print above that
 * bar, or alone when quiet, or as numbered lines otherwise. Every public member takes the one
 * mutex before touching state, and the private helpers assume it is already held. A bar stays only
 * until the next printed line, which erases it first, and finish erases it before the totals that
 * imageDone gathered. No bar is drawn before imageStarted, since drawing waits for a shown index.
 */
#include "cli/cliprogress.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace tessaly {

namespace {

// Cells between the bar's brackets, filled ('#') and empty ('-') together.
constexpr int BarWidth = 24;

// The words imageDone prints for an outcome. A value outside the listed enumerators falls through
// to an empty string.
QString describe(ImageOutcome outcome)
{
    switch (outcome) {
    case ImageOutcome::Written: return QStringLiteral("written");
    case ImageOutcome::OtherSize: return QStringLiteral("skipped (other size)");
    case ImageOutcome::Unreadable: return QStringLiteral("unreadable");
    case ImageOutcome::NotWritten: return QStringLiteral("not written");
    case ImageOutcome::Interrupted: return QStringLiteral("interrupted, not written");
    case ImageOutcome::NotStarted: return QStringLiteral("not started");
    case ImageOutcome::NotMatched: return QStringLiteral("skipped (not matched)");
    }
    return {};
}

// Rounds to whole seconds, then prints m:ss below an hour and h:mm:ss from an hour on. For
// example, 3725.4 s rounds to 3725 and prints 1:02:05, and 59.6 s rounds to 60 and prints 1:00.
QString formatDuration(double seconds)
{
    const auto s = static_cast<long long>(seconds + 0.5);
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

} // namespace

// progressMaximum_ is the value imageProgress counts as complete: 100 per level, with at least one
// level so that its division never has a zero divisor. For example, 3 levels give 300. Every
// image's fraction starts at 0, and isatty is asked once, here.
CliProgress::CliProgress(int imageCount, int levelCount, bool quiet)
    : imageCount_(imageCount)
    , progressMaximum_(std::max(levelCount, 1) * 100)
    , quiet_(quiet)
    , terminal_(isatty(STDERR_FILENO) != 0)
    , fraction_(static_cast<std::size_t>(imageCount), 0.0)
    , started_(std::chrono::steady_clock::now())
{
}

// Read under the lock, since workers' imageDone calls update counts_ at the same time.
int CliProgress::count(ImageOutcome outcome) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[static_cast<int>(outcome)];
}

// Kept has a counter of its own. ReEncoded is the sum of the per-reason fallback counts, and any
// other value gives 0.
int CliProgress::count(JpegBlocks blocks) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks == JpegBlocks::Kept)
        return jpegKept_;
    int fallbacks = 0;
    for (const auto& reason : jpegFallbacks_)
        fallbacks += reason.second;
    return blocks == JpegBlocks::ReEncoded ? fallbacks : 0;
}

// The bar names whichever image started last, so with several workers it follows the newest one.
// The draw is forced so that the new name shows at once despite the 100 ms throttle.
void CliProgress::imageStarted(int index, const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    shownIndex_ = index;
    shownName_ = QFileInfo(path).fileName();
    drawBar(true);
}

// Keeps fractionSum_ equal to the sum of fraction_ by adding only the change. For example, an
// image going from 0.25 to 0.75 adds 0.5. The caller holds the lock, and index must lie in
// 0..imageCount-1.
void CliProgress::setFraction(int index, double fraction)
{
    double& kept = fraction_[static_cast<std::size_t>(index)];
    fractionSum_ += fraction - kept;
    kept = fraction;
}

void CliProgress::imageProgress(int index, int value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Clamped to 1, so a value past the maximum cannot push the sum beyond the image count. For
    // example, value 150 with maximum 300 gives 0.5, and this draw is throttled.
    setFraction(index, std::min(1.0, static_cast<double>(value) / progressMaximum_));
    drawBar(false);
}

void CliProgress::imageDone(int index, const QString& path, const ImageResult& result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A finished image counts as whole whatever its outcome, so skipped and failed images still
    // move the bar on.
    setFraction(index, 1.0);
    ++done_;
    // Indexed by the outcome's underlying value, with one slot per outcome.
    ++counts_[static_cast<int>(result.outcome)];
    const bool written = result.outcome == ImageOutcome::Written;
    QString said = describe(result.outcome);
    if (written)
        said += QStringLiteral(" -> ") + result.outputPath;
    // A reason follows a written path in parentheses, or otherwise follows a colon as the cause,
    // as in "unreadable: ...".
    if (!result.reason.isEmpty())
        said += (written ? QStringLiteral(" (%1)") : QStringLiteral(": %1")).arg(result.reason);
    if (result.jpegBlocks == JpegBlocks::Kept)
        ++jpegKept_;
    // Fallbacks are tallied by their reason text, which finish lists, and that reason is also
    // added to this image's line.
    if (result.jpegBlocks == JpegBlocks::ReEncoded) {
        ++jpegFallbacks_[result.jpegFallback];
        said += QStringLiteral(" (re-encoded, JPEG blocks not kept: %1)").arg(result.jpegFallback);
    }
    // With a bar, or when quiet, a written image prints nothing and the bar is redrawn at once.
    // Images not written are still named, even when quiet.
    if (quiet_ || terminal_) {
        // Only what needs attention: above the bar, or alone when quiet.
        if (!written)
            printLine(QStringLiteral("%1: %2").arg(path, said));
        drawBar(true);
        return;
    }
    // Without a terminal every outcome is printed, numbered from 1 out of the total, such as
    // [3/10] for index 2.
    printLine(QStringLiteral("[%1/%2] %3: %4").arg(index + 1).arg(imageCount_).arg(path, said));
}

void CliProgress::note(const QString& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!quiet_)
        printLine(line);
}

// The bar is cleared even when quiet, so later output does not land after it. Not-written and
// interrupted images are summed into one figure. The not-matched, left-out and already-done parts
// appear only when above zero.
void CliProgress::finish(bool interrupted, int leftOut, int alreadyDone)
{
    std::lock_guard<std::mutex> lock(mutex_);
    clearBar();
    if (quiet_)
        return;
    // Reads counts_ directly because the lock is already held, and calling count() would lock the
    // non-recursive std::mutex a second time.
    const auto n = [this](ImageOutcome o) { return counts_[static_cast<int>(o)]; };
    QString summary = QStringLiteral("%1 written, %2 skipped (other size), %3 unreadable, "
                                     "%4 not written")
                          .arg(n(ImageOutcome::Written))
                          .arg(n(ImageOutcome::OtherSize))
                          .arg(n(ImageOutcome::Unreadable))
                          .arg(n(ImageOutcome::NotWritten) + n(ImageOutcome::Interrupted));
    if (n(ImageOutcome::NotMatched) > 0)
        summary += QStringLiteral(", %1 not matched").arg(n(ImageOutcome::NotMatched));
    if (leftOut > 0)
        summary += QStringLiteral(", %1 left out").arg(leftOut);
    if (alreadyDone > 0)
        summary += QStringLiteral(", %1 already done").arg(alreadyDone);
    if (interrupted)
        summary += QStringLiteral(" (interrupted)");
    printLine(summary);
    // With --keep-jpeg, the photos that could not keep their blocks, by reason.
    if (!jpegFallbacks_.empty()) {
        int fallbacks = 0;
        QStringList reasons;
        for (const auto& reason : jpegFallbacks_) {
            fallbacks += reason.second;
            reasons << QStringLiteral("%1 (%2)").arg(reason.first).arg(reason.second);
        }
        // The reasons come in the map's sorted order. For example, two reasons with 2 and 1 photos
        // print "3 JPEG photos written by re-encoding: R1 (2), R2 (1)", and a single photo drops
        // the "s".
        printLine(QStringLiteral("%1 JPEG photo%2 written by re-encoding: %3")
                      .arg(fallbacks)
                      .arg(fallbacks == 1 ? QString() : QStringLiteral("s"))
                      .arg(reasons.join(QStringLiteral(", "))));
    }
}

// Writes a whole line on standard error, under the bar if one is shown.
void CliProgress::printLine(const QString& line)
{
    // Erasing the bar first makes the line start at column 0 instead of after the bar's text.
    clearBar();
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void CliProgress::clearBar()
{
    if (!barShown_)
        return;
    // A carriage return, then the ANSI erase-to-end-of-line sequence, blanks the bar's line and
    // leaves the cursor at its start.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    barShown_ = false;
}

void CliProgress::drawBar(bool force)
{
    // No bar is drawn when quiet, when standard error is not a terminal, or before any image has
    // started.
    if (quiet_ || !terminal_ || shownIndex_ < 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Unforced draws come at most every 100 ms, so frequent progress calls from many workers do
    // not flood the terminal.
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;

    // The mean fraction over all images. With no images the bar shows full.
    const double part = imageCount_ > 0 ? std::clamp(fractionSum_ / imageCount_, 0.0, 1.0) : 1.0;
    // Rounded to the nearest cell, so a part of 0.5 fills 12 of 24.
    const int filled = static_cast<int>(part * BarWidth + 0.5);
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // Assumes the rate so far holds: elapsed × (1 − part) / part. For example, 30 s at 0.25 gives
    // 90 s, shown as "1:30 left". Below 1 % done, or within the first second, "--:--" is shown
    // instead.
    const QString left = part > 0.01 && elapsed > 1.0
        ? formatDuration(elapsed * (1.0 - part) / part) + QStringLiteral(" left")
        : QStringLiteral("--:-- left");
    const QString bar = QString(filled, QLatin1Char('#'))
                      + QString(BarWidth - filled, QLatin1Char('-'));
    const QString line = QStringLiteral("[%1] %2/%3 %4  %5")
                             .arg(bar)
                             .arg(std::min(shownIndex_ + 1, imageCount_))
                             .arg(imageCount_)
                             .arg(shownName_, left);
    // Written without a line end, so the next draw or clearBar can overwrite it in place.
    std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
    std::fflush(stderr);
    barShown_ = true;
}

} // namespace tessaly
