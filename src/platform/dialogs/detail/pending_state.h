// The state a pending result's two ends share (the owner's end is platform/dialogs/pending.h).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/dialogs/detail/cancel_signal.h"

namespace vantric::platform::dialogs::detail {

template <typename T>
struct PendingState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool completed = false;
    bool taken = false;
    CancelSignal cancel;
    std::function<void()> wake;  // run on the worker thread after the value is stored
};

}  // namespace vantric::platform::dialogs::detail
