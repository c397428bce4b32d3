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
#include "common/owned_thread.h"
#include "logging/log.h"

namespace vantric::app::jobs {

namespace {

constexpr std::string_view pool_log_target = "Vantric::app::jobs";

// How long a pool that is destroyed without having been stopped waits for its threads.
constexpr std::chrono::seconds kDestructionLimit{2};

struct QueuedJob {
    Job job;
    CancelFlag cancel;
};

}  // namespace

struct WorkerPool::State {
    std::string name;
    mutable std::mutex mutex;
    std::condition_variable ready;    // a job was queued, or the pool stops
    std::condition_variable changed;  // a job ended
    std::deque<QueuedJob> jobs;
    bool stopping = false;
    std::size_t busy = 0;
    // One entry per thread, in start order; a thread's slot holds the cancel flag of its current job.
    std::vector<OwnedThread> threads;
    std::vector<CancelFlag> running;
};

namespace {

// Also wakes a job that waits on its flag (std::atomic::wait).
void raise(const CancelFlag& flag) {
    if (!flag) return;
    flag->store(true);
    flag->notify_all();
}

void worker_body(const std::shared_ptr<WorkerPool::State>& state, std::size_t slot) {
    for (;;) {
        QueuedJob next;
        {
            std::unique_lock lock(state->mutex);
            state->ready.wait(lock, [&] { return !state->jobs.empty() || state->stopping; });
            // A stopping pool still runs out its queue: every queued job's flag is raised, so each one only
            // releases what it holds.
            if (state->jobs.empty()) break;
            next = std::move(state->jobs.front());
            state->jobs.pop_front();
            state->running[slot] = next.cancel;
            ++state->busy;
        }
        // Jobs turn their own failures into error results; anything that still escapes is logged here so that
        // the thread lives on and the pool keeps its size.
        try {
            next.job();
        } catch (const std::exception& e) {
            logging::error(pool_log_target, "A background job failed outside its own error handling: {}", e.what());
        } catch (...) {
            logging::error(pool_log_target, "A background job failed outside its own error handling");
        }
        next = QueuedJob{};
        {
            std::lock_guard lock(state->mutex);
            state->running[slot].reset();
            --state->busy;
        }
        state->changed.notify_all();
    }
}

}  // namespace

WorkerPool::WorkerPool(std::shared_ptr<State> state) : state_(std::move(state)) {}

Result<WorkerPool> WorkerPool::start(std::string name, std::size_t n) {
    WorkerPool pool(std::make_shared<State>());
    State& s = *pool.state_;
    s.name = std::move(name);
    n = std::max<std::size_t>(n, 1);
    s.running.resize(n);
    s.threads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto started = OwnedThread::start(fmt::format("{}-{}", s.name, i), [state = pool.state_, i] { worker_body(state, i); });
        // The system refused a thread (no memory, a process limit): the pool goes, joining what it started.
        if (!started) return fail("Could not start the worker thread {}-{}", s.name, i);
        s.threads.push_back(std::move(*started));
    }
    return pool;
}

WorkerPool::WorkerPool(WorkerPool&&) noexcept = default;

WorkerPool::~WorkerPool() {
    if (!state_) return;
    stop();
    (void)join_until(std::chrono::steady_clock::now() + kDestructionLimit);
}

std::optional<Job> WorkerPool::submit(Job job, CancelFlag cancel) const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return job;
        state_->jobs.push_back(QueuedJob{std::move(job), std::move(cancel)});
    }
    state_->ready.notify_one();
    return std::nullopt;
}

std::size_t WorkerPool::thread_count() const {
    return static_cast<std::size_t>(std::count_if(state_->threads.begin(), state_->threads.end(),
                                                  [](const OwnedThread& t) { return !t.joined(); }));
}

const std::string& WorkerPool::name() const { return state_->name; }

bool WorkerPool::wait_until_idle(std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->jobs.empty() && state_->busy == 0; });
}

void WorkerPool::stop() const {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        for (const QueuedJob& queued : state_->jobs) raise(queued.cancel);
        for (const CancelFlag& flag : state_->running) raise(flag);
    }
    state_->ready.notify_all();
}

JoinReport WorkerPool::join_until(Deadline deadline) const {
    // The list of threads is fixed once the pool exists, and only its owner joins, so no lock is held here:
    // a worker still needs the pool's lock to leave its loop.
    JoinReport report;
    for (OwnedThread& thread : state_->threads) {
        if (thread.joined()) continue;
        if (!thread.join_until(deadline)) {
            report.overdue.push_back(thread.name());
            continue;
        }
        logging::info(pool_log_target, "Joined worker thread {}", thread.name());
        report.joined.push_back(thread.name());
    }
    return report;
}

Result<WorkerPool> spawn_worker_pool(std::string name, std::size_t n) { return WorkerPool::start(std::move(name), n); }

std::size_t job_worker_count(unsigned reported_parallelism) {
    if (reported_parallelism == 0) return 2;
    return std::min<std::size_t>(reported_parallelism, 4);
}

}  // namespace vantric::app::jobs
