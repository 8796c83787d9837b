#pragma once

#include <cstddef>
#include <cstdint>

/**
 * The few calls Tessaly makes to the operating system beyond what Qt and the
 * C++ library give: page mapping, cache prefetch, stop signals, and how much
 * memory and how many cores the process may use. Tessaly
 * runs on Linux and other POSIX systems only; keeping these calls here means
 * a port to another system touches this file and platform.cpp, nothing else.
 *
 * Knows no Qt, so that the engine, the application and the command line can
 * all use it.
 */
namespace tessaly::platform {

/// The size of a transparent huge page on x86-64 and most arm64 systems.
constexpr std::size_t HugePageSize = std::size_t(2) << 20;

/// Where the first byte of a mapping may lie.
enum class PageStart {
    AnyPage,           ///< at any page boundary the system chooses
    HugePageBoundary,  ///< on a HugePageSize boundary, so that every huge page is whole
};

/**
 * @p bytes of fresh private read-write memory, zero-filled, advised to be
 * backed by transparent huge pages; null when the system refuses or @p bytes
 * is 0. The caller owns the mapping and gives it back with unmapPages() with
 * the same @p bytes. With PageStart::HugePageBoundary @p bytes should be a
 * multiple of HugePageSize, or the last huge page is only partly used.
 * Thread-safe.
 */
void* mapPages(std::size_t bytes, PageStart start = PageStart::AnyPage);

/// Gives back a mapping made by mapPages() of @p bytes. Null is ignored.
void unmapPages(void* address, std::size_t bytes) noexcept;

/// Advises the system to back the whole huge pages inside the @p bytes at
/// @p address with transparent huge pages: memory not touched yet (a large
/// block fresh from malloc) then costs a page fault per huge page instead
/// of one per small page. Only advice; harmless on memory in use.
void adviseHugePages(void* address, std::size_t bytes) noexcept;

/// Asks the processor to bring the cache line at @p address closer for a
/// read soon. Only a hint: any address may be given, none is read.
inline void prefetch(const void* address) noexcept
{
    __builtin_prefetch(address);
}

/// A function called on a stop signal, with the signal's number. It runs in
/// a signal handler: it may only do what is safe there (store a lock-free
/// atomic, for instance).
using StopHandler = void (*)(int);

/**
 * Installs @p handler for the signals that ask a program to stop: interrupt
 * (Ctrl-C) and terminate. The handler is reset to the default action when it
 * runs, so a second signal ends the program at once, as a user pressing
 * Ctrl-C twice expects. False when the system refused either signal.
 */
bool onStopSignals(StopHandler handler);

/// The memory the system could give this process now without swapping, in
/// bytes (MemAvailable where the system tells it, else the free physical
/// memory); 0 when it cannot be found out.
std::uint64_t availableMemory();

/// The processor cores this process may run on, which a container or taskset
/// may make fewer than the machine's; at least 1.
int processorCores();

} // namespace tessaly::platform
