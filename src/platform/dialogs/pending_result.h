// A result that a dialog thread delivers later to the one owner that asked for it.
//
// `Pending<T>` is the owner's end, kept on the interface thread: `poll()` never blocks and hands the result
// over exactly once; `cancel()` (or dropping the owner's end) asks the worker to stop. `Completer<T>` is the
// worker's end: it sees the cancel request (also as a pollable descriptor) and completes once. A completer
// dropped without completing delivers an error, so an owner never waits for a result that cannot come.
//
// T must be constructible from a `vantric::Error` (the results here are `Result<...>` values).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/error.h"
#include "platform/dialogs/cancel_signal.h"

namespace vantric::platform::dialogs {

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

template <typename T>
class Pending {
public:
    Pending() = default;
    explicit Pending(std::shared_ptr<PendingState<T>> state) : state_(std::move(state)) {}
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

    std::shared_ptr<PendingState<T>> state_;
};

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

}  // namespace vantric::platform::dialogs
