#include "ui/shownphoto.h"

#include "canvas/scribblearea.h"

ShownPhoto::ShownPhoto(ScribbleArea* area)
    : canvas(area)
{
}

void ShownPhoto::drop()
{
    // A photo the held mask could not apply to leaves it as it is, unless a
    // mask was painted there (or none was ever painted: then the sizes follow
    // the photos).
    if (canvas->maskLayer()
        && (heldMask.isNull() || canvas->maskRect().isValid() || !heldMaskRect.isValid())) {
        heldMask = *canvas->maskLayer();
        heldMaskRect = canvas->maskRect();
    }
    canvas->setImage(nullptr);
}

void ShownPhoto::forget()
{
    heldMask = QImage();
    heldMaskRect = QRect();
}

ShownPhoto::Outcome ShownPhoto::show(const QString& path, tessaly::ReadStatus* status)
{
    tessaly::ExifMetadata scratch;
    QImage image = tessaly::loadImage(path, scratch, status);
    if (image.isNull())
        return Unreadable;
    // The canvas, its tools and the engine read every pixel as one 32-bit word.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    canvas->setImage(new QImage(std::move(image)));
    if (heldMask.isNull())
        return Shown;
    if (heldMask.size() != canvas->image()->size())
        return OtherSize;
    canvas->setMask(heldMask, heldMaskRect);
    forget();
    return Shown;
}
