#pragma once

#include "engine/inpaint.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>

namespace tessaly {

class JpegBlockSource;

/// The masked pixels of @p layers over their area alone, 255 where masked:
/// a JPEG result that keeps its blocks needs no photo-sized mask.
QImage maskBandOf(const FillLayers& layers);

/// How fillJpegBlocks() ended.
struct JpegBlocksFill {
    enum Outcome {
        Replaced,   ///< filled; the blocks under the hole replaced
        Cancelled,  ///< the cancel flag stopped the fill: nothing replaced
        Unavailable ///< a part could not be decoded (why): the photo must be
                    ///< decoded whole; nothing replaced
    };
    Outcome outcome = Unavailable;
    QString why;
    /// The stored pixels decoded, as the smallest rectangle holding them.
    QRect decoded;
    /// How many parts were decoded: more than one when the fill grew past
    /// the first.
    int parts = 0;
};

/**
 * @brief Fills a JPEG photo held as its blocks (LosslessJpeg or RestartJpeg,
 * after read()) without decoding it whole: only the pixels the fill reads
 * are decoded (fillReadArea(), JpegBlockSource::decodePart()), filled upright, and the
 * blocks of the MCUs under the mask replaced by the filled pixels. Where the
 * fill grows past its part, a larger part is decoded and the fill goes on.
 * The blocks come out as from the fill of the whole decoded photo.
 *
 * @p layers and @p levelCount are the fill's, on the photo seen upright
 * (turned by Exif orientation @p orientation); the blocks stay in the frame
 * the file stores. @p levelsDone, the hook and the cancel flag are as for
 * inpaintImage(), @p initialMargin as for inpaintPart() (tests set small
 * ones to make the fill grow past its first part). Runs on the calling
 * thread.
 *
 * @throw std::bad_alloc as the fill does.
 */
JpegBlocksFill fillJpegBlocks(JpegBlockSource& jpeg, long orientation, const FillLayers& layers,
                              int levelCount, const std::atomic<bool>& cancelFlag,
                              const ProgressHook& progressHook, int& levelsDone,
                              int initialMargin = 0);

} // namespace tessaly
