#include "app/io_worker_pool.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace vantric::app {
namespace {

class IoWorkerPool {
public:
    IoWorkerPool() {
        for (int i = 0; i < 2; ++i) {
            try {
                std::thread([this, i] { run(i); }).detach();
                ++threads_;
            } catch (const std::system_error&) {
                // Without threads the pool refuses jobs rather than queue them forever.
            }
        }
    }

    std::optional<IoJob> submit(IoJob job) {
        {
            std::lock_guard lock(mutex_);
            if (threads_ == 0) return job;
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
        return std::nullopt;
    }

private:
    void run(int index) {
        const std::string name = "io-worker-" + std::to_string(index);
        ::pthread_setname_np(::pthread_self(), name.c_str());
        for (;;) {
            IoJob job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !queue_.empty(); });
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            // A job that throws must not end the thread: the pool keeps its size.
            try {
                job();
            } catch (...) {
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<IoJob> queue_;
    int threads_ = 0;
};

}  // namespace

std::optional<IoJob> submit_to_io_workers(IoJob job) {
    // Never destroyed: its threads are detached and may still be running at exit.
    static IoWorkerPool* pool = new IoWorkerPool();
    return pool->submit(std::move(job));
}

}  // namespace vantric::app
