#pragma once

#include "app/batchrun.h"

#include <QString>

#include <chrono>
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
    void imageDone(int index, const QString& path, ImageOutcome outcome, const QString& output);
    /// A message for the user, such as a failed write; shown even when quiet.
    void message(const QString& text);
    /// Clears the bar and prints the summary (unless quiet).
    void finish(bool interrupted);

    int count(ImageOutcome outcome) const;

private:
    void drawBar(bool force);
    void clearBar();
    void printLine(const QString& line);

    const int imageCount_;
    const int progressMaximum_;
    const bool quiet_;
    const bool terminal_;
    mutable std::mutex mutex_;
    std::vector<double> fraction_; // per image, 0..1
    int done_ = 0;
    int shownIndex_ = -1;
    QString shownName_;
    int counts_[6] = {0, 0, 0, 0, 0, 0};
    bool barShown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace tessaly
