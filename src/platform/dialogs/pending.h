// A result that a dialog thread delivers later to the one owner that asked for it: the owner's end.
//
// `Pending<T>` is kept on the interface thread: `poll()` never blocks and hands the result over exactly once;
// `cancel()` (or dropping it) asks the worker to stop. The worker's end lives inside the layer; a worker that
// ends without completing closes the channel, which `poll` reports as an error, so an owner never waits for
// a result that cannot come.
//
// T must be constructible from a `vantric::Error` (the results here are `Result<...>` values).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "common/error.h"
#include "common/one_shot.h"
#include "platform/dialogs/detail/cancel_signal.h"

namespace vantric::platform::dialogs {

template <typename T>
class Pending {
public:
    Pending() = default;
    // Made by the layer together with the worker's end.
    Pending(OneShotReceiver<T> receiver, std::shared_ptr<detail::CancelSignal> cancel)
        : receiver_(std::move(receiver)), cancel_(std::move(cancel)) {}
    Pending(Pending&&) noexcept = default;
    Pending& operator=(Pending&& other) noexcept {
        if (this != &other) {
            release();
            receiver_ = std::move(other.receiver_);
            cancel_ = std::move(other.cancel_);
            taken_ = other.taken_;
        }
        return *this;
    }
    ~Pending() { release(); }

    bool valid() const { return receiver_.connected(); }

    // The result once it is there, nothing while the worker still runs. Polling again after the result was
    // handed over is an invariant failure.
    std::optional<T> poll() {
        require_state();
        if (taken_) invariant_failure("a finished dialog result was polled again");
        std::optional<T> out;
        switch (receiver_.try_receive(out)) {
            case ReceiveStatus::Empty: return std::nullopt;
            case ReceiveStatus::Received: break;
            case ReceiveStatus::Disconnected: out.emplace(T(Error("The dialog ended without a result"))); break;
        }
        taken_ = true;
        return out;
    }

    // Blocks up to `limit` until the result is there (it stays there for `poll`). For tests and shutdown;
    // the interface thread polls instead.
    bool wait_for(std::chrono::milliseconds limit) {
        require_state();
        return taken_ || receiver_.wait_for(limit);
    }

    bool finished() const { return valid() && (taken_ || receiver_.ready()); }

    // Asks the worker to stop; its result (usually "cancelled") still arrives through `poll`.
    void cancel() {
        if (cancel_) cancel_->raise();
    }

private:
    void require_state() const {
        if (!valid()) invariant_failure("an empty dialog handle was used");
    }
    void release() {
        if (cancel_) cancel_->raise();
        cancel_.reset();
        receiver_ = OneShotReceiver<T>();
    }

    OneShotReceiver<T> receiver_;
    std::shared_ptr<detail::CancelSignal> cancel_;
    bool taken_ = false;
};

}  // namespace vantric::platform::dialogs
