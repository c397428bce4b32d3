// A named thread that its owner joins within a deadline. The thread tells when its body has returned, so
// that the owner can wait for that with a time limit and then join at once; std::thread alone can only
// join without one.
//
// A thread still running when its handle is destroyed is never detached: its handle is kept, unjoined, until
// the process ends (the owner has logged that it did not end in time).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace vantric {

class OwnedThread {
public:
    // Starts the body on a new thread named `name` (cut to the system's 15 bytes); nothing when the system
    // could not create it.
    static std::optional<OwnedThread> start(std::string name, std::move_only_function<void()> body);

    OwnedThread(OwnedThread&&) noexcept;
    OwnedThread& operator=(OwnedThread&&) = delete;
    ~OwnedThread();

    const std::string& name() const { return name_; }
    bool joined() const { return !thread_.joinable(); }
    // Whether the body has returned (the thread is then about to end).
    bool ended() const;

    // Waits until the body has returned or the deadline has passed; joins in the first case. True once joined.
    bool join_until(std::chrono::steady_clock::time_point deadline);

    struct End;

private:
    OwnedThread(std::string name, std::thread thread, std::shared_ptr<End> end);

    std::string name_;
    std::thread thread_;
    std::shared_ptr<End> end_;
};

}  // namespace vantric
