#pragma once

#include "app/batchrun.h"

#include <QHash>
#include <QListWidget>
#include <QSize>
#include <QTimer>

class ThumbnailLoader;
struct ThumbnailResult;

/**
 * The image list of the "Files" dock: one entry per photo, each path at most
 * once, shown as a thumbnail with the file name and, below it, the folder.
 *
 * Thumbnails are made off the GUI thread by a ThumbnailLoader, through the
 * desktop's thumbnail cache, for the entries in view first and then for the
 * others in list order; what the loader finds out (the photo's size, or that
 * it cannot be read) marks the entry as soon as it is known, as does a size
 * other than the mask's. After a run each entry is marked with its outcome.
 * An entry's tool tip tells its folder, size and marks.
 *
 * It adds files, folders and folder trees; what is shown and when is the
 * window's business. GUI thread.
 */
class ImageList : public QListWidget {
    Q_OBJECT

public:
    /// The item data roles an entry keeps. Its text is the file name.
    enum Role {
        PathRole = Qt::UserRole,        ///< QString: the photo's path as added
        OutcomeRole = Qt::UserRole + 1, ///< int (tessaly::ImageOutcome) of the last run, or none
        OutcomeTextRole,                ///< QString: what became of it in the last run
        FolderRole,                     ///< QString: the folder the photo is in
        ThumbnailRole,                  ///< QPixmap: the thumbnail at its shown size, or none
        PhotoSizeRole,                  ///< QSize: the photo's size upright, once known
        ReadErrorRole,                  ///< QString: why the photo cannot be read, once known
        ProblemRole,                    ///< int (Problem) known before a run
        ThumbnailAskedRole,             ///< bool: the loader was asked for its thumbnail
    };
    enum Problem { NoProblem, UnreadableProblem, OtherSizeProblem };

    explicit ImageList(QWidget* parent);
    ~ImageList() override;

    /// Adds @p path unless an entry has it already (same characters, same case).
    void addEntry(const QString& path);
    /// Adds each of @p names below @p folder, or as it is when @p folder is empty.
    void addFiles(const QStringList& names, const QString& folder);
    /// Adds the images of @p folder without its subfolders; "photos/" gives
    /// "photos/a.jpg", not "photos//a.jpg".
    void addFolder(const QString& folder);
    /// Adds the images of @p folder and of all its subfolders.
    void addFolderTree(const QString& folder);
    /// Removes the current entry, if any.
    void removeCurrent();
    /// Removes the selected entries, or the current one when none is
    /// selected. The entry made current is the first one left after the
    /// current entry, else the last one left before it, and it is made
    /// current before any entry goes, so that no entry on its way out is
    /// shown in passing.
    void removeSelected();
    /// Removes every entry.
    void clearEntries();
    /// The entries' paths, in list order.
    QStringList paths() const;
    /// The selected entries' paths, in list order.
    QStringList selectedPaths() const;
    /// The path of @p item, an entry of this list; empty for none.
    static QString pathOf(const QListWidgetItem* item);
    /// The entry of @p path, or nullptr.
    QListWidgetItem* entry(const QString& path) const { return entries.value(path); }

    /// Marks the entry of @p path, if it is still listed, with @p outcome;
    /// @p reason (what happened, in the user's words) goes into its tool tip.
    void setOutcome(const QString& path, tessaly::ImageOutcome outcome, const QString& reason);
    /// Takes the mark of the last run off the entry of @p path.
    void clearOutcome(const QString& path);
    /// Takes every run mark off the list (a new run begins).
    void clearOutcomes();

    /// The size of the mask a run would use (that of the photo shown), or an
    /// invalid size for none: entries of another size are marked.
    void setMaskSize(const QSize& size);
    /// Marks the entry of @p path as unreadable, for @p reason; the window
    /// calls it when it fails to show the photo.
    void markUnreadable(const QString& path, const QString& reason);

    /// What the empty list says, painted in its middle.
    QString emptyHint() const;
    /// The thumbnail maker; tests give it a cache of their own.
    ThumbnailLoader* thumbnailLoader() const { return loader; }

signals:
    /// The Delete key was pressed on the list.
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void requestThumbnails();
    void thumbnailReady(const ThumbnailResult& result);
    void refreshThumbnail(QListWidgetItem* item);
    void takeEntry(QListWidgetItem* item);
    void updateLook(QListWidgetItem* item);

    ThumbnailLoader* loader;
    // Thumbnails are asked for once the event loop runs again, so that adding
    // many entries or scrolling over them costs no more than one round.
    QTimer requestTimer;
    // The rows before it all have their thumbnail asked for; reset when
    // entries go.
    int nextRow = 0;
    QSize maskSize;
    // The entries by path, so that a large folder's duplicate check finds
    // each at once where a search of the list would compare every entry.
    QHash<QString, QListWidgetItem*> entries;
};
