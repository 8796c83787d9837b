#include "app/jpegblocksource.h"

#include "app/losslessjpeg.h"
#include "app/progressivejpeg.h"
#include "app/restartjpeg.h"
#include "app/sequentialjpeg.h"

namespace tessaly {

bool JpegBlockSource::touches(const QImage& mask, int column, int row, QPoint maskOffset) const
{
    const QSize mcu = mcuSize();
    const QRect pixels = QRect(column * mcu.width(), row * mcu.height(), mcu.width(), mcu.height())
                             .intersected(QRect(QPoint(0, 0), size()))
                             .intersected(QRect(maskOffset, mask.size()));
    const bool bytes = mask.depth() == 8;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const uchar* line = mask.constScanLine(y - maskOffset.y());
        const auto* words = reinterpret_cast<const quint32*>(line);
        for (int x = pixels.left() - maskOffset.x(); x <= pixels.right() - maskOffset.x(); ++x)
            if (bytes ? line[x] != 0 : words[x] != 0)
                return true;
    }
    return false;
}

QRect JpegBlockSource::mcusUnder(const QRect& maskRect) const
{
    const QSize mcu = mcuSize();
    const QRect inside = maskRect.intersected(QRect(QPoint(0, 0), size()));
    if (inside.isEmpty())
        return QRect();
    return QRect(QPoint(inside.left() / mcu.width(), inside.top() / mcu.height()),
                 QPoint(inside.right() / mcu.width(), inside.bottom() / mcu.height()));
}

QRect JpegBlockSource::wholeMcusAround(const QRect& area) const
{
    const QSize mcu = mcuSize();
    const QRect photo(QPoint(0, 0), size());
    const QRect clipped = area.intersected(photo);
    if (clipped.isEmpty())
        return QRect();
    return QRect(QPoint(clipped.left() / mcu.width() * mcu.width(),
                        clipped.top() / mcu.height() * mcu.height()),
                 QPoint((clipped.right() / mcu.width() + 1) * mcu.width() - 1,
                        (clipped.bottom() / mcu.height() + 1) * mcu.height() - 1))
        .intersected(photo);
}

QRect JpegBlockSource::touchedArea(const QImage& mask, QPoint maskOffset) const
{
    if (mask.depth() != 8 && mask.depth() != 32)
        return QRect();
    const QSize mcu = mcuSize();
    const QRect under = mcusUnder(QRect(maskOffset, mask.size()));
    QRect area;
    for (int row = under.top(); row <= under.bottom(); ++row)
        for (int column = under.left(); column <= under.right(); ++column)
            if (touches(mask, column, row, maskOffset))
                area |= QRect(column * mcu.width(), row * mcu.height(), mcu.width(), mcu.height());
    return area.intersected(QRect(QPoint(0, 0), size()));
}

std::unique_ptr<JpegBlockSource> readJpegBlocks(const QByteArray& data, QString* whyNot)
{
    // A photo with restart markers holds its intervals in a copy of the
    // bytes, made once its markers show it qualifies.
    auto intervals = std::make_unique<RestartJpeg>();
    if (intervals->read(data, whyNot)) {
        intervals->keepOwnCopy();
        return intervals;
    }
    intervals.reset();
    auto bits = std::make_unique<SequentialJpeg>();
    if (bits->read(data, whyNot))
        return bits;
    bits.reset();
    auto scans = std::make_unique<ProgressiveJpeg>();
    if (scans->read(data, whyNot))
        return scans;
    scans.reset();
    auto coefficients = std::make_unique<LosslessJpeg>();
    if (coefficients->read(data, whyNot))
        return coefficients;
    return nullptr;
}

} // namespace tessaly
