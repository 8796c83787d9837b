#pragma once

// What the tests of the classes that hold a JPEG photo as its blocks share:
// the program's full decode to compare parts with, a mask, a fill painted
// in, and the first pixel where two images differ.

#include "app/jpegreader.h"
#include "tests/app/jpegcoding.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstring>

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

/**
 * The first block of @p after that is not @p expected's, or, in an MCU
 * @p touches(column, row) says the hole does not touch, not @p before's:
 * its place, or an empty text when every block is as it should be. The
 * components' sizes must be @p before's. @p replaced receives how many
 * blocks of touched MCUs differ from @p before's.
 */
template <class Touches>
QString firstBlockAmiss(const Blocks& before, const Blocks& after, const Blocks& expected,
                        bool grey, Touches touches, int* replaced)
{
    *replaced = 0;
    if (after.components.size() != before.components.size()
        || expected.components.size() != before.components.size())
        return QStringLiteral("another number of components");
    for (std::size_t c = 0; c < before.components.size(); ++c) {
        const Blocks::Component& was = before.components[c];
        const Blocks::Component& is = after.components[c];
        if (is.width != was.width || is.height != was.height)
            return QStringLiteral("component %1 of another size").arg(c);
        const int across = grey ? 1 : was.h;
        const int down = grey ? 1 : was.v;
        for (int y = 0; y < was.height; ++y)
            for (int x = 0; x < was.width; ++x) {
                const auto place = QStringLiteral("component %1, block %2, %3").arg(c).arg(x).arg(y);
                if (std::memcmp(&is.at(x, y), &expected.components[c].at(x, y), sizeof(Block)) != 0)
                    return place + QStringLiteral(" not the expected one");
                const bool same = std::memcmp(&is.at(x, y), &was.at(x, y), sizeof(Block)) == 0;
                if (touches(x / across, y / down))
                    *replaced += same ? 0 : 1;
                else if (!same)
                    return place + QStringLiteral(" changed away from the hole");
            }
    }
    return QString();
}

} // namespace jpegtest
