#include "app/imagefolder.h"

#include <QDir>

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

QStringList imagesInFolderTree(const QString& folder)
{
    QStringList paths = imagesInFolder(folder);
    if (folder.isEmpty())
        return paths;
    const QStringList subfolders = QDir(folder).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders)
        paths << imagesInFolderTree(child(folder, name));
    return paths;
}

} // namespace tessaly
