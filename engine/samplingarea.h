#pragma once

#include "engine/pixels.h"

namespace tessaly {

/// Values of the sampling layer, which the user paints to say where fills
/// may copy from. Any other word means neither.
constexpr std::uint32_t CopyFromValue = 0xFF00FF00u;  // opaque green: copy from here
constexpr std::uint32_t NeverCopyValue = 0xFF0000FFu; // opaque blue: never copy from here

/**
 * @brief The donor region of a mask steered by a painted sampling layer.
 *
 * Starts from the default donor region (defaultDonorRects(): a band around
 * each separate masked area) and applies the sampling layer to it:
 *
 * - A copy-from area (8-connected CopyFromValue pixels) touches a masked
 *   area when it reaches into that area's band rectangle, the hole included.
 *   A masked area that one or more copy-from areas touch loses its band:
 *   those areas are its donors instead.
 * - A copy-from area that touches no masked area is meant for the holes that
 *   have none of their own: when there is one, every masked area that no
 *   copy-from area touches loses its band too. Where every copy-from area
 *   touches a hole, the untouched holes keep their bands.
 * - Every copy-from pixel is a donor; every NeverCopyValue pixel is not,
 *   whatever the band says.
 * - No masked pixel (any non-zero mask word) is ever a donor.
 *
 * The fill looks for patches in the whole donor region, so with two holes a
 * hole may also copy from the donors another hole kept; the rule decides
 * which bands remain. Without any copy-from or never pixel the result is
 * exactly computeDefaultDonor()'s.
 *
 * @param maskLayer     the mask; non-zero words are masked.
 * @param maskRect      the mask's bounding rectangle (whole layer when empty).
 * @param samplingLayer same size; CopyFromValue and NeverCopyValue words count.
 * @param samplingRect  holds every such word; empty: the layer has none.
 * @param donorLayer    same size; replaced as a whole.
 * @param occupied      where @p donorLayer may hold anything but 0; only it
 *                      is cleared. Empty means the whole layer.
 * @return the bounding rectangle of the donor pixels, empty when there is none.
 */
PixelRect computeDonorWithSampling(ConstPixels32 maskLayer, const PixelRect& maskRect,
                                   ConstPixels32 samplingLayer, const PixelRect& samplingRect,
                                   Pixels32 donorLayer, const PixelRect& occupied = {});

/// Whether @p samplingRect of the layer holds any CopyFromValue or
/// NeverCopyValue word: without one the sampling layer changes nothing.
bool hasSampling(ConstPixels32 samplingLayer, const PixelRect& samplingRect);

} // namespace tessaly
