// The operating system calls: mappings that are whole, zeroed and where they
// were asked to start; stop signals that reach the handler once.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <signal.h>

using namespace tessaly::platform;

namespace {

struct MappingCase {
    const char* name;
    std::size_t bytes;
    PageStart start;
};

class Mappings : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mappings, AreZeroedWritableAndStartWhereAsked)
{
    const MappingCase& c = GetParam();
    auto* bytes = static_cast<unsigned char*>(mapPages(c.bytes, c.start));
    ASSERT_NE(bytes, nullptr);
    if (c.start == PageStart::HugePageBoundary) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % HugePageSize, 0u);
    }
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[c.bytes / 2], 0);
    EXPECT_EQ(bytes[c.bytes - 1], 0);
    std::memset(bytes, 0xA5, c.bytes); // every byte is ours to write
    EXPECT_EQ(bytes[c.bytes - 1], 0xA5);
    unmapPages(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Mappings,
    ::testing::Values(MappingCase{"OnePage", 4096, PageStart::AnyPage},
                      MappingCase{"OddLength", 3 * 4096 + 5, PageStart::AnyPage},
                      MappingCase{"OneHugePage", HugePageSize, PageStart::HugePageBoundary},
                      MappingCase{"ThreeHugePages", 3 * HugePageSize, PageStart::HugePageBoundary}),
    [](const ::testing::TestParamInfo<MappingCase>& row) { return row.param.name; });

TEST(Mappings, NothingIsMappedForNoBytesOrTooMany)
{
    EXPECT_EQ(mapPages(0), nullptr);
    EXPECT_EQ(mapPages(static_cast<std::size_t>(-1), PageStart::HugePageBoundary), nullptr);
    unmapPages(nullptr, 4096); // ignored
}

TEST(Prefetch, AcceptsAnyAddress)
{
    int value = 7;
    prefetch(&value);
    prefetch(nullptr); // a hint only: nothing is read
    EXPECT_EQ(value, 7);
}

std::atomic<int> stopsSeen{0};
std::atomic<int> lastSignal{0};

extern "C" void countStop(int signal)
{
    stopsSeen.fetch_add(1);
    lastSignal.store(signal);
}

class StopSignals : public ::testing::TestWithParam<int> {};

TEST_P(StopSignals, ReachTheHandlerOnceThenEndTheProgram)
{
    const int signal = GetParam();
    stopsSeen = 0;
    lastSignal = 0;
    ASSERT_TRUE(onStopSignals(countStop));
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_EQ(stopsSeen.load(), 1);
    EXPECT_EQ(lastSignal.load(), signal);

    // The handler was reset to the default action: a second signal would end
    // the program. Asked, not raised.
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals, ::testing::Values(SIGINT, SIGTERM));

} // namespace
