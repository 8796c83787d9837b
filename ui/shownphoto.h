#pragma once

#include "app/imagefile.h"

#include <QImage>
#include <QRect>

class ScribbleArea;

/**
 * The photo of the list shown on the canvas, and the mask (with its painted
 * sampling area) that goes from one photo to the next. The mask leaves with the photo that showed it and is
 * held while entries it cannot apply to are shown (unreadable files, photos
 * of another size); it comes back on the next photo of its size. GUI thread;
 * the canvas belongs to the window.
 */
class ShownPhoto {
public:
    explicit ShownPhoto(ScribbleArea* canvas);

    /// The canvas gives up its photo; its mask is held.
    void drop();
    /// Forgets the held mask: an emptied list starts afresh.
    void forget();

    enum Outcome {
        Shown,     ///< shown, with the held mask if there was one
        Unreadable,///< not shown; @p status says why
        OtherSize  ///< shown without the held mask, which is of another size
    };
    /// Reads the photo at @p path upright and shows it (after drop()).
    Outcome show(const QString& path, tessaly::ReadStatus* status);

private:
    ScribbleArea* canvas;
    QImage heldMask;   ///< null while the canvas shows the mask
    QRect heldMaskRect; ///< holds every set pixel of heldMask
    QImage heldSampling; ///< the painted sampling area that goes with it; null: none
};
