// A channel for one message from one thread to another: the sender sends at most once, the receiver polls
// without waiting (or, in tests and at shutdown, waits a bounded time) and learns when the sender went away
// without sending. Background jobs, the release check and the dialog threads hand their results back this way.
//
//     auto [sender, receiver] = make_one_shot_channel<Result<int>>();
//     worker([sender = std::move(sender)]() mutable { sender.send(42); });
//     std::optional<Result<int>> out;
//     switch (receiver.try_receive(out)) { ... }   // Empty, Received (out holds it) or Disconnected
//
// Each end is used by one thread at a time; the two ends may live on different threads. Dropping or
// overwriting an end closes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantric {

template <typename T>
struct OneShotState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
};

template <typename T>
class OneShotSender {
public:
    OneShotSender() = default;
    explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneShotSender() { close(); }

    // False when the receiver is gone (the value is dropped) or a value was already sent.
    bool send(T value) {
        if (!state_) return false;
        bool sent = false;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->receiver_alive && !state_->value && state_->sender_alive) {
                state_->value = std::move(value);
                state_->sender_alive = false;  // at most one message
                sent = true;
            }
        }
        if (sent) state_->ready.notify_all();
        return sent;
    }

    // Ends the sending side without a message (as dropping the sender does).
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_alive = false;
        }
        state_->ready.notify_all();
        state_.reset();
    }

private:
    std::shared_ptr<OneShotState<T>> state_;
};

enum class ReceiveStatus { Empty, Received, Disconnected };

template <typename T>
class OneShotReceiver {
public:
    OneShotReceiver() = default;  // not connected: reports Disconnected
    explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneShotReceiver() { close(); }

    bool connected() const { return state_ != nullptr; }

    // Never blocks beyond the brief lock. `out` receives the message when the status is Received; once it
    // was received, or the sender went away without one, the status is Disconnected.
    ReceiveStatus try_receive(std::optional<T>& out) {
        if (!state_) return ReceiveStatus::Disconnected;
        std::lock_guard lock(state_->mutex);
        if (state_->value) {
            out = std::move(state_->value);
            state_->value.reset();
            return ReceiveStatus::Received;
        }
        return state_->sender_alive ? ReceiveStatus::Empty : ReceiveStatus::Disconnected;
    }

    // True when a message waits or the sender is gone, so that `try_receive` would not report Empty.
    bool ready() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->value || !state_->sender_alive;
    }

    // Blocks up to `limit` until `ready`; the message stays for `try_receive`.
    bool wait_for(std::chrono::milliseconds limit) {
        if (!state_) return true;
        std::unique_lock lock(state_->mutex);
        return state_->ready.wait_for(lock, limit, [&] { return state_->value || !state_->sender_alive; });
    }

private:
    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
        }
        state_.reset();
    }

    std::shared_ptr<OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel() {
    auto state = std::make_shared<OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace vantric
