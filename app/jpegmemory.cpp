// The memory of libjpeg's large objects, supplied by this program.
//
// libjpeg leaves the allocation of its objects to a small system-dependent
// layer: jpeg_get_large() and jpeg_free_large() (its jmemsys.h) fetch and
// return each large pool, and a program may supply them itself. Ours maps
// the objects of a megabyte and more on their own, in transparent huge
// pages where the system offers them (platform::mapPages()): a 24-megapixel
// photo's coefficient arrays, which reading its blocks allocates and clears
// whole, then cost some forty page faults instead of eighteen thousand. The
// smaller objects, and any the system will not map, come from malloc as in
// libjpeg's own layer. These definitions take the place of the library's
// for every libjpeg user in the process, the decoder included; they are
// thread-safe, as libjpeg's are.
#include "platform/platform.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <jpeglib.h>

namespace {

// From this size on an object is mapped on its own.
constexpr std::size_t MappedFrom = std::size_t(1) << 20;

// The mapped objects and their lengths: libjpeg gives back a pool with a
// size that may differ from the one it asked for by its alignment slack, so
// the length mapped is remembered, and so is which objects malloc made.
struct MappedObjects {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> lengths;
};

MappedObjects& mappedObjects()
{
    // Never destroyed: a decoder on another thread may free its pools while
    // the program ends.
    static auto* objects = new MappedObjects;
    return *objects;
}

} // namespace

extern "C" {

void* jpeg_get_large(j_common_ptr cinfo, std::size_t sizeofobject);
void jpeg_free_large(j_common_ptr cinfo, void* object, std::size_t sizeofobject);

void* jpeg_get_large(j_common_ptr, std::size_t sizeofobject)
{
    using tessaly::platform::HugePageSize;
    if (sizeofobject >= MappedFrom) {
        // Whole huge pages: the last one is otherwise left to small pages.
        const std::size_t length = (sizeofobject + HugePageSize - 1) / HugePageSize * HugePageSize;
        if (void* pages = tessaly::platform::mapPages(
                length, tessaly::platform::PageStart::HugePageBoundary)) {
            MappedObjects& objects = mappedObjects();
            try {
                const std::lock_guard<std::mutex> lock(objects.mutex);
                objects.lengths.emplace(pages, length);
                return pages;
            } catch (...) {
                // No room to note it: malloc's memory serves instead.
                tessaly::platform::unmapPages(pages, length);
            }
        }
    }
    return std::malloc(sizeofobject);
}

void jpeg_free_large(j_common_ptr, void* object, std::size_t)
{
    std::size_t length = 0;
    {
        MappedObjects& objects = mappedObjects();
        const std::lock_guard<std::mutex> lock(objects.mutex);
        const auto found = objects.lengths.find(object);
        if (found != objects.lengths.end()) {
            length = found->second;
            objects.lengths.erase(found);
        }
    }
    if (length > 0)
        tessaly::platform::unmapPages(object, length);
    else
        std::free(object);
}

} // extern "C"
