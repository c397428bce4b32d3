// A worker pool: one unbounded queue of one-shot jobs and the threads that run them, named "{name}-{i}".
// The pool owns its threads: stopping it raises the cancel flag of every queued and running job, lets the
// threads run out the queue (a cancelled job skips its work) and joins them within a deadline.
//
// Any thread may submit; submission never blocks. A job runs with no lock held. A job that throws does not end
// its thread: the worker catches at its boundary, so the pool keeps its size.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"

namespace vantric::app::jobs {

using Job = std::move_only_function<void()>;

// A job's cancel flag: set by the interface thread (or the runner at exit), read by the job.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

using Deadline = std::chrono::steady_clock::time_point;

// What joining threads gave: the names of those joined, in order, and of those that did not end in time
// (they are left running).
struct JoinReport {
    std::vector<std::string> joined;
    std::vector<std::string> overdue;
};

class WorkerPool {
public:
    // Starts n threads (at least 1). A thread the system cannot create fails the start ("Could not start the
    // worker thread {name}-{i}"); the threads already started are then stopped and joined.
    [[nodiscard]] static Result<WorkerPool> start(std::string name, std::size_t n);
    WorkerPool(WorkerPool&&) noexcept;
    WorkerPool& operator=(WorkerPool&&) = delete;
    // Stops and joins what is still running, as `stop` and `join_until` with a short deadline.
    ~WorkerPool();

    // Queues the job with its cancel flag (which may be empty). Hands the job back when the pool takes no
    // more work (it is then dropped unrun by the caller).
    std::optional<Job> submit(Job job, CancelFlag cancel = {}) const;
    std::size_t thread_count() const;
    const std::string& name() const;

    // Blocks until no job is queued or running, or `limit` has passed; false on time-out. For tests.
    bool wait_until_idle(std::chrono::milliseconds limit) const;

    // Stops taking work and raises the cancel flag of every queued and running job. The threads then run out
    // the queue and end.
    void stop() const;
    // Joins every thread that ends before the deadline, logging each join ("Joined worker thread
    // io-worker-0").
    JoinReport join_until(Deadline deadline) const;

    struct State;

private:
    explicit WorkerPool(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

// The pool of that name and size (n at least 1), as `WorkerPool::start`.
[[nodiscard]] Result<WorkerPool> spawn_worker_pool(std::string name, std::size_t n);

// The job-worker pool size for a reported parallelism: min(parallelism, 4), or 2 when it is unknown (0).
std::size_t job_worker_count(unsigned reported_parallelism);

}  // namespace vantric::app::jobs
