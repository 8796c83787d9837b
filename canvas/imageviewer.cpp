#include "canvas/imageviewer.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

ImageViewer::ImageViewer(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ImageViewer::~ImageViewer()
{
    delete image_;
}

void ImageViewer::setImage(QImage* image)
{
    delete image_;
    image_ = image;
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
    return QRect(imageToWidget(r.topLeft()), imageToWidget(r.bottomRight()));
}

void ImageViewer::clampToImage(QRect& r) const
{
    r.setLeft(std::max(r.left(), 0));
    r.setTop(std::max(r.top(), 0));
    r.setRight(std::min(r.right(), image_->width() - 1));
    r.setBottom(std::min(r.bottom(), image_->height() - 1));
}

void ImageViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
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
    painter.drawImage(0, 0, *image_);
    painter.restore();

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
    update();
}

void ImageViewer::enterEvent(QEvent*)
{
    setFocus(Qt::OtherFocusReason);
}
