// The worker's end of a pending result (the owner's end is platform/dialogs/pending.h).
//
// `Completer<T>` sees the owner's cancel request (also as a pollable descriptor) and completes once. A
// completer dropped without completing closes the channel, which the owner's `poll` reports as the error
// "The dialog ended without a result"; the owner is woken to see it.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "common/one_shot.h"
#include "platform/dialogs/detail/cancel_signal.h"
#include "platform/dialogs/pending.h"

namespace vantric::platform::dialogs::detail {

template <typename T>
class Completer {
public:
    Completer(OneShotSender<T> sender, std::shared_ptr<CancelSignal> cancel, std::function<void()> wake)
        : sender_(std::move(sender)), cancel_(std::move(cancel)), wake_(std::move(wake)) {}
    Completer(Completer&&) noexcept = default;
    Completer& operator=(Completer&&) = delete;
    ~Completer() {
        if (!cancel_ || done_) return;
        sender_.close();
        if (wake_) wake_();
    }

    bool cancel_requested() const { return cancel_->raised(); }
    const CancelSignal& cancel_signal() const { return *cancel_; }
    // Raises the cancel request as the owner's `cancel` does; usable from any thread, also after completion.
    std::function<void()> canceller() const {
        return [cancel = cancel_] { cancel->raise(); };
    }

    // Stores the result and wakes the owner; only the first call counts.
    void complete(T value) {
        if (done_) return;
        done_ = true;
        sender_.send(std::move(value));
        if (wake_) wake_();
    }

private:
    OneShotSender<T> sender_;
    std::shared_ptr<CancelSignal> cancel_;  // null once moved from
    std::function<void()> wake_;            // run on the completing thread right after the result is stored
    bool done_ = false;
};

// A connected pair. `wake`, when given, runs on the completing thread right after the result is stored (for
// example to ask the event loop for a redraw); it must not block.
template <typename T>
std::pair<Pending<T>, Completer<T>> make_pending(std::function<void()> wake = {}) {
    auto [sender, receiver] = make_one_shot_channel<T>();
    auto cancel = std::make_shared<CancelSignal>();
    return {Pending<T>(std::move(receiver), cancel), Completer<T>(std::move(sender), cancel, std::move(wake))};
}

}  // namespace vantric::platform::dialogs::detail
