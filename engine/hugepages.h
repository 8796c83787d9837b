#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace tessaly {

/**
 * Allocates large arrays on 2 MiB boundaries and asks the system to back them
 * with transparent huge pages. The fill reads its planes around targets in a
 * random order, row by row, and a window's row is longer than a 4 KB page:
 * with small pages nearly every row read costs an address translation miss,
 * which on virtual machines is a walk through two sets of page tables.
 * Small arrays come from the heap as usual.
 *
 * A large array is mapped on its own and unmapped when freed. From
 * the heap, arrays of some MiB that the levels give back stayed in the
 * process (the heap's threshold for mapping rises with what is freed), some
 * 28 MiB at the peak of a fill across a 24-megapixel photo.
 */
template <class T>
struct HugePageAllocator {
    using value_type = T;

    static constexpr std::size_t HugePage = platform::HugePageSize;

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
        if (bytes >= HugePage)
            p = platform::mapPages(rounded(bytes), platform::PageStart::HugePageBoundary);
        else
            p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= HugePage)
            platform::unmapPages(p, rounded(n * sizeof(T)));
        else
            std::free(p);
    }

    /// @p bytes rounded up to whole huge pages.
    static std::size_t rounded(std::size_t bytes)
    {
        return (bytes + HugePage - 1) / HugePage * HugePage;
    }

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
