#include "engine/memorybudget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace tessaly {

std::uint64_t availableMemory()
{
#if defined(__linux__)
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
#endif
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
#endif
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

int photosAtOnce(int requested, int cores, std::uint64_t available, std::uint64_t perPhoto)
{
    int count = std::max(1, std::min(requested, std::max(cores, 1)));
    if (available > 0 && perPhoto > 0) {
        const std::uint64_t fit = available / perPhoto;
        if (fit < static_cast<std::uint64_t>(count))
            count = static_cast<int>(fit);
    }
    return std::max(count, 1);
}

bool mayStartAnother(int filling, int atOnce, std::uint64_t available, std::uint64_t perPhoto)
{
    if (filling <= 0)
        return true;
    if (filling >= atOnce)
        return false;
    return available == 0 || available >= perPhoto;
}

} // namespace tessaly
