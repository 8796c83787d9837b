/*
 * Builds the default donor region from a mask layer. defaultDonorRects finds each separate masked
 * area by a contour search over a grey copy of the mask and grows that area's bounding rectangle.
 * computeDefaultDonor clears the donor layer where it may hold anything, paints each grown
 * rectangle DonorValue and then clears it again under masked pixels. boundingRectOf finds the
 * bounding rectangle of a layer's non-zero words.
 */
#include "engine/donorregion.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace tessaly {

namespace {

// Clamps each inclusive corner into the layer on its own; for example {-5, 2, 300, 9} on a
// 256-wide layer gives {0, 2, 255, 9}.
PixelRect clipped(const PixelRect& r, int width, int height)
{
    return {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, width - 1),
            std::min(r.y2, height - 1)};
}

// Corners are inclusive, hence the end pointer at x2 + 1.
void fill(Pixels32 layer, const PixelRect& r, std::uint32_t value)
{
    for (int y = r.y1; y <= r.y2; ++y)
        std::fill(layer.row(y) + r.x1, layer.row(y) + r.x2 + 1, value);
}

} // namespace

PixelRect boundingRectOf(ConstPixels32 layer, const PixelRect& within)
{
    const PixelRect area = clipped(within, layer.width, layer.height);
    PixelRect found;
    for (int y = area.y1; y <= area.y2; ++y) {
        const std::uint32_t* row = layer.row(y);
        // Most rows of a photo-sized layer are empty: one pass that the
        // compiler vectorises tells them apart before any search.
        std::uint32_t any = 0;
        for (int x = area.x1; x <= area.x2; ++x)
            any |= row[x];
        if (any == 0)
            continue;
        int first = area.x1;
        while (first <= area.x2 && row[first] == 0)
            ++first;
        if (first > area.x2)
            continue;
        int last = area.x2;
        // Only rows holding a non-zero word reach this point, and row[first] is one, so this walk
        // stops at first at the latest without a bound test.
        while (row[last] == 0)
            --last;
        found = found.united({first, y, last, y});
    }
    return found;
}

PixelRect boundingRectOf(ConstPixels32 layer)
{
    return boundingRectOf(layer, {0, 0, layer.width - 1, layer.height - 1});
}

void clearDonorUnderMask(ConstPixels32 maskLayer, Pixels32 donorLayer, const PixelRect& area)
{
    const PixelRect r = clipped(area, donorLayer.width, donorLayer.height);
    for (int y = r.y1; y <= r.y2; ++y) {
        const std::uint32_t* mask = maskLayer.row(y);
        std::uint32_t* donor = donorLayer.row(y);
        for (int x = r.x1; x <= r.x2; ++x) {
            // Only words equal to MaskValue clear the donor; other non-zero mask words leave it as
            // it is.
            if (mask[x] == MaskValue)
                donor[x] = 0;
        }
    }
}

std::vector<PixelRect> defaultDonorRects(ConstPixels32 maskLayer, const PixelRect& maskRect)
{
    const int width = maskLayer.width;
    const int height = maskLayer.height;
    // An empty maskRect means the whole layer is searched, so callers without a bounding rectangle
    // still get every area.
    const PixelRect area = maskRect.isEmpty()
        ? PixelRect{0, 0, width - 1, height - 1}
        : clipped(maskRect, width, height);
    std::vector<PixelRect> rects;
    if (area.isEmpty())
        return rects;

    // Grey copy of the mask's rectangle: opaque red gives 87, 0 gives 0.
    cv::Mat grey(area.height(), area.width(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y) {
        const std::uint32_t* src = maskLayer.row(area.y1 + y) + area.x1;
        unsigned char* out = grey.ptr<unsigned char>(y);
        for (int x = 0; x < grey.cols; ++x) {
            const std::uint32_t p = src[x];
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights sum to 32, so the shift turns them into a weighted average of the three
            // channels.
            out[x] = static_cast<unsigned char>((r * 11 + g * 16 + b * 5) >> 5);
        }
    }

    std::vector<std::vector<cv::Point>> contours;
    // RETR_EXTERNAL keeps only outer outlines, so a masked ring and the hole inside it give one
    // area, not two.
    cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE,
                     cv::Point(0, 0));

    rects.reserve(contours.size());
    for (const auto& contour : contours) {
        const cv::Rect b = cv::boundingRect(contour);
        const int x1 = b.x + area.x1;
        const int y1 = b.y + area.y1;
        // A third of a side under 3 px is no band at all, and an area with
        // no band has nothing to be filled from: dust and hot pixels get the
        // smallest band that surrounds them with known pixels. Larger areas
        // keep a third exactly.
        const int grow = std::max({b.width / 3, b.height / 3, 1});
        // The contour's rectangle is local to area; adding area's corner moves it into layer
        // coordinates before growing and clipping.
        rects.push_back(clipped({x1 - grow, y1 - grow, x1 + b.width - 1 + grow,
                                 y1 + b.height - 1 + grow},
                                width, height));
    }
    return rects;
}

PixelRect computeDefaultDonor(ConstPixels32 maskLayer, const PixelRect& maskRect,
                              Pixels32 donorLayer, const PixelRect& occupied)
{
    const int width = maskLayer.width;
    const int height = maskLayer.height;
    // Clearing comes first so that donor pixels left from an earlier mask, outside every new
    // rectangle, become 0.
    fill(donorLayer,
         occupied.isEmpty() ? PixelRect{0, 0, width - 1, height - 1}
                            : clipped(occupied, width, height),
         0);

    PixelRect united;
    for (const PixelRect& r : defaultDonorRects(maskLayer, maskRect)) {
        fill(donorLayer, r, DonorValue);
        // Painting before clearing matters: the reverse order would paint the masked pixels inside
        // r as donors again.
        clearDonorUnderMask(maskLayer, donorLayer, r);
        united = united.united(r);
    }
    return united;
}

} // namespace tessaly
