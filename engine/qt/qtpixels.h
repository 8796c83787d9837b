#pragma once

#include "engine/inpaint.h"
#include "engine/pixels.h"

#include <QImage>
#include <QRect>

namespace tessaly {

/// A writable view of a 32-bit image; detaches a shared image first.
Pixels32 pixelsOf(QImage& image);

/// A read-only view of a 32-bit image; the image must outlive the view.
ConstPixels32 constPixelsOf(const QImage& image);

inline PixelRect toPixelRect(const QRect& r)
{
    return {r.left(), r.top(), r.right(), r.bottom()};
}

inline QRect toQRect(const PixelRect& r)
{
    return QRect(QPoint(r.x1, r.y1), QPoint(r.x2, r.y2));
}

/// The engine run on a QImage of 32 bits per pixel (RGB32 or ARGB32 layout),
/// with the mask and donor layers as 32-bit images of the same size.
bool inpaintImage(QImage& image, const QImage& maskLayer, const QImage& donorLayer,
                  int levelCount, const std::atomic<bool>& cancelFlag,
                  const ProgressHook& progressHook, int& levelsDone);

} // namespace tessaly
