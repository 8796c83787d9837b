#include "ui/shownphoto.h"

#include "app/batchrun.h"
#include "canvas/scribblearea.h"
#include "engine/donorregion.h"
#include "engine/pixels.h"
#include "engine/qt/qtpixels.h"

#include <algorithm>

ShownPhoto::ShownPhoto(ScribbleArea* area)
    : canvas(area)
{
}

void ShownPhoto::setPlacement(const tessaly::MaskPlacement& placement, int locateRadius)
{
    placement_ = placement;
    locateRadius_ = locateRadius;
}

bool ShownPhoto::placesMask() const
{
    return placement_.kind != tessaly::MaskPlacement::Same || locateRadius_ > 0;
}

void ShownPhoto::hold()
{
    heldMask = *canvas->maskLayer();
    heldMaskRect = canvas->maskRect();
    heldDonor = canvas->donorForRun(&heldDonorRect);
    heldOrientation = shownOrientation;
    // Shared with the canvas's copy until the canvas lets it go.
    reference = canvas->image() ? *canvas->image() : QImage();
    referencePath = shownPath;
}

bool ShownPhoto::laidAsShown() const
{
    return !placedRect.isNull() && canvas->maskLayer() && canvas->maskRect() == placedRect
        && canvas->maskLayer()->copy(placedRect) == placedPixels;
}

bool ShownPhoto::sampledAsLaid() const
{
    return canvas->samplingLayer() && canvas->samplingRect() == placedSamplingRect
        && (placedSamplingRect.isNull()
            || canvas->samplingLayer()->copy(placedSamplingRect) == placedSampling);
}

QImage ShownPhoto::heldSamplingArea(QRect* rect) const
{
    *rect = heldSampling.isNull()
        ? QRect()
        : tessaly::toQRect(tessaly::boundingRectOf(tessaly::constPixelsOf(heldSampling)));
    return rect->isEmpty() ? QImage() : heldSampling.copy(*rect);
}

bool ShownPhoto::paintedMask(tessaly::RunInputs* inputs) const
{
    if (!laidAsShown())
        return false;
    // The sampling area painted with the held mask goes with it, unless one
    // was painted on this photo.
    if (sampledAsLaid())
        inputs->samplingArea = heldSamplingArea(&inputs->samplingRect);
    inputs->maskLayer = heldMask;
    inputs->maskRect = heldMaskRect;
    inputs->donorLayer = heldDonor;
    inputs->donorRect = heldDonorRect;
    inputs->maskOrientation = heldOrientation;
    inputs->locateReference = inputs->locateRadius > 0 ? reference : QImage();
    return true;
}

void ShownPhoto::drop()
{
    // A mask laid on the photo and left as laid (or cleared) is only a view
    // of the held one: the held mask stays the one painted.
    const bool keepHeld = laidAsShown()
        || (!placedRect.isNull() && canvas->maskLayer() && !canvas->maskRect().isValid());
    // A photo the held mask could not apply to leaves it as it is, unless a
    // mask was painted there (or none was ever painted: then the sizes follow
    // the photos).
    if (canvas->maskLayer() && !keepHeld
        && (heldMask.isNull() || canvas->maskRect().isValid() || !heldMaskRect.isValid()))
        hold();
    const bool keepSampling = keepHeld && sampledAsLaid();
    if (canvas->samplingLayer() && !keepSampling
        && (heldSampling.isNull() || canvas->samplingRect().isValid()))
        heldSampling =
            canvas->samplingRect().isValid() ? *canvas->samplingLayer() : QImage();
    placedPixels = QImage();
    placedRect = QRect();
    placedSampling = QImage();
    placedSamplingRect = QRect();
    canvas->setImage(nullptr);
}

void ShownPhoto::forget()
{
    heldMask = QImage();
    heldMaskRect = QRect();
    heldSampling = QImage();
    heldDonor = QImage();
    heldDonorRect = QRect();
    reference = QImage();
    referencePath.clear();
}

ShownPhoto::Outcome ShownPhoto::show(const QString& path, tessaly::ReadStatus* status)
{
    notPlacedReason_.clear();
    located_ = tessaly::LocateResult();
    tessaly::ExifMetadata scratch;
    QImage image = tessaly::loadImage(path, scratch, status);
    if (image.isNull())
        return Unreadable;
    // The canvas, its tools and the engine read every pixel as one 32-bit word.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    canvas->setImage(new QImage(std::move(image)));
    shownPath = path;
    shownOrientation = placesMask() ? tessaly::exifOrientationOf(path) : 1;
    if (heldMask.isNull() && heldSampling.isNull())
        return Shown;
    // Another photo than the one painted on shows the mask as a run lays it.
    if (placesMask() && !heldMask.isNull() && heldMaskRect.isValid() && path != referencePath)
        return place() ? Placed : OtherSize;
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

bool ShownPhoto::place()
{
    const tessaly::MaskShape shape = tessaly::maskShapeOf(heldMask, heldOrientation, heldMaskRect);
    const QImage& photo = *canvas->image();
    const QSize size = photo.size();
    tessaly::PlacedMask placed = tessaly::placeMask(shape, placement_, size, shownOrientation);
    if (!placed.fits) {
        notPlacedReason_ = placed.reason;
        return false;
    }
    const QRect placedBounds = placed.bounds;
    if (locateRadius_ > 0 && !shape.isEmpty() && reference.size() == shape.frame) {
        // As the run finds it: the reference's look around the mask, laid on
        // the photo as the mask is, searched for by the masked pixels only.
        // A few tens of milliseconds for a stamp, so done here.
        QRect lookRect;
        const QImage look = tessaly::lookAround(reference, shape.bounds, &lookRect);
        if (!look.isNull()) {
            QImage lookMask(lookRect.size(), QImage::Format_Grayscale8);
            lookMask.fill(0);
            const QPoint at = shape.bounds.topLeft() - lookRect.topLeft();
            for (int y = 0; y < shape.bits.height(); ++y)
                std::copy(shape.bits.constScanLine(y),
                          shape.bits.constScanLine(y) + shape.bits.width(),
                          lookMask.scanLine(at.y() + y) + at.x());
            const QRect lookAt =
                tessaly::placedRect(lookRect, shape, placement_, size, shownOrientation);
            located_ = tessaly::locateLook(
                photo,
                tessaly::placedPiece(look, lookRect, shape, placement_, size, shownOrientation),
                tessaly::placedPiece(lookMask, lookRect, shape, placement_, size,
                                     shownOrientation),
                lookAt.topLeft(), locateRadius_);
            // Moved past the photo's edge the run passes it over; shown
            // where the placement lays it.
            if (located_.found) {
                const tessaly::PlacedMask moved = placed.movedBy(located_.offset, size);
                if (moved.fits)
                    placed = moved;
            }
        }
    }
    // The canvas's layer: MaskValue words where the placed mask is set.
    QImage layer(size, QImage::Format_ARGB32);
    layer.fill(0);
    for (int y = 0; y < placed.bits.height(); ++y) {
        const uchar* bits = placed.bits.constScanLine(y);
        auto* row = reinterpret_cast<QRgb*>(layer.scanLine(placed.bounds.top() + y))
            + placed.bounds.left();
        for (int x = 0; x < placed.bits.width(); ++x)
            if (bits[x] != 0)
                row[x] = tessaly::MaskValue;
    }
    canvas->setMask(layer, placed.bounds);
    if (!canvas->maskRect().isValid())
        return false;
    placedRect = canvas->maskRect();
    placedPixels = canvas->maskLayer()->copy(placedRect);
    // The sampling area goes where the mask goes, as a run lays it, so that
    // the preview copies from where the run will.
    QRect samplingRect;
    const QImage area = heldSamplingArea(&samplingRect);
    const QPoint moved = placed.bounds.topLeft() - placedBounds.topLeft();
    const tessaly::PlacedSampling sampling = tessaly::placeSampling(
        area, samplingRect, shape, placement_, size, shownOrientation, moved);
    if (!sampling.bounds.isEmpty()) {
        const QImage words = sampling.over(QRect(QPoint(), size));
        if (!words.isNull())
            canvas->setSamplingLayer(words, false);
    }
    placedSamplingRect = canvas->samplingRect();
    placedSampling = placedSamplingRect.isValid()
        ? canvas->samplingLayer()->copy(placedSamplingRect) : QImage();
    return true;
}
