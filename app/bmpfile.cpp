/*
 * Encodes a QImage as an uncompressed 32-bit BMP in one pass. The image is converted to RGB32 or
 * ARGB32, and the headers are written little-endian into a zeroed buffer of the exact final size.
 * The rows follow from the last to the first.
 */
#include "app/bmpfile.h"

#include <QtEndian>

#include <climits>
#include <cstring>

namespace tessaly {

namespace {

// Writes at a byte offset without growing the array; encodeBmp32 sizes the buffer first, so every
// offset lies inside it.
void put16(QByteArray& bytes, int at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray& bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

QByteArray encodeBmp32(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    const bool alpha = image.hasAlphaChannel();
    // Plain ARGB32, not the premultiplied format, so the stored colours are unpremultiplied.
    const QImage pixels =
        image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int fileHeader = 14;
    const int infoHeader = alpha ? 108 : 40; // version 4 for the alpha mask
    const qint64 rowBytes = qint64(pixels.width()) * 4;
    // The byte count is checked in 64 bits because QByteArray sizes are int; for example, 1000 ×
    // 1000 without alpha gives 14 + 40 + 4,000,000 = 4,000,054 bytes.
    const qint64 total = fileHeader + infoHeader + rowBytes * pixels.height();
    if (total > INT_MAX)
        return QByteArray();

    // Zero-filled, so every header field not set below stays zero.
    QByteArray bytes(int(total), '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, quint32(total));
    put32(bytes, 10, quint32(fileHeader + infoHeader));
    const int h = fileHeader;
    put32(bytes, h, quint32(infoHeader));
    put32(bytes, h + 4, quint32(pixels.width()));
    put32(bytes, h + 8, quint32(pixels.height())); // positive: bottom-up
    put16(bytes, h + 12, 1);                      // planes
    put16(bytes, h + 14, 32);                     // bits per pixel
    put32(bytes, h + 16, alpha ? 3 : 0);          // BI_BITFIELDS or BI_RGB
    put32(bytes, h + 20, quint32(rowBytes * pixels.height()));
    // 2835 dots per metre is 72 dpi, what a file without a resolution means.
    put32(bytes, h + 24, quint32(pixels.dotsPerMeterX() > 0 ? pixels.dotsPerMeterX() : 2835));
    put32(bytes, h + 28, quint32(pixels.dotsPerMeterY() > 0 ? pixels.dotsPerMeterY() : 2835));
    if (alpha) {
        put32(bytes, h + 40, 0x00FF0000u); // red
        put32(bytes, h + 44, 0x0000FF00u); // green
        put32(bytes, h + 48, 0x000000FFu); // blue
        put32(bytes, h + 52, 0xFF000000u); // alpha
        put32(bytes, h + 56, 0x73524742u); // 'sRGB'
    }
    char* out = bytes.data() + fileHeader + infoHeader;
    // Each row is width × 4 bytes, already a multiple of four, so BMP needs no row padding.
    for (int y = pixels.height() - 1; y >= 0; --y, out += rowBytes) {
        const auto* in = reinterpret_cast<const quint32*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // RGB32 keeps 0xFF in its top byte; masking it writes the zero fourth byte a BI_RGB
            // file expects.
            const quint32 word = alpha ? in[x] : (in[x] & 0x00FFFFFFu);
            qToLittleEndian(word, out + qint64(x) * 4);
        }
    }
    return bytes;
}

} // namespace tessaly
