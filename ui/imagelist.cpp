/*
 * Keeps the photo list, its path index and thumbnail loading in step. Entries come in through
 * addEntry, which fills both the entries hash and the widget. Single removals go through
 * takeEntry, so the hash, the loader's queue and the widget agree, while clearEntries empties all
 * three at once. Thumbnails are asked for in rounds by requestTimer, which fires once the event
 * loop is free after adds, scrolling, resizing or each finished thumbnail, and nextRow records how
 * far the list-order sweep has got. updateLook turns an entry's size, read error, the mask size
 * and the run outcome into its problem mark and tool tip.
 */
#include "ui/imagelist.h"

#include "app/imagefolder.h"
#include "ui/imagelistdelegate.h"
#include "ui/thumbnailloader.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using tessaly::ImageOutcome;

ImageList::ImageList(QWidget* parent)
    : QListWidget(parent)
    , loader(new ThumbnailLoader(this))
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new ImageListDelegate(this));
    // Every entry is as tall as the others: a long list is laid out at once.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    // Sharp on screens of more than one device pixel per pixel too.
    if (devicePixelRatioF() * ImageListDelegate::ThumbnailSide > ThumbnailCache::edge(ThumbnailCache::Normal))
        loader->setFlavour(ThumbnailCache::Large);
    connect(loader, &ThumbnailLoader::ready, this, &ImageList::thumbnailReady);
    // A single-shot timer with zero interval calls requestThumbnails once control is back in the
    // event loop. Starting it again while it is pending only reschedules it, so many triggers
    // collapse into one call.
    requestTimer.setSingleShot(true);
    requestTimer.setInterval(0);
    connect(&requestTimer, &QTimer::timeout, this, &ImageList::requestThumbnails);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, &requestTimer,
            QOverload<>::of(&QTimer::start));
}

// The loader, a child, waits for its workers before the entries go.
ImageList::~ImageList() = default;

void ImageList::addEntry(const QString& path)
{
    // The check is an exact string match, so two spellings of the same file both get in.
    if (entries.contains(path))
        return;
    const QFileInfo info(path);
    // A path with no file-name part, such as one ending in a separator, is shown whole.
    auto* item = new QListWidgetItem(info.fileName().isEmpty() ? path : info.fileName());
    item->setData(PathRole, path);
    item->setData(FolderRole, QDir::toNativeSeparators(info.absolutePath()));
    entries.insert(path, item);
    addItem(item);
    updateLook(item);
    // The timer is started only when idle, so adding thousands of entries queues a single request
    // round.
    if (!requestTimer.isActive())
        requestTimer.start();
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
    // Cleaning the path and using native separators makes a later add of the same folder produce
    // the same strings, which the exact-match duplicate check needs.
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

void ImageList::takeEntry(QListWidgetItem* item)
{
    const QString path = pathOf(item);
    // The loader is told first so a queued thumbnail is not made for a path that is gone;
    // thumbnailReady would find no entry for it anyway.
    loader->cancel(path);
    entries.remove(path);
    // takeItem detaches the item and hands ownership back, hence the delete.
    delete takeItem(row(item));
}

void ImageList::removeCurrent()
{
    if (QListWidgetItem* item = currentItem())
        takeEntry(item);
    // Rows shift after a removal, so the sweep restarts from the top; entries already asked for
    // are skipped through their ThumbnailAskedRole flag.
    nextRow = 0;
}

void ImageList::removeSelected()
{
    QList<QListWidgetItem*> going = selectedItems();
    // With no selection, the current entry stands in for it.
    if (going.isEmpty() && currentItem())
        going << currentItem();
    if (going.isEmpty())
        return;
    QListWidgetItem* current = currentItem();
    if (current && going.contains(current)) {
        // The entry to show next: the first one staying after the current
        // one, else the last one staying before it.
        QListWidgetItem* next = nullptr;
        for (int r = row(current) + 1; r < count() && !next; ++r)
            if (!item(r)->isSelected())
                next = item(r);
        for (int r = row(current) - 1; r >= 0 && !next; --r)
            if (!item(r)->isSelected())
                next = item(r);
        if (next)
            setCurrentItem(next, QItemSelectionModel::NoUpdate);
    }
    for (QListWidgetItem* item : qAsConst(going))
        takeEntry(item);
    // Example: with rows 0 to 4, rows 2 and 3 selected and row 2 current, next is row 4. After the
    // removal it sits at row 2 and becomes both current and the only selection.
    if (currentItem())
        setCurrentItem(currentItem(), QItemSelectionModel::ClearAndSelect);
    nextRow = 0;
}

void ImageList::clearEntries()
{
    // Pending loads are cancelled before the items are deleted.
    loader->cancelAll();
    clear();
    entries.clear();
    nextRow = 0;
}

QStringList ImageList::paths() const
{
    QStringList list;
    list.reserve(count());
    for (int row = 0; row < count(); ++row)
        list << pathOf(item(row));
    return list;
}

QStringList ImageList::selectedPaths() const
{
    QStringList list;
    for (int row = 0; row < count(); ++row)
        if (item(row)->isSelected())
            list << pathOf(item(row));
    return list;
}

QString ImageList::pathOf(const QListWidgetItem* item)
{
    return item ? item->data(PathRole).toString() : QString();
}

void ImageList::setOutcome(const QString& path, ImageOutcome outcome, const QString& reason)
{
    QListWidgetItem* item = entry(path);
    if (!item)
        return; // removed while the run wound down
    // The outcome is stored as an int so that the delegate can read it back and cast it.
    item->setData(OutcomeRole, static_cast<int>(outcome));
    item->setData(OutcomeTextRole, reason);
    updateLook(item);
    // A result written over the photo changes what its thumbnail shows.
    if (outcome == ImageOutcome::Written)
        refreshThumbnail(item);
}

void ImageList::clearOutcome(const QString& path)
{
    if (QListWidgetItem* item = entry(path)) {
        // An invalid QVariant makes the delegate fall back to the problem mark, if there is one.
        item->setData(OutcomeRole, QVariant());
        item->setData(OutcomeTextRole, QVariant());
        updateLook(item);
        // Taken back, the photo may be its original again.
        refreshThumbnail(item);
    }
}

void ImageList::clearOutcomes()
{
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* item = this->item(row);
        item->setData(OutcomeRole, QVariant());
        item->setData(OutcomeTextRole, QVariant());
        updateLook(item);
    }
}

void ImageList::setMaskSize(const QSize& size)
{
    // An unchanged size skips going over every entry again.
    if (size == maskSize)
        return;
    maskSize = size;
    for (int row = 0; row < count(); ++row)
        updateLook(item(row));
}

void ImageList::markUnreadable(const QString& path, const QString& reason)
{
    if (QListWidgetItem* item = entry(path)) {
        // An empty reason falls back to a generic text, so the tool tip never ends in an empty
        // "Cannot be read: ".
        item->setData(ReadErrorRole, reason.isEmpty() ? tr("cannot be read") : reason);
        updateLook(item);
    }
}

QString ImageList::emptyHint() const
{
    return tr("Add or drop photos here");
}

void ImageList::updateLook(QListWidgetItem* item)
{
    const QSize size = item->data(PhotoSizeRole).toSize();
    const QString readError = item->data(ReadErrorRole).toString();
    Problem problem = NoProblem;
    // A read error outranks a size mismatch. A mismatch needs both sizes known, so an entry whose
    // size has not loaded yet, or a list with no mask, is not marked.
    if (!readError.isEmpty())
        problem = UnreadableProblem;
    else if (size.isValid() && maskSize.isValid() && size != maskSize)
        problem = OtherSizeProblem;
    // Data is written only when it changes, since each setData on an item signals a change and a
    // repaint.
    if (item->data(ProblemRole).toInt() != problem)
        item->setData(ProblemRole, problem);

    QStringList lines{item->data(FolderRole).toString()};
    if (size.isValid())
        lines << tr("%1 × %2 pixels").arg(size.width()).arg(size.height());
    if (problem == UnreadableProblem)
        lines << tr("Cannot be read: %1").arg(readError);
    else if (problem == OtherSizeProblem)
        lines << tr("Another size than the mask (%1 × %2): a run passes it over")
                     .arg(maskSize.width())
                     .arg(maskSize.height());
    const QString outcome = item->data(OutcomeTextRole).toString();
    if (!outcome.isEmpty())
        lines << outcome;
    const QString tip = lines.join(QLatin1Char('\n'));
    if (item->toolTip() != tip)
        item->setToolTip(tip);
}

// ---- thumbnails ------------------------------------------------------------

void ImageList::requestThumbnails()
{
    // Returning here is harmless: each finished thumbnail restarts the timer, so requesting
    // resumes as the loader frees room.
    if (count() == 0 || !loader->hasRoom())
        return;
    const auto ask = [this](QListWidgetItem* item) {
        if (item->data(ThumbnailAskedRole).toBool())
            return;
        item->setData(ThumbnailAskedRole, true);
        loader->request(pathOf(item));
    };
    // The entries in view first. Every entry is as tall as the first.
    const int rowHeight = qMax(1, visualItemRect(item(0)).height());
    QModelIndex top;
    // Probes the top band of the viewport every 2 pixels, down to one row height, so the first
    // visible row is found even when the very top pixel hits no item.
    for (int y = 0; y < rowHeight && !top.isValid(); y += 2)
        top = indexAt(QPoint(viewport()->width() / 2, y));
    if (top.isValid()) {
        // Example: top row 10, viewport 300 high, rows 78 high. 300/78 is 3, plus one for a partly
        // shown row, which gives rows 10 to 14, clamped to the last entry.
        const int last = qMin(count() - 1, top.row() + viewport()->height() / rowHeight + 1);
        for (int r = top.row(); r <= last && loader->hasRoom(); ++r)
            ask(item(r));
    }
    // Then the others, in list order, so that every entry's size and
    // readability is soon known.
    while (nextRow < count() && loader->hasRoom())
        ask(item(nextRow++));
}

void ImageList::refreshThumbnail(QListWidgetItem* item)
{
    // Asked for again; the cache answers at once when the file is unchanged.
    loader->cancel(pathOf(item));
    item->setData(ThumbnailAskedRole, false);
    // Pulls the sweep back to this row, so the row is asked for again even when it is out of view.
    nextRow = qMin(nextRow, row(item));
    if (!requestTimer.isActive())
        requestTimer.start();
}

void ImageList::thumbnailReady(const ThumbnailResult& result)
{
    if (QListWidgetItem* item = entry(result.path)) {
        if (!result.thumbnail.isNull()) {
            // Kept at the size it is shown, in device pixels.
            const qreal ratio = devicePixelRatioF();
            const int side = qRound(ImageListDelegate::ThumbnailSide * ratio);
            // Scaled once here to device pixels, so the delegate does not resize a large image on
            // every paint.
            QPixmap shown = QPixmap::fromImage(result.thumbnail.scaled(
                side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            shown.setDevicePixelRatio(ratio);
            item->setData(ThumbnailRole, shown);
        }
        item->setData(PhotoSizeRole, result.photoSize);
        if (!result.error.isEmpty())
            item->setData(ReadErrorRole, result.error);
        updateLook(item);
    }
    // Restarted even when the entry is gone, because a finished load frees room for the next
    // round.
    requestTimer.start();
}

// ---- events ----------------------------------------------------------------

void ImageList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    // The hint is drawn only on an empty list, over what the base paint left.
    if (count() > 0)
        return;
    QPainter painter(viewport());
    QColor colour = palette().color(QPalette::Text);
    colour.setAlphaF(0.6);
    painter.setPen(colour);
    painter.drawText(viewport()->rect().adjusted(12, 12, -12, -12),
                     Qt::AlignCenter | Qt::TextWordWrap, emptyHint());
}

void ImageList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    requestTimer.start();
}

void ImageList::keyPressEvent(QKeyEvent* event)
{
    // Delete becomes a signal and never reaches QListWidget, so the window decides what removing
    // means.
    if (event->matches(QKeySequence::Delete)) {
        emit removeRequested();
        return;
    }
    QListWidget::keyPressEvent(event);
}
