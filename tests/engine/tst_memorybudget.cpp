// What a fill needs in memory, how many photos fit at once, and a fill that
// cannot have its memory.
#include "engine/inpaint.h"
#include "engine/memorybudget.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace tessaly;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

struct AtOnceCase {
    const char* name;
    int requested;
    int cores;
    std::uint64_t available;
    std::uint64_t perPhoto;
    int expected;
};

class PhotosAtOnce : public ::testing::TestWithParam<AtOnceCase> {};

// A layer of @p width words, every row the same: rows share one buffer.
struct RepeatedRow {
    std::vector<std::uint32_t> words;
    ConstPixels32 view(int height) const
    {
        return {reinterpret_cast<const unsigned char*>(words.data()),
                static_cast<int>(words.size()), height, 0};
    }
};

} // namespace

TEST_P(PhotosAtOnce, NoMoreThanTheCoresAndTheMemoryAllow)
{
    const AtOnceCase& c = GetParam();
    EXPECT_EQ(photosAtOnce(c.requested, c.cores, c.available, c.perPhoto), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhotosAtOnce,
    ::testing::Values(
        AtOnceCase{"asRequested", 2, 4, 64000 * MiB, 500 * MiB, 2},
        AtOnceCase{"moreJobsThanCores", 256, 2, 64000 * MiB, 500 * MiB, 2},
        AtOnceCase{"asManyAsFit", 4, 8, 3000 * MiB, 1400 * MiB, 2},
        AtOnceCase{"oneEvenWhenNoneFits", 4, 8, 1000 * MiB, 1400 * MiB, 1},
        AtOnceCase{"unknownMemoryLimitsNothing", 3, 4, 0, 1400 * MiB, 3},
        AtOnceCase{"noCoresCountedIsOne", 3, 0, 64000 * MiB, 1 * MiB, 1}),
    [](const ::testing::TestParamInfo<AtOnceCase>& p) { return std::string(p.param.name); });

struct StartCase {
    const char* name;
    int filling;
    int atOnce;
    std::uint64_t available;
    std::uint64_t perPhoto;
    bool mayStart;
};

class MayStartAnother : public ::testing::TestWithParam<StartCase> {};

TEST_P(MayStartAnother, WhileThePlacesAndTheMemoryNowAllow)
{
    const StartCase& c = GetParam();
    EXPECT_EQ(mayStartAnother(c.filling, c.atOnce, c.available, c.perPhoto), c.mayStart);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MayStartAnother,
    ::testing::Values(
        StartCase{"theFirstAlways", 0, 2, 100 * MiB, 1400 * MiB, true},
        StartCase{"aSecondWhereItFits", 1, 2, 2000 * MiB, 1400 * MiB, true},
        StartCase{"noSecondWhereMemoryWasTakenMeanwhile", 1, 2, 1000 * MiB, 1400 * MiB, false},
        StartCase{"noMoreThanThePlaces", 2, 2, 64000 * MiB, 1400 * MiB, false},
        StartCase{"unknownMemoryLimitsNothing", 1, 2, 0, 1400 * MiB, true}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

TEST(MemoryBudget, TheSystemTellsItsCoresAndMemory)
{
    EXPECT_GE(processorCores(), 1);
#if defined(__linux__)
    EXPECT_GT(availableMemory(), 0u);
#endif
}

// The estimate follows the hole and its band, not the photo around them:
// the same stamp in a photo a hundred times larger needs the same memory.
TEST(FillMemoryEstimate, FollowsTheBandNotThePhoto)
{
    const int side = 100;
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(side * side), 0);
    std::vector<std::uint32_t> donor(mask.size(), DonorValue);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) {
            mask[static_cast<std::size_t>(y * side + x)] = MaskValue;
            donor[static_cast<std::size_t>(y * side + x)] = 0;
        }
    const auto layers = [&](int left, int top) {
        return FillLayers{{reinterpret_cast<const unsigned char*>(mask.data()), side, side, side * 4},
                          {reinterpret_cast<const unsigned char*>(donor.data()), side, side, side * 4},
                          left, top};
    };
    const std::size_t small = fillMemoryEstimate(1000, 800, layers(450, 350), 1);
    const std::size_t large = fillMemoryEstimate(10000, 8000, layers(4950, 3950), 1);
    EXPECT_GT(small, 0u);
    EXPECT_EQ(small, large);
    // Nothing masked or donated: nothing to fill, nothing allocated.
    std::fill(mask.begin(), mask.end(), 0u);
    std::fill(donor.begin(), donor.end(), 0u);
    EXPECT_EQ(fillMemoryEstimate(1000, 800, layers(450, 350), 1), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_NO_ADDRESS_LIMIT 1
#endif
#endif

// Memory that cannot be had ends the fill with std::bad_alloc, whichever
// library asked for it, and the photo is left as it was.
TEST(FillMemory, AFailedAllocationThrowsBadAllocAndLeavesThePhoto)
{
#if !defined(__linux__) || defined(TESSALY_NO_ADDRESS_LIMIT)
    GTEST_SKIP() << "needs an address space limit";
#else
    const int width = 3000, height = 2000;
    std::vector<std::uint32_t> photo(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < photo.size(); ++i)
        photo[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    const std::vector<std::uint32_t> original = photo;
    // A wire down column 1500, donors everywhere else: the fill's window is
    // the whole photo, tens of megabytes, while the layers are one row each.
    RepeatedRow mask{std::vector<std::uint32_t>(static_cast<std::size_t>(width), 0)};
    RepeatedRow donor{std::vector<std::uint32_t>(static_cast<std::size_t>(width), DonorValue)};
    mask.words[1500] = MaskValue;
    donor.words[1500] = 0;
    const FillLayers layers{mask.view(height), donor.view(height), 0, 0};
    ASSERT_GT(fillMemoryEstimate(width, height, layers, 2), std::size_t{24} * MiB);

    // Room for a few megabytes more than the process holds now.
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE))
                   + 8 * MiB;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const std::atomic<bool> cancel{false};
    int levelsDone = 0;
    bool threwBadAlloc = false;
    try {
        inpaintImage({reinterpret_cast<unsigned char*>(photo.data()), width, height, width * 4},
                     layers, 2, cancel, nullptr, levelsDone);
    } catch (const std::bad_alloc&) {
        threwBadAlloc = true;
    } catch (...) {
    }
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_TRUE(threwBadAlloc);
    EXPECT_TRUE(photo == original);
#endif
}

namespace {

// A photo with a hole of some shape and donors all around it, as the run
// hands them to the engine: the layers at two bits a pixel.
enum class Hole { DiagonalWire, VerticalWire, Ellipse, CornerStamp };

struct HoleCase {
    const char* name;
    int width;
    int height;
    Hole hole;
};

struct HoleFill {
    std::vector<std::uint32_t> photo;
    std::vector<std::uint8_t> packed;
    FillLayers layers;
    int levelCount = 1;
};

// The layers of @p c, and the photo when @p withPhoto.
HoleFill holeFill(const HoleCase& c, bool withPhoto)
{
    HoleFill fill;
    const auto w = static_cast<std::size_t>(c.width);
    fill.photo.resize(withPhoto ? w * static_cast<std::size_t>(c.height) : 0);
    for (std::size_t i = 0; i < fill.photo.size(); ++i)
        fill.photo[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
    const std::size_t packedWidth = (w + 3) / 4;
    fill.packed.resize(packedWidth * static_cast<std::size_t>(c.height));
    std::vector<std::uint8_t> roles(w);
    PixelRect holeRect;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            bool masked = false;
            const double cx = c.width / 2.0, cy = c.height / 2.0;
            switch (c.hole) {
            case Hole::DiagonalWire: // 8 pixels across the line corner to corner
                masked = std::abs(static_cast<double>(y) * (c.width - 1)
                                  - static_cast<double>(x) * (c.height - 1))
                         <= 4.0 * std::hypot(c.width - 1.0, c.height - 1.0);
                break;
            case Hole::VerticalWire:
                masked = x >= c.width / 3 && x < c.width / 3 + 8;
                break;
            case Hole::Ellipse: // 300 x 200 in the middle
                masked = (x - cx) * (x - cx) / (150.0 * 150.0) + (y - cy) * (y - cy) / (100.0 * 100.0) <= 1.0;
                break;
            case Hole::CornerStamp: // 300 x 60 near the bottom right corner
                masked = x >= c.width - 400 && x < c.width - 100 && y >= c.height - 140 && y < c.height - 80;
                break;
            }
            roles[static_cast<std::size_t>(x)] = masked ? MaskedBit : 0;
            if (masked)
                holeRect = holeRect.united({x, y, x, y});
        }
        packRoles(roles.data(), c.width, fill.packed.data() + static_cast<std::size_t>(y) * packedWidth);
    }
    // Donors: the hole's rectangle grown by a third of its larger side.
    const int band = std::max(holeRect.width(), holeRect.height()) / 3;
    for (int y = 0; y < c.height; ++y) {
        std::uint8_t* row = fill.packed.data() + static_cast<std::size_t>(y) * packedWidth;
        for (int x = 0; x < c.width; ++x) {
            const auto byte = static_cast<std::size_t>(x / 4);
            const int shift = 2 * (x % 4);
            const bool masked = ((row[byte] >> shift) & 3) == MaskedBit;
            const bool near = x >= holeRect.x1 - band && x <= holeRect.x2 + band
                           && y >= holeRect.y1 - band && y <= holeRect.y2 + band;
            if (near && !masked)
                row[byte] = static_cast<std::uint8_t>(row[byte] | (DonorBit << shift));
        }
    }
    fill.layers.packedRoles = {fill.packed.data(), c.width, c.height,
                               static_cast<std::ptrdiff_t>(packedWidth)};
    fill.levelCount = levelCountFor(holeRect);
    return fill;
}

#if defined(__linux__) && !defined(TESSALY_NO_ADDRESS_LIMIT)
// A line of /proc/self/status in KiB, or -1.
long statusKiB(const char* key)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, key, length) == 0)
            value = std::atol(line + length);
    }
    std::fclose(status);
    return value;
}

// Lowers the peak resident memory to what the process holds now.
bool resetPeakMemory()
{
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}
#endif

class FillMemoryEstimateOf : public ::testing::TestWithParam<HoleCase> {};

} // namespace

// The estimate the run plans with is never below what a fill takes (its peak
// resident memory over what the process held before), and not much above it.
TEST_P(FillMemoryEstimateOf, IsCloseToWhatTheFillTakesButNeverBelow)
{
#if !defined(__linux__) || defined(TESSALY_NO_ADDRESS_LIMIT)
    GTEST_SKIP() << "needs the process's peak resident memory, without a sanitizer's";
#else
    const HoleCase& c = GetParam();
    HoleFill fill = holeFill(c, true);
    const std::size_t estimate = fillMemoryEstimate(c.width, c.height, fill.layers, fill.levelCount);
    const long before = statusKiB("VmRSS:");
    if (before < 0 || !resetPeakMemory() || statusKiB("VmHWM:") > before + 1024)
        GTEST_SKIP() << "the peak resident memory cannot be reset here";
    const std::atomic<bool> cancel{false};
    int levelsDone = 0;
    ASSERT_TRUE(inpaintImage({reinterpret_cast<unsigned char*>(fill.photo.data()), c.width,
                              c.height, c.width * 4},
                             fill.layers, fill.levelCount, cancel, nullptr, levelsDone));
    const auto used = static_cast<std::size_t>(statusKiB("VmHWM:") - before) * 1024;
    EXPECT_GE(estimate, used);
    // Huge pages the arrays are rounded up to may not be given; small fills
    // reuse memory the process holds already; the allowance for OpenCV's
    // worker threads grows with the cores.
    const auto threads = static_cast<std::size_t>(std::max(cv::getNumThreads(), 1));
    EXPECT_LE(estimate, used + used / 4 + 12 * MiB + threads * MiB);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Holes, FillMemoryEstimateOf,
    ::testing::Values(HoleCase{"diagonalWire", 3000, 2000, Hole::DiagonalWire},
                      HoleCase{"verticalWire", 3000, 2000, Hole::VerticalWire},
                      HoleCase{"ellipse", 2000, 1500, Hole::Ellipse},
                      HoleCase{"cornerStamp", 3000, 2000, Hole::CornerStamp}),
    [](const ::testing::TestParamInfo<HoleCase>& p) { return std::string(p.param.name); });

// A thin wire from corner to corner has a band that covers the whole photo:
// the largest fill a thin mask makes. The run holds the decoded photo (four
// bytes a pixel) beside it, and the program itself, the mask and the writer
// take some more: for a job to stay within three times the decoded photo,
// the fill may take at most 1.6 times the photo.
TEST(FillMemoryEstimate, AWireAcrossThePhotoTakesAtMostOnePhotoAndThreeFifths)
{
    const HoleCase c{"diagonalWire", 6000, 4000, Hole::DiagonalWire};
    const HoleFill fill = holeFill(c, false);
    const std::size_t photo = 4 * static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    EXPECT_LE(fillMemoryEstimate(c.width, c.height, fill.layers, fill.levelCount), photo / 5 * 8);
}
