#include "app/jpegscans.h"

#include <cstring>

namespace tessaly {

int jpegScanCount(const uchar* data, qint64 size)
{
    int scans = 0;
    qint64 i = 2; // past the start-of-image marker
    while (i + 1 < size) {
        if (data[i] != 0xFF || data[i + 1] == 0xFF) {
            ++i; // fill bytes, and stray bytes the decoder skips too
            continue;
        }
        const uchar marker = data[i + 1];
        if (marker == 0xD9) // end of image
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2; // markers without a length
            continue;
        }
        if (i + 3 >= size)
            break;
        i += 2 + (qint64(data[i + 2]) << 8 | data[i + 3]);
        if (marker != 0xDA)
            continue;
        ++scans;
        // The scan's coded data runs to the next marker: an 0xFF followed by
        // anything but a stuffed zero or a restart marker.
        while (i + 1 < size) {
            const auto* next = static_cast<const uchar*>(
                std::memchr(data + i, 0xFF, std::size_t(size - i - 1)));
            if (!next)
                return scans;
            i = next - data;
            const uchar after = data[i + 1];
            if (after != 0x00 && !(after >= 0xD0 && after <= 0xD7))
                break;
            i += 2;
        }
    }
    return scans;
}

} // namespace tessaly
