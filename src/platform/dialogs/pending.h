// A result that a dialog thread delivers later to the one owner that asked for it: the owner's end.
//
// `Pending<T>` is kept on the interface thread: `poll()` never blocks and hands the result over exactly once;
// `cancel()` (or dropping it) asks the worker to stop. The worker's end lives inside the layer; a worker that
// ends without completing delivers an error, so an owner never waits for a result that cannot come.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/error.h"
#include "platform/dialogs/detail/pending_state.h"

namespace vantric::platform::dialogs {

template <typename T>
class Pending {
public:
    Pending() = default;
    // Made by the layer together with the worker's end.
    explicit Pending(std::shared_ptr<detail::PendingState<T>> state) : state_(std::move(state)) {}
    Pending(Pending&&) noexcept = default;
    Pending& operator=(Pending&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Pending() { release(); }

    bool valid() const { return state_ != nullptr; }

    // The result once it is there, nothing while the worker still runs. Polling again after the result was
    // handed over is an invariant failure.
    std::optional<T> poll() {
        require_state();
        std::lock_guard lock(state_->mutex);
        if (state_->taken) invariant_failure("a finished dialog result was polled again");
        if (!state_->completed) return std::nullopt;
        state_->taken = true;
        return std::move(state_->value);
    }

    // Blocks up to `limit` until the result is there (it stays there for `poll`). For tests and shutdown;
    // the interface thread polls instead.
    bool wait_for(std::chrono::milliseconds limit) {
        require_state();
        std::unique_lock lock(state_->mutex);
        return state_->ready.wait_for(lock, limit, [&] { return state_->completed; });
    }

    bool finished() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->completed;
    }

    // Asks the worker to stop; its result (usually "cancelled") still arrives through `poll`.
    void cancel() {
        if (state_) state_->cancel.raise();
    }

private:
    void require_state() const {
        if (!state_) invariant_failure("an empty dialog handle was used");
    }
    void release() {
        if (state_) state_->cancel.raise();
        state_.reset();
    }

    std::shared_ptr<detail::PendingState<T>> state_;
};

}  // namespace vantric::platform::dialogs
