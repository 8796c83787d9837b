#pragma once

#include "app/batchrun.h"

#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace tessaly {

/**
 * What the command line tells on standard error while a run goes on: a
 * progress bar with the image's number, its name and the time left when
 * standard error is a terminal, one line per image otherwise, and a summary.
 * Every member may be called from any worker thread.
 */
class CliProgress {
public:
    CliProgress(int imageCount, int levelCount, bool quiet);

    void imageStarted(int index, const QString& path);
    /// @p value: levels done * 100 + the level's progress.
    void imageProgress(int index, int value);
    /// Names the image with what became of it and why; one that was not
    /// written is named even when quiet.
    void imageDone(int index, const QString& path, const ImageResult& result);
    /// Clears the bar and prints the summary (unless quiet); @p leftOut
    /// files could not be taken into the list at all; @p alreadyDone were
    /// passed over as their results were there already.
    void finish(bool interrupted, int leftOut = 0, int alreadyDone = 0);
    /// A line of its own, such as a photo passed over before the run (unless
    /// quiet).
    void note(const QString& line);

    int count(ImageOutcome outcome) const;
    /// The JPEG photos written keeping their blocks (Kept) or by decoding
    /// and encoding instead (ReEncoded), with --keep-jpeg.
    int count(JpegBlocks blocks) const;

private:
    void setFraction(int index, double fraction);
    void drawBar(bool force);
    void clearBar();
    void printLine(const QString& line);

    const int imageCount_;
    const int progressMaximum_;
    const bool quiet_;
    const bool terminal_;
    mutable std::mutex mutex_;
    std::vector<double> fraction_; // per image, 0..1
    double fractionSum_ = 0;       // of fraction_, kept as it changes
    int done_ = 0;
    int shownIndex_ = -1;
    QString shownName_;
    int counts_[7] = {}; // one per ImageOutcome
    bool barShown_ = false;
    int jpegKept_ = 0;
    /// The JPEG photos that fell back, counted by reason.
    std::map<QString, int> jpegFallbacks_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace tessaly
