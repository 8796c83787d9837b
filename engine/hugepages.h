#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessaly {

/**
 * Allocates large arrays on 2 MiB boundaries and asks the system to back them
 * with transparent huge pages. The fill reads its planes around targets in a
 * random order, row by row, and a window's row is longer than a 4 KB page:
 * with small pages nearly every row read costs an address translation miss,
 * which on virtual machines is a walk through two sets of page tables.
 * Small arrays come from the heap as usual.
 *
 * On Linux a large array is mapped on its own and unmapped when freed. From
 * the heap, arrays of some MiB that the levels give back stayed in the
 * process (the heap's threshold for mapping rises with what is freed), some
 * 28 MiB at the peak of a fill across a 24-megapixel photo.
 */
template <class T>
struct HugePageAllocator {
    using value_type = T;

    static constexpr std::size_t HugePage = std::size_t(2) << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (bytes >= HugePage) {
#if defined(__linux__)
            p = mapAligned(rounded(bytes));
#else
            p = std::aligned_alloc(HugePage, rounded(bytes));
#endif
        } else {
            p = std::malloc(bytes == 0 ? 1 : bytes);
        }
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
#if defined(__linux__)
        if (n * sizeof(T) >= HugePage) {
            ::munmap(p, rounded(n * sizeof(T)));
            return;
        }
#else
        (void)n;
#endif
        std::free(p);
    }

    /// @p bytes rounded up to whole huge pages.
    static std::size_t rounded(std::size_t bytes)
    {
        return (bytes + HugePage - 1) / HugePage * HugePage;
    }

#if defined(__linux__)
    // @p bytes (whole huge pages) of fresh pages on a huge page boundary, or
    // null. One huge page more is mapped and the ends beyond the boundaries
    // given back.
    static void* mapAligned(std::size_t bytes)
    {
        if (bytes > static_cast<std::size_t>(-1) - HugePage)
            return nullptr;
        void* mapped = ::mmap(nullptr, bytes + HugePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        auto* start = static_cast<unsigned char*>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        const std::size_t before = (HugePage - address % HugePage) % HugePage;
        if (before > 0)
            ::munmap(start, before);
        const std::size_t after = HugePage - before;
        if (after > 0)
            ::munmap(start + before + bytes, after);
#if defined(MADV_HUGEPAGE)
        ::madvise(start + before, bytes, MADV_HUGEPAGE);
#endif
        return start + before;
    }
#endif

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const HugePageAllocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace tessaly
