#include "app/maskfile.h"

#include "app/imagefile.h"
#include "engine/pixels.h"

namespace tessaly {

namespace {

bool hasTransparency(const QImage& argb)
{
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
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
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const bool byAlpha = image.hasAlphaChannel() && hasTransparency(argb);

    QImage layer(argb.size(), QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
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
