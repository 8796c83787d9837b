// The donor region steered by the painted sampling layer.
#include "engine/donorregion.h"
#include "engine/samplingarea.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaly;

namespace {

// A width x height layer of 32-bit words, all zero at first and stored row by row, so at(x, y) is
// word y * width + x and view() gives a row stride of width * 4 bytes.
struct Layer {
    int width, height;
    std::vector<std::uint32_t> words;
    Layer(int w, int h) : width(w), height(h), words(static_cast<std::size_t>(w * h), 0) {}
    std::uint32_t& at(int x, int y) { return words[static_cast<std::size_t>(y * width + x)]; }
    Pixels32 view()
    {
        return {reinterpret_cast<unsigned char*>(words.data()), width, height,
                static_cast<std::ptrdiff_t>(width * 4)};
    }
    // Both corners are inclusive, so HoleA {10, 10, 15, 15} paints x 10..15 and y 10..15, which is
    // 36 pixels.
    void fillRect(const PixelRect& r, std::uint32_t v)
    {
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                at(x, y) = v;
    }
};

// Two holes of 6 x 6 on a 60 x 30 layer; each grows by 2 into its band.
const PixelRect HoleA{10, 10, 15, 15};
const PixelRect BandA{8, 8, 17, 17};
const PixelRect HoleB{40, 10, 45, 15};
const PixelRect BandB{38, 8, 47, 17};
// NearA meets BandA only at x 16..17, y 8..9, while Away's x 25..30 lies between BandA's right
// edge at 17 and BandB's left edge at 38.
const PixelRect NearA{16, 0, 20, 9};  // reaches into BandA's corner only
const PixelRect NearB{46, 0, 50, 9};  // likewise for BandB
const PixelRect Away{25, 22, 30, 27}; // touches no band

// Each row paints its rectangles onto fresh 60 x 30 layers.
struct Case {
    const char* name;
    std::vector<PixelRect> holes;
    std::vector<PixelRect> copyFrom;
    std::vector<PixelRect> never; // painted after copyFrom, over it
    std::vector<PixelRect> donors; // expected, less holes and never
};

// Parameter values are printed through this, so a failing row shows its name rather than its
// bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class SamplingRule : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(SamplingRule, DonorsFollowTheRule)
{
    const Case& c = GetParam();
    Layer mask(60, 30), sampling(60, 30), donor(60, 30), expected(60, 30);
    for (const PixelRect& r : c.holes)
        mask.fillRect(r, MaskValue);
    for (const PixelRect& r : c.copyFrom)
        sampling.fillRect(r, CopyFromValue);
    for (const PixelRect& r : c.never)
        sampling.fillRect(r, NeverCopyValue);
    for (const PixelRect& r : c.donors)
        expected.fillRect(r, DonorValue);
    // Expected donors are listed as whole rectangles, so the masked pixels and the never-painted
    // pixels are taken out of them here, as the rule requires.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (mask.at(x, y) != 0 || sampling.at(x, y) == NeverCopyValue)
                expected.at(x, y) = 0;
    // Every pixel of the donor layer starts as a donor, so the check below passes only if the call
    // writes zero to each pixel that is not a donor.
    donor.fillRect({0, 0, 59, 29}, DonorValue); // whatever was there goes

    const PixelRect got = computeDonorWithSampling(
        mask.view(), boundingRectOf(mask.view()), sampling.view(), boundingRectOf(sampling.view()),
        donor.view());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(donor.at(x, y), expected.at(x, y)) << "at " << x << "," << y;
    // The returned rectangle bounds the donor pixels. In anUntouchedHoleKeepsItsBand, NearA {16,
    // 0, 20, 9} and BandB {38, 8, 47, 17} give {16, 0, 47, 17}.
    EXPECT_EQ(got, boundingRectOf(expected.view()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SamplingRule,
    ::testing::Values(
        Case{"copyFromNearTheHoleReplacesItsBand", {HoleA}, {NearA}, {}, {NearA}},
        Case{"copyFromAwayFromEveryHoleReplacesTheBand", {HoleA}, {Away}, {}, {Away}},
        Case{"copyFromOverTheHoleGivesNoMaskedDonor", {HoleA}, {{12, 12, 20, 20}}, {},
             {{12, 12, 20, 20}}},
        Case{"anUntouchedHoleKeepsItsBand", {HoleA, HoleB}, {NearA}, {}, {NearA, BandB}},
        Case{"anAreaAwayServesTheUntouchedHoles", {HoleA, HoleB}, {NearA, Away}, {},
             {NearA, Away}},
        Case{"eachHoleWithItsOwnArea", {HoleA, HoleB}, {NearA, NearB}, {}, {NearA, NearB}},
        Case{"neverCutsTheBand", {HoleA}, {}, {{8, 8, 17, 9}}, {BandA}},
        Case{"neverCutsTheCopyFromArea", {HoleA}, {Away}, {{28, 22, 30, 27}}, {Away}},
        Case{"neverOverTheWholeBandLeavesNoDonor", {HoleA}, {}, {BandA}, {}},
        Case{"withoutAMaskTheCopyFromAreaIsAll", {}, {Away}, {}, {Away}}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(SamplingArea, AnEmptySamplingLayerGivesTheDefaultRegion)
{
    Layer mask(60, 30), sampling(60, 30), donor(60, 30), plain(60, 30);
    mask.fillRect(HoleA, MaskValue);
    // A hole at the corner checks that its band is clipped at the layer's edge instead of running
    // past it.
    mask.fillRect({57, 27, 59, 29}, MaskValue); // at the corner: its band is clipped
    sampling.at(3, 3) = 0x12345678; // neither value: means nothing
    donor.fillRect({0, 0, 59, 29}, 0xDEADBEEF);
    plain.fillRect({0, 0, 59, 29}, 0xDEADBEEF);
    const PixelRect maskRect = boundingRectOf(mask.view());
    const PixelRect expected = computeDefaultDonor(mask.view(), maskRect, plain.view());
    // With no sampling value present, the result must equal the default region computed on an
    // identically prefilled layer.
    EXPECT_EQ(computeDonorWithSampling(mask.view(), maskRect, sampling.view(), {3, 3, 3, 3},
                                       donor.view()),
              expected);
    // Equal words show that the sampling path wrote exactly what the default path wrote, including
    // every pixel it left alone.
    EXPECT_EQ(donor.words, plain.words);
    EXPECT_FALSE(hasSampling(sampling.view(), {0, 0, 59, 29}));
}

TEST(SamplingArea, OnlyTheOccupiedRectangleIsCleared)
{
    Layer mask(60, 30), sampling(60, 30), donor(60, 30);
    mask.fillRect(HoleA, MaskValue);
    sampling.fillRect(Away, CopyFromValue);
    donor.at(59, 29) = 0x1; // outside the rectangle the caller says is occupied
    // BandA is the rectangle the caller says the donor layer occupies, and only that rectangle is
    // cleared before the copy-from area is written.
    computeDonorWithSampling(mask.view(), HoleA, sampling.view(), Away, donor.view(), BandA);
    EXPECT_EQ(donor.at(59, 29), 0x1u);
    // (25, 22) is Away's top-left corner, so the copy-from area became the donors.
    EXPECT_EQ(donor.at(25, 22), DonorValue);
}
