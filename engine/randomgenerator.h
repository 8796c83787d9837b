#pragma once

#include <cstdint>

namespace tessaly {

/**
 * The engine's pseudo-random generator: a multiply-with-carry recurrence on a
 * 64-bit state (the one OpenCV's cv::RNG uses in its default state). Every
 * shuffle and every random search starts a fresh generator, so a fill never
 * depends on what ran before it.
 */
class RandomGenerator {
public:
    std::uint32_t next()
    {
        state_ = (state_ & 0xFFFFFFFFu) * 4164903690u + (state_ >> 32);
        return static_cast<std::uint32_t>(state_);
    }

    /// An index into a list of @p n entries, n > 0.
    std::uint32_t index(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t state_ = 0xFFFFFFFFu;
};

} // namespace tessaly
