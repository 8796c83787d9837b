#pragma once

#include <QString>
#include <QStringList>

namespace tessaly {

/// The name patterns of image files looked for in a folder, matched without
/// regard to case.
QStringList imageNamePatterns();

/// The images of one folder: its files (hidden ones excluded) whose names
/// match imageNamePatterns(), sorted by name without regard to case, each as
/// folder + native separator + name.
QStringList imagesInFolder(const QString& folder);

/// The images of a folder tree, depth first: a folder's own images, then its
/// subfolders' (hidden ones excluded) in name order without regard to case.
QStringList imagesInFolderTree(const QString& folder);

} // namespace tessaly
