// Worked examples and properties of the inpainting engine.
#include "engine/donorregion.h"
#include "engine/hugepages.h"
#include "engine/inpaint.h"
#include "engine/inpaintgrid.h"
#include "engine/levelsolver.h"
#include "engine/randomgenerator.h"
#include "engine/spiralwalker.h"
#include "engine/stamptable.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace tessaly;

namespace {

// A 32-bit image held in a vector, with a view for the engine.
struct Image {
    int width;
    int height;
    std::vector<std::uint32_t> words;

    Image(int w, int h, std::uint32_t fill = 0)
        : width(w), height(h), words(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}

    std::uint32_t& at(int x, int y) { return words[static_cast<std::size_t>(y * width + x)]; }
    std::uint32_t at(int x, int y) const { return words[static_cast<std::size_t>(y * width + x)]; }
    Pixels32 view()
    {
        return {reinterpret_cast<unsigned char*>(words.data()), width, height,
                static_cast<std::ptrdiff_t>(width * 4)};
    }
    void fillRect(int x1, int y1, int x2, int y2, std::uint32_t value)
    {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                at(x, y) = value;
    }
};

// A textured, deterministic test picture.
Image texture(int w, int h)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
            const auto g = static_cast<std::uint32_t>((x * x + y * 5) & 0xFF);
            const auto b = static_cast<std::uint32_t>(((x / 4) ^ (y / 4)) * 16 & 0xFF);
            img.at(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return img;
}

struct FillRun {
    std::vector<int> progress;
    bool completed = false;
};

FillRun inpaint(Image& image, Image& mask, Image& donor, int levels,
            const std::atomic<bool>* cancel = nullptr)
{
    static const std::atomic<bool> never{false};
    FillRun run;
    int levelsDone = 0;
    run.completed = inpaintImage(image.view(), mask.view(), donor.view(), levels,
                                 cancel ? *cancel : never,
                                 [&](int v) { run.progress.push_back(levelsDone * 100 + v); },
                                 levelsDone);
    return run;
}

// Mask a rectangle and surround it with a donor band of the given width.
void maskWithBand(Image& mask, Image& donor, int x1, int y1, int x2, int y2, int band)
{
    mask.fillRect(x1, y1, x2, y2, MaskValue);
    donor.fillRect(std::max(x1 - band, 0), std::max(y1 - band, 0),
                   std::min(x2 + band, donor.width - 1), std::min(y2 + band, donor.height - 1),
                   DonorValue);
    donor.fillRect(x1, y1, x2, y2, 0);
}

} // namespace

TEST(RandomGenerator, FollowsTheMultiplyWithCarryRecurrence)
{
    RandomGenerator rng;
    EXPECT_EQ(rng.next(), 130063606u);
    // The partial shuffle of 25 targets swaps positions 0, 10 and 20 with these.
    RandomGenerator shuffle;
    EXPECT_EQ(shuffle.index(25), 6u);
    EXPECT_EQ(shuffle.index(25), 22u);
    EXPECT_EQ(shuffle.index(25), 14u);
}

TEST(SpiralWalker, CompletesEachRingBeforeTheNext)
{
    const std::vector<std::pair<int, int>> expected = {
        {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1},
        {2, -1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-2, 2}, {-2, 1}};
    SpiralWalker walker;
    for (const auto& [x, y] : expected) {
        walker.step();
        EXPECT_EQ(walker.x, x);
        EXPECT_EQ(walker.y, y);
    }
    // Ring r holds the 8r positions at chessboard distance r and begins at
    // step (2r - 1)^2, at (r, 1 - r).
    SpiralWalker spiral;
    for (int step = 1; step < 81; ++step) {
        spiral.step();
        int ring = 1;
        while ((2 * ring + 1) * (2 * ring + 1) <= step)
            ++ring;
        EXPECT_EQ(std::max(std::abs(spiral.x), std::abs(spiral.y)), ring) << step;
        if (step == (2 * ring - 1) * (2 * ring - 1)) {
            EXPECT_EQ(spiral.x, ring);
            EXPECT_EQ(spiral.y, 1 - ring);
        }
    }
}

// The donors' stamps against a plain map, through stamps set, replaced,
// cleared one by one (which moves the entries after them in the table) and
// cleared by position as a level does, in a table too small for them, which
// has to grow. Keys come from a few small ranges, so that they collide.
TEST(StampTable, KeepsWhatAPlainMapKeeps)
{
    StampTable table(8);
    std::map<std::uint32_t, std::int32_t> model;
    RandomGenerator rng;
    const auto check = [&] {
        ASSERT_EQ(table.size(), model.size());
        for (std::uint32_t key = 0; key < 4096; ++key) {
            const auto it = model.find(key * 7919u % 65536u);
            ASSERT_EQ(table.get(key * 7919u % 65536u),
                      it == model.end() ? StampTable::None : it->second);
        }
    };
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t key = rng.index(4096) * 7919u % 65536u;
        const bool clear = rng.index(3) == 0;
        const std::int32_t value = clear ? StampTable::None : -3 - static_cast<std::int32_t>(rng.index(100));
        table.set(key, value);
        if (clear)
            model.erase(key);
        else
            model[key] = value;
        if (round % 5000 == 4999) {
            check();
            const std::uint32_t every = 2 + static_cast<std::uint32_t>(round / 5000);
            table.clearWhere([every](std::uint32_t k) { return k % every == 0; });
            for (auto it = model.begin(); it != model.end();)
                it = it->first % every == 0 ? model.erase(it) : std::next(it);
            check();
        }
    }
    check();
}

TEST(LevelCount, HalvesTheBoundingBoxUntilItCoversAtMost2500Pixels)
{
    const std::vector<std::pair<PixelRect, int>> cases = {
        {{0, 0, 49, 49}, 1},     {{0, 0, 50, 49}, 2},       {{10, 10, 109, 109}, 2},
        {{0, 0, 999, 799}, 6},   {{0, 0, 3999, 2999}, 8},   {{5, 5, 5, 5}, 1},
        {{0, 0, 0, 9999}, 2}};
    for (const auto& [rect, levels] : cases)
        EXPECT_EQ(levelCountFor(rect), levels) << rect.width() << "x" << rect.height();
}

TEST(LatticeStep, RoundsTheSizeRatioHalfUp)
{
    EXPECT_EQ(InpaintGrid::latticeStep(1000, 1000), 1);
    EXPECT_EQ(InpaintGrid::latticeStep(1000, 500), 2);
    EXPECT_EQ(InpaintGrid::latticeStep(13, 4), 3);   // 3.25
    EXPECT_EQ(InpaintGrid::latticeStep(5, 2), 3);    // 2.5 rounds up
    EXPECT_EQ(InpaintGrid::latticeStep(1, 1), 1);    // one pixel wide at every level
}

TEST(LevelSolver, ReportsProgressOnlyAbove1500Targets)
{
    for (const int targets : {1500, 1501}) {
        Image image = texture(targets + 20, 3);
        Image mask(image.width, 3), donor(image.width, 3, DonorValue);
        mask.fillRect(10, 1, 10 + targets - 1, 1, MaskValue);
        donor.fillRect(10, 1, 10 + targets - 1, 1, 0);
        const FillRun run = inpaint(image, mask, donor, 1);
        if (targets == 1500) {
            EXPECT_TRUE(run.progress.empty());
        } else {
            // Before targets 0, 30, 60, ... of each pass: 51 reports per pass.
            ASSERT_EQ(run.progress.size(), 102u);
            EXPECT_EQ(run.progress[0], 0);
            EXPECT_EQ(run.progress[1], 0);
            EXPECT_EQ(run.progress[2], 1);
            EXPECT_EQ(run.progress[51], 49);
            EXPECT_EQ(run.progress.back(), 98);
        }
    }
}

TEST(Inpaint, ProgressStaysBelowTheLevelsMaximum)
{
    Image image = texture(300, 200);
    Image mask(300, 200), donor(300, 200);
    maskWithBand(mask, donor, 100, 60, 199, 139, 40);
    const int levels = levelCountFor({100, 60, 199, 139});
    ASSERT_EQ(levels, 2);
    const FillRun run = inpaint(image, mask, donor, levels);
    ASSERT_FALSE(run.progress.empty());
    for (const int v : run.progress)
        EXPECT_LE(v, (levels - 1) * 100 + 98);
    EXPECT_GE(run.progress.back(), 100); // the finest level reported too
    EXPECT_TRUE(run.completed);
}

struct HoleCase {
    const char* name;
    int width, height;
    int x1, y1, x2, y2; // hole, inclusive
    int levels;
};

class FillsOnlyTheHole : public ::testing::TestWithParam<HoleCase> {};

TEST_P(FillsOnlyTheHole, KeepsEveryOtherPixelAndFillsFromDonors)
{
    const HoleCase& c = GetParam();
    Image image = texture(c.width, c.height);
    // Pixels of every opacity, fully transparent ones among them: outside the
    // hole they keep their alpha.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            image.at(x, y) = (image.at(x, y) & 0xFFFFFFu)
                           | static_cast<std::uint32_t>((x * 37 + y * 11) % 256) << 24;
    image.at(0, 0) = 0x10203040u;
    const Image original = image;
    Image mask(c.width, c.height), donor(c.width, c.height);
    maskWithBand(mask, donor, c.x1, c.y1, c.x2, c.y2, 6);
    std::vector<std::uint32_t> donorColours;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (donor.at(x, y) != 0)
                donorColours.push_back(original.at(x, y));

    inpaint(image, mask, donor, c.levels);

    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const bool inHole = mask.at(x, y) != 0;
            if (!inHole) {
                ASSERT_EQ(image.at(x, y), original.at(x, y)) << x << "," << y;
            } else {
                // Every filled pixel carries the colour and the alpha of some
                // donor.
                ASSERT_NE(std::find(donorColours.begin(), donorColours.end(), image.at(x, y)),
                          donorColours.end()) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Holes, FillsOnlyTheHole,
    ::testing::Values(HoleCase{"centre", 64, 48, 20, 20, 27, 27, 1},
                      HoleCase{"centre3levels", 96, 80, 30, 20, 69, 59, 3},
                      HoleCase{"atLeftEdge", 64, 48, 0, 10, 5, 15, 2},
                      HoleCase{"atCorner", 64, 48, 50, 36, 63, 47, 2},
                      HoleCase{"onePixelWide", 1, 40, 0, 10, 0, 14, 3},
                      HoleCase{"onePixelHigh", 40, 1, 10, 0, 14, 0, 3},
                      HoleCase{"wholeRowsToBorder", 30, 30, 0, 12, 29, 16, 2}),
    [](const ::testing::TestParamInfo<HoleCase>& p) { return std::string(p.param.name); });

// Dust and hot pixels: masked areas of 1 or 2 px, with the default donor
// band around them, come out in the colour around them.
struct Speck {
    const char* name;
    int width, height;
    int x1, y1, x2, y2; // masked, inclusive
};

class FillsSpecks : public ::testing::TestWithParam<Speck> {};

TEST_P(FillsSpecks, FromTheDefaultBand)
{
    const Speck& c = GetParam();
    constexpr std::uint32_t Background = 0xFF336699u;
    Image image(c.width, c.height, Background);
    image.fillRect(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFFu);
    Image mask(c.width, c.height), donor(c.width, c.height);
    mask.fillRect(c.x1, c.y1, c.x2, c.y2, MaskValue);
    const PixelRect maskRect = boundingRectOf(mask.view());
    computeDefaultDonor(mask.view(), maskRect, donor.view());
    const FillRun run = inpaint(image, mask, donor, levelCountFor(maskRect));
    EXPECT_TRUE(run.completed);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(image.at(x, y), Background) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Specks, FillsSpecks,
    ::testing::Values(Speck{"onePixel", 30, 20, 12, 7, 12, 7},
                      Speck{"twoPixels", 30, 20, 12, 7, 13, 7},
                      Speck{"twoByTwo", 30, 20, 12, 7, 13, 8},
                      Speck{"inTheCorner", 30, 20, 29, 19, 29, 19},
                      Speck{"onAOnePixelWidePicture", 1, 20, 0, 7, 0, 8}),
    [](const ::testing::TestParamInfo<Speck>& p) { return std::string(p.param.name); });

TEST(Inpaint, UniformImageStaysUniform)
{
    Image image(80, 60, 0xFF336699u);
    Image mask(80, 60), donor(80, 60);
    maskWithBand(mask, donor, 20, 20, 59, 39, 10);
    inpaint(image, mask, donor, 3);
    for (const std::uint32_t p : image.words)
        ASSERT_EQ(p, 0xFF336699u);
}

TEST(Inpaint, DonorWinsOverMaskAndAnEmptyDonorFillsNothing)
{
    Image image = texture(40, 30);
    const Image original = image;
    Image mask(40, 30), donor(40, 30);
    mask.fillRect(10, 10, 20, 20, MaskValue);
    inpaint(image, mask, donor, 2); // no donor at all
    EXPECT_EQ(image.words, original.words);

    // Marked in both layers: a donor, never filled.
    donor.fillRect(5, 5, 30, 25, DonorValue);
    inpaint(image, mask, donor, 2);
    EXPECT_EQ(image.words, original.words);
}

// Where nothing is filled, nothing changes: not even alpha.
struct Untouched {
    const char* name;
    bool masked;
    bool donors;
};

class LeavesTranslucentPixels : public ::testing::TestWithParam<Untouched> {};

TEST_P(LeavesTranslucentPixels, AsTheyAreWhereNothingIsFilled)
{
    const Untouched& c = GetParam();
    Image image = texture(40, 30);
    for (std::size_t i = 0; i < image.words.size(); ++i)
        image.words[i] = (image.words[i] & 0xFFFFFFu) | static_cast<std::uint32_t>(i % 256) << 24;
    const Image original = image;
    Image mask(40, 30), donor(40, 30);
    if (c.masked)
        mask.fillRect(10, 10, 20, 20, MaskValue);
    if (c.donors)
        donor.fillRect(30, 0, 39, 29, DonorValue);
    inpaint(image, mask, donor, 2);
    EXPECT_EQ(image.words, original.words);
}

INSTANTIATE_TEST_SUITE_P(
    NothingFilled, LeavesTranslucentPixels,
    ::testing::Values(Untouched{"noMaskNoDonor", false, false},
                      Untouched{"donorsButNoMask", false, true},
                      Untouched{"maskButNoDonor", true, false}),
    [](const ::testing::TestParamInfo<Untouched>& p) { return std::string(p.param.name); });

TEST(Inpaint, CopiesTheOnlyMatchingTextureExactly)
{
    // A hole in a stripe pattern: each filled pixel continues its stripe.
    Image image(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            image.at(x, y) = (x / 3) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    const Image original = image;
    Image mask(60, 40), donor(60, 40);
    maskWithBand(mask, donor, 24, 14, 35, 25, 12);
    inpaint(image, mask, donor, 1);
    EXPECT_EQ(image.words, original.words);
}

TEST(Inpaint, IsDeterministic)
{
    Image mask(120, 90), donor(120, 90);
    maskWithBand(mask, donor, 40, 30, 89, 64, 20);
    Image a = texture(120, 90), b = texture(120, 90);
    inpaint(a, mask, donor, 3);
    inpaint(b, mask, donor, 3);
    EXPECT_EQ(a.words, b.words);
}

TEST(Inpaint, CancelStopsBeforeTheNextTargetAndStillWritesBack)
{
    Image image = texture(200, 120);
    const Image original = image;
    Image mask(200, 120), donor(200, 120);
    maskWithBand(mask, donor, 40, 20, 159, 99, 20);
    std::atomic<bool> cancel{false};
    int levelsDone = 0;
    int calls = 0;
    const bool completed = inpaintImage(image.view(), mask.view(), donor.view(), 1, cancel,
                                        [&](int) {
                                            if (++calls == 3)
                                                cancel = true;
                                        },
                                        levelsDone);
    EXPECT_FALSE(completed);
    EXPECT_EQ(calls, 3); // no report after the cancellation
    EXPECT_EQ(levelsDone, 1);
    int filled = 0, untouched = 0;
    for (int y = 20; y <= 99; ++y)
        for (int x = 40; x <= 159; ++x)
            (image.at(x, y) == original.at(x, y) ? untouched : filled)++;
    EXPECT_GT(filled, 0);
    EXPECT_GT(untouched, 0);
}

namespace {

// The process's resident memory, in bytes.
std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

using Allocator = HugePageAllocator<std::uint32_t>;
constexpr std::size_t HugeWords = Allocator::HugePage / sizeof(std::uint32_t);

} // namespace

// Every size gets memory of its own, writable to its end; large arrays start
// on a huge page boundary, and giving one back leaves its neighbours whole.
class HugePages : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HugePages, GiveWholeArraysAndTakeBackOnlyTheirOwn)
{
    const std::size_t words = GetParam();
    Allocator allocator;
    std::uint32_t* before = allocator.allocate(words);
    std::uint32_t* array = allocator.allocate(words);
    std::uint32_t* after = allocator.allocate(words);
    if (words * sizeof(std::uint32_t) >= Allocator::HugePage) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % Allocator::HugePage, 0u);
    }
    for (std::uint32_t* a : {before, array, after})
        std::fill(a, a + words, 0x5A5A5A5Au);
    allocator.deallocate(array, words);
    for (std::uint32_t* a : {before, after}) {
        std::fill(a, a + words, 0xA5A5A5A5u);
        EXPECT_EQ(a[0], 0xA5A5A5A5u);
        EXPECT_EQ(a[words - 1], 0xA5A5A5A5u);
    }
    allocator.deallocate(before, words);
    allocator.deallocate(after, words);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugePages,
                         ::testing::Values(std::size_t{1}, HugeWords - 1, HugeWords,
                                           HugeWords + 1, 3 * HugeWords + 12345));

// A large array given back leaves the process, also where the heap would have
// kept it: after a larger array of some MiB was freed, the heap serves smaller
// ones itself, and keeps one when something allocated later lies above it.
TEST(HugePages, AFreedLargeArrayLeavesTheProcess)
{
    Allocator allocator;
    const std::size_t words = 3 * HugeWords;
    allocator.deallocate(allocator.allocate(2 * words), 2 * words);
    std::uint32_t* array = allocator.allocate(words);
    std::vector<std::uint32_t> above(1024, 1u);
    std::fill(array, array + words, 7u);
    const std::size_t filled = residentBytes();
    allocator.deallocate(array, words);
    const std::size_t freed = residentBytes();
    EXPECT_GE(filled, freed + words * sizeof(std::uint32_t) / 2)
        << "resident " << filled << " bytes with the array, " << freed << " after";
    EXPECT_EQ(above[1023], 1u);
}

// The fill of a part of a photo: the part's pixels come out as the fill of
// the whole photo gives them, and nothing outside the part is read. The part
// sits in a larger buffer of noise, so that a pixel read outside it would
// change the result.
struct PartCase {
    const char* name;
    int x1, y1, x2, y2; // hole, inclusive, in an 800 x 600 photo
    int band;           // donor band around it
    int levels;
    int margin;         // the fill's first margin; 0 for its own
    bool grows;         // whether the first attempt's part is too small
};

class FillsAPart : public ::testing::TestWithParam<PartCase> {};

namespace {

// The pixels of @p r of @p photo in a buffer with @p pad pixels of noise on
// every side; part() views the photo's pixels in it.
struct PaddedPart {
    Image buffer;
    PixelRect rect;
    int pad;

    PaddedPart(const Image& photo, const PixelRect& r, int padding)
        : buffer(r.width() + 2 * padding, r.height() + 2 * padding), rect(r), pad(padding)
    {
        std::uint32_t noise = 12345;
        for (std::uint32_t& word : buffer.words) {
            noise = noise * 1103515245u + 12345u;
            word = 0xFF000000u | noise >> 8;
        }
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x)
                buffer.at(x - r.x1 + pad, y - r.y1 + pad) = photo.at(x, y);
    }
    PhotoPart part(const Image& photo)
    {
        Pixels32 view = buffer.view();
        view.bits += (pad * buffer.width + pad) * 4;
        view.width = rect.width();
        view.height = rect.height();
        return {view, rect.x1, rect.y1, photo.width, photo.height};
    }
    std::uint32_t at(int x, int y) const { return buffer.at(x - rect.x1 + pad, y - rect.y1 + pad); }
};

void expectPartEqualsWhole(const PaddedPart& part, const Image& whole)
{
    for (int y = part.rect.y1; y <= part.rect.y2; ++y)
        for (int x = part.rect.x1; x <= part.rect.x2; ++x)
            ASSERT_EQ(part.at(x, y), whole.at(x, y)) << x << "," << y;
}

} // namespace

TEST_P(FillsAPart, AsTheWholePhotoFillsIt)
{
    const PartCase& c = GetParam();
    constexpr int Width = 800, Height = 600;
    const Image photo = texture(Width, Height);
    Image mask(Width, Height), donor(Width, Height);
    maskWithBand(mask, donor, c.x1, c.y1, c.x2, c.y2, c.band);
    const FillLayers layers{mask.view(), donor.view(), 0, 0};
    static const std::atomic<bool> never{false};

    Image whole = photo;
    int levelsDone = 0;
    std::vector<int> wholeProgress;
    ASSERT_TRUE(inpaintImage(whole.view(), layers, c.levels, never,
                             [&](int v) { wholeProgress.push_back(levelsDone * 100 + v); },
                             levelsDone, c.margin));

    const PixelRect first = fillReadArea(Width, Height, layers, c.levels, c.margin);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(first.x1 >= 0 && first.y1 >= 0 && first.x2 < Width && first.y2 < Height);
    ASSERT_TRUE(first.x1 <= c.x1 - c.band || first.x1 == 0);
    ASSERT_TRUE(first.x2 >= c.x2 + c.band || first.x2 == Width - 1);

    // The part the first attempt reads: filled, or told too small.
    PaddedPart part(photo, first, 24);
    PixelRect needed;
    int neededMargin = 0;
    const PartFill result = inpaintPart(part.part(photo), layers, c.levels, never, {}, levelsDone,
                                        needed, neededMargin, {}, c.margin);
    if (!c.grows) {
        ASSERT_EQ(result, PartFill::Filled);
        EXPECT_EQ(levelsDone, c.levels);
        expectPartEqualsWhole(part, whole);
    } else {
        ASSERT_EQ(result, PartFill::NeedsMore);
        EXPECT_FALSE(part.part(photo).holds(needed));
        EXPECT_TRUE(needed.x1 <= first.x1 && needed.y1 <= first.y1 && needed.x2 >= first.x2
                    && needed.y2 >= first.y2);
        EXPECT_GT(neededMargin, 0);
        // Untouched: the fill writes only at its end.
        const PaddedPart untouched(photo, first, 24);
        EXPECT_EQ(part.buffer.words, untouched.buffer.words);

        // Asked again with what it needs, as often as it asks.
        for (int round = 0; result == PartFill::NeedsMore && round < 12; ++round) {
            PaddedPart larger(photo, needed, 24);
            const PartFill again = inpaintPart(larger.part(photo), layers, c.levels, never, {},
                                               levelsDone, needed, neededMargin, {}, neededMargin);
            if (again == PartFill::Filled) {
                expectPartEqualsWhole(larger, whole);
                break;
            }
            ASSERT_EQ(again, PartFill::NeedsMore);
            ASSERT_LT(round, 11);
        }
    }

    // With a widener, within one fill: the same pixels and the same progress.
    std::vector<PaddedPart> parts;
    parts.emplace_back(photo, first, 24);
    int widened = 0;
    std::vector<int> progress;
    const PartWidener widen = [&](const PixelRect& more, PhotoPart& into) {
        ++widened;
        parts.emplace_back(photo, more, 24);
        into = parts.back().part(photo);
        return true;
    };
    ASSERT_EQ(inpaintPart(parts.front().part(photo), layers, c.levels, never,
                          [&](int v) { progress.push_back(levelsDone * 100 + v); }, levelsDone,
                          needed, neededMargin, widen, c.margin),
              PartFill::Filled);
    EXPECT_EQ(widened > 0, c.grows);
    expectPartEqualsWhole(parts.back(), whole);
    EXPECT_EQ(progress, wholeProgress);
}

INSTANTIATE_TEST_SUITE_P(
    Holes, FillsAPart,
    ::testing::Values(PartCase{"middle", 380, 280, 420, 300, 12, 2, 0, false},
                      PartCase{"middleOneLevel", 390, 290, 410, 300, 6, 1, 0, false},
                      PartCase{"middleThreeLevels", 360, 260, 440, 330, 16, 3, 0, false},
                      PartCase{"middleFourLevels", 330, 250, 470, 350, 20, 4, 0, false},
                      PartCase{"leftBorder", 0, 280, 30, 310, 10, 2, 0, false},
                      PartCase{"rightBorder", 770, 280, 799, 310, 10, 2, 0, false},
                      PartCase{"topBorder", 380, 0, 420, 25, 10, 2, 0, false},
                      PartCase{"bottomBorder", 380, 575, 420, 599, 10, 2, 0, false},
                      PartCase{"topLeftCorner", 0, 0, 30, 20, 10, 2, 0, false},
                      PartCase{"topRightCorner", 770, 0, 799, 20, 10, 2, 0, false},
                      PartCase{"bottomLeftCorner", 0, 580, 30, 599, 10, 2, 0, false},
                      PartCase{"bottomRightCorner", 770, 580, 799, 599, 10, 2, 0, false},
                      PartCase{"bandReachesTheBorder", 12, 200, 50, 230, 30, 2, 0, false},
                      PartCase{"growsFromASmallMargin", 380, 280, 420, 300, 12, 2, 2, true},
                      PartCase{"growsAtABorder", 0, 280, 30, 310, 10, 2, 3, true}),
    [](const ::testing::TestParamInfo<PartCase>& p) { return std::string(p.param.name); });
