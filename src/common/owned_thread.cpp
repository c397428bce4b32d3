#include "common/owned_thread.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace vantric {

struct OwnedThread::End {
    std::mutex mutex;
    std::condition_variable ended_signal;
    bool ended = false;
};

namespace {

// Threads that did not end in time, kept until the process ends: destroying a running std::thread would
// end the process, and detaching it would give up the handle.
void keep_until_exit(std::thread thread) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::thread>();
    std::lock_guard lock(mutex);
    kept->push_back(std::move(thread));
}

}  // namespace

std::optional<OwnedThread> OwnedThread::start(std::string name, std::move_only_function<void()> body) {
    auto end = std::make_shared<End>();
    std::string short_name = name.substr(0, 15);
    std::thread thread;
    try {
        thread = std::thread([end, short_name, body = std::move(body)]() mutable {
            // The thread also names itself before its body runs: the creator's naming below may come later.
            ::pthread_setname_np(::pthread_self(), short_name.c_str());
            body();
            body = nullptr;  // what the body held is released before the owner learns of the end
            {
                std::lock_guard lock(end->mutex);
                end->ended = true;
            }
            end->ended_signal.notify_all();
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // Named by its creator too, so that the name is in place as soon as the owner has the handle.
    ::pthread_setname_np(thread.native_handle(), short_name.c_str());
    return OwnedThread(std::move(name), std::move(thread), std::move(end));
}

OwnedThread::OwnedThread(std::string name, std::thread thread, std::shared_ptr<End> end)
    : name_(std::move(name)), thread_(std::move(thread)), end_(std::move(end)) {}

OwnedThread::OwnedThread(OwnedThread&&) noexcept = default;

OwnedThread::~OwnedThread() {
    if (!thread_.joinable()) return;
    if (ended()) {
        thread_.join();
    } else {
        keep_until_exit(std::move(thread_));
    }
}

bool OwnedThread::ended() const {
    std::lock_guard lock(end_->mutex);
    return end_->ended;
}

bool OwnedThread::join_until(std::chrono::steady_clock::time_point deadline) {
    if (!thread_.joinable()) return true;
    {
        std::unique_lock lock(end_->mutex);
        if (!end_->ended_signal.wait_until(lock, deadline, [&] { return end_->ended; })) return false;
    }
    thread_.join();
    return true;
}

}  // namespace vantric
