// The default donor region derived from the mask.
#include "engine/donorregion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaly;

namespace {

// A width-by-height grid of 32-bit words, zeroed on construction, that serves as a mask or donor
// layer. Rectangles on it are inclusive at both ends.
struct Layer {
    int width, height;
    std::vector<std::uint32_t> words;
    Layer(int w, int h) : width(w), height(h), words(static_cast<std::size_t>(w * h), 0) {}
    std::uint32_t& at(int x, int y) { return words[static_cast<std::size_t>(y * width + x)]; }
    Pixels32 view()
    {
        // The view aliases the words vector, so anything computeDefaultDonor writes through it can
        // be read back with at(). Each row is width * 4 bytes because every word is four bytes.
        return {reinterpret_cast<unsigned char*>(words.data()), width, height,
                static_cast<std::ptrdiff_t>(width * 4)};
    }
    void fillRect(const PixelRect& r, std::uint32_t v)
    {
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                at(x, y) = v;
    }
};

bool inside(const PixelRect& r, int x, int y)
{
    // Both edges count as inside, matching the inclusive rectangles that fillRect paints.
    return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// Every pixel is green exactly inside one of the rectangles and off the mask.
void expectDonor(Layer& mask, Layer& donor, const std::vector<PixelRect>& rects)
{
    for (int y = 0; y < donor.height; ++y)
        for (int x = 0; x < donor.width; ++x) {
            bool inAny = false;
            for (const PixelRect& r : rects)
                inAny = inAny || inside(r, x, y);
            // A pixel is expected to be DonorValue only if it lies inside some rectangle and its
            // mask word is zero. Every other pixel must be 0, so masked pixels and stale donor
            // pixels both count as failures.
            const std::uint32_t expected = inAny && mask.at(x, y) == 0 ? DonorValue : 0u;
            ASSERT_EQ(donor.at(x, y), expected) << x << "," << y;
        }
}

} // namespace

TEST(DefaultDonor, GrowsASquareByAThirdOfItsSide)
{
    Layer mask(1000, 800), donor(1000, 800);
    mask.fillRect({100, 100, 129, 129}, MaskValue);
    const PixelRect maskRect = boundingRectOf(mask.view());
    EXPECT_EQ(maskRect, (PixelRect{100, 100, 129, 129}));
    const PixelRect donorRect = computeDefaultDonor(mask.view(), maskRect, donor.view());
    // The side is 30 px and a third of it is 10, so 100..129 grows to 90..139 on both axes.
    EXPECT_EQ(donorRect, (PixelRect{90, 90, 139, 139}));
    expectDonor(mask, donor, {donorRect});
}

TEST(DefaultDonor, GrowsByAThirdOfTheLargerSide)
{
    Layer mask(100, 100), donor(100, 100);
    // The larger side is 9, so the band is 3 px: x 40..48 becomes 37..51 and y 50..52 becomes
    // 47..55.
    mask.fillRect({40, 50, 48, 52}, MaskValue); // 9 x 3: grows by 3
    EXPECT_EQ(computeDefaultDonor(mask.view(), boundingRectOf(mask.view()), donor.view()),
              (PixelRect{37, 47, 51, 55}));
}

// Areas whose larger side is under 3 px would get a band of a third of it,
// 0 px: nothing to fill them from. They get 1 px; from 3 px on the third holds.
struct SmallArea {
    const char* name;
    int width, height; // of the layer
    PixelRect area;
    PixelRect band;
};

class SmallAreaBand : public ::testing::TestWithParam<SmallArea> {};

TEST_P(SmallAreaBand, SurroundsTheAreaWithKnownPixels)
{
    const SmallArea& c = GetParam();
    Layer mask(c.width, c.height), donor(c.width, c.height);
    mask.fillRect(c.area, MaskValue);
    const PixelRect donorRect =
        computeDefaultDonor(mask.view(), boundingRectOf(mask.view()), donor.view());
    EXPECT_EQ(donorRect, c.band);
    expectDonor(mask, donor, {c.band});
}

// The name lambda makes each row's name field its test name.
INSTANTIATE_TEST_SUITE_P(
    Areas, SmallAreaBand,
    ::testing::Values(
        SmallArea{"dust1x1", 40, 30, {20, 10, 20, 10}, {19, 9, 21, 11}},
        SmallArea{"hotPixels2x1", 40, 30, {20, 10, 21, 10}, {19, 9, 22, 11}},
        SmallArea{"speck2x2", 40, 30, {20, 10, 21, 11}, {19, 9, 22, 12}},
        SmallArea{"dustInTheCorner", 40, 30, {0, 0, 0, 0}, {0, 0, 1, 1}},
        SmallArea{"dustAtTheFarEdge", 40, 30, {39, 29, 39, 29}, {38, 28, 39, 29}},
        // From 3 px on, the third itself: no change.
        SmallArea{"line3x1KeepsItsThird", 40, 30, {20, 10, 22, 10}, {19, 9, 23, 11}},
        SmallArea{"line8x1KeepsItsThird", 40, 30, {20, 10, 27, 10}, {18, 8, 29, 12}},
        // The whole picture masked: no room for any band.
        SmallArea{"wholePicture", 2, 2, {0, 0, 1, 1}, {0, 0, 1, 1}}),
    [](const ::testing::TestParamInfo<SmallArea>& p) { return std::string(p.param.name); });

TEST(DefaultDonor, SeparateAreasGetSeparateRectanglesClippedToTheImage)
{
    Layer mask(200, 100), donor(200, 100);
    // A 12 x 6 area grows by 4, to -4..15 by -4..9, and clipping to the image leaves 0..15 by
    // 0..9.
    mask.fillRect({0, 0, 11, 5}, MaskValue);          // corner: grows by 4, clipped
    mask.fillRect({150, 60, 164, 74}, MaskValue);     // grows by 5
    // Pre-existing donor pixels elsewhere are replaced.
    donor.fillRect({100, 10, 110, 20}, DonorValue);
    const PixelRect donorRect =
        computeDefaultDonor(mask.view(), boundingRectOf(mask.view()), donor.view());
    // The returned rectangle bounds both bands, from (0,0) to (169,79). Only the two bands
    // themselves are painted, though, and the donor square at 100..110 is cleared.
    EXPECT_EQ(donorRect, (PixelRect{0, 0, 169, 79}));
    expectDonor(mask, donor, {{0, 0, 15, 9}, {145, 55, 169, 79}});
}

TEST(DefaultDonor, TheHoleOfARingIsDonor)
{
    Layer mask(100, 100), donor(100, 100);
    mask.fillRect({30, 30, 59, 59}, MaskValue);
    // The mask's bounding rectangle is still 30..59, so the band grows by 10. The unmasked hole at
    // 40..49 lies inside that band, so it becomes donor.
    mask.fillRect({40, 40, 49, 49}, 0);
    const PixelRect donorRect =
        computeDefaultDonor(mask.view(), boundingRectOf(mask.view()), donor.view());
    EXPECT_EQ(donorRect, (PixelRect{20, 20, 69, 69}));
    EXPECT_EQ(donor.at(45, 45), DonorValue);
    expectDonor(mask, donor, {donorRect});
}

TEST(DefaultDonor, AnEmptyMaskLeavesNoDonor)
{
    Layer mask(50, 40), donor(50, 40);
    donor.fillRect({0, 0, 49, 39}, DonorValue);
    // An empty mask rectangle yields an empty result. The donor layer, filled beforehand, must end
    // up all zero.
    EXPECT_TRUE(computeDefaultDonor(mask.view(), PixelRect{}, donor.view()).isEmpty());
    expectDonor(mask, donor, {});
}

TEST(BoundingRect, FindsTheNonZeroWordsWithinAnArea)
{
    Layer layer(30, 20);
    EXPECT_TRUE(boundingRectOf(layer.view()).isEmpty());
    // Any non-zero word counts toward the bounding rectangle, not only MaskValue.
    layer.at(3, 7) = 1;
    layer.at(25, 2) = MaskValue;
    EXPECT_EQ(boundingRectOf(layer.view()), (PixelRect{3, 2, 25, 7}));
    // The area covers rows 5..19, which leaves out (25,2), so only (3,7) remains.
    EXPECT_EQ(boundingRectOf(layer.view(), {0, 5, 29, 19}), (PixelRect{3, 7, 3, 7}));
}
