/*
 * Adapts QImage to the engine's borrowed pixel views. The two view makers wrap a 32-bit image's
 * buffer, size and stride without copying, and the QImage inpaintImage() wraps its three images
 * that way before handing them to the engine's own inpaintImage().
 */
#include "engine/qt/qtpixels.h"

namespace tessaly {

Pixels32 pixelsOf(QImage& image)
{
    Q_ASSERT(image.depth() == 32);
    return {image.bits(), image.width(), image.height(), image.bytesPerLine()};
}

ConstPixels32 constPixelsOf(const QImage& image)
{
    Q_ASSERT(image.depth() == 32);
    return {image.constBits(), image.width(), image.height(), image.bytesPerLine()};
}

bool inpaintImage(QImage& image, const QImage& maskLayer, const QImage& donorLayer,
                  int levelCount, const std::atomic<bool>& cancelFlag,
                  const ProgressHook& progressHook, int& levelsDone)
{
    Q_ASSERT(image.size() == maskLayer.size() && image.size() == donorLayer.size());
    return inpaintImage(pixelsOf(image), constPixelsOf(maskLayer), constPixelsOf(donorLayer),
                        levelCount, cancelFlag, progressHook, levelsDone);
}

} // namespace tessaly
