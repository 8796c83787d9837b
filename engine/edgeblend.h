#pragma once

#include "engine/inpaint.h"
#include "engine/pixels.h"

#include <cstddef>

namespace tessaly {

/**
 * A borrowed view of an image's samples for blendEdges(), of one or two bytes
 * a sample (two: in the machine's byte order, 0..65535). A pixel is
 * samplesPerPixel samples; colourCount of them (1 to 4), from firstColour on, are
 * colours and are blended, the others (alpha, padding) are left as they are.
 * The view owns nothing.
 */
struct BlendPixels {
    unsigned char* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerLine = 0;
    int bytesPerSample = 1; ///< 1 or 2
    int samplesPerPixel = 4;
    int firstColour = 0;
    int colourCount = 3;
};

/// The view of a 32-bit image: its blue, green and red bytes blended, alpha
/// or padding kept, whatever the machine's byte order.
BlendPixels blendPixelsOf(Pixels32 image);

/**
 * @brief Makes the filled pixels meet their surroundings without a seam.
 *
 * Run after inpaintImage() on the same layers. The fill copies pixels from
 * elsewhere, so its brightness and colour jump at the hole's outline. Each
 * colour channel of the filled pixels gets a smooth correction: the one that
 * keeps the fill's own differences between neighbouring filled pixels and
 * asks each filled pixel beside a kept one to meet the kept neighbour
 * continued by half the kept side's own difference, as near as a
 * least-squares fit allows (a membrane over each masked area, the kept
 * pixels around it its boundary). What the outline asks is averaged over
 * the outline's pixels within one pixel of each other, so that single
 * grains of either side do not carry into the fill.
 * Only the part of it that the means over 2, 4 and 8 pixels on both sides
 * of the outline confirm (a seam: the fill brighter or darker than its
 * surroundings) is carried across the hole; the rest (structure the fill
 * placed a few pixels off: bands, bristles) is met at the outline and fades
 * within a few pixels (a screened membrane), so that it does not smear into
 * streaks across the fill.
 * So a fill that is right but for a constant offset comes out as the
 * surroundings continue, and its texture stays.
 *
 * The filled pixels are those masked and not donors (as inpaintImage() fills
 * them); no other pixel changes, alpha and padding included. The photo's own
 * edge is no boundary: a hole that reaches it is only held by its kept
 * neighbours. A mask that covers the whole image has nothing to meet and is
 * left as it is. Deterministic; the work and memory follow the number of
 * filled pixels, not the image's size.
 *
 * @throw std::bad_alloc when memory for the correction cannot be had; the
 *        image is then left as it was.
 */
void blendEdges(const BlendPixels& image, const FillLayers& layers);

/// blendEdges() on a 32-bit image.
void blendEdges(Pixels32 image, const FillLayers& layers);

/**
 * The memory, in bytes, that blendEdges() allocates at its peak for @p layers:
 * about 340 bytes a filled pixel.
 */
std::size_t blendMemoryEstimate(const FillLayers& layers);

} // namespace tessaly
