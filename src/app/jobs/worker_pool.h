// The two process-wide worker pools that long work runs on: "io-worker" (2 threads: saving, DXF and mesh
// export, the release check) and "job-worker" (the available parallelism capped at 4, 2 when unknown: opening,
// imports, geometry, GPU-cache preparation). A pool is one unbounded queue of one-shot jobs shared by its
// detached threads, made on first use and never shut down.
//
// Any thread may submit; submission never blocks. A job runs with no lock held. A job that throws does not end
// its thread: the worker catches at its boundary, so the pools keep their size.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantric::app::jobs {

using Job = std::move_only_function<void()>;

class WorkerPool {
public:
    // Queues the job. Hands it back when the pool has no thread left to run it (it is then dropped unrun).
    std::optional<Job> submit(Job job) const;
    std::size_t thread_count() const;
    const std::string& name() const;

    struct Queue;
    explicit WorkerPool(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

private:
    std::shared_ptr<Queue> queue_;
};

// Creates the queue and n detached threads named "{name}-{i}" (n at least 1). A thread that cannot be created
// is an invariant failure ("failed to spawn worker thread").
WorkerPool spawn_worker_pool(std::string name, std::size_t n);

// The job-worker pool size for a reported parallelism: min(parallelism, 4), or 2 when it is unknown (0).
std::size_t job_worker_count(unsigned reported_parallelism);

const WorkerPool& io_worker_pool();
const WorkerPool& job_worker_pool();

// Submission to the pools; a refused job is released unrun.
void submit_to_job_workers(Job job);
std::optional<Job> submit_to_io_workers(Job job);

}  // namespace vantric::app::jobs
