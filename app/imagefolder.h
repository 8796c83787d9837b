#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace tessaly {

/// The identity of a file on this machine: two paths name one file exactly
/// when their identities are equal, whatever links, dots or doubled
/// separators they go through.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

/// The identity of the file or folder at @p path, links followed; nothing
/// when it cannot be found.
std::optional<FileIdentity> fileIdentity(const QString& path);

/// The name patterns of image files looked for in a folder, matched without
/// regard to case.
QStringList imageNamePatterns();

/// What a scan of a folder, or of a folder tree, found.
struct FolderScan {
    /// The images, each as folder + native separator + the path below it.
    QStringList images;
    /// One per image: its path below the folder scanned ("x/p.jpg").
    QStringList subPaths;
    /// The image files and folders the scan could not take, each as
    /// "path: why" (a name not valid in the locale's encoding, a path past
    /// the system's limit, a folder that cannot be read, a pipe or device
    /// named like an image). The path shows bytes that are no text as \xNN.
    QStringList problems;
    /// The folder left out of the tree (FolderScanOptions::leaveOut), as
    /// met; empty when the walk did not meet it.
    QString leftOut;
};

struct FolderScanOptions {
    bool withSubfolders = false;
    /// A folder whose contents are not taken, such as the folder that a run
    /// writes into: its results are never read back as photos.
    std::optional<FileIdentity> leaveOut;
};

/// The images of @p folder, and with subfolders of its whole tree, depth
/// first: a folder's own image files (hidden ones excluded) whose names
/// match imageNamePatterns(), sorted by name without regard to case, then
/// its subfolders' (hidden ones excluded) in the same order. A folder
/// reached again through a link is taken once. Takes time in proportion to
/// the number of entries (and their logarithm, for sorting).
FolderScan scanFolder(const QString& folder, const FolderScanOptions& options = {});

/// The images of one folder, as scanFolder() without subfolders finds them.
QStringList imagesInFolder(const QString& folder);

/// The images of a folder tree, as scanFolder() with subfolders finds them.
QStringList imagesInFolderTree(const QString& folder);

} // namespace tessaly
