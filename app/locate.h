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
 * In the stamp tests the object scores 0.81 and above where it is, moved
 * over other ground, after JPEG coding and on other photos; the place on
 * photos without it scores below 0.2, and the stamp one digit off 0.66.
 * 0.75 lies between.
 */
constexpr double LocateThreshold = 0.75;

/// What a search found.
struct LocateResult {
    bool searched = false; ///< false when there was nothing to search with
    bool found = false;    ///< the best score reached LocateThreshold
    QPoint offset;         ///< the best match's distance from the placed position
    double score = 0.0;    ///< the best match's score, -1 to 1
};

/**
 * The look of the masked region on the reference photo: the photo (RGB888)
 * over @p maskBounds grown by LocateMargin, clipped to the photo. @p rect
 * receives where it lies. Null when the bounds miss the photo.
 */
QImage lookAround(const QImage& reference, const QRect& maskBounds, QRect* rect);

/**
 * Searches @p photo (upright, any format) for @p look (any format), placed
 * with its top-left pixel at @p at, within ±@p radius pixels in each
 * direction, by normalised cross-correlation (TM_CCOEFF_NORMED) over the
 * three colours of the pixels @p lookMask (8-bit, the look's size) marks:
 * the object, not the background around it, which differs from photo to
 * photo. The part of the look that lies outside the photo is not searched
 * for.
 * Thread: any; reads only its arguments.
 */
LocateResult locateLook(const QImage& photo, const QImage& look, const QImage& lookMask,
                        const QPoint& at, int radius, double threshold = LocateThreshold);

} // namespace tessaly
