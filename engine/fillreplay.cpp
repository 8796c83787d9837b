#include "engine/fillreplay.h"

#include <algorithm>

namespace tessaly {

FillReplay::FillReplay(const std::atomic<bool>& cancelFlag, const ProgressHook& progressHook)
    : cancelFlag_(cancelFlag), progressHook_(progressHook)
{
}

void FillReplay::startAttempt()
{
    // An attempt gets at least as far as the one before (it replays it), so
    // the maximum is the last attempt's count; taken anyway, so that nothing
    // here depends on that.
    uncancellable_ = std::max(uncancellable_, begun_);
    reported_ = std::max(reported_, reports_);
    begun_ = 0;
    reports_ = 0;
}

void FillReplay::report(int value)
{
    if (reports_++ >= reported_ && progressHook_)
        progressHook_(value);
}

} // namespace tessaly
