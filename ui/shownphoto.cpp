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
    if (canvas->samplingLayer() && (heldSampling.isNull() || canvas->samplingRect().isValid()))
        heldSampling =
            canvas->samplingRect().isValid() ? *canvas->samplingLayer() : QImage();
    canvas->setImage(nullptr);
}

void ShownPhoto::forget()
{
    heldMask = QImage();
    heldMaskRect = QRect();
    heldSampling = QImage();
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
    if (heldMask.isNull() && heldSampling.isNull())
        return Shown;
    if ((heldMask.isNull() ? heldSampling : heldMask).size() != canvas->image()->size())
        return OtherSize;
    if (!heldMask.isNull())
        canvas->setMask(heldMask, heldMaskRect);
    // Carried over as the mask is, but as no step of the new photo's own.
    if (!heldSampling.isNull())
        canvas->setSamplingLayer(heldSampling, false);
    forget();
    return Shown;
}
