/*
 * Runs background work on two worker pools, each started when first asked for, and on named helper
 * threads, one per accepted `execute` call. One mutex guards the stopping flag, the pool slots and
 * the helper list, and is released before any long wait. Shutdown sets the flag first, which bars
 * new pools and helpers, then cancels everything and joins it against a single deadline. The free
 * functions at the end use one runner shared by the program.
 */
#include "app/jobs/job_runner.h"

#include <algorithm>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/error.h"
#include "common/owned_thread.h"
#include "logging/log.h"

namespace vantric::app::jobs {

namespace {

constexpr std::string_view runner_log_target = "Vantric::app::jobs";

struct Helper {
    std::optional<OwnedThread> thread;
    std::function<void()> cancel;
};

// Joins the helpers whose work is done, so that the list holds only the running ones.
void join_ended_helpers(std::list<Helper>& helpers) {
    // The caller holds the state's mutex. Only ended threads are joined, so a deadline of now is
    // enough.
    for (auto it = helpers.begin(); it != helpers.end();) {
        if (it->thread->ended()) {
            (void)it->thread->join_until(std::chrono::steady_clock::now());
            logging::info(runner_log_target, "Joined helper thread {}", it->thread->name());
            it = helpers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// A pool slot, once filled, is never emptied, so pointers from `pool` stay usable after the mutex
// is released.
struct JobRunner::State {
    std::mutex mutex;
    bool stopping = false;
    std::size_t io_threads = 2;
    std::size_t job_threads = 2;
    std::optional<WorkerPool> io_pool;
    std::optional<WorkerPool> job_pool;
    std::list<Helper> helpers;
    std::map<std::string, std::size_t> helper_numbers;
};

// No thread starts here. hardware_concurrency may return 0 when the count is unknown, and
// job_worker_count gets that value as it is.
JobRunner::JobRunner(std::size_t io_threads, std::optional<std::size_t> job_threads) : state_(std::make_unique<State>()) {
    state_->io_threads = io_threads;
    state_->job_threads = job_threads.value_or(job_worker_count(std::thread::hardware_concurrency()));
}

JobRunner::~JobRunner() { (void)shutdown(); }

// After shutdown a pool that had started is still returned, but an empty slot stays empty and
// gives null.
const WorkerPool* JobRunner::pool(PoolChoice choice) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    std::optional<WorkerPool>& slot = choice == PoolChoice::Io ? s.io_pool : s.job_pool;
    if (!slot && !s.stopping) {
        const bool io = choice == PoolChoice::Io;
        auto started = WorkerPool::start(io ? "io-worker" : "job-worker", io ? s.io_threads : s.job_threads);
        // Without the pool the work is handed back (its result channel then reports the end), and the next
        // submission tries to start the pool again.
        if (started) slot.emplace(std::move(*started));
        else logging::error(runner_log_target, "{}", started.error().chain());
    }
    return slot ? &*slot : nullptr;
}

std::optional<Job> JobRunner::submit(PoolChoice choice, Job job, CancelFlag cancel) {
    const WorkerPool* target = pool(choice);
    if (!target) return job;
    return target->submit(std::move(job), std::move(cancel));
}

// The lock is held from the stopping check to the push into the list, so shutdown either finds the
// new helper there or makes this call return false. Otherwise a helper could start unseen and
// never be cancelled or joined. On false the work is not handed back.
bool JobRunner::execute(platform::dialogs::BlockingWork work) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.stopping) return false;
    join_ended_helpers(s.helpers);
    // Numbers count up per name and are not reused: calls named "scan" give scan-0, scan-1, then
    // scan-2 even if the first two have ended.
    std::string name = fmt::format("{}-{}", work.name, s.helper_numbers[work.name]++);
    auto started = OwnedThread::start(name, [run = std::move(work.run), name]() mutable {
        try {
            run();
        } catch (const std::exception& e) {
            logging::error(runner_log_target, "The helper thread {} failed: {}", name, e.what());
        } catch (...) {
            logging::error(runner_log_target, "The helper thread {} failed", name);
        }
    });
    if (!started) {
        logging::error(runner_log_target, "Could not start the helper thread {}", name);
        return false;
    }
    s.helpers.push_back(Helper{std::move(started), std::move(work.cancel)});
    return true;
}

// One deadline covers both pools: of a 500 ms limit, 300 ms spent on the I/O pool leave 200 ms for
// the jobs. A pool not started counts as idle, and helper threads are not looked at.
bool JobRunner::wait_until_idle(std::chrono::milliseconds limit) {
    State& s = *state_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const PoolChoice choice : {PoolChoice::Io, PoolChoice::Jobs}) {
        const WorkerPool* target = nullptr;
        {
            std::lock_guard lock(s.mutex);
            const std::optional<WorkerPool>& slot = choice == PoolChoice::Io ? s.io_pool : s.job_pool;
            if (slot) target = &*slot;
        }
        if (!target) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!target->wait_until_idle(std::max(left, std::chrono::milliseconds(0)))) return false;
    }
    return true;
}

std::size_t JobRunner::helper_count() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    join_ended_helpers(s.helpers);
    return s.helpers.size();
}

bool JobRunner::shut_down() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    return s.stopping;
}

ShutdownReport JobRunner::shutdown(std::chrono::milliseconds limit) {
    State& s = *state_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Copied out so that the cancel functions run without the mutex; one that called back into the
    // runner would otherwise block on a lock its own thread holds.
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(s.mutex);
        // A later call, such as the destructor's after an explicit shutdown, gets an empty report
        // and waits for nothing.
        if (s.stopping) return {};
        s.stopping = true;
        for (Helper& helper : s.helpers)
            if (helper.cancel) cancels.push_back(helper.cancel);
    }
    // From here on nothing new is accepted, so the pools and the helper list only shrink. Everything is
    // cancelled first and joined afterwards, so that the threads end in parallel.
    if (s.io_pool) s.io_pool->stop();
    // The slots can be read without the lock because `pool` fills none once stopping is set.
    if (s.job_pool) s.job_pool->stop();
    for (const auto& cancel : cancels) cancel();

    ShutdownReport report;
    for (const std::optional<WorkerPool>* slot : {&s.io_pool, &s.job_pool}) {
        if (!*slot) continue;
        JoinReport pool = (*slot)->join_until(deadline);
        report.joined.insert(report.joined.end(), pool.joined.begin(), pool.joined.end());
        report.overdue.insert(report.overdue.end(), pool.overdue.begin(), pool.overdue.end());
    }
    // Taken out of the list before waiting: a helper may still call `execute` on its way out (and is
    // refused), which needs the lock.
    std::list<Helper> helpers;
    {
        std::lock_guard lock(s.mutex);
        helpers = std::move(s.helpers);
        // A moved-from std::list is only promised to be valid, not empty.
        s.helpers.clear();
    }
    for (Helper& helper : helpers) {
        if (helper.thread->join_until(deadline)) {
            logging::info(runner_log_target, "Joined helper thread {}", helper.thread->name());
            report.joined.push_back(helper.thread->name());
        } else {
            report.overdue.push_back(helper.thread->name());
        }
    }
    for (const std::string& name : report.overdue)
        logging::error(runner_log_target, "The thread {} did not end within {} ms of the shutdown; it is left running", name,
                       limit.count());
    return report;
}

// Built on the first call, thread-safely as a local static, and destroyed at program exit, where
// the destructor shuts it down if nothing did before.
JobRunner& job_runner() {
    static JobRunner runner;
    return runner;
}

namespace {

// Null counts as a broken invariant here, whereas `submit` hands the job back.
const WorkerPool& program_pool(PoolChoice choice) {
    const WorkerPool* pool = job_runner().pool(choice);
    if (!pool) invariant_failure("the worker pools were asked for after the program's shutdown or could not start");
    return *pool;
}

}  // namespace

const WorkerPool& io_worker_pool() { return program_pool(PoolChoice::Io); }
const WorkerPool& job_worker_pool() { return program_pool(PoolChoice::Jobs); }

// A refused job is destroyed here unrun and the caller is not told; the I/O form returns it.
void submit_to_job_workers(Job job, CancelFlag cancel) {
    (void)job_runner().submit(PoolChoice::Jobs, std::move(job), std::move(cancel));
}

std::optional<Job> submit_to_io_workers(Job job, CancelFlag cancel) {
    return job_runner().submit(PoolChoice::Io, std::move(job), std::move(cancel));
}

}  // namespace vantric::app::jobs
