#include "app/imagefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace tessaly {

QStringList imageNamePatterns()
{
    return {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
            QStringLiteral("*.tiff"), QStringLiteral("*.tif"), QStringLiteral("*.bmp")};
}

namespace {

QString child(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

} // namespace

QStringList imagesInFolder(const QString& folder)
{
    QStringList paths;
    if (folder.isEmpty())
        return paths;
    const QDir dir(folder);
    // QDir matches name filters without regard to case unless told otherwise.
    const QStringList names = dir.entryList(imageNamePatterns(), QDir::Files,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names)
        paths << child(folder, name);
    return paths;
}

namespace {

// Walks a tree depth first; a folder reached again through a link (a link
// to a parent would otherwise be walked until the path grows too long) is
// taken once only.
void addTree(const QString& folder, QSet<QString>& seen, QStringList& paths)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical))
        return;
    seen.insert(canonical);
    paths << imagesInFolder(folder);
    const QStringList subfolders = QDir(folder).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders)
        addTree(child(folder, name), seen, paths);
}

} // namespace

QStringList imagesInFolderTree(const QString& folder)
{
    QStringList paths;
    if (folder.isEmpty())
        return paths;
    QSet<QString> seen;
    addTree(folder, seen, paths);
    return paths;
}

} // namespace tessaly
