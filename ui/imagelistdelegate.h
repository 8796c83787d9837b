#pragma once

#include <QStyledItemDelegate>

/**
 * Draws an entry of the image list: the photo's thumbnail (or a frame while
 * it is being made, a crossed one when the photo cannot be read), its file
 * name and below it its folder, and a coloured dot on the thumbnail's corner
 * when the entry is marked: by the outcome of the last run, or else by a
 * problem known before it (unreadable, another size than the mask).
 * Reads the roles of ImageList. GUI thread.
 */
class ImageListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    /// The thumbnails' side on screen, in device-independent pixels.
    static constexpr int ThumbnailSide = 64;

    explicit ImageListDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
