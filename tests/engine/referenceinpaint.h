#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/**
 * A plain, unoptimised second implementation of the inpainting engine, kept
 * in the tests as the yardstick for the real one: every step is written out
 * the slow, obvious way (a cell lookup with bounds checks for every access, a
 * walker stepping one unit at a time, candidates scored one by one), so that
 * the arithmetic can be read off the code. The engine must give the same
 * pixels and the same progress values on every input.
 */
namespace reference {

/**
 * @brief Number of pyramid levels for a mask whose bounding box is
 * @p maskWidth x @p maskHeight: halve both (integer division) until the box
 * covers at most 2500 pixels, one level more per halving.
 */
int levelCountFor(int maskWidth, int maskHeight);

/**
 * @brief Fills the masked pixels of @p image from its donor pixels, coarse to
 * fine over @p levelCount pyramid levels.
 *
 * All three buffers are row-major, @p width x @p height words without padding,
 * 0xAARRGGBB. A non-zero mask word marks a pixel to fill, a non-zero donor word
 * a donor (a donor is never filled, whatever the mask holds). A filled pixel
 * takes the colour and the alpha of the donor it was copied from; every other
 * pixel keeps its word, alpha included.
 *
 * @param progress   receives levelsDone * 100 + v for every value v (0..98)
 *                   that a level reports; may be null.
 * @param cancel     read before every target; once set, the current pass ends,
 *                   the remaining passes and levels do nothing and the image
 *                   is written back as far as it was filled. May be null.
 * @param onProgress called after each value has been appended to
 *                   @p progress, with the same value; lets a test raise
 *                   @p cancel at a chosen point. May be empty.
 * @param onLevelDone called after each level's fill with the number of levels
 *                   done so far (lets a benchmark time the finest level). May
 *                   be empty.
 */
void inpaint(std::vector<std::uint32_t>& image, const std::vector<std::uint32_t>& mask,
             const std::vector<std::uint32_t>& donor, int width, int height, int levelCount,
             std::vector<int>* progress, const std::atomic<bool>* cancel = nullptr,
             const std::function<void(int)>& onProgress = {},
             const std::function<void(int)>& onLevelDone = {});

} // namespace reference
