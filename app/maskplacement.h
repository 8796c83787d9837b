#pragma once

#include "engine/inpaint.h"

#include <QCoreApplication>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace tessaly {

/**
 * How a run lays its mask on a photo that is not the one it was painted on.
 *
 * Same: photos of the mask's size only, the mask where it was painted.
 * Camera: the mask is held in the camera's (stored) frame, so a portrait shot
 * whose Exif orientation turns it gets the mask turned the same way; a photo
 * qualifies when its stored size equals the mask's.
 * Corner: the mask keeps its distance to one corner (or to the centre) on
 * photos of any size.
 * Scale: the mask is scaled to the photo's size, for photos whose aspect
 * ratio is the mask's within 1 %.
 */
struct MaskPlacement {
    enum Kind { Same, Camera, Corner, Scale };
    enum Anchor { TopLeft, TopRight, BottomLeft, BottomRight, Centre };

    Kind kind = Same;
    Anchor anchor = BottomRight; ///< the corner Corner keeps its distance to

    bool operator==(const MaskPlacement& other) const
    {
        return kind == other.kind && (kind != Corner || anchor == other.anchor);
    }
    bool operator!=(const MaskPlacement& other) const { return !(*this == other); }

    /// "same", "camera", "corner:top-left" ... "corner:centre", "scale": the
    /// text of the command line and of the settings store.
    QString name() const;
    /// The placement @p text names (as name() writes it; "corner" alone is
    /// the bottom-right corner, "center" is taken for "centre"). False, and
    /// @p placement unchanged, for any other text.
    static bool parse(const QString& text, MaskPlacement* placement);
};

/**
 * A run's mask at one byte a pixel over its bounding rectangle, with the
 * frame it was painted in. Coordinates are upright pixels of that frame.
 */
struct MaskShape {
    QSize frame;          ///< the size of the (upright) photo it was painted on
    long orientation = 1; ///< that photo's Exif orientation, 1 to 8
    QRect bounds;         ///< the masked pixels' bounding rectangle; empty: no mask
    QImage bits;          ///< Grayscale8 of bounds' size, non-zero where masked

    bool isEmpty() const { return bounds.isEmpty(); }
};

/// The mask of @p maskLayer (32-bit, non-zero words masked), painted on a
/// photo of Exif orientation @p orientation. Reads only @p within when given.
MaskShape maskShapeOf(const QImage& maskLayer, long orientation = 1,
                      const QRect& within = QRect());

/// The mask laid on one photo, or why it cannot be.
struct PlacedMask {
    bool fits = false;
    QString reason; ///< why not, for the user, when it does not fit
    QRect bounds;   ///< where the mask lies, in the photo's upright pixels
    QImage bits;    ///< Grayscale8 of bounds' size, non-zero where masked

    /// The same mask moved by @p offset; does not fit (with the reason) when
    /// it would lose masked pixels past the edge of a photo of @p photo.
    PlacedMask movedBy(const QPoint& offset, const QSize& photo) const;
};

/**
 * Lays @p mask on a photo of upright size @p photo, whose file stores it with
 * Exif orientation @p orientation. Thread: any; reads only its arguments.
 */
PlacedMask placeMask(const MaskShape& mask, const MaskPlacement& placement, const QSize& photo,
                     long orientation);

/**
 * Where the rectangle @p rect of a frame of upright size @p frame lies in a
 * photo of upright size @p photo under @p placement, by the rule placeMask()
 * follows (for Scale, the rectangle scaled, not grown); @p mask gives the
 * frame's orientation. Null when the placement does not apply to the photo.
 */
QRect placedRect(const QRect& rect, const MaskShape& mask, const MaskPlacement& placement,
                 const QSize& photo, long orientation);

/**
 * A piece @p piece of the frame, lying over @p rect, turned and scaled as
 * placedRect() moves it (smoothly where scaled: for appearances, not masks).
 */
QImage placedPiece(const QImage& piece, const QRect& rect, const MaskShape& mask,
                   const MaskPlacement& placement, const QSize& photo, long orientation);

/// The point @p stored of an image of stored size @p storedSize, in the
/// upright image that Exif orientation @p orientation makes of it.
QPoint uprightPoint(const QPoint& stored, const QSize& storedSize, long orientation);

/// The Exif orientation (1 to 8) the image file at @p path stores, read from
/// its header; 1 when it stores none or cannot be read.
long exifOrientationOf(const QString& path);

/// The upright size of an image stored @p storedSize with @p orientation.
QSize uprightSize(const QSize& storedSize, long orientation);

/// @p stored (8 or 32 bits a pixel) turned upright by Exif orientation
/// @p orientation, pixel by pixel as the photos are read; the inverse of
/// inStoredFrame().
QImage turnedUpright(const QImage& stored, long orientation);

/**
 * A painted sampling area (CopyFromValue and NeverCopyValue words; see
 * computeDonorWithSampling()) laid on one photo. Coordinates are the
 * photo's upright pixels.
 */
struct PlacedSampling {
    QRect bounds; ///< where it lies, clipped to the photo; empty: nothing laid
    QImage words; ///< ARGB32 of bounds' size

    /// The words laid on a layer of zeros over @p area of the photo (ARGB32,
    /// @p area's size); null when its memory cannot be had.
    QImage over(const QRect& area) const;
};

/**
 * The sampling area @p area (32-bit words, lying over @p rect of the mask's
 * frame) laid on a photo of upright size @p photo as placeMask() lays the
 * mask: turned with the camera, kept at its distance to the corner, or
 * scaled (nearest neighbour, so that every word stays whole); then moved by
 * @p offset, as a found object moves the mask, and clipped to the photo.
 */
PlacedSampling placeSampling(const QImage& area, const QRect& rect, const MaskShape& mask,
                             const MaskPlacement& placement, const QSize& photo,
                             long orientation, const QPoint& offset = QPoint());

/**
 * A placed mask as the engine's layers: 32-bit mask and donor layers over
 * the part of the photo the fill reads, the donor band derived from the
 * placed mask by the rule the canvas follows (computeDefaultDonor()), or
 * steered by a placed sampling area as the canvas steers it
 * (computeDonorWithSampling()).
 */
class PlacedLayers {
public:
    /// @p placed must fit a photo of upright size @p photo; @p sampling,
    /// laid on the same photo, may be empty.
    PlacedLayers(const PlacedMask& placed, const QSize& photo,
                 const PlacedSampling& sampling = PlacedSampling());

    /// The layers as the engine takes them; valid while this object lives.
    FillLayers fillLayers() const;
    /// The masked pixels' bounding rectangle in the photo.
    QRect maskRect() const { return maskRect_; }
    /// Where the layers hold anything: the mask with its donor band.
    QRect area() const { return area_; }
    /// Whether the band holds a donor pixel.
    bool hasDonor() const { return !area_.isEmpty(); }
    /// The mask over area(), 8-bit, 255 where masked, as a photo-sized
    /// image (for the writer that keeps JPEG blocks).
    QImage maskImage(const QSize& photo) const;

private:
    QRect maskRect_;
    QRect layerRect_; ///< where mask_ and donor_ lie in the photo
    QRect area_;      ///< the part of layerRect_ that holds anything
    QImage mask_;
    QImage donor_;
};

} // namespace tessaly
