#pragma once

#include "engine/pixels.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace cv { class Mat; }

/**
 * The inpainting engine's entry points. What the fill computes is written out
 * the slow, obvious way in the plain reference implementation,
 * tests/engine/referenceinpaint.h and .cpp (library tessaly_reference): read
 * it first. The engine must give its pixels and progress values on every
 * input, which tests/engine/tst_differential checks; a change of the fill
 * changes both.
 */
namespace tessaly {

/**
 * The mask and donor layers of a fill, given over `area` only: the part of the
 * image that holds every masked and every donor pixel. Outside it the image
 * has neither, so callers may keep just that part of large layers.
 */
struct FillLayers {
    ConstPixels32 mask;  ///< the area's size; a non-zero word marks a pixel to fill
    ConstPixels32 donor; ///< the area's size; a non-zero word marks a donor, which
                         ///< wins over the mask
    int left = 0;        ///< the area's top-left pixel in the image
    int top = 0;
    /// Both layers in one byte a pixel, MaskedBit and DonorBit, the area's
    /// size. When set it is read instead of mask and donor, which may then be
    /// empty.
    ConstPixels8 roles{};
    /// The same at two bits a pixel: pixel x of a row in bits 2 (x % 4) and
    /// 2 (x % 4) + 1 of the row's byte x / 4; width and height count pixels.
    /// When set it is read instead of all the others: a run keeps its layers
    /// so, in a sixty-fourth of two 32-bit layers.
    ConstPixels8 packedRoles{};

    int width() const
    {
        return packedRoles.bits != nullptr ? packedRoles.width
             : roles.bits != nullptr       ? roles.width
                                           : mask.width;
    }
    int height() const
    {
        return packedRoles.bits != nullptr ? packedRoles.height
             : roles.bits != nullptr       ? roles.height
                                           : mask.height;
    }
    PixelRect area() const { return {left, top, left + width() - 1, top + height() - 1}; }

    /// Whether rolesOfRow() needs its scratch row.
    bool needsScratch() const { return packedRoles.bits != nullptr || roles.bits == nullptr; }

    /// Row @p y of the area (0 is its top row) as role bytes: the row of
    /// roles itself, or @p scratch, width() bytes, filled from the packed
    /// roles or the 32-bit layers.
    const std::uint8_t* rolesOfRow(int y, std::uint8_t* scratch) const;
};

/**
 * A part of a larger photo held in memory: its pixels, and where they lie in
 * the photo. The fill of a part works in photo positions throughout.
 */
struct PhotoPart {
    Pixels32 pixels;     ///< the part's pixels, its own size
    int left = 0;        ///< the part's top-left pixel in the photo
    int top = 0;
    int photoWidth = 0;  ///< the whole photo's size
    int photoHeight = 0;

    /// The whole of @p image.
    static PhotoPart whole(Pixels32 image) { return {image, 0, 0, image.width, image.height}; }

    /// The part's pixels, in photo positions.
    PixelRect rect() const { return {left, top, left + pixels.width - 1, top + pixels.height - 1}; }
    /// Whether the part holds every pixel of @p r (an empty one it holds).
    bool holds(const PixelRect& r) const
    {
        return r.isEmpty()
            || (r.x1 >= left && r.y1 >= top && r.x2 < left + pixels.width
                && r.y2 < top + pixels.height);
    }
    /// The pixel at photo position (@p x, @p y), which the part holds.
    std::uint32_t* at(int x, int y) const { return pixels.row(y - top) + (x - left); }
};

/// Packs @p count role bytes (MaskedBit, DonorBit) of @p roles into
/// (count + 3) / 4 bytes of @p packed, as FillLayers::packedRoles holds them.
void packRoles(const std::uint8_t* roles, int count, std::uint8_t* packed);

/// Receives the engine's progress within one level, 0 to 98, on the thread
/// that runs the engine.
using ProgressHook = std::function<void(int)>;

/**
 * @brief Number of pyramid levels for a mask with bounding rectangle @p maskRect.
 *
 * The bounding box is halved (integer division) until it covers at most 2500
 * pixels; every halving adds a level. 50 x 50 gives 1, 100 x 100 gives 2.
 */
int levelCountFor(const PixelRect& maskRect);

/**
 * @brief Converts a 32-bit image into an 8-bit, three-channel matrix (blue,
 * green, red; alpha dropped), reallocating @p matrix only when its size or type
 * differ.
 */
void imageToMatrix(ConstPixels32 image, cv::Mat& matrix);

/**
 * @brief Fills the masked pixels of @p image from its donor pixels, coarse to
 * fine over @p levelCount pyramid levels, in place.
 *
 * @param image       the picture, modified in place: only the filled pixels
 *                    change, each taking the colour and the alpha of the
 *                    donor pixel it was copied from; every other pixel keeps
 *                    its word, alpha included.
 * @param maskLayer   same size; a non-zero word marks a pixel to fill.
 * @param donorLayer  same size; a non-zero word marks a donor, which wins over
 *                    the mask.
 * @param levelCount  number of pyramid levels, at least 1 (levelCountFor).
 * @param cancelFlag  read before every target pixel; once set, the remaining
 *                    work is skipped and the image is written back as far as
 *                    it was filled.
 * @param progressHook called with 0..98 within each level; may be empty.
 * @param levelsDone  set to 0, then one more after each finished level, so that
 *                    the hook can report levelsDone * 100 + value.
 * @return true when the fill ran to its end, false when @p cancelFlag stopped it.
 *
 * Deterministic: equal inputs give equal outputs. Reentrant: concurrent calls
 * on different images share nothing.
 *
 * @throw std::bad_alloc when memory for the fill cannot be had; @p image is
 *        then left as it was (the fill writes it only at its end).
 */
bool inpaintImage(Pixels32 image, ConstPixels32 maskLayer, ConstPixels32 donorLayer,
                  int levelCount, const std::atomic<bool>& cancelFlag,
                  const ProgressHook& progressHook, int& levelsDone);

/**
 * @brief The same fill, with layers that cover only part of the image.
 *
 * The work and the memory follow the hole: the pyramid and the working grid
 * cover the masked and donor pixels' bounding rectangle grown by a margin, and
 * grow whenever a neighbourhood would reach past them, so the result is the
 * same as with the whole image. Pixels outside are not touched.
 *
 * @param initialMargin the margin to start with, in pixels; 0 chooses one from
 *        the level count. Tests set small margins to make the grid grow.
 */
bool inpaintImage(Pixels32 image, const FillLayers& layers, int levelCount,
                  const std::atomic<bool>& cancelFlag, const ProgressHook& progressHook,
                  int& levelsDone, int initialMargin = 0);

/**
 * @brief The pixels of a photo @p photoWidth x @p photoHeight that a fill with
 * @p layers reads on its first attempt (with @p initialMargin, as
 * inpaintImage() takes it): its window and what the window's pyramid reads
 * around it. Empty when there is nothing to fill. A fill that outgrows its
 * window reads more (see inpaintPart()).
 */
PixelRect fillReadArea(int photoWidth, int photoHeight, const FillLayers& layers, int levelCount,
                       int initialMargin = 0);

/// How a fill of a part ended.
enum class PartFill {
    Filled,    ///< ran to its end
    Cancelled, ///< the cancel flag stopped it; written back as far as it got
    NeedsMore  ///< it needs pixels the part does not hold; the part is untouched
};

/**
 * Called when a fill of a part would read @p needed (photo positions), which
 * the part does not hold. Returns true after setting @p part to a part of the
 * same photo that holds @p needed (its pixels the photo's own, untouched by
 * the fill so far: it writes only at its end), or false to give up. Runs on
 * the fill's thread.
 */
using PartWidener = std::function<bool(const PixelRect& needed, PhotoPart& part)>;

/**
 * @brief The fill of inpaintImage() on a photo of which only @p part is in
 * memory: the part's pixels come out as the fill of the whole photo gives
 * them, bit for bit, and no pixel outside the part is read.
 *
 * Where the fill would grow its window past the part, it calls @p widen (when
 * set) for a larger part and goes on with that, or else stops and returns
 * NeedsMore with the pixels it needs in @p needed. Calling it again with a
 * part that holds them, and @p initialMargin set to @p neededMargin, gives
 * the same pixels without repeating the attempts that were too small (its
 * progress starts over); the widener goes on within the one fill instead.
 * @p levelsDone, the hook and the cancel flag are as for inpaintImage().
 */
PartFill inpaintPart(const PhotoPart& part, const FillLayers& layers, int levelCount,
                     const std::atomic<bool>& cancelFlag, const ProgressHook& progressHook,
                     int& levelsDone, PixelRect& needed, int& neededMargin,
                     const PartWidener& widen = {}, int initialMargin = 0);

/**
 * @brief The memory, in bytes, that inpaintImage() with @p layers adds to the
 * process at its peak for an image @p imageWidth x @p imageHeight: its
 * working grid, its pyramid, each level's lists, and what the heap and
 * OpenCV's threads keep of what they are given back. The image and the
 * layers, which the caller holds, are not counted. An upper estimate, close
 * for large fills: a fill whose neighbourhoods reach past its first window
 * (rare) starts over on a larger one, and one that stamps far more donors
 * than some two a target grows its table of stamps; both need more.
 */
std::size_t fillMemoryEstimate(int imageWidth, int imageHeight, const FillLayers& layers,
                               int levelCount);

} // namespace tessaly
