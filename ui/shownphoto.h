#pragma once

#include "app/imagefile.h"
#include "app/locate.h"
#include "app/maskplacement.h"

#include <QImage>
#include <QRect>

class ScribbleArea;
namespace tessaly {
struct RunInputs;
}

/**
 * The photo of the list shown on the canvas, and the mask (with its painted
 * sampling area) that goes from one photo to the next. The mask leaves with the photo that showed it and is
 * held while entries it cannot apply to are shown (unreadable files, photos
 * of another size); it comes back on the next photo of its size.
 *
 * With a placement other than same (or finding the object), a photo that is
 * not the one the mask was painted on shows the mask laid on it as a run
 * would lay it; the held mask stays the one painted, so stepping on does not
 * carry a placed copy from photo to photo. Painting on such a photo makes
 * its mask the one painted there. GUI thread; the canvas belongs to the
 * window.
 */
class ShownPhoto {
public:
    explicit ShownPhoto(ScribbleArea* canvas);

    /// How the held mask is laid on the photos shown next; finding the
    /// object when @p locateRadius > 0.
    void setPlacement(const tessaly::MaskPlacement& placement, int locateRadius);

    /// The canvas gives up its photo; its mask is held.
    void drop();
    /// Forgets the held mask: an emptied list starts afresh.
    void forget();

    enum Outcome {
        Shown,     ///< shown, with the held mask if there was one
        Unreadable,///< not shown; @p status says why
        OtherSize, ///< shown without the held mask, which is of another size
        Placed     ///< shown with the held mask laid on it by the placement
    };
    /// Reads the photo at @p path upright and shows it (after drop()).
    Outcome show(const QString& path, tessaly::ReadStatus* status);

    /// Why the held mask could not be laid on the photo shown (OtherSize
    /// under a placement other than same); empty otherwise.
    QString notPlacedReason() const { return notPlacedReason_; }
    /// What finding the object on the photo shown found (Placed only).
    const tessaly::LocateResult& located() const { return located_; }

    /// While the canvas shows the held mask laid on its photo, as laid:
    /// gives @p inputs the mask as painted (mask and donor layers, their
    /// rectangles, the frame's orientation and, when its locateRadius finds
    /// the object, the photo it was painted on), so that a run lays that one
    /// on every photo instead of a copy already laid; true then. False, and
    /// @p inputs unchanged, otherwise.
    bool paintedMask(tessaly::RunInputs* inputs) const;

private:
    void hold();
    /// The canvas shows the held mask laid on its photo, unedited.
    bool laidAsShown() const;
    /// The canvas shows the held sampling area laid with the mask, unedited.
    bool sampledAsLaid() const;
    /// heldSampling over its bounding rectangle, and that rectangle.
    QImage heldSamplingArea(QRect* rect) const;
    bool placesMask() const;
    /// Lays the held mask on the canvas's photo (of shownOrientation);
    /// false (with notPlacedReason_) when it does not fit.
    bool place();

    ScribbleArea* canvas;
    tessaly::MaskPlacement placement_;
    int locateRadius_ = 0;

    QImage heldMask;   ///< null while the canvas shows the mask
    QRect heldMaskRect; ///< holds every set pixel of heldMask
    QImage heldSampling; ///< the painted sampling area that goes with it; null: none
    QImage placedSampling; ///< heldSampling as laid on the canvas's photo, over placedSamplingRect
    QRect placedSamplingRect;
    QImage heldDonor;  ///< the donor band a run takes with heldMask
    QRect heldDonorRect;
    long heldOrientation = 1; ///< the Exif orientation of the photo it was painted on
    QImage reference;  ///< that photo, upright, for finding the object; may be null
    QString referencePath; ///< that photo's file

    QString shownPath;  ///< the file on the canvas
    long shownOrientation = 1;
    /// While the canvas shows the held mask laid on its photo: the canvas's
    /// mask as laid, over placedRect, to tell an edited mask from it.
    QImage placedPixels;
    QRect placedRect;
    QString notPlacedReason_;
    tessaly::LocateResult located_;
};
