#include "app/maskfile.h"

#include "app/imagefile.h"
#include "engine/pixels.h"

namespace tessaly {

namespace {

// Row @p y of @p image as non-premultiplied ARGB32 words, converting one row
// at a time: a photo-sized mask is not copied whole. @p buffer keeps the
// converted row.
const QRgb* argbRow(const QImage& image, int y, QImage& buffer)
{
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        return reinterpret_cast<const QRgb*>(image.constScanLine(y));
    buffer = image.copy(0, y, image.width(), 1).convertToFormat(QImage::Format_ARGB32);
    return reinterpret_cast<const QRgb*>(buffer.constScanLine(0));
}

bool hasTransparency(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    QImage buffer;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = argbRow(image, y, buffer);
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

} // namespace

QImage maskLayerFromImage(const QImage& image)
{
    if (image.isNull())
        return {};
    // Not premultiplied: the grey value of a half-transparent pixel must not
    // depend on its alpha.
    const bool byAlpha = hasTransparency(image);

    QImage layer(image.size(), QImage::Format_ARGB32);
    if (layer.isNull())
        return {};
    QImage buffer;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* src = argbRow(image, y, buffer);
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int value = byAlpha ? qAlpha(src[x]) : qGray(src[x]);
            out[x] = value >= 128 ? MaskValue : 0u;
        }
    }
    return layer;
}

QImage loadMaskLayer(const QString& path)
{
    return maskLayerFromImage(readImageFile(path));
}

} // namespace tessaly
