// The one owner of every thread the program starts besides the interface thread and the log writer: the
// two worker pools, "io-worker" (2 threads: saving, DXF and mesh export, the release check) and
// "job-worker" (the available parallelism capped at 4, 2 when unknown: opening, imports, geometry,
// GPU-cache preparation), and the helper threads of the dialog layer (file dialogs, opening web addresses,
// waiting for a browser), which it runs as that layer's executor.
//
// Nothing is detached. At exit `shutdown` stops taking work, raises the cancel flag of every queued and
// running job (jobs observe it and fail with "Cancelled"), cancels the helpers' work and joins every thread
// within one time limit, logging each join. The pools are made on first use.
//
// Any thread may submit work; `shutdown` belongs to the thread that ends the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/jobs/worker_pool.h"
#include "platform/dialogs/executor.h"

namespace vantric::app::jobs {

enum class PoolChoice : std::uint8_t { Jobs, Io };

// How long the end of the program waits for all threads together.
inline constexpr std::chrono::seconds shutdown_limit{5};

using ShutdownReport = JoinReport;

class JobRunner final : public platform::dialogs::Executor {
public:
    explicit JobRunner(std::size_t io_threads = 2, std::optional<std::size_t> job_threads = std::nullopt);
    ~JobRunner() override;  // shuts down when that has not happened yet
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // The pool, started on first use; nothing once the runner has shut down, or when the system could not
    // create its threads (logged, and tried again on the next call).
    const WorkerPool* pool(PoolChoice choice);

    // Queues the job on that pool with its cancel flag (which may be empty). Hands it back when the runner
    // takes no more work.
    std::optional<Job> submit(PoolChoice choice, Job job, CancelFlag cancel = {});

    // Runs blocking work of the dialog layer on a helper thread of its own, named after the work and a
    // count ("file-dialog-0", "web-address-1"). False once the runner has shut down.
    bool execute(platform::dialogs::BlockingWork work) override;

    // Blocks until no job of either pool is queued or running, or `limit` has passed; false on time-out. For
    // tests, which wait on this rather than sleeping.
    bool wait_until_idle(std::chrono::milliseconds limit);

    // The number of helper threads not yet joined.
    std::size_t helper_count();

    // Stops taking work, cancels everything pending and joins every thread before `limit` has passed.
    // A second call does nothing and reports nothing.
    ShutdownReport shutdown(std::chrono::milliseconds limit = shutdown_limit);
    bool shut_down();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The program's runner (made on first use, shut down by the end of `run_application`).
JobRunner& job_runner();

// The program's pools through its runner.
const WorkerPool& io_worker_pool();
const WorkerPool& job_worker_pool();

// Submission to the program's pools; a refused job is released unrun.
void submit_to_job_workers(Job job, CancelFlag cancel = {});
std::optional<Job> submit_to_io_workers(Job job, CancelFlag cancel = {});

}  // namespace vantric::app::jobs
