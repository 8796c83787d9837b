/*
 * Builds the donor layer from a mask's default bands and a painted sampling layer. hasSampling()
 * decides whether the sampling layer matters; when it does, computeDonorWithSampling() clears the
 * donor layer, labels the copy-from areas, finds which bands they reach, keeps the bands the rule
 * allows, paints the copy-from and never-copy pixels, and finally clears every masked pixel before
 * measuring the donors.
 */
#include "engine/samplingarea.h"

#include "engine/donorregion.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

namespace tessaly {

namespace {

PixelRect clipped(const PixelRect& r, int width, int height)
{
    // A rectangle lying wholly outside the layer comes back with x1 > x2 or y1 > y2, so loops over
    // it run zero times.
    return {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, width - 1),
            std::min(r.y2, height - 1)};
}

PixelRect intersected(const PixelRect& a, const PixelRect& b)
{
    // Disjoint rectangles give an empty result, so a band outside the painted area adds nothing to
    // the scan below.
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2),
            std::min(a.y2, b.y2)};
}

void fill(Pixels32 layer, const PixelRect& r, std::uint32_t value)
{
    for (int y = r.y1; y <= r.y2; ++y)
        std::fill(layer.row(y) + r.x1, layer.row(y) + r.x2 + 1, value);
}

} // namespace

bool hasSampling(ConstPixels32 samplingLayer, const PixelRect& samplingRect)
{
    if (samplingLayer.bits == nullptr)
        return false;
    const PixelRect r = clipped(samplingRect, samplingLayer.width, samplingLayer.height);
    for (int y = r.y1; y <= r.y2; ++y) {
        const std::uint32_t* row = samplingLayer.row(y);
        for (int x = r.x1; x <= r.x2; ++x) {
            // Only exact matches count: any other painted colour is neither copy-from nor
            // never-copy.
            if (row[x] == CopyFromValue || row[x] == NeverCopyValue)
                return true;
        }
    }
    return false;
}

PixelRect computeDonorWithSampling(ConstPixels32 maskLayer, const PixelRect& maskRect,
                                   ConstPixels32 samplingLayer, const PixelRect& samplingRect,
                                   Pixels32 donorLayer, const PixelRect& occupied)
{
    if (!hasSampling(samplingLayer, samplingRect))
        return computeDefaultDonor(maskLayer, maskRect, donorLayer, occupied);

    const int width = maskLayer.width;
    const int height = maskLayer.height;
    fill(donorLayer,
         occupied.isEmpty() ? PixelRect{0, 0, width - 1, height - 1}
                            : clipped(occupied, width, height),
         0);
    const std::vector<PixelRect> bands = defaultDonorRects(maskLayer, maskRect);
    const PixelRect painted = clipped(samplingRect, width, height);

    // The copy-from areas, labelled over the painted rectangle only.
    cv::Mat copyFrom(painted.height(), painted.width(), CV_8UC1);
    for (int y = 0; y < copyFrom.rows; ++y) {
        const std::uint32_t* src = samplingLayer.row(painted.y1 + y) + painted.x1;
        unsigned char* out = copyFrom.ptr<unsigned char>(y);
        for (int x = 0; x < copyFrom.cols; ++x)
            out[x] = src[x] == CopyFromValue ? 1 : 0;
    }
    cv::Mat labels;
    // With 8-connectivity, diagonal pixels join one area; labels run from 0 to labelCount - 1,
    // with 0 for the background, so the vectors below are indexed by label directly.
    const int labelCount = cv::connectedComponents(copyFrom, labels, 8, CV_32S);

    // Which areas reach into which bands; label 0 is the background.
    std::vector<bool> areaTouches(static_cast<std::size_t>(labelCount), false);
    std::vector<bool> bandTouched(bands.size(), false);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const PixelRect overlap = intersected(bands[i], painted);
        for (int y = overlap.y1; y <= overlap.y2; ++y) {
            const int* row = labels.ptr<int>(y - painted.y1);
            for (int x = overlap.x1; x <= overlap.x2; ++x) {
                const int label = row[x - painted.x1];
                if (label != 0) {
                    areaTouches[static_cast<std::size_t>(label)] = true;
                    bandTouched[i] = true;
                }
            }
        }
    }
    // This looks for an area from label 1 up that reached no band. With no copy-from pixel,
    // labelCount is 1, the range is empty and freeArea stays false.
    const bool freeArea =
        std::find(areaTouches.begin() + 1, areaTouches.end(), false) != areaTouches.end();

    PixelRect united;
    // A band is kept only when no area reaches it and no area is free. For example, with two
    // bands, one reached and no free area, only the other is filled.
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (bandTouched[i] || freeArea)
            continue;
        fill(donorLayer, bands[i], DonorValue);
        united = united.united(bands[i]);
    }
    // This runs after the bands, so a never-copy pixel inside a kept band is cleared, and a
    // copy-from pixel outside every band still becomes a donor.
    for (int y = painted.y1; y <= painted.y2; ++y) {
        const std::uint32_t* sampling = samplingLayer.row(y);
        std::uint32_t* donor = donorLayer.row(y);
        for (int x = painted.x1; x <= painted.x2; ++x) {
            if (sampling[x] == CopyFromValue)
                donor[x] = DonorValue;
            else if (sampling[x] == NeverCopyValue)
                donor[x] = 0;
        }
    }
    united = united.united(painted);

    // The fill lets a donor win over the mask: no masked pixel may be one.
    for (int y = united.y1; y <= united.y2; ++y) {
        const std::uint32_t* mask = maskLayer.row(y);
        std::uint32_t* donor = donorLayer.row(y);
        for (int x = united.x1; x <= united.x2; ++x) {
            if (mask[x] != 0)
                donor[x] = 0;
        }
    }
    // Measured over united alone, since donor pixels are written nowhere else; the result is empty
    // when every candidate was masked or never-copy.
    return boundingRectOf(ConstPixels32(donorLayer), united);
}

} // namespace tessaly
