#include "app/maskfile.h"

#include "app/imagefile.h"
#include "app/plainpng.h"
#include "engine/pixels.h"

#include <QFile>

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

// An image already in 32-bit words is turned into the layer in place: a
// photo-sized mask then needs no second copy.
QImage maskLayerFromImage(QImage image)
{
    if (image.isNull())
        return {};
    // Not premultiplied: the grey value of a half-transparent pixel must not
    // depend on its alpha.
    const bool byAlpha = hasTransparency(image);

    const bool inPlace =
        image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    QImage layer = inPlace ? image : newImage(image.size(), QImage::Format_ARGB32);
    if (layer.isNull())
        return {};
    if (inPlace) {
        image = QImage(); // the layer holds the only reference: no copy when written
        layer.reinterpretAsFormat(QImage::Format_ARGB32);
    }
    QImage buffer;
    for (int y = 0; y < layer.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const QRgb* src = inPlace ? out : argbRow(image, y, buffer);
        const int width = layer.width();
        if (byAlpha) {
            for (int x = 0; x < width; ++x)
                out[x] = qAlpha(src[x]) >= 128 ? MaskValue : 0u;
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = qGray(src[x]) >= 128 ? MaskValue : 0u;
        }
    }
    return layer;
}

QImage loadMaskLayer(const QString& path)
{
    // A camera-sized mask inflates to a hundred megabytes of mostly zeros,
    // which zlib takes a third of a second over: plain PNG files, the usual
    // masks, are decoded without it.
    // Files past this size are left to the reader, which streams them.
    constexpr qint64 MaxHeldBytes = qint64(512) << 20;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxHeldBytes
        && file.peek(4) == QByteArrayLiteral("\x89PNG")) {
        const QByteArray bytes = file.readAll();
        QImage image =
            readPlainPng(reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size()));
        if (!image.isNull())
            return maskLayerFromImage(std::move(image));
    }
    file.close();
    return maskLayerFromImage(readImageFile(path));
}

} // namespace tessaly
