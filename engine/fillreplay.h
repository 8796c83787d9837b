#pragma once

#include "engine/inpaint.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tessaly {

/**
 * What one fill has reported and begun over its attempts, so that a fill
 * that starts over gives exactly what a single attempt gives.
 *
 * The fill works on a window of the image. When a neighbourhood would reach
 * past it, the level solver throws OutsideWindow and the fill starts over on
 * a larger window from its first level. The window changes where the fill may
 * read, never what it computes, so each attempt repeats the steps of the one
 * before, in the same order, up to the target where that one stopped, and
 * only then goes on. During that replay:
 *
 * - Progress values reported already are not passed on again: the hook sees
 *   each value once and in order, as from a single attempt.
 * - The cancel flag is not read before a target an earlier attempt began: it
 *   was read there once and said go on. The flag may have been raised since
 *   (from the progress hook, or by another thread while the target was
 *   filled); reading it again would stop the replay short of where a single
 *   attempt got, and the image written back would lack targets that attempt
 *   filled. Both counts are kept over all attempts, not just the last: the
 *   one before may itself have been a replay.
 *
 * Whoever changes what the solver does between the cancel check, the
 * progress report and the target (LevelSolver::solve()) keeps them in this
 * order here; the differential tests' cancel cases on small windows check it.
 *
 * Belongs to one fill, on the thread that runs it.
 */
class FillReplay {
public:
    /// @p cancelFlag and @p progressHook (which may be empty) outlive this.
    FillReplay(const std::atomic<bool>& cancelFlag, const ProgressHook& progressHook);

    /// Begins an attempt: what the earlier ones did is replayed silently.
    void startAttempt();

    /**
     * Called before each target of every level, in the order they are
     * filled. Returns false when the fill is to stop before this target: it
     * was cancelled, and no earlier attempt began the target. Otherwise counts
     * the target as begun.
     */
    bool beginTarget()
    {
        if (begun_ >= uncancellable_ && cancelFlag_.load(std::memory_order_relaxed))
            return false;
        ++begun_;
        return true;
    }

    /// Passes @p value (0..98 of the current level) to the hook unless an
    /// earlier attempt passed it already.
    void report(int value);

    /// Whether the fill was told to stop: the flag as it is now.
    bool cancelled() const { return cancelFlag_.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& cancelFlag_;
    const ProgressHook& progressHook_;
    std::int64_t begun_ = 0;         ///< targets begun in this attempt
    std::int64_t uncancellable_ = 0; ///< the most any earlier attempt began
    std::size_t reports_ = 0;        ///< progress values met in this attempt
    std::size_t reported_ = 0;       ///< progress values passed on, all attempts
};

} // namespace tessaly
