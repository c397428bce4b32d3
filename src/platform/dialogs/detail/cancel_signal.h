// A one-way cancel flag that a waiting thread can also poll(2) on, so that a worker blocked on a bus
// socket or a child's pipe wakes as soon as its owner gives up.
//
// Any thread may raise it; raising is permanent and idempotent.
#pragma once

#include <atomic>

namespace vantric::platform::dialogs::detail {

class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void raise();
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable once raised, and stays readable; -1 when no descriptor could be made (then waiters only see
    // the flag at their next wake-up).
    int fd() const { return fd_; }

private:
    std::atomic<bool> raised_{false};
    int fd_ = -1;
};

}  // namespace vantric::platform::dialogs::detail
