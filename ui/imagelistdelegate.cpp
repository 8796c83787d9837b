/*
 * Paints each row of the image list by hand from ImageList's roles. The style draws only the
 * background; then come the thumbnail or a placeholder frame, a coloured status dot and two elided
 * lines of text. markColour picks the dot colour, preferring the run outcome over a known problem,
 * and mixed blends the text and background colours for the dimmed parts. sizeHint gives one row
 * height for every entry, taken from the thumbnail side or two text lines, whichever is taller.
 */
#include "ui/imagelistdelegate.h"

#include "ui/imagelist.h"

#include <QApplication>
#include <QPainter>

using tessaly::ImageOutcome;

namespace {

// The item's frame in the style sheet (margin, border, padding) and the
// gap between the thumbnail and the texts.
constexpr int Inset = 7;
constexpr int Gap = 8;

// Green written, red failed, amber passed over or cut short, grey left alone.
QColor outcomeColour(ImageOutcome outcome)
{
    switch (outcome) {
    case ImageOutcome::Written: return QColor(0x4C, 0xAF, 0x50);
    case ImageOutcome::Unreadable:
    case ImageOutcome::NotWritten: return QColor(0xE0, 0x45, 0x3A);
    case ImageOutcome::Interrupted:
    case ImageOutcome::OtherSize: return QColor(0xE8, 0xA3, 0x3D);
    default: return QColor(0x8C, 0x8C, 0x8C);
    }
}

// The colour of the entry's mark, or an invalid colour for none.
QColor markColour(const QModelIndex& index)
{
    const QVariant outcome = index.data(ImageList::OutcomeRole);
    // A run outcome wins; the problem found before a run is shown only when there is no outcome.
    if (outcome.isValid())
        return outcomeColour(static_cast<ImageOutcome>(outcome.toInt()));
    switch (index.data(ImageList::ProblemRole).toInt()) {
    case ImageList::UnreadableProblem: return outcomeColour(ImageOutcome::Unreadable);
    case ImageList::OtherSizeProblem: return outcomeColour(ImageOutcome::OtherSize);
    default: return QColor();
    }
}

QColor mixed(const QColor& a, const QColor& b, qreal share)
{
    // Blends each channel linearly and drops alpha. A share of 0.35 of text over base gives the
    // faint frame, and 0.65 gives the dimmed but readable folder line.
    return QColor::fromRgbF(a.redF() * share + b.redF() * (1 - share),
                            a.greenF() * share + b.greenF() * (1 - share),
                            a.blueF() * share + b.blueF() * (1 - share));
}

} // namespace

ImageListDelegate::ImageListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize ImageListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Example: with 16-pixel lines, two lines come to 34, which is below 64, so the height is 64 +
    // 2 × 7 = 78.
    const int lines = 2 * option.fontMetrics.height() + 2;
    return QSize(200, qMax(ThumbnailSide, lines) + 2 * Inset);
}

void ImageListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    // The style (and its sheet) draws the item's ground: hover, selection, frame.
    QStyleOptionViewItem ground(option);
    initStyleOption(&ground, index);
    // Text and icon are removed from the style option so the style paints only the ground; the
    // delegate draws them itself below.
    ground.text.clear();
    ground.icon = QIcon();
    ground.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    // save and restore keep the render hints, pen, brush and font from carrying over into the next
    // item's paint.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect content = option.rect.adjusted(Inset, Inset, -Inset, -Inset);
    // The thumbnail cell is centred vertically in the content area and shifted down one pixel.
    const QRect cell(content.left(), content.center().y() - ThumbnailSide / 2 + 1, ThumbnailSide,
                     ThumbnailSide);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText
                                                             : QPalette::Text);
    const QColor base = option.palette.color(group, selected ? QPalette::Highlight
                                                                : QPalette::Base);

    const QPixmap thumbnail = index.data(ImageList::ThumbnailRole).value<QPixmap>();
    if (!thumbnail.isNull()) {
        // Dividing by the pixmap's ratio gives its logical size, which is then fitted to the cell
        // keeping its aspect, so a 128-device-pixel thumbnail at ratio 2 fills 64 logical pixels.
        const QSize shown = (thumbnail.size() / thumbnail.devicePixelRatioF())
                                .scaled(cell.size(), Qt::KeepAspectRatio);
        QRect at(QPoint(0, 0), shown);
        at.moveCenter(cell.center());
        painter->drawPixmap(at, thumbnail);
    } else {
        // A frame while the thumbnail is made; crossed when there will be none.
        painter->setPen(QPen(mixed(text, base, 0.35), 1));
        painter->setBrush(Qt::NoBrush);
        // Insets of 8.5 and 12.5 leave a wide 47 by 39 frame, and the half pixels put the 1-pixel
        // pen on pixel centres.
        const QRectF frame = QRectF(cell).adjusted(8.5, 12.5, -8.5, -12.5);
        painter->drawRoundedRect(frame, 3, 3);
        if (index.data(ImageList::ProblemRole).toInt() == ImageList::UnreadableProblem) {
            painter->drawLine(frame.topLeft(), frame.bottomRight());
            painter->drawLine(frame.topRight(), frame.bottomLeft());
        }
    }

    const QColor mark = markColour(index);
    if (mark.isValid()) {
        // The 14-pixel dot reaches one pixel past the cell's bottom-right corner, and its 2-pixel
        // outline in the base colour sets it off from the thumbnail.
        const QRectF dot(cell.right() - 13, cell.bottom() - 13, 14, 14);
        painter->setPen(QPen(base, 2));
        painter->setBrush(mark);
        painter->drawEllipse(dot);
    }

    // The file name, and below it its folder, dimmer. A long name is cut in
    // its middle, keeping its start and its suffix; a long folder at its
    // start, keeping the folders nearest the photo.
    const QRect texts(cell.right() + Gap, content.top(), content.right() - cell.right() - Gap,
                      content.height());
    const QFontMetrics metrics(option.font);
    const int lineHeight = metrics.height();
    // The name and folder lines, with their 2-pixel gap, sit around the middle of the text area:
    // the name line starts one line height above the centre.
    const int top = texts.center().y() - lineHeight;
    QFont nameFont = option.font;
    nameFont.setBold(true);
    painter->setFont(nameFont);
    painter->setPen(text);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(QRect(texts.left(), top, texts.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(name, Qt::ElideMiddle, texts.width()));
    painter->setFont(option.font);
    painter->setPen(mixed(text, base, 0.65));
    const QString folder = index.data(ImageList::FolderRole).toString();
    painter->drawText(QRect(texts.left(), top + lineHeight + 2, texts.width(), lineHeight),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(folder, Qt::ElideLeft, texts.width()));
    painter->restore();
}
