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

// The reading rule, one pixel at a time so that no other pixel can change
// what it means: the mask colour is masked whatever the file's transparency
// (Save Mask writes it on transparent, other programs on black); any other
// pixel is masked when its grey value over black is at least 128, so white
// on black works, JPEG noise in the black does not count, and a transparent
// pixel is black.
inline bool isMaskedPixel(QRgb pixel)
{
    if (pixel == MaskValue)
        return true;
    const QRgb overBlack = qAlpha(pixel) == 255 ? pixel : qPremultiply(pixel);
    return qGray(overBlack) >= 128;
}

} // namespace

// An image already in 32-bit words is turned into the layer in place: a
// photo-sized mask then needs no second copy.
QImage maskLayerFromImage(QImage image)
{
    if (image.isNull())
        return {};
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
        for (int x = 0; x < width; ++x)
            out[x] = isMaskedPixel(src[x]) ? MaskValue : 0u;
    }
    return layer;
}

double maskedFraction(const QImage& maskLayer)
{
    if (maskLayer.isNull() || maskLayer.depth() != 32)
        return 0.0;
    qint64 masked = 0;
    for (int y = 0; y < maskLayer.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(maskLayer.constScanLine(y));
        for (int x = 0; x < maskLayer.width(); ++x)
            masked += row[x] != 0 ? 1 : 0;
    }
    return static_cast<double>(masked)
        / (static_cast<double>(maskLayer.width()) * maskLayer.height());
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
