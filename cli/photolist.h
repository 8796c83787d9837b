#pragma once

#include "app/batchrun.h"

#include <QString>
#include <QStringList>

namespace tessaly {

/// What the command line was asked to do, as far as the list of photos
/// depends on it.
struct PhotoRequest {
    QStringList inputs;  ///< files and folders, as given
    bool recursive = false;
    QString maskPath;
    int mode = RenameBesideSource;
    QString outputDir;   ///< folder mode only
    /// The photos sorted by path instead of in the order given, so that
    /// machines given one list in any order see the same list.
    bool sorted = false;
};

/**
 * The photos of a command-line run and where each is written, gathered
 * before anything is read or written.
 *
 * Each file is taken once, however it is named (file identity: device and
 * inode, so "a/p.jpg", "./a/p.jpg", a link and a hard link are one photo);
 * the mask is never taken as a photo, nor written over; the folder written
 * into is not read back as input. Checks that would make a run write over
 * the user's originals without being asked, or wait on a pipe, end in a
 * usage error instead.
 */
struct PhotoList {
    QStringList paths;    ///< the photos, in the order given (or sorted)
    QStringList outputs;  ///< one per path: where it is written (planOutputPaths())
    /// Files that could not be taken, each as "path: why"; the run goes on
    /// without them, and they count as not written.
    QStringList problems;
    /// Files left out on purpose (the mask, a second name of a photo, the
    /// output folder), each as "path: why", for the user's information.
    QStringList notes;
    /// A usage error: nothing may be read or written.
    QString error;
};

PhotoList collectPhotos(const PhotoRequest& request);

} // namespace tessaly
