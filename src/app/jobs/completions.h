// Background results on their way back to the interface thread. Each submitted job has a JobCompletion in the
// App: the receiving end of the job's channel and a callback that the frame polls. Before a result is applied
// the stale guard checks that everything the job read (its JobSources) is still there and unchanged; results
// go to the project they were computed for, found by its runtime id. Closing a dataset or a project withdraws
// the jobs that read it.
//
// The job side (start_job) follows one run protocol on the worker: skip when already cancelled, run with the
// command's activity current, catch every failure into an error result, send, request a redraw, release.
//
// Interface thread only, except the job bodies.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/pending_items.h"
#include "app/jobs/job_runner.h"
#include "app/main_window.h"
#include "common/error.h"
#include "common/one_shot.h"
#include "logging/activity.h"

namespace vantric::app::jobs {

inline constexpr std::string_view jobs_log_target = "Vantric::app::jobs";

enum class JobSourceKind : std::uint32_t {
    LoadedTriangulation = 0,
    LoadedPointCloud = 1,
    LoadedBlockModel = 2,
    DrillHoleCollection = 3,
    ProjectDesign = 4,  // value: the project's change_counter when the job started
    ProjectWorkMarker = 5,
    // The project itself, by runtime id: the result belongs to that project however it was edited meanwhile,
    // and is dropped as stale once the project is closed or replaced.
    Project = 6,
    // The project an import installs its dataset into (value unused): valid while that project is open. The
    // import reads only its file, so closing the project does not withdraw it; its result is discarded.
    ImportTarget = 7,
};

struct JobSource {
    JobSourceKind kind = JobSourceKind::ProjectWorkMarker;
    std::uint32_t project = 0;  // the project's runtime id, for ProjectDesign, Project and ImportTarget
    std::uint64_t value = 0;
    friend bool operator==(const JobSource&, const JobSource&) = default;
};

// Looks for a job's result once per frame and applies it; owns the receiving end of the job's channel.
class CompletionCallback {
public:
    virtual ~CompletionCallback() = default;
    // True when the entry is done (applied, reported or dropped).
    virtual bool poll(App& app) = 0;
    // How the entry ended, once `poll` has said it is done.
    virtual ItemOutcome outcome() const { return ItemOutcome::Finished; }
};

struct JobCompletion {
    std::string label;
    std::vector<JobSource> sources;
    CancelFlag cancel;
    // Polled every frame; true once the entry is done.
    std::unique_ptr<CompletionCallback> callback;
    JobId job = 0;
    // The job writes a file the user asked for: the exit waits for it as it waits for the saves.
    bool writes_file = false;
};

// True while every source is still valid (an empty list always is).
bool discard_if_stale(const App& app, const std::vector<JobSource>& sources);

// Calls every completion once, in registration order; done entries end their pending item. Entries that
// callbacks register meanwhile are kept after the others.
void poll_job_completions(App& app);

// Whether a job of that label still runs for the project with this runtime id (for example a revert that a
// save must not overlap).
bool has_running_operation(const App& app, std::string_view label, std::uint32_t project);

// Whether an export that runs as a job (not as a background save) has not yet been handled.
bool file_writing_job_running(const App& app);

// Withdraws (cancels and drops) the jobs that read this dataset, ending their pending items.
void withdraw_jobs_reading(App& app, JobSourceKind kind, std::uint64_t id);
// Withdraws the jobs with a source on the project with this runtime id itself (its design store, or the project
// as a target); jobs that read only its datasets go on.
void withdraw_project_design_jobs(App& app, std::uint32_t project);
// Withdraws the jobs that read the project with this runtime id or any of its datasets; jobs of other projects,
// jobs without sources (a project still opening) and imports, which read only their files, go on (an import
// that finishes after its project has gone is discarded as stale).
void withdraw_project_jobs(App& app, std::uint32_t project);

// Reports the common outcomes of a result and hands a fresh one to `apply`: a channel closed without a result
// ("Background task '{}' ended without a result", unless cancelled), a stale result ("Discarded stale background
// result for '{}' because a source changed or closed"), a second delivery (dropped).
template <typename T>
struct ResultDelivery final : CompletionCallback {
    ResultDelivery(OneShotReceiver<Result<T>> r, std::vector<JobSource> s, std::string l,
                   std::optional<logging::ActivityHandle> a, CancelFlag c, std::function<void(App&, Result<T>)> f)
        : receiver(std::move(r)), sources(std::move(s)), label(std::move(l)), activity(std::move(a)),
          cancel(std::move(c)), apply(std::move(f)) {}

    OneShotReceiver<Result<T>> receiver;
    std::vector<JobSource> sources;
    std::string label;
    std::optional<logging::ActivityHandle> activity;
    CancelFlag cancel;
    bool apply_pending = true;
    std::function<void(App&, Result<T>)> apply;
    ItemOutcome ended = ItemOutcome::Finished;

    bool poll(App& app) override;
    ItemOutcome outcome() const override { return ended; }
};

// Called by a result's handler that could not use a result the job delivered (a project that cannot be
// installed, an import with no room left for its ids): its item then ends as failed, not as finished.
void refuse_applied_result(App& app);
// The flag behind it, for the template below, which cannot see the App.
bool& applied_result_refused(App& app);

void report_missing_result(const std::string& label);
void report_stale_result(const std::string& label);

template <typename T>
bool ResultDelivery<T>::poll(App& app) {
    bool done = true;
    {
        logging::CurrentActivityScope scope(activity ? std::optional<std::uint64_t>(activity->id())
                                                     : logging::current_activity());
        std::optional<Result<T>> result;
        switch (receiver.try_receive(result)) {
            case ReceiveStatus::Empty:
                done = false;
                break;
            case ReceiveStatus::Disconnected:
                if (!cancel->load()) report_missing_result(label);
                ended = cancel->load() ? ItemOutcome::Cancelled : ItemOutcome::Failed;
                break;
            case ReceiveStatus::Received:
                if (!discard_if_stale(app, sources)) {
                    report_stale_result(label);
                    ended = ItemOutcome::Cancelled;
                } else if (apply_pending) {
                    apply_pending = false;
                    if (!result->has_value()) ended = cancel->load() ? ItemOutcome::Cancelled : ItemOutcome::Failed;
                    bool& refused = applied_result_refused(app);
                    refused = false;
                    apply(app, std::move(*result));
                    if (refused) ended = ItemOutcome::Failed;
                    refused = false;
                }
                break;
        }
    }
    if (done && activity) {
        logging::ActivityHandle handle = std::move(*activity);
        activity.reset();
        if (cancel->load()) handle.mark_cancelled();
        logging::release_activity_handle(std::move(handle));
    }
    return done;
}

template <typename T>
struct JobRequest {
    std::string label;
    std::vector<JobSource> sources;
    // Runs on a worker with the cancel flag and the progress record; fails with "Cancelled" when it sees the flag.
    std::move_only_function<Result<T>(const std::atomic<bool>& cancel, JobProgress& progress)> work;
    // Runs on the interface thread with a fresh result from the job.
    std::function<void(App&, Result<T>)> apply;
    PoolChoice pool = PoolChoice::Jobs;
    bool writes_file = false;  // an export: see `JobCompletion::writes_file`
};

// The App's completion list (for the template below, which cannot see the App).
std::vector<JobCompletion>& app_completions(App& app);

// The result a job body delivers for a failure that escaped it.
Error job_failure(const std::exception_ptr& failure);

// Registers the pending item, submits the job to the runner (the program's by default) and registers its
// completion, in that order; returns the id.
template <typename T>
JobId start_job(App& app, JobRequest<T> request, std::shared_ptr<MainWindow> window, JobRunner& runner);

template <typename T>
JobId start_job(App& app, JobRequest<T> request, std::shared_ptr<MainWindow> window) {
    return start_job<T>(app, std::move(request), std::move(window), job_runner());
}

template <typename T>
JobId start_job(App& app, JobRequest<T> request, std::shared_ptr<MainWindow> window, JobRunner& runner) {
    auto [id, progress] = allocate_job_id(app, request.label);
    auto [sender, receiver] = make_one_shot_channel<Result<T>>();
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::optional<logging::ActivityHandle> job_activity = logging::current_activity_handle();
    std::optional<logging::ActivityHandle> completion_activity;
    if (job_activity) completion_activity = logging::retain_activity(*job_activity);

    Job job = [sender = std::move(sender), work = std::move(request.work), activity = std::move(job_activity),
               cancel, progress = progress, window = std::move(window)]() mutable {
        if (!cancel->load()) {
            Result<T> result = [&]() -> Result<T> {
                logging::CurrentActivityScope scope(activity ? std::optional<std::uint64_t>(activity->id())
                                                             : logging::current_activity());
                try {
                    return work(*cancel, *progress);
                } catch (...) {
                    return std::unexpected(job_failure(std::current_exception()));
                }
            }();
            sender.send(std::move(result));
            if (window) window->request_redraw();
        }
        window.reset();
        cancel.reset();
        progress.reset();
        if (activity) logging::release_activity_handle(std::move(*activity));
        // The sender goes last with the closure, so that the receiver sees the end only after all else.
    };
    // The runner holds the cancel flag too, so that the end of the program cancels the job. A refused job
    // is dropped unrun: its channel closes and the completion ends (silently, as the flag is then set).
    const bool refused = runner.submit(request.pool, std::move(job), cancel).has_value();
    if (refused) cancel->store(true);

    auto delivery = std::make_unique<ResultDelivery<T>>(std::move(receiver), request.sources, request.label,
                                                        std::move(completion_activity), cancel, std::move(request.apply));
    app_completions(app).push_back(JobCompletion{std::move(request.label), std::move(request.sources), cancel,
                                                 std::move(delivery), id, request.writes_file});
    return id;
}

}  // namespace vantric::app::jobs
