#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace tessaly {

// What the system has to give, asked of the system itself.
using platform::availableMemory;
using platform::processorCores;

/**
 * @brief How many photos to fill at the same time.
 *
 * As many as @p requested, but no more than the @p cores (a fill keeps a core
 * busy: more at once would only add their memory) and no more than fit in
 * @p available bytes at @p perPhoto bytes each. At least one, whatever the
 * memory says: a photo that does not fit alone is still tried, and a failed
 * allocation ends that photo only. An @p available of 0 (unknown) limits
 * nothing.
 */
int photosAtOnce(int requested, int cores, std::uint64_t available, std::uint64_t perPhoto);

/**
 * @brief Whether one more photo may start filling while @p filling others
 * are: always when none is; otherwise while fewer than @p atOnce are and the
 * memory @p available now holds another @p perPhoto bytes. Asked before each
 * photo, so that a run slows down when other programs take memory meanwhile.
 * An @p available of 0 (unknown) limits nothing.
 */
bool mayStartAnother(int filling, int atOnce, std::uint64_t available, std::uint64_t perPhoto);

} // namespace tessaly
