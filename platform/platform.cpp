#include "platform/platform.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <thread>

#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tessaly::platform {

namespace {

// @p bytes mapped so that the start lies on a huge page boundary: one huge
// page more is mapped and the ends beyond the boundaries given back.
void* mapOnHugePageBoundary(std::size_t bytes)
{
    if (bytes > static_cast<std::size_t>(-1) - HugePageSize)
        return nullptr;
    void* mapped = ::mmap(nullptr, bytes + HugePageSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<unsigned char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t before = (HugePageSize - address % HugePageSize) % HugePageSize;
    if (before > 0)
        ::munmap(start, before);
    const std::size_t after = HugePageSize - before;
    if (after > 0)
        ::munmap(start + before + bytes, after);
    return start + before;
}

} // namespace

void* mapPages(std::size_t bytes, PageStart start)
{
    if (bytes == 0)
        return nullptr;
    void* address = nullptr;
    if (start == PageStart::HugePageBoundary) {
        address = mapOnHugePageBoundary(bytes);
    } else {
        address = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address == MAP_FAILED)
            address = nullptr;
    }
#if defined(MADV_HUGEPAGE)
    // Only advice: a system without transparent huge pages maps small ones.
    if (address)
        ::madvise(address, bytes, MADV_HUGEPAGE);
#endif
    return address;
}

void unmapPages(void* address, std::size_t bytes) noexcept
{
    if (address)
        ::munmap(address, bytes);
}

void adviseHugePages(void* address, std::size_t bytes) noexcept
{
#if defined(MADV_HUGEPAGE)
    const auto first = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t start = (first + HugePageSize - 1) / HugePageSize * HugePageSize;
    const std::uintptr_t end = (first + bytes) / HugePageSize * HugePageSize;
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)address;
    (void)bytes;
#endif
}

bool onStopSignals(StopHandler handler)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    const bool interrupt = ::sigaction(SIGINT, &action, nullptr) == 0;
    const bool terminate = ::sigaction(SIGTERM, &action, nullptr) == 0;
    return interrupt && terminate;
}

std::uint64_t availableMemory()
{
    // MemAvailable counts the page cache the system would give up, which
    // free memory alone does not.
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(meminfo);
        if (found)
            return static_cast<std::uint64_t>(kib) * 1024u;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return 0;
}

int processorCores()
{
#if defined(__linux__)
    // The cores this process may use, which a container or taskset may make
    // fewer than the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

} // namespace tessaly::platform
