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
// libjpeg's own layer. While a JpegMappingsKept lives (a run), a mapping
// given back is kept, a few at most, for the next object of its size: a run
// that keeps JPEG blocks reads one photo's coefficients after another, and mapping anew has the kernel clear every
// page again, which cost it a third more processor time than the run that
// decodes its photos (libjpeg clears the coefficient arrays itself). These
// definitions take the place of the library's for every libjpeg user in the
// process, the decoder included; they are thread-safe, as libjpeg's are.
#include "app/jpegmemory.h"

#include "platform/platform.h"

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

// From this size on an object is mapped on its own.
constexpr std::size_t MappedFrom = std::size_t(1) << 20;

// The mappings kept for reuse: enough for the coefficients of two 24-megapixel
// photos at 4:4:4 (two jobs), three arrays each.
constexpr std::size_t MaxSpareMappings = 6;
constexpr std::size_t MaxSpareBytes = std::size_t(320) << 20;

// The mapped objects and their lengths: libjpeg gives back a pool with a
// size that may differ from the one it asked for by its alignment slack, so
// the length mapped is remembered, and so is which objects malloc made.
struct MappedObjects {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> lengths;
    /// Mappings given back, kept for the next object of about their length.
    std::vector<std::pair<void*, std::size_t>> spare;
    std::size_t spareBytes = 0;
    /// The JpegMappingsKept alive: spares are kept only while there is one.
    int keepers = 0;

    /// A spare mapping of at least @p length bytes and not much more, taken
    /// out of the spares; null when none fits. Called with the mutex held.
    void* takeSpare(std::size_t length)
    {
        for (std::size_t i = 0; i < spare.size(); ++i) {
            if (spare[i].second >= length && spare[i].second - length <= length / 8) {
                void* pages = spare[i].first;
                lengths.emplace(pages, spare[i].second);
                spareBytes -= spare[i].second;
                spare.erase(spare.begin() + static_cast<std::ptrdiff_t>(i));
                return pages;
            }
        }
        return nullptr;
    }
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
        try {
            MappedObjects& objects = mappedObjects();
            const std::lock_guard<std::mutex> lock(objects.mutex);
            if (void* pages = objects.takeSpare(length))
                return pages;
        } catch (...) {
            // No room to note it: a new mapping, or malloc's memory, serves.
        }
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
            if (objects.keepers > 0 && objects.spare.size() < MaxSpareMappings
                && objects.spareBytes + length <= MaxSpareBytes) {
                try {
                    objects.spare.emplace_back(object, length);
                    objects.spareBytes += length;
                    return;
                } catch (...) {
                    // No room to keep it: given back below.
                }
            }
        }
    }
    if (length > 0)
        tessaly::platform::unmapPages(object, length);
    else
        std::free(object);
}

} // extern "C"

namespace tessaly {

JpegMappingsKept::JpegMappingsKept()
{
    MappedObjects& objects = mappedObjects();
    const std::lock_guard<std::mutex> lock(objects.mutex);
    ++objects.keepers;
}

JpegMappingsKept::~JpegMappingsKept()
{
    std::vector<std::pair<void*, std::size_t>> given;
    {
        MappedObjects& objects = mappedObjects();
        const std::lock_guard<std::mutex> lock(objects.mutex);
        if (--objects.keepers > 0)
            return;
        given.swap(objects.spare);
        objects.spareBytes = 0;
    }
    for (const auto& [pages, length] : given)
        tessaly::platform::unmapPages(pages, length);
}

} // namespace tessaly
