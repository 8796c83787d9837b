#pragma once

namespace tessaly {

/**
 * @brief Keeps libjpeg's large mappings for reuse while it lives.
 *
 * The coefficient arrays of a photo read as its blocks are mapped on their
 * own (jpegmemory.cpp); mapping them anew for every photo has the kernel
 * clear each page again. While at least one object of this class lives, a
 * mapping libjpeg gives back is kept, a few at most, for the next photo's;
 * once the last one is gone, every kept mapping is given back to the
 * system, so that a long-lived window holds none between runs. Thread-safe.
 */
class JpegMappingsKept {
public:
    JpegMappingsKept();
    ~JpegMappingsKept();
    JpegMappingsKept(const JpegMappingsKept&) = delete;
    JpegMappingsKept& operator=(const JpegMappingsKept&) = delete;
};

} // namespace tessaly
