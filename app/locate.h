#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace tessaly {

/// Pixels the look of the masked region takes in around the mask's bounding
/// rectangle: enough of the object's surroundings to place its outline, few
/// enough that another photo's background does not outweigh the object.
constexpr int LocateMargin = 4;

/**
 * The normalised cross-correlation a match must reach to move the mask.
 * The stamp tests find the object again at 0.9 and above, after JPEG coding
 * and on other backgrounds; the same place on photos without it scores below
 * 0.5. 0.7 lies between, with room on both sides.
 */
constexpr double LocateThreshold = 0.7;

/// What a search found.
struct LocateResult {
    bool searched = false; ///< false when there was nothing to search with
    bool found = false;    ///< the best score reached LocateThreshold
    QPoint offset;         ///< the best match's distance from the placed position
    double score = 0.0;    ///< the best match's score, -1 to 1
};

/**
 * The look of the masked region on the reference photo: the photo in grey
 * over @p maskBounds grown by LocateMargin, clipped to the photo. @p rect
 * receives where it lies. Null when the bounds miss the photo.
 */
QImage lookAround(const QImage& reference, const QRect& maskBounds, QRect* rect);

/**
 * Searches @p photo (upright, any format) for @p look (Grayscale8), placed
 * with its top-left pixel at @p at, within ±@p radius pixels in each
 * direction, by normalised cross-correlation (TM_CCOEFF_NORMED). For radii
 * above 8 px the search runs on a reduced scale first and is refined at full
 * scale around the best coarse match. The part of the look that lies outside
 * the photo is not searched for. Thread: any; reads only its arguments.
 */
LocateResult locateLook(const QImage& photo, const QImage& look, const QPoint& at, int radius,
                        double threshold = LocateThreshold);

} // namespace tessaly
