#pragma once

#include "engine/pixels.h"

#include <vector>

namespace tessaly {

/// The bounding rectangle of the layer's non-zero words, scanning only
/// @p within (clipped to the layer); empty when there is none.
PixelRect boundingRectOf(ConstPixels32 layer, const PixelRect& within);

/// The bounding rectangle of the whole layer's non-zero words.
PixelRect boundingRectOf(ConstPixels32 layer);

/// Clears the donor word of every pixel of @p area (inclusive corners) where
/// the mask layer holds MaskValue, so that no masked pixel is a donor.
void clearDonorUnderMask(ConstPixels32 maskLayer, Pixels32 donorLayer, const PixelRect& area);

/**
 * The rectangles of the default donor region, one per separate masked area
 * (each area's bounding rectangle grown on every side by a third of its
 * larger side, at least 1 px, clipped to the layer), in the order the
 * contour search finds the areas. The band of an area is its rectangle less
 * the masked pixels. Only @p maskRect is searched, or the whole layer when it
 * is empty.
 */
std::vector<PixelRect> defaultDonorRects(ConstPixels32 maskLayer, const PixelRect& maskRect);

/**
 * @brief Recomputes the default donor region from the mask.
 *
 * Around each separate masked area the bounding rectangle, grown on every side
 * by a third of its larger side (by 1 px where that third is 0) and clipped to
 * the image, is painted DonorValue, less the masked pixels. Everything else in
 * @p donorLayer becomes 0.
 *
 * @param maskLayer  the mask; non-zero words are masked.
 * @param maskRect   the mask's bounding rectangle; only it is searched, or the
 *                   whole layer when it is empty.
 * @param donorLayer same size as the mask; replaced as a whole.
 * @param occupied   where @p donorLayer may hold anything but 0 (the canvas
 *                   keeps that rectangle); only it is cleared. Empty means
 *                   the whole layer.
 * @return the union of the painted rectangles, empty when nothing is masked.
 */
PixelRect computeDefaultDonor(ConstPixels32 maskLayer, const PixelRect& maskRect,
                              Pixels32 donorLayer, const PixelRect& occupied = {});

} // namespace tessaly
