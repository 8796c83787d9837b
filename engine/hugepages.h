#pragma once

#include <cstddef>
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
            p = std::aligned_alloc(HugePage, (bytes + HugePage - 1) / HugePage * HugePage);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            if (p)
                ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
        } else {
            p = std::malloc(bytes == 0 ? 1 : bytes);
        }
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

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
