#include "app/jobs/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/error.h"
#include "logging/log.h"

namespace vantric::app::jobs {

constexpr std::string_view log_target = "Vantric::app::jobs";

struct WorkerPool::Queue {
    std::string name;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    std::size_t threads = 0;
};

namespace {

void worker_body(std::shared_ptr<WorkerPool::Queue> queue) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(queue->mutex);
            queue->ready.wait(lock, [&] { return !queue->jobs.empty(); });
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        // Jobs turn their own failures into error results; anything that still escapes is logged here so that
        // the thread lives on and the pool keeps its size.
        try {
            job();
        } catch (const std::exception& e) {
            logging::error(log_target, "A background job failed outside its own error handling: {}", e.what());
        } catch (...) {
            logging::error(log_target, "A background job failed outside its own error handling");
        }
    }
}

}  // namespace

std::optional<Job> WorkerPool::submit(Job job) const {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->threads == 0) return job;
        queue_->jobs.push_back(std::move(job));
    }
    queue_->ready.notify_one();
    return std::nullopt;
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->threads;
}

const std::string& WorkerPool::name() const { return queue_->name; }

WorkerPool spawn_worker_pool(std::string name, std::size_t n) {
    auto queue = std::make_shared<WorkerPool::Queue>();
    queue->name = std::move(name);
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
        const std::string thread_name = fmt::format("{}-{}", queue->name, i);
        try {
            std::thread thread([queue] { worker_body(queue); });
            // Named by its creator, so that the name is in place as soon as the pool exists.
            ::pthread_setname_np(thread.native_handle(), thread_name.substr(0, 15).c_str());
            thread.detach();
        } catch (const std::system_error&) {
            invariant_failure("failed to spawn worker thread");
        }
        std::lock_guard lock(queue->mutex);
        ++queue->threads;
    }
    return WorkerPool(std::move(queue));
}

std::size_t job_worker_count(unsigned reported_parallelism) {
    if (reported_parallelism == 0) return 2;
    return std::min<std::size_t>(reported_parallelism, 4);
}

const WorkerPool& io_worker_pool() {
    // Never destroyed: its threads are detached and may still be waiting at exit.
    static const WorkerPool* pool = new WorkerPool(spawn_worker_pool("io-worker", 2));
    return *pool;
}

const WorkerPool& job_worker_pool() {
    static const WorkerPool* pool =
        new WorkerPool(spawn_worker_pool("job-worker", job_worker_count(std::thread::hardware_concurrency())));
    return *pool;
}

void submit_to_job_workers(Job job) { (void)job_worker_pool().submit(std::move(job)); }

std::optional<Job> submit_to_io_workers(Job job) { return io_worker_pool().submit(std::move(job)); }

}  // namespace vantric::app::jobs
