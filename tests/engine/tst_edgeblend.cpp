// The edge blend after a fill: what it may change, and that a fill which is
// right but for its brightness comes out meeting its surroundings.
#include "engine/edgeblend.h"
#include "engine/inpaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tessaly;

namespace {

// Which pixels are filled, as one role byte a pixel over the whole image.
struct Holes {
    int width;
    int height;
    std::vector<std::uint8_t> roles;

    Holes(int w, int h) : width(w), height(h), roles(static_cast<std::size_t>(w * h), 0) {}

    std::uint8_t& at(int x, int y) { return roles[static_cast<std::size_t>(y * width + x)]; }
    bool filled(int x, int y) const { return roles[static_cast<std::size_t>(y * width + x)] == MaskedBit; }
    void rect(int x1, int y1, int x2, int y2, std::uint8_t role = MaskedBit)
    {
        for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y)
            for (int x = std::max(x1, 0); x <= std::min(x2, width - 1); ++x)
                at(x, y) = role;
    }
    FillLayers layers() const
    {
        FillLayers l;
        l.roles = {roles.data(), width, height, width};
        return l;
    }
    std::size_t count() const
    {
        return static_cast<std::size_t>(std::count(roles.begin(), roles.end(), MaskedBit));
    }
};

// An image of `channels` samples a pixel, 8 or 16 bits each.
struct Picture {
    int width;
    int height;
    int channels;
    bool deep;
    std::vector<std::uint8_t> bytes;

    Picture(int w, int h, int c, bool sixteen)
        : width(w), height(h), channels(c), deep(sixteen),
          bytes(static_cast<std::size_t>(w * h * c * (sixteen ? 2 : 1)), 0) {}

    std::size_t offset(int x, int y, int c) const
    {
        return static_cast<std::size_t>(((y * width + x) * channels + c) * (deep ? 2 : 1));
    }
    int at(int x, int y, int c) const
    {
        if (!deep)
            return bytes[offset(x, y, c)];
        return bytes[offset(x, y, c)] | bytes[offset(x, y, c) + 1] << 8;
    }
    void set(int x, int y, int c, int v)
    {
        v = std::clamp(v, 0, deep ? 65535 : 255);
        if (!deep) {
            bytes[offset(x, y, c)] = static_cast<std::uint8_t>(v);
            return;
        }
        const auto word = static_cast<std::uint16_t>(v);
        std::memcpy(&bytes[offset(x, y, c)], &word, 2);
    }
    // The view for the blend; the last channel is alpha when there are four.
    BlendPixels view()
    {
        BlendPixels v;
        v.bits = bytes.data();
        v.width = width;
        v.height = height;
        v.bytesPerLine = static_cast<std::ptrdiff_t>(width * channels * (deep ? 2 : 1));
        v.bytesPerSample = deep ? 2 : 1;
        v.samplesPerPixel = channels;
        v.firstColour = 0;
        v.colourCount = channels == 4 ? 3 : channels;
        return v;
    }
};

// A smooth picture: a gentle slope per colour, alpha varying so that a
// change to it shows.
Picture slope(int w, int h, int channels, bool deep)
{
    Picture p(w, h, channels, deep);
    const double scale = deep ? 257.0 : 1.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const double v = c == 3 ? 40 + (x * 7 + y * 3) % 200
                                        : (30 + 20 * c + 0.35 * x + (0.2 - 0.1 * c) * y) * scale;
                p.set(x, y, c, static_cast<int>(std::lround(v)));
            }
    return p;
}

// Adds @p offset to every colour sample of the filled pixels, as a fill
// copied from a brighter place would.
void offsetHoles(Picture& p, const Holes& holes, int offset)
{
    const int colours = p.channels == 4 ? 3 : p.channels;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (holes.filled(x, y))
                for (int c = 0; c < colours; ++c)
                    p.set(x, y, c, p.at(x, y, c) + offset);
}

// The step across the outline, as the quality benchmark measures it: for
// each kept pixel beside a filled one, |its value - the mean of its filled
// neighbours|, averaged over pixels and colours.
double outlineStep(const Picture& p, const Holes& holes)
{
    const int colours = p.channels == 4 ? 3 : p.channels;
    double sum = 0;
    long count = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (holes.filled(x, y))
                continue;
            const int dx[] = {-1, 1, 0, 0};
            const int dy[] = {0, 0, -1, 1};
            for (int c = 0; c < colours; ++c) {
                double inside = 0;
                int n = 0;
                for (int d = 0; d < 4; ++d) {
                    const int nx = x + dx[d], ny = y + dy[d];
                    if (nx >= 0 && ny >= 0 && nx < p.width && ny < p.height && holes.filled(nx, ny)) {
                        inside += p.at(nx, ny, c);
                        ++n;
                    }
                }
                if (n > 0) {
                    sum += std::abs(p.at(x, y, c) - inside / n);
                    ++count;
                }
            }
        }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

struct Change {
    int outside = 0;    ///< samples changed outside the filled pixels
    int alpha = 0;      ///< alpha samples changed anywhere
    int worstInside = 0; ///< largest |result - truth| of a filled colour sample
};

Change compare(const Picture& result, const Picture& truth, const Picture& before, const Holes& holes)
{
    Change change;
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            for (int c = 0; c < result.channels; ++c) {
                const bool colour = result.channels != 4 || c < 3;
                if (!colour) {
                    change.alpha += result.at(x, y, c) != before.at(x, y, c);
                } else if (!holes.filled(x, y)) {
                    change.outside += result.at(x, y, c) != before.at(x, y, c);
                } else {
                    change.worstInside = std::max(change.worstInside,
                                                  std::abs(result.at(x, y, c) - truth.at(x, y, c)));
                }
            }
    return change;
}

struct ShapeCase {
    const char* name;
    int width, height;
    std::function<void(Holes&)> cut;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ShapeCase>& shapes()
{
    static const std::vector<ShapeCase> cases = {
        {"stamp", 160, 100, [](Holes& h) { h.rect(40, 30, 109, 59); }},
        {"stampInTheCorner", 160, 100, [](Holes& h) { h.rect(100, 70, 159, 99); }},
        {"stampAlongTheTop", 120, 80, [](Holes& h) { h.rect(0, 0, 119, 9); }},
        {"wireAcross", 200, 90,
         [](Holes& h) {
             // Four pixels thick, sloping, edge to edge.
             for (int x = 0; x < h.width; ++x)
                 h.rect(x, 20 + x / 4, x, 23 + x / 4);
         }},
        {"leftColumn", 60, 50, [](Holes& h) { h.rect(0, 0, 0, 49); }},
        {"manySpots", 150, 120,
         [](Holes& h) {
             // 1 to 3 pixels across, some touching each other.
             unsigned seed = 7;
             for (int i = 0; i < 300; ++i) {
                 seed = seed * 1103515245u + 12345u;
                 const int x = static_cast<int>(seed >> 8) % h.width;
                 const int y = static_cast<int>(seed >> 20) % h.height;
                 const int size = 1 + static_cast<int>(seed >> 4) % 3;
                 h.rect(x, y, x + size - 1, y + size - 1);
             }
         }},
        {"ringAroundAKeptIsland", 100, 100,
         [](Holes& h) {
             h.rect(20, 20, 79, 79);
             h.rect(40, 40, 59, 59, 0);
         }},
        {"donorsInsideTheMask", 100, 80,
         [](Holes& h) {
             h.rect(20, 20, 79, 59);
             h.rect(45, 30, 54, 49, MaskedBit | DonorBit);
         }},
        {"largeBlob", 320, 240,
         [](Holes& h) {
             for (int y = 0; y < h.height; ++y)
                 for (int x = 0; x < h.width; ++x) {
                     const double dx = (x - 150) / 120.0, dy = (y - 125) / 95.0;
                     if (dx * dx + dy * dy <= 1.0)
                         h.at(x, y) = MaskedBit;
                 }
         }},
    };
    return cases;
}

struct DepthCase {
    const char* name;
    int channels;
    bool deep;
    int offset;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

const DepthCase depths[] = {
    {"8-bit with alpha", 4, false, 45},
    {"8-bit grey", 1, false, -25},
    {"16-bit with alpha", 4, true, 9000},
    {"16-bit grey", 1, true, -7000},
    {"16-bit colour", 3, true, 12000},
};

class BlendsAnOffsetAway : public ::testing::TestWithParam<std::tuple<ShapeCase, DepthCase>> {};

// On a smooth picture, a fill that is the truth plus a constant comes out as
// the truth again: the correction is the constant's negative, as the kept
// pixels around every hole ask. Nothing else changes.
TEST_P(BlendsAnOffsetAway, AndChangesNothingOutside)
{
    const ShapeCase& shape = std::get<0>(GetParam());
    const DepthCase& depth = std::get<1>(GetParam());
    Holes holes(shape.width, shape.height);
    shape.cut(holes);
    ASSERT_GT(holes.count(), 0u);
    const Picture truth = slope(shape.width, shape.height, depth.channels, depth.deep);
    Picture filled = truth;
    offsetHoles(filled, holes, depth.offset);
    const double stepBefore = outlineStep(filled, holes);

    Picture blended = filled;
    blendEdges(blended.view(), holes.layers());

    const Change change = compare(blended, truth, filled, holes);
    EXPECT_EQ(change.outside, 0);
    EXPECT_EQ(change.alpha, 0);
    // The slope's own rounding, and edges where no kept pixel lies beyond
    // the neighbour to continue from, leave a level or two of 8 bits.
    const int tolerance = depth.deep ? 2 * 257 : 2;
    EXPECT_LE(change.worstInside, tolerance);
    EXPECT_LT(outlineStep(blended, holes), stepBefore / 10);

    // Equal inputs give equal outputs.
    Picture again = filled;
    blendEdges(again.view(), holes.layers());
    EXPECT_EQ(again.bytes, blended.bytes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlendsAnOffsetAway,
                         ::testing::Combine(::testing::ValuesIn(shapes()), ::testing::ValuesIn(depths)),
                         [](const auto& row) {
                             std::string name = std::string(std::get<0>(row.param).name) + "_"
                                              + std::get<1>(row.param).name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A textured picture with a hole filled by copying another part of it,
// brightened: the copy's texture stays and its outline goes.
TEST(EdgeBlend, KeepsTheFillsTextureAndLosesItsOutline)
{
    const int w = 200, h = 150;
    Picture truth(w, h, 4, false);
    unsigned seed = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 27); // 0..31
            for (int c = 0; c < 3; ++c)
                truth.set(x, y, c, 60 + x / 4 + 20 * c + grain);
            truth.set(x, y, 3, 255);
        }
    Holes holes(w, h);
    holes.rect(60, 50, 139, 89);
    Picture filled = truth;
    for (int y = 50; y <= 89; ++y)
        for (int x = 60; x <= 139; ++x)
            for (int c = 0; c < 3; ++c)
                filled.set(x, y, c, truth.at(x, y + 55, c) + 35);

    Picture blended = filled;
    blendEdges(blended.view(), holes.layers());

    const double truthStep = outlineStep(truth, holes);
    const double before = outlineStep(filled, holes) - truthStep;
    const double after = outlineStep(blended, holes) - truthStep;
    EXPECT_GT(before, 20.0);
    EXPECT_LT(std::abs(after), 1.5);
    // The grain inside is the copy's: neighbouring differences are kept away
    // from the outline, where the correction is nearly flat.
    double copied = 0, kept = 0;
    for (int y = 60; y < 80; ++y)
        for (int x = 70; x < 130; ++x) {
            copied += std::abs(filled.at(x + 1, y, 1) - filled.at(x, y, 1));
            kept += std::abs(blended.at(x + 1, y, 1) - blended.at(x, y, 1));
        }
    EXPECT_NEAR(kept / copied, 1.0, 0.05);
    EXPECT_EQ(compare(blended, truth, filled, holes).outside, 0);
}

// Structure the fill placed a few pixels off is no seam: across it the blend
// must not make the fill worse than it was, while a seam on top of it still
// goes. The picture is bands of sand, 6 pixels each, along a box's upper and
// lower edges; the fill is the picture itself copied from 3 pixels higher,
// so that its first rows under the upper edge belong to the band above.
struct ShiftCase {
    const char* name;
    int offset;         ///< added to the fill's colours
    double minimumGain; ///< blended PSNR less the fill's, in dB, at least
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

const ShiftCase shiftCases[] = {
    {"bandsShifted", 0, -0.2},
    {"bandsShiftedAndBrightened", 30, 0.5},
    {"bandsShiftedAndDarkened", -20, 0.3},
};

class BlendsShiftedBands : public ::testing::TestWithParam<ShiftCase> {};

double holePsnr(const Picture& result, const Picture& truth, const Holes& holes)
{
    double squares = 0;
    long samples = 0;
    for (int y = 0; y < truth.height; ++y)
        for (int x = 0; x < truth.width; ++x)
            if (holes.filled(x, y))
                for (int c = 0; c < 3; ++c) {
                    const double d = result.at(x, y, c) - truth.at(x, y, c);
                    squares += d * d;
                    ++samples;
                }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / std::max(squares, 1e-9));
}

TEST_P(BlendsShiftedBands, NoWorseThanTheFill)
{
    const ShiftCase& row = GetParam();
    const int w = 160, h = 120, shift = 3;
    // Light and dark in turn, each band a little different, over a gentle
    // slope along the bands.
    const auto truthAt = [](int x, int y, int c) {
        const int band = std::max(y, 0) / 6;
        return (band % 2 == 0 ? 150 : 80) + (band * 7) % 13 + 10 * c + x / 8;
    };
    Picture truth(w, h, 4, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c)
                truth.set(x, y, c, truthAt(x, y, c));
            truth.set(x, y, 3, 255);
        }
    Holes holes(w, h);
    holes.rect(30, 38, 129, 78);
    Picture filled = truth;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (holes.filled(x, y))
                for (int c = 0; c < 3; ++c)
                    filled.set(x, y, c, truthAt(x, y - shift, c) + row.offset);

    Picture blended = filled;
    blendEdges(blended.view(), holes.layers());

    const double before = holePsnr(filled, truth, holes);
    const double after = holePsnr(blended, truth, holes);
    EXPECT_GE(after - before, row.minimumGain) << before << " dB -> " << after << " dB";
    EXPECT_EQ(compare(blended, truth, filled, holes).outside, 0);
    if (row.offset != 0) {
        const double truthStep = outlineStep(truth, holes);
        EXPECT_LT(outlineStep(blended, holes) - truthStep, (outlineStep(filled, holes) - truthStep) / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BlendsShiftedBands, ::testing::ValuesIn(shiftCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The three ways layers can be given, and a layer area that is only part of
// the image, give the same result.
TEST(EdgeBlend, ReadsEveryFormOfTheLayers)
{
    const int w = 90, h = 70;
    Holes holes(w, h);
    holes.rect(10, 15, 49, 44);
    holes.rect(30, 20, 35, 25, MaskedBit | DonorBit);
    holes.rect(60, 50, 62, 68);
    const Picture truth = slope(w, h, 4, false);
    Picture filled = truth;
    offsetHoles(filled, holes, 30);

    Picture byRoles = filled;
    blendEdges(byRoles.view(), holes.layers());

    // The 32-bit layers, over an area of the image that holds every hole.
    const int left = 8, top = 12, aw = 60, ah = 58;
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(aw * ah)), donor(mask.size());
    std::vector<std::uint8_t> roles(mask.size()), packed(static_cast<std::size_t>((aw + 3) / 4 * ah));
    for (int y = 0; y < ah; ++y) {
        for (int x = 0; x < aw; ++x) {
            const std::uint8_t role = holes.roles[static_cast<std::size_t>((y + top) * w + x + left)];
            mask[static_cast<std::size_t>(y * aw + x)] = (role & MaskedBit) ? MaskValue : 0;
            donor[static_cast<std::size_t>(y * aw + x)] = (role & DonorBit) ? DonorValue : 0;
            roles[static_cast<std::size_t>(y * aw + x)] = role;
        }
        packRoles(&roles[static_cast<std::size_t>(y * aw)], aw,
                  &packed[static_cast<std::size_t>(y * ((aw + 3) / 4))]);
    }
    FillLayers words;
    words.mask = {reinterpret_cast<const unsigned char*>(mask.data()), aw, ah, aw * 4};
    words.donor = {reinterpret_cast<const unsigned char*>(donor.data()), aw, ah, aw * 4};
    words.left = left;
    words.top = top;
    FillLayers bytes;
    bytes.roles = {roles.data(), aw, ah, aw};
    bytes.left = left;
    bytes.top = top;
    FillLayers twoBits;
    twoBits.packedRoles = {packed.data(), aw, ah, (aw + 3) / 4};
    twoBits.left = left;
    twoBits.top = top;
    for (const FillLayers* layers : {&words, &bytes, &twoBits}) {
        Picture result = filled;
        blendEdges(result.view(), *layers);
        EXPECT_EQ(result.bytes, byRoles.bytes);
    }
    // Donors inside the mask are not filled, so not blended either.
    for (int y = 20; y <= 25; ++y)
        for (int x = 30; x <= 35; ++x)
            EXPECT_EQ(byRoles.at(x, y, 0), filled.at(x, y, 0)) << x << "," << y;
}

// A 32-bit image, as the engine fills it, through its own view.
TEST(EdgeBlend, BlendsA32BitImageAfterTheFillAndKeepsItsAlpha)
{
    const int w = 120, h = 90;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<std::uint32_t>(((x * 7) ^ (y * 3)) & 0x3F) + 100;
            const auto g = static_cast<std::uint32_t>(x + y) & 0xFF;
            const auto b = static_cast<std::uint32_t>((x / 6 + y / 6) % 2 * 60 + 40);
            const auto a = static_cast<std::uint32_t>(128 + (x % 5) * 20);
            words[static_cast<std::size_t>(y * w + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    Holes holes(w, h);
    holes.rect(30, 25, 79, 54);
    std::vector<std::uint8_t> layerRoles(holes.roles);
    for (int y = 10; y < 70; ++y)
        for (int x = 15; x < 95; ++x)
            if (layerRoles[static_cast<std::size_t>(y * w + x)] == 0)
                layerRoles[static_cast<std::size_t>(y * w + x)] = DonorBit;
    FillLayers layers;
    layers.roles = {layerRoles.data(), w, h, w};
    const Pixels32 view{reinterpret_cast<unsigned char*>(words.data()), w, h, w * 4};
    const std::atomic<bool> never{false};
    int levelsDone = 0;
    ASSERT_TRUE(inpaintImage(view, layers, 2, never, {}, levelsDone));
    const std::vector<std::uint32_t> filled = words;

    blendEdges(view, layers);
    int changedInside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t before = filled[static_cast<std::size_t>(y * w + x)];
            const std::uint32_t after = words[static_cast<std::size_t>(y * w + x)];
            if (holes.filled(x, y)) {
                EXPECT_EQ(after >> 24, before >> 24) << x << "," << y;
                changedInside += after != before;
            } else {
                ASSERT_EQ(after, before) << x << "," << y;
            }
        }
    EXPECT_GT(changedInside, 0);

    std::vector<std::uint32_t> again = filled;
    blendEdges(Pixels32{reinterpret_cast<unsigned char*>(again.data()), w, h, w * 4}, layers);
    EXPECT_EQ(again, words);
}

// Nothing kept to meet, or nothing filled: the image is left as it is.
TEST(EdgeBlend, LeavesTheImageWhenNothingIsKeptOrNothingFilled)
{
    for (const bool all : {true, false}) {
        Holes holes(40, 30);
        if (all)
            holes.rect(0, 0, 39, 29);
        Picture p = slope(40, 30, 4, false);
        const Picture before = p;
        blendEdges(p.view(), holes.layers());
        EXPECT_EQ(p.bytes, before.bytes) << all;
    }
}

} // namespace
