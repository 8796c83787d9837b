#pragma once

// What the tests of the classes that hold a JPEG photo as its blocks share:
// the program's full decode to compare parts with, a mask, a fill painted
// in, the first pixel where two images differ, the first block amiss, and
// two checks any such class must pass.

#include "app/jpegblocksource.h"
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

/**
 * Parts of @p photo decoded (the whole, corners, edges, single pixels, an
 * area past the photo's edge) against @p whole, the full decode: the first
 * part that does not hold its area in whole MCUs, or differs, or an empty
 * text.
 */
inline QString partAmiss(const tessaly::JpegBlockSource& photo, const QImage& whole)
{
    const int w = whole.width(), h = whole.height();
    const QList<QRect> areas{
        QRect(0, 0, w, h),      QRect(0, 0, 1, 1),      QRect(0, 0, w, 1),
        QRect(0, h - 1, w, 1),  QRect(w - 1, 0, 1, h),  QRect(w - 5, h - 5, 50, 50),
        QRect(37, 29, 50, 20),  QRect(15, 15, 2, 2),    QRect(7, h / 2, w - 14, 3),
    };
    const QSize mcu = photo.mcuSize();
    for (const QRect& area : areas) {
        if (!area.intersects(whole.rect()))
            continue;
        const QString where = QStringLiteral("area %1,%2 %3x%4: ")
                                  .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        QPoint origin;
        QString why;
        const QImage part = photo.decodePart(area, &origin, &why);
        if (part.isNull())
            return where + why;
        if (!QRect(origin, part.size()).contains(area.intersected(whole.rect()))
            || origin.x() % mcu.width() != 0 || origin.y() % mcu.height() != 0)
            return where + QStringLiteral("not the area's whole MCUs");
        const QString difference = firstDifference(part, whole.copy(QRect(origin, part.size())));
        if (!difference.isEmpty())
            return where + difference;
    }
    return QString();
}

/// What a photo of class @p Photo wrote with two holes replaced one after
/// the other, the second in rows the first already replaced, and with both
/// replaced at once; or why it wrote nothing.
struct TwiceAndOnce {
    QByteArray twice, once;
    QString error;
};

template <class Photo>
TwiceAndOnce replacedTwiceAndOnce(const QByteArray& source)
{
    const QRect first(40, 40, 30, 10), second(60, 45, 40, 30);
    QImage filled = filledOf(fullDecode(source), first);
    for (int y = second.top(); y <= second.bottom(); ++y)
        for (int x = second.left(); x <= second.right(); ++x)
            filled.setPixel(x, y, qRgb(200, 40 + x % 11, 10));
    QImage both(filled.size(), QImage::Format_Grayscale8);
    both.fill(0);
    for (const QRect& hole : {first, second})
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            std::memset(both.scanLine(y) + hole.left(), 255, std::size_t(hole.width()));

    TwiceAndOnce out;
    Photo twice, once;
    QString& why = out.error;
    if (!twice.read(source, &why)
        || !twice.replaceMaskedBlocks(filled, QPoint(), maskOf(first.size()), first.topLeft(),
                                      &why)
        || !twice.replaceMaskedBlocks(filled, QPoint(), maskOf(second.size()), second.topLeft(),
                                      &why)
        || !once.read(source, &why)
        || !once.replaceMaskedBlocks(filled, QPoint(), both, QPoint(), &why))
        return out;
    out.twice = twice.write(&why);
    out.once = once.write(&why);
    return out;
}

/**
 * @p source with bytes changed at random (and every fourth cut short), 400
 * times from @p seed, read by a photo of class @p Photo: each must be
 * refused with a reason, or taken only when the full decode finds it
 * whole, decode as that does, and write a stream that decodes. The first
 * that does not, or an empty text; @p taken and @p refused count them.
 */
template <class Photo>
QString damagedStreamAmiss(const QByteArray& source, quint32 seed, int* taken, int* refused)
{
    const QImage decoded = fullDecode(source);
    const QRect hole(20, 20, 10, 10);
    const QImage filled = filledOf(decoded, hole);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    *taken = *refused = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = source;
        const int changes = 1 + int(next() % 3);
        for (int i = 0; i < changes; ++i)
            bytes[int(next() % quint32(bytes.size()))] = char(next() & 0xFF);
        if (round % 4 == 0)
            bytes.truncate(int(next() % quint32(bytes.size())));
        const QString where = QStringLiteral("round %1: ").arg(round);
        Photo photo;
        QString why;
        if (!photo.read(bytes, &why)) {
            if (why.isEmpty())
                return where + QStringLiteral("refused without a reason");
            ++*refused;
            continue;
        }
        ++*taken;
        const QImage whole = fullDecode(bytes);
        if (whole.isNull())
            return where + QStringLiteral("taken, but the full decode finds it damaged");
        QPoint origin;
        const QImage part = photo.decodePart(QRect(QPoint(), photo.size()), &origin, &why);
        if (part.isNull())
            return where + why;
        const QString difference = firstDifference(part, whole);
        if (!difference.isEmpty())
            return where + difference;
        if (photo.size() == decoded.size()
            && photo.replaceMaskedBlocks(filled, QPoint(), maskOf(hole.size()), hole.topLeft(),
                                         &why)
            && fullDecode(photo.write(&why)).isNull())
            return where + QStringLiteral("written, but the result does not decode");
    }
    return QString();
}

} // namespace jpegtest
