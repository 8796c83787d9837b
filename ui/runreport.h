#pragma once

#include "app/batchrun.h"
#include "ui/imagelist.h"

#include <QStringList>

#include <vector>

/**
 * What became of the photos of one run, told to the user: a line of counts
 * for the status bar, a line for every photo not written, and a mark on each
 * entry of the image list. Texts are the main window's, which shows them.
 */
class RunReport {
public:
    /// The item data role under which an entry keeps its outcome, as an int.
    static constexpr int OutcomeRole = ImageList::OutcomeRole;

    /// @p results has one result per path, in the order of @p paths.
    RunReport(QStringList paths, std::vector<tessaly::ImageResult> results);

    int count(tessaly::ImageOutcome outcome) const;
    bool allWritten() const { return count(tessaly::ImageOutcome::Written) == paths_.size(); }
    /// The JPEG photos written by re-encoding although the run was asked to
    /// keep their blocks.
    int jpegFallbacks() const;

    /// "Written: 3, Unreadable: 1, ...": every outcome that occurred, Written always.
    QString summary() const;
    /// One line for each photo that was passed over, not read, not written or
    /// interrupted, in list order, saying which file and why.
    QStringList details() const;
    /// The paths of the files written, as written.
    QStringList writtenPaths() const;

    /// Marks each entry of @p list that holds one of the run's paths with
    /// its outcome and what happened. Entries are found by their path, since
    /// the list may have changed while the run wound down after Cancel.
    void markEntries(ImageList* list) const;

    /// What happened to one photo, for its entry's tool tip.
    static QString describe(const tessaly::ImageResult& result);

private:
    QStringList paths_;
    std::vector<tessaly::ImageResult> results_;
};
