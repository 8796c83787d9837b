#pragma once

#include <QListWidget>
#include <QSet>

/**
 * The image list of the "Files" dock: one entry per photo, whose text is the
 * photo's path, each path at most once. It adds files, folders and folder
 * trees; what is shown and when is the window's business. GUI thread.
 */
class ImageList : public QListWidget {
    Q_OBJECT

public:
    explicit ImageList(QWidget* parent);

    /// Adds @p text unless an entry has it already (same characters, same case).
    void addEntry(const QString& text);
    /// Adds each of @p names below @p folder, or as it is when @p folder is empty.
    void addFiles(const QStringList& names, const QString& folder);
    /// Adds the images of @p folder without its subfolders; "photos/" gives
    /// "photos/a.jpg", not "photos//a.jpg".
    void addFolder(const QString& folder);
    /// Adds the images of @p folder and of all its subfolders.
    void addFolderTree(const QString& folder);
    /// Removes the current entry, if any.
    void removeCurrent();
    /// Removes every entry.
    void clearEntries();
    /// The entries' texts, in list order.
    QStringList paths() const;

private:
    // The texts of the entries, so that a large folder's duplicate check finds
    // each at once where a search of the list would compare every entry.
    QSet<QString> entryTexts;
};
