/*
 * Maps a mask onto the MCU grid of a JPEG held by one of several block readers, and recodes only
 * the MCUs that the mask touches. readJpegBlocks() picks the reader. touchedArea() unions the MCUs
 * that hold any non-zero mask pixel. replaceMaskedBlocksOnBand() asks bandOf for a stream of just
 * those MCU rows, recodes the masked blocks there with LosslessJpeg, and passes each row holding a
 * touched MCU to keepRow. decodePartOfBand() decodes the pixels around an area in the same way,
 * through a band with one extra MCU row on each side.
 */
#include "app/jpegblocksource.h"

#include "app/baselinejpeg.h"
#include "app/losslessjpeg.h"
#include "app/progressivejpeg.h"
#include "app/restartjpeg.h"
#include "app/sequentialjpeg.h"

#include <algorithm>

namespace tessaly {

bool JpegBlockSource::touches(const QImage& mask, int column, int row, QPoint maskOffset) const
{
    const QSize mcu = mcuSize();
    const QRect pixels = QRect(column * mcu.width(), row * mcu.height(), mcu.width(), mcu.height())
                             .intersected(QRect(QPoint(0, 0), size()))
                             .intersected(QRect(maskOffset, mask.size()));
    // A mask of depth 8 is read one byte per pixel and any other depth as 32-bit words. x runs in
    // mask coordinates, and an MCU lying outside the mask's rectangle gives an empty rectangle, so
    // the result is false.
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

// Gives MCU indices, not pixels: with 16x16 MCUs, pixels 20..47 across give columns 1..2.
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
    // Rounds outward to whole MCUs, then clips to the photo, so an edge MCU of a photo whose size
    // is no multiple of the MCU ends at the photo's edge: with 16-pixel MCUs, 20..47 becomes
    // 16..47.
    return QRect(QPoint(clipped.left() / mcu.width() * mcu.width(),
                        clipped.top() / mcu.height() * mcu.height()),
                 QPoint((clipped.right() / mcu.width() + 1) * mcu.width() - 1,
                        (clipped.bottom() / mcu.height() + 1) * mcu.height() - 1))
        .intersected(photo);
}

QImage JpegBlockSource::decodePartOfBand(const QRect& area, const BandStream& bandOf,
                                         QPoint* origin, QString* error) const
{
    const QSize mcu = mcuSize();
    const QRect whole = wholeMcusAround(area);
    if (whole.isEmpty()) {
        *error = QStringLiteral("no part of the photo to decode");
        return QImage();
    }
    // A row of MCUs above and below the whole MCUs (the columns are
    // cropped when decoded).
    const int rows = (size().height() + mcu.height() - 1) / mcu.height();
    const int top = std::max(0, whole.top() / mcu.height() - 1);
    const int bottom = std::min(rows, whole.bottom() / mcu.height() + 2);
    const QByteArray band = bandOf(top, bottom, error);
    if (band.isEmpty())
        return QImage();
    bool damaged = false;
    // The area is moved up by the band's first row, so that it lies in the band's own coordinates.
    const QImage image =
        decodeStreamArea(band, whole.translated(0, -top * mcu.height()), &damaged, error);
    if (image.isNull())
        return QImage();
    // A damaged band is refused rather than returned partly decoded.
    if (damaged) {
        *error = QStringLiteral("damaged JPEG data in MCU rows %1 to %2").arg(top).arg(bottom - 1);
        return QImage();
    }
    *origin = whole.topLeft();
    return image;
}

bool JpegBlockSource::replaceMaskedBlocksOnBand(const QImage& filledPart, QPoint partOffset,
                                                const QImage& mask, QPoint maskOffset,
                                                const BandStream& bandOf, const KeepRow& keepRow,
                                                QString* error) const
{
    if (mask.depth() != 32 && mask.depth() != 8) {
        *error = QStringLiteral("the mask is neither an 8- nor a 32-bit image");
        return false;
    }
    const QRect touched = touchedArea(mask, maskOffset);
    // No MCU is touched, so nothing is recoded and bandOf is never called.
    if (touched.isEmpty())
        return true;
    const QSize mcu = mcuSize();
    const int top = touched.top() / mcu.height();
    // bottom is exclusive: one past the last touched MCU row.
    const int bottom = touched.bottom() / mcu.height() + 1;

    // The new blocks, coded on a stream of the rows around the mask alone
    // with the source's quantisation and sampling.
    const QByteArray band = bandOf(top, bottom, error);
    LosslessJpeg part;
    if (band.isEmpty() || !part.read(band, error)) {
        *error = QStringLiteral("%1 in MCU rows %2 to %3").arg(*error).arg(top).arg(bottom - 1);
        return false;
    }
    // The band begins at MCU row top, so the filled part and the mask are moved up by that many
    // pixel rows to match it.
    const QPoint shift(0, top * mcu.height());
    if (!part.replaceMaskedBlocks(filledPart, partOffset - shift, mask, maskOffset - shift, error))
        return false;

    const int firstColumn = touched.left() / mcu.width();
    const int lastColumn = touched.right() / mcu.width();
    // Only rows with a touched MCU between the touched columns are handed on, together with top,
    // so that the caller can find each row inside the band.
    for (int row = top; row < bottom; ++row) {
        bool any = false;
        for (int column = firstColumn; column <= lastColumn && !any; ++column)
            any = touches(mask, column, row, maskOffset);
        if (any)
            keepRow(row, part, top);
    }
    return true;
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
    // Whole MCUs at the right or bottom edge can reach past the photo, so the union is clipped
    // back to it.
    return area.intersected(QRect(QPoint(0, 0), size()));
}

std::unique_ptr<JpegBlockSource> readJpegBlocks(const QByteArray& data, QString* whyNot)
{
    // A photo with restart markers holds its intervals in a copy of the
    // bytes, made once its markers show it qualifies.
    auto intervals = std::make_unique<RestartJpeg>();
    // The readers are tried in this order, and the first one that reads the data is returned; when
    // none of them reads it, the result is nullptr.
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
