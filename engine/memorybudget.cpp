/*
 * Sizes the number of photo fills that run together from the cores and free memory, then checks
 * each new start against the memory free at that moment.
 */
#include "engine/memorybudget.h"

#include <algorithm>

namespace tessaly {

int photosAtOnce(int requested, int cores, std::uint64_t available, std::uint64_t perPhoto)
{
    int count = std::max(1, std::min(requested, std::max(cores, 1)));
    if (available > 0 && perPhoto > 0) {
        // For example, 10 bytes free at 3 a photo fits 3, so 8 requested on 8 cores gives 3; a fit
        // of 0 still ends as 1 below.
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
