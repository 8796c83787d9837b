#pragma once

// What the tests of the classes that hold a JPEG photo as its blocks share:
// the program's full decode to compare parts with, a mask, a fill painted
// in, and the first pixel where two images differ.

#include "app/jpegreader.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

namespace jpegtest {

// The program's full decode of @p bytes; null when damaged.
inline QImage fullDecode(const QByteArray& bytes)
{
    tessaly::JpegReader reader(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    if (!reader.readHeader())
        return QImage();
    QImage image(reader.size(), reader.format());
    if (!reader.read(image) || reader.damaged())
        return QImage();
    return image;
}

inline QImage maskOf(QSize size)
{
    QImage mask(size, QImage::Format_Grayscale8);
    mask.fill(255);
    return mask;
}

// The decoded photo with the hole painted over.
inline QImage filledOf(const QImage& photo, const QRect& hole)
{
    QImage filled = photo.convertToFormat(QImage::Format_RGB32);
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            filled.setPixel(x, y, qRgb(30 + x % 7, 160, 90 + y % 5));
    return filled;
}

inline QString firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QStringLiteral("size or format differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel %1, %2: %3 against %4")
                    .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(b.pixel(x, y), 8, 16);
    return QString();
}

} // namespace jpegtest
