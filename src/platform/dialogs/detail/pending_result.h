// The worker's end of a pending result (the owner's end is platform/dialogs/pending.h).
//
// `Completer<T>` sees the owner's cancel request (also as a pollable descriptor) and completes once. A
// completer dropped without completing delivers an error.
//
// T must be constructible from a `vantric::Error` (the results here are `Result<...>` values).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "common/error.h"
#include "platform/dialogs/detail/pending_state.h"
#include "platform/dialogs/pending.h"

namespace vantric::platform::dialogs::detail {

template <typename T>
class Completer {
public:
    explicit Completer(std::shared_ptr<PendingState<T>> state) : state_(std::move(state)) {}
    Completer(Completer&&) noexcept = default;
    Completer& operator=(Completer&&) = delete;
    ~Completer() {
        if (state_ && !done_) complete(T(Error("The dialog ended without a result")));
    }

    bool cancel_requested() const { return state_->cancel.raised(); }
    const CancelSignal& cancel_signal() const { return state_->cancel; }

    // Stores the result and wakes the owner; only the first call counts.
    void complete(T value) {
        if (done_) return;
        done_ = true;
        std::function<void()> wake;
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
            state_->completed = true;
            wake = state_->wake;
        }
        state_->ready.notify_all();
        if (wake) wake();
    }

private:
    std::shared_ptr<PendingState<T>> state_;
    bool done_ = false;
};

// A connected pair. `wake`, when given, runs on the completing thread right after the result is stored (for
// example to ask the event loop for a redraw); it must not block.
template <typename T>
std::pair<Pending<T>, Completer<T>> make_pending(std::function<void()> wake = {}) {
    auto state = std::make_shared<PendingState<T>>();
    state->wake = std::move(wake);
    return {Pending<T>(state), Completer<T>(state)};
}

}  // namespace vantric::platform::dialogs::detail
