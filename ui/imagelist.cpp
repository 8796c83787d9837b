#include "ui/imagelist.h"

#include "app/imagefolder.h"

#include <QDir>
#include <QFileInfo>

ImageList::ImageList(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void ImageList::addEntry(const QString& text)
{
    if (entryTexts.contains(text))
        return;
    entryTexts.insert(text);
    addItem(text);
}

void ImageList::addFiles(const QStringList& names, const QString& folder)
{
    for (const QString& name : names) {
        if (folder.isEmpty())
            addEntry(name);
        else if (folder.endsWith(QDir::separator())) // the root
            addEntry(folder + name);
        else
            addEntry(folder + QDir::separator() + name);
    }
}

void ImageList::addFolder(const QString& chosen)
{
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    QStringList names;
    for (const QString& path : tessaly::imagesInFolder(folder))
        names << QFileInfo(path).fileName();
    addFiles(names, folder);
}

void ImageList::addFolderTree(const QString& chosen)
{
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    // The walk itself (depth first, subfolders in name order, each folder once
    // even through links) is the command line's too.
    addFiles(tessaly::imagesInFolderTree(folder), QString());
}

void ImageList::removeCurrent()
{
    QListWidgetItem* item = takeItem(currentRow());
    if (item)
        entryTexts.remove(item->text());
    delete item;
}

void ImageList::clearEntries()
{
    clear();
    entryTexts.clear();
}

QStringList ImageList::paths() const
{
    QStringList texts;
    texts.reserve(count());
    for (int row = 0; row < count(); ++row)
        texts << item(row)->text();
    return texts;
}
