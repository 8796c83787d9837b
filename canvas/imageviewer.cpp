/*
 * Shows an image the widget owns, zoomed and centred. Over it can lie a result layer clipped to
 * the image, either whole or to the right of a split divider, unless the original is shown or held
 * with Backslash. Widget and image coordinates convert through zoomFactor_ and the centring
 * offsets, and updateImageRect turns image rectangles into repaint areas. The widget filters its
 * own events, so divider drags and the Backslash key are taken before the normal event handlers
 * see them.
 */
#include "canvas/imageviewer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <cstdlib>

ImageViewer::ImageViewer(QWidget* parent)
    : QWidget(parent)
{
    // With this attribute, growing the widget repaints only the newly exposed area.
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    installEventFilter(this);
}

ImageViewer::~ImageViewer()
{
    delete image_;
}

void ImageViewer::setImage(QImage* image)
{
    // The widget takes ownership of image and deletes the image it had before.
    delete image_;
    image_ = image;
    // A result belongs to the image it was made from.
    result_ = QImage();
    resultRect_ = QRect();
    draggingDivider_ = false;
    // With no image, the widget shrinks to nothing and drops any cursor.
    if (!image_) {
        setMinimumSize(0, 0);
        resize(0, 0);
        unsetCursor();
    }
    update();
}

void ImageViewer::setZoomFactor(float factor)
{
    if (!image_)
        return;
    // The minimum is cleared first, so the resize to the parent's size can also shrink the widget.
    // The new minimum is the zoomed image size, so a 1000x800 image at 0.5 needs at least 500x400.
    setMinimumSize(0, 0);
    zoomFactor_ = std::clamp(factor, MinimumZoom, MaximumZoom);
    if (parentWidget())
        resize(parentWidget()->size());
    setMinimumSize(static_cast<int>(static_cast<float>(image_->width()) * zoomFactor_),
                   static_cast<int>(static_cast<float>(image_->height()) * zoomFactor_));
    emit zoomFactorChanged(zoomFactor_);
    update();
}

float ImageViewer::offsetX() const
{
    const float scaled = static_cast<float>(image_->width()) * zoomFactor_;
    const auto w = static_cast<float>(width());
    // This is the margin that centres the image. In an 800-wide widget, a 500-wide image at zoom 1
    // starts at 150; an image wider than the widget starts at 0.
    return w > scaled ? (w - scaled) * 0.5f : 0.0f;
}

float ImageViewer::offsetY() const
{
    const float scaled = static_cast<float>(image_->height()) * zoomFactor_;
    const auto h = static_cast<float>(height());
    return h > scaled ? (h - scaled) * 0.5f : 0.0f;
}

QPoint ImageViewer::widgetToImage(const QPoint& p) const
{
    if (!image_)
        return {};
    const int x = static_cast<int>((static_cast<float>(p.x()) - offsetX()) / zoomFactor_);
    const int y = static_cast<int>((static_cast<float>(p.y()) - offsetY()) / zoomFactor_);
    // Points outside the image map to the nearest edge pixel. With offset 150 at zoom 1, widget x
    // 100 gives -50, which clamps to 0.
    return {std::clamp(x, 0, image_->width() - 1), std::clamp(y, 0, image_->height() - 1)};
}

QPoint ImageViewer::imageToWidget(const QPoint& p) const
{
    if (!image_)
        return {};
    return {static_cast<int>(static_cast<float>(p.x()) * zoomFactor_ + offsetX()),
            static_cast<int>(static_cast<float>(p.y()) * zoomFactor_ + offsetY())};
}

QRect ImageViewer::imageToWidget(const QRect& r) const
{
    // bottomRight maps to the top-left corner of the last pixel, so callers widen the result by a
    // zoomed pixel.
    return QRect(imageToWidget(r.topLeft()), imageToWidget(r.bottomRight()));
}

// image_ must be set here, since its size is read unchecked.
void ImageViewer::clampToImage(QRect& r) const
{
    r.setLeft(std::max(r.left(), 0));
    r.setTop(std::max(r.top(), 0));
    r.setRight(std::min(r.right(), image_->width() - 1));
    r.setBottom(std::min(r.bottom(), image_->height() - 1));
}

namespace {

// How far from the divider a press still takes it, in widget pixels.
constexpr int DividerGrip = 6;

} // namespace

void ImageViewer::updateImageRect(const QRect& r)
{
    if (!image_ || r.isEmpty())
        return;
    // The corners' widget positions, widened by a zoomed pixel so that the
    // last row and column are repainted whole, and by the divider's grip.
    const int pixel = static_cast<int>(zoomFactor_) + 2;
    // At zoom 4, pixel is 6, so the area grows 8 pixels to the left and 12 to the right.
    update(imageToWidget(r).adjusted(-DividerGrip - 2, -2, pixel + DividerGrip, pixel));
}

void ImageViewer::setResultLayer(const QImage& pixels, const QPoint& topLeft)
{
    // The old area is kept so that both the old and the new result areas are repainted.
    const QRect before = resultRect_;
    if (!image_ || pixels.isNull()) {
        result_ = QImage();
        resultRect_ = QRect();
        draggingDivider_ = false;
    } else {
        const QRect wanted(topLeft, pixels.size());
        const QRect inside = wanted & image_->rect();
        QImage shown;
        // Parts outside the image are cut off. A 100x100 layer at (-20,0) keeps the columns from
        // 20 onwards and places them at x = 0. A layer wholly outside the image gives a null image
        // and an empty rectangle.
        if (inside == wanted)
            shown = pixels;
        else if (!inside.isEmpty())
            shown = pixels.copy(inside.translated(-topLeft));
        // Drawn as the image is, so that nothing is converted on each paint.
        if (shown.format() != image_->format())
            shown = shown.convertToFormat(image_->format());
        result_ = shown;
        resultRect_ = result_.isNull() ? QRect() : inside;
        // A divider inside the new area stays where it is; otherwise it moves to the middle. An
        // area with left 40 and width 100 puts it at 90.
        if (splitX_ < resultRect_.left() || splitX_ > resultRect_.right())
            splitX_ = resultRect_.left() + resultRect_.width() / 2;
    }
    updateImageRect(before);
    updateImageRect(resultRect_);
}

void ImageViewer::setShowOriginal(bool original)
{
    // Repeated calls with the same value ask for no repaint.
    if (showOriginal_ == original)
        return;
    showOriginal_ = original;
    updateResultArea();
}

void ImageViewer::setOriginalHeld(bool held)
{
    if (originalHeld_ == held)
        return;
    originalHeld_ = held;
    updateResultArea();
}

void ImageViewer::setSplitView(bool split)
{
    if (splitView_ == split)
        return;
    splitView_ = split;
    draggingDivider_ = false;
    updateResultArea();
}

void ImageViewer::setSplitPosition(int x)
{
    // The divider ranges from left to right + 1. At left the whole result shows; at right + 1 none
    // of it does.
    if (!resultRect_.isEmpty())
        x = std::clamp(x, resultRect_.left(), resultRect_.right() + 1);
    if (x == splitX_)
        return;
    const int before = splitX_;
    splitX_ = x;
    // Nothing is repainted when the divider isn't shown.
    if (splitView_ && hasResultLayer()) {
        // Only the columns between the old and the new divider change.
        updateImageRect(QRect(QPoint(std::min(before, x), resultRect_.top()),
                              QPoint(std::max(before, x), resultRect_.bottom())));
    }
}

QRect ImageViewer::shownResultRect() const
{
    if (!hasResultLayer() || showsOriginal())
        return {};
    QRect shown = resultRect_;
    // Columns left of the divider show the image beneath, so the result is drawn from splitX_ on.
    if (splitView_)
        shown.setLeft(std::max(shown.left(), splitX_));
    return shown.isEmpty() ? QRect() : shown;
}

int ImageViewer::dividerX() const
{
    return static_cast<int>(static_cast<float>(splitX_) * zoomFactor_ + offsetX());
}

bool ImageViewer::onDivider(const QPoint& p) const
{
    if (!hasResultLayer() || !splitView_ || showsOriginal())
        return false;
    const QRect shown = imageToWidget(resultRect_);
    // The grip is 6 widget pixels either side of the divider, over the result's height, widened by
    // the grip and by one zoomed pixel at the bottom.
    return std::abs(p.x() - dividerX()) <= DividerGrip && p.y() >= shown.top() - DividerGrip
        && p.y() <= shown.bottom() + static_cast<int>(zoomFactor_) + DividerGrip;
}

bool ImageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that takes the divider is consumed, so it never reaches the widget's mouse
        // handlers.
        if (mouse->button() == Qt::LeftButton && onDivider(mouse->pos())) {
            draggingDivider_ = true;
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (draggingDivider_) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The column is rounded to the nearest one, unlike widgetToImage, which truncates.
            // setSplitPosition clamps it to the result area.
            const float x = (static_cast<float>(mouse->pos().x()) - offsetX()) / zoomFactor_;
            const int column = static_cast<int>(std::lround(x));
            if (column != splitX_) {
                setSplitPosition(column);
                // The signal carries the clamped position, not the raw column.
                emit splitPositionChanged(splitX_);
            }
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (draggingDivider_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            draggingDivider_ = false;
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Backslash is handled; other keys and modified ones pass on.
        if (key->key() != Qt::Key_Backslash || key->modifiers() != Qt::NoModifier)
            break;
        // Auto-repeat sends releases and presses while the key is held.
        if (!key->isAutoRepeat())
            setOriginalHeld(event->type() == QEvent::KeyPress);
        // Auto-repeated events are consumed too, so they don't reach the normal key handlers.
        return true;
    }
    case QEvent::FocusOut:
        // The release would go to another widget.
        setOriginalHeld(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ImageViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // The style draws the widget's background first, so style sheets apply.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!image_)
        return;

    const float scaledWidth = static_cast<float>(image_->width()) * zoomFactor_;
    const float scaledHeight = static_cast<float>(image_->height()) * zoomFactor_;
    const int dx = static_cast<int>(offsetX());
    const int dy = static_cast<int>(offsetY());
    const bool narrower = static_cast<float>(width()) > scaledWidth;
    const bool lower = static_cast<float>(height()) > scaledHeight;

    painter.save();
    painter.translate(dx, dy);
    painter.scale(static_cast<qreal>(zoomFactor_), static_cast<qreal>(zoomFactor_));
    // The painter works in image coordinates here, so the image and the result are drawn at their
    // pixel positions.
    painter.drawImage(0, 0, *image_);
    const QRect shown = shownResultRect();
    if (!shown.isEmpty())
        painter.drawImage(shown.topLeft(), result_, shown.translated(-resultRect_.topLeft()));
    painter.restore();

    if (hasResultLayer() && splitView_ && !showsOriginal()) {
        // The divider: a light line with dark edges over the result's height,
        // and a grip in its middle.
        const QRect area = imageToWidget(resultRect_);
        const int x = dividerX();
        // One zoomed pixel is added because area.bottom() is the top of the last row.
        const int bottom = area.bottom() + static_cast<int>(zoomFactor_);
        // A dark band 4 pixels wide, from x - 2 to x + 1, with a white core 2 pixels wide from x -
        // 1 to x.
        painter.fillRect(QRect(QPoint(x - 2, area.top()), QPoint(x + 1, bottom)),
                         QColor(0, 0, 0, 160));
        painter.fillRect(QRect(QPoint(x - 1, area.top()), QPoint(x, bottom)), Qt::white);
        // The grip is at most 20 pixels tall and is centred on the divider's height.
        const int gripHeight = std::min(20, bottom - area.top() - 1);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(QRect(x - 4, (area.top() + bottom - gripHeight) / 2, 8, gripHeight));
    }

    // The frame is drawn only when some margin shows beside the image.
    if (narrower || lower) {
        // A frame just around the image.
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(dx - 1, dy - 1),
                               QPoint(dx - 2 + static_cast<int>(scaledWidth + 1),
                                      dy - 2 + static_cast<int>(scaledHeight + 1))));
    }
}

void ImageViewer::resizeEvent(QResizeEvent*)
{
    // The centring offsets depend on the widget size, so the whole widget is repainted.
    update();
}

void ImageViewer::enterEvent(QEvent*)
{
    // Focus is taken on hover, so Backslash reaches the filter without a click.
    setFocus(Qt::OtherFocusReason);
}
