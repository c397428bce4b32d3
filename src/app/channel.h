// A channel for one message from one worker thread to the interface thread: the sender sends at most once,
// the receiver polls without waiting and learns when the sender went away without sending.
//
// The two ends may live on different threads; each end is used by one thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vantric::app {

template <typename T>
struct OneShotState {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
};

template <typename T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) noexcept = default;
    ~OneShotSender() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->sender_alive = false;
    }

    // False when the receiver is gone (the value is dropped) or a value was already sent.
    bool send(T value) {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive || state_->value || !state_->sender_alive) return false;
        state_->value = std::move(value);
        state_->sender_alive = false;  // at most one message
        return true;
    }

private:
    std::shared_ptr<OneShotState<T>> state_;
};

enum class ReceiveStatus { Empty, Received, Disconnected };

template <typename T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;
    ~OneShotReceiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
    }

    // Never blocks beyond the brief lock. `out` receives the message when the status is Received.
    ReceiveStatus try_receive(std::optional<T>& out) {
        std::lock_guard lock(state_->mutex);
        if (state_->value) {
            out = std::move(state_->value);
            state_->value.reset();
            return ReceiveStatus::Received;
        }
        return state_->sender_alive ? ReceiveStatus::Empty : ReceiveStatus::Disconnected;
    }

private:
    std::shared_ptr<OneShotState<T>> state_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel() {
    auto state = std::make_shared<OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace vantric::app
