/*
 * Exercises background work from the thread pools up to the progress display. A job's body runs on
 * a worker, while its result waits in the App's completions until the test thread polls, which
 * checks the job's sources and cancel flag before calling the handler. A pending item with the
 * same id feeds the display, and a snapshot after the poll moves an ended item into
 * `previous_progress`. Tests hold jobs at a known point with a promise and a shared future, and
 * wait for the pools to be idle before they poll. Many of them share the process-wide pools, so a
 * job left blocked would stall the tests that follow.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "app/app_state.h"
#include "app/jobs/completions.h"
#include "app/jobs/pending_items.h"
#include "app/jobs/job_runner.h"
#include "app/jobs/worker_pool.h"
#include "app/project_session.h"
#include "job_waiting.h"
#include "support/test_support.h"
#include "fake_window.h"
#include "logging/log_capture.h"

namespace vantric::app::jobs {
namespace {

using namespace std::chrono_literals;

// Polls the App's completions until none is left or the time is up (the jobs run on the real pools). Between
// polls it waits for the pools to run out of work, since a handler may start a further job.
bool poll_jobs_until_done(App& app, std::chrono::milliseconds timeout = 10s) {
    return test::finish_job_completions(app, timeout);
}

// Reads the kernel's own list of this process's threads, one directory per thread id, and collects
// the name in each `comm` file. Being a set, it can show that a name exists but not how many
// threads carry it.
std::set<std::string> thread_names() {
    std::set<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir)) {
        // Skips "." and ".."; the other entries are numeric thread ids.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // A thread that ends between the listing and this read yields an empty name, which does
        // not disturb the lookups made on the set.
        std::getline(comm, name);
        names.insert(name);
    }
    closedir(dir);
    return names;
}

// The names are read after both pools have been asked for, so their workers exist by then.
TEST(WorkerPools, SizesAndThreadNames) {
    // The count follows the hardware threads up to a limit of four: 1 gives 1, 3 gives 3, 16 gives
    // 4. Zero is what `hardware_concurrency` returns when it cannot tell, and gives 2.
    EXPECT_EQ(job_worker_count(1), 1u);
    EXPECT_EQ(job_worker_count(3), 3u);
    EXPECT_EQ(job_worker_count(16), 4u);
    EXPECT_EQ(job_worker_count(0), 2u);

    EXPECT_EQ(io_worker_pool().thread_count(), 2u);
    EXPECT_EQ(job_worker_pool().thread_count(), job_worker_count(std::thread::hardware_concurrency()));
    const auto names = thread_names();
    EXPECT_TRUE(names.contains("io-worker-0") && names.contains("io-worker-1"));
    EXPECT_TRUE(names.contains("job-worker-0"));
    // Indices start at 0 and the pool has at most four workers, so job-worker-3 is the highest
    // name possible.
    EXPECT_FALSE(names.contains("job-worker-4"));
}

TEST(WorkerPools, JobsStartInSubmissionOrderAndAThrowingJobLeavesThePoolWhole) {
    // A single worker makes the order testable: with two, jobs could overlap and would write to
    // `order` without a lock.
    auto started = spawn_worker_pool("order-test", 1);
    ASSERT_TRUE(started) << started.error().chain();
    const WorkerPool& pool = *started;
    std::vector<int> order;
    std::promise<void> done;
    for (int i = 0; i < 5; ++i) (void)pool.submit([&order, i] { order.push_back(i); });
    (void)pool.submit([] { throw std::runtime_error("boom"); });
    (void)pool.submit([&] { done.set_value(); });
    // The promise is set by the last job, queued behind the throwing one on the same worker. Its
    // being ready shows that the worker outlived the exception, and also that the writes to
    // `order` are finished before the test reads it.
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pool.thread_count(), 1u);
}

// Threads the system cannot create (here: every new thread asks for a stack larger than the address space)
// fail the pool's start with an error; the runner then hands work back instead of ending the program. The
// refusal is set for the whole process, so the test runs in a child of its own.
TEST(WorkerPoolsDeathTest, AThreadTheSystemRefusesIsAnErrorNotAPanic) {
    // The threadsafe style starts the test program anew for the child instead of continuing from a
    // plain fork, so the child does not inherit a process in which pools already run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees just the exit code, so every condition is folded into it: the huge default
    // stack (2^48 bytes) was accepted as a setting, the direct pool start failed on its first
    // thread, the runner returned the work and offered no pool, and the work did not run. `_exit`
    // leaves without running static destructors.
    EXPECT_EXIT(
        {
            pthread_attr_t huge;
            pthread_attr_init(&huge);
            pthread_attr_setstacksize(&huge, std::size_t{1} << 48);
            const bool refused = pthread_setattr_default_np(&huge) == 0;
            auto pool = spawn_worker_pool("doomed", 2);
            const bool failed = !pool && pool.error().chain() == "Could not start the worker thread doomed-0";
            JobRunner runner(1, 1);
            bool ran = false;
            const bool handed_back = runner.submit(PoolChoice::Io, [&] { ran = true; }).has_value();
            const bool no_pool = runner.pool(PoolChoice::Jobs) == nullptr;
            ::_exit(refused && failed && handed_back && no_pool && !ran ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Fills the first four members of the request and leaves the rest, such as the choice of pool, at
// their defaults.
template <typename T>
JobRequest<T> request(std::string label, std::vector<JobSource> sources,
                      std::move_only_function<Result<T>(const std::atomic<bool>&, JobProgress&)> work,
                      std::function<void(App&, Result<T>)> apply) {
    // The work is move-only, so it has to be moved into the request.
    return JobRequest<T>{std::move(label), std::move(sources), std::move(work), std::move(apply)};
}

// The first job is held back so that the second can finish before it where there are two workers;
// the handlers must still run in the order of registration.
TEST(Jobs, ResultsComeBackToTheInterfaceThreadInRegistrationOrder) {
    App app;
    auto window = std::make_shared<test::FakeWindow>();
    std::vector<int> applied;
    std::promise<void> release_first, first_reported;
    auto first_may_finish = release_first.get_future().share();
    auto reported = first_reported.get_future();
    // The step count is set before the promise, so once the test sees the promise it can rely on
    // reading 1 of 4.
    start_job<int>(app, request<int>("First…", {}, [first_may_finish, &first_reported](const std::atomic<bool>&, JobProgress& progress) -> Result<int> {
        set_progress_steps(progress, 1, 4);
        first_reported.set_value();
        first_may_finish.wait();
        return 1;
    }, [&](App&, Result<int> r) { applied.push_back(*r); }), window);
    start_job<int>(app, request<int>("Second…", {}, [](const std::atomic<bool>&, JobProgress&) -> Result<int> { return 2; },
                                     [&](App& a, Result<int> r) {
                                         // This handler runs inside a poll, so the list of
                                         // completions grows while that poll is still working on
                                         // it.
                                         applied.push_back(*r);
                                         // A handler may start a further job; it is polled from then on.
                                         start_job<int>(a, request<int>("Third…", {}, [](const std::atomic<bool>&, JobProgress&) -> Result<int> { return 3; },
                                                                        [&](App&, Result<int> t) { applied.push_back(*t); }), nullptr);
                                     }), window);
    // Items and ids are registered by `start_job` itself on the calling thread, so both are there
    // whether or not a worker has begun.
    EXPECT_EQ(app.jobs.pending_items.size(), 2u);
    EXPECT_EQ(app.jobs.running_job_ids.size(), 2u);

    // The oldest item is shown; once it ends its label, without the ellipsis, is what just ended.
    ASSERT_EQ(reported.wait_for(10s), std::future_status::ready);
    const auto [label, fraction] = progress_snapshot(app);
    EXPECT_EQ(label, "First…");
    EXPECT_EQ(app.jobs.progress.state, 1);
    EXPECT_EQ(app.jobs.progress.steps_total, 4u);
    // One step of four gives 0.25.
    EXPECT_FLOAT_EQ(*fraction, 0.25f);

    // Both results arrive before the next frame's poll (each job asks for a redraw once it has sent).
    release_first.set_value();
    // Idle pools mean both bodies have returned, yet nothing is applied until the poll below. The
    // handlers run on this thread, which is why `applied` needs no lock.
    ASSERT_TRUE(job_runner().wait_until_idle(10s));
    // One redraw for each of the two jobs that were given the window; the third is started without
    // one.
    ASSERT_EQ(window->redraws(), 2);
    poll_job_completions(app);
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    ASSERT_TRUE(poll_jobs_until_done(app));
    EXPECT_EQ(applied.size(), 3u);
    EXPECT_TRUE(app.jobs.pending_items.empty());
    EXPECT_TRUE(app.jobs.running_job_ids.empty());
    // The item that ended last is kept, though it ended before the snapshot ever showed it.
    progress_snapshot(app);
    // The snapshot has to come first, because it is what turns the ended item into the previous
    // progress.
    ASSERT_TRUE(app.jobs.previous_progress);
    EXPECT_EQ(app.jobs.previous_progress->label, "Third");
}

TEST(Jobs, AResultWhoseProjectChangedIsDiscardedAsStale) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    app.session.projects.emplace_back();
    app.session.projects[0].document_number = 7;
    app.session.active_project = 0;
    bool applied = false;
    // The source records the document number and the change counter as they are at the start; the
    // result is accepted later only if they still match.
    const JobSource source{JobSourceKind::ProjectDesign, 7, app.session.projects[0].design.change_counter};
    start_job<int>(app, request<int>("Generating contours…", {source},
                                     [](const std::atomic<bool>&, JobProgress&) -> Result<int> { return 1; },
                                     [&](App&, Result<int>) { applied = true; }), nullptr);
    // It does not matter whether the job has already finished here: sources are compared in the
    // poll, which comes after this line.
    ++app.session.projects[0].design.change_counter;  // an edit while the job ran
    ASSERT_TRUE(poll_jobs_until_done(app));
    EXPECT_FALSE(applied);
    EXPECT_EQ(capture.lines_containing(
                  "Discarded stale background result for 'Generating contours…' because a source changed or closed").size(),
              1u);
}

// Four jobs with different sources are held in their bodies or in the queue while project 1 is
// withdrawn, and the two that remain show which sources the withdrawal covers.
TEST(Jobs, ClosingAProjectWithdrawsOnlyTheJobsThatReadIt) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    std::promise<void> release;
    auto may_finish = release.get_future().share();
    std::atomic<int> ran{0};
    // Each job gets its own copy of this body with its own shared future, but they all count in
    // the same `ran`, which is atomic because several workers may raise it at once.
    const auto blocking = [&, may_finish](const std::atomic<bool>& cancel, JobProgress&) -> Result<int> {
        may_finish.wait();
        ++ran;
        if (cancel) return fail("Cancelled");
        return 1;
    };
    int applied = 0;
    const auto apply = [&](App&, Result<int> r) { applied += r ? 1 : 0; };
    start_job<int>(app, request<int>("Reverting project…", {{JobSourceKind::ProjectDesign, 1, 0}}, blocking, apply), nullptr);
    // This source names a triangulation, not a project, yet the withdrawal of project 1 takes this
    // job as well: four are registered and two remain.
    start_job<int>(app, request<int>("Triangulating…", {{JobSourceKind::LoadedTriangulation, 0, 5}}, blocking, apply), nullptr);
    start_job<int>(app, request<int>("Other project…", {{JobSourceKind::ProjectDesign, 2, 0}}, blocking, apply), nullptr);
    start_job<int>(app, request<int>("Opening project…", {}, blocking, apply), nullptr);
    // The flag is copied out now because the withdrawal removes the completion that holds it.
    const auto cancel_of_first = app.jobs.completions[0].cancel;

    // Both label and document number must match: the same label for project 2 and another label
    // for project 1 are refused.
    EXPECT_TRUE(has_running_operation(app, "Reverting project…", 1));
    EXPECT_FALSE(has_running_operation(app, "Reverting project…", 2));
    EXPECT_FALSE(has_running_operation(app, "Reverting layer…", 1));
    withdraw_project_jobs(app, 1);
    EXPECT_FALSE(has_running_operation(app, "Reverting project…", 1));
    ASSERT_EQ(app.jobs.completions.size(), 2u);
    EXPECT_EQ(app.jobs.completions[0].label, "Other project…");
    EXPECT_EQ(app.jobs.completions[1].label, "Opening project…");
    EXPECT_TRUE(cancel_of_first->load());
    EXPECT_EQ(app.jobs.pending_items.size(), 2u);

    // The other project's job is stale once it has no open project, the opening one is applied.
    release.set_value();
    // Waiting for idle pools also covers the withdrawn jobs, whose bodies still refer to `ran` on
    // this stack.
    ASSERT_TRUE(poll_jobs_until_done(app));
    // Each handler call with a value would add one, so 1 stands for the opening job alone. It has
    // no sources that could go stale.
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(capture.lines_containing("ended without a result").empty());
}

TEST(Jobs, ACancelledJobNeverRunsAndEndsSilently) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    std::promise<void> release;
    auto may_finish = release.get_future().share();
    // Occupy every job worker so that the next job waits in the queue.
    const std::size_t workers = job_worker_pool().thread_count();
    // One blocker per worker is needed; with fewer, a free worker could take the next job before
    // its flag is raised.
    for (std::size_t i = 0; i < workers; ++i)
        start_job<int>(app, request<int>("Blocker…", {}, [may_finish](const std::atomic<bool>&, JobProgress&) -> Result<int> {
            may_finish.wait();
            return 0;
        }, [](App&, Result<int>) {}), nullptr);
    bool ran = false;
    start_job<int>(app, request<int>("Never…", {}, [&](const std::atomic<bool>&, JobProgress&) -> Result<int> {
        ran = true;
        return 1;
    }, [](App&, Result<int>) {}), nullptr);
    // The flag is raised before the blockers are released, so whichever worker reaches the job
    // finds it already cancelled.
    app.jobs.completions.back().cancel->store(true);
    release.set_value();
    ASSERT_TRUE(poll_jobs_until_done(app));
    EXPECT_FALSE(ran);
    // A dropped job closes its channel without a result, which is normally reported as an error;
    // the raised flag is what keeps it quiet.
    EXPECT_TRUE(capture.lines_containing("ended without a result").empty());
}

TEST(Jobs, AJobThatFailsInsideDeliversAnErrorAndTheWorkersLiveOn) {
    App app;
    // Starts without a value so that three endings stay apart: no handler call leaves it unset, a
    // success stores empty text and a failure stores the error chain.
    std::optional<std::string> failure;
    start_job<int>(app, request<int>("Failing…", {}, [](const std::atomic<bool>&, JobProgress&) -> Result<int> {
        // Fails from within the body instead of returning an error; the delivered message carries
        // a prefix that tells the two apart.
        invariant_failure("face index out of range");
    }, [&](App&, Result<int> r) { failure = r ? "" : r.error().chain(); }), nullptr);
    ASSERT_TRUE(poll_jobs_until_done(app));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "the background task failed: face index out of range");
    EXPECT_EQ(job_worker_pool().thread_count(), job_worker_count(std::thread::hardware_concurrency()));
    int value = 0;
    // A full thread count alone would not show that the workers still take jobs, so another one is
    // sent through.
    start_job<int>(app, request<int>("After…", {}, [](const std::atomic<bool>&, JobProgress&) -> Result<int> { return 9; },
                                     [&](App&, Result<int> r) { value = *r; }), nullptr);
    ASSERT_TRUE(poll_jobs_until_done(app));
    EXPECT_EQ(value, 9);
}

TEST(Jobs, AChannelClosedWithoutAResultIsReported) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    // The job is put together by hand in order to lose its result: this call registers the pending
    // item that the poll must later remove.
    auto [id, progress] = allocate_job_id(app, "Lost…");
    // The sender is moved into a scope that ends at once, which closes the channel before anything
    // is sent.
    auto [sender, receiver] = make_one_shot_channel<Result<int>>();
    { auto gone = std::move(sender); }
    // Both cancel flags are false, so the closed channel counts as a loss and not as a
    // cancellation. The id ties the completion to its pending item.
    app.jobs.completions.push_back(JobCompletion{
        "Lost…", {}, std::make_shared<std::atomic<bool>>(false),
        std::make_unique<ResultDelivery<int>>(std::move(receiver), std::vector<JobSource>{}, "Lost…", std::nullopt,
                                              std::make_shared<std::atomic<bool>>(false), [](App&, Result<int>) {}),
        id});
    poll_job_completions(app);
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_TRUE(app.jobs.pending_items.empty());
    const auto lines = capture.lines_containing("Background task 'Lost…' ended without a result");
    ASSERT_EQ(lines.size(), 1u);
    // The captured lines are JSON, so the level is checked as a quoted field.
    EXPECT_NE(lines[0].find("\"level\":\"ERROR\""), std::string::npos);
}

// The progress display keeps the item that ended last; an item that failed, was withdrawn or whose result went
// stale must not be shown as finished.
TEST(Jobs, TheLastEndedItemKeepsHowItEnded) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    enum class End { Result, Error, Refused, Withdrawn, Stale, LoaderThenFailure };
    struct Case {
        const char* name;
        End end;
        ItemOutcome outcome;
    };
    const Case cases[] = {
        {"a result", End::Result, ItemOutcome::Finished},
        {"an error result", End::Error, ItemOutcome::Failed},
        {"a result its handler refused", End::Refused, ItemOutcome::Failed},
        {"withdrawn while running", End::Withdrawn, ItemOutcome::Cancelled},
        {"a stale result", End::Stale, ItemOutcome::Cancelled},
        {"a loader that finished its item, then its completion failed", End::LoaderThenFailure, ItemOutcome::Failed},
    };
    // Each case gets a new App, so an item kept from the case before cannot satisfy the checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.session.projects.emplace_back();
        app.session.projects[0].document_number = 3;
        app.session.active_project = 0;
        // Matches the open project number 3, so the result is current unless the case removes the
        // project.
        std::vector<JobSource> sources{{JobSourceKind::Project, 3, 0}};
        const JobId id = start_job<int>(app, request<int>("Reading cloud…", sources,
                                         [&](const std::atomic<bool>& cancel, JobProgress& progress) -> Result<int> {
                                             // Set before the body returns, so that failed items
                                             // have a fraction to keep as well.
                                             set_progress_fraction(progress, 0.5f);
                                             if (c.end == End::Error || cancel) return fail("bad header");
                                             return 1;
                                         },
                                         [&](App& a, Result<int>) {
                                             // The job itself succeeded here; the handler marks
                                             // the item as failed while its result is being
                                             // applied.
                                             if (c.end == End::Refused) refuse_applied_result(a);
                                         }),
                                         nullptr);
        // The body has ended but nothing has been polled, so the item is still pending and the
        // snapshot can show it as running.
        ASSERT_TRUE(job_runner().wait_until_idle(10s));
        progress_snapshot(app);
        EXPECT_EQ(app.jobs.progress.label, "Reading cloud…");
        // The result is already waiting in its channel at this point; withdrawing still ends the
        // item as cancelled.
        if (c.end == End::Withdrawn) withdraw_project_jobs(app, 3);
        // With no project left, the source finds nothing to match and the poll discards the result
        // as stale.
        if (c.end == End::Stale) app.session.projects.clear();
        if (c.end == End::LoaderThenFailure) {
            // The loader's own finish comes first; the delivery then reports the failure of the same item.
            finish_pending_item(app, id, true);
            // The item was already finished as a success; this second call for the same id must
            // replace that outcome with the failure.
            finish_pending_item(app, id, false, ItemOutcome::Failed);
            // Dropped by hand so that the poll below does not deliver the job's good result for
            // the same item.
            app.jobs.completions.clear();
        }
        // Returns at once for the withdrawn and the loader case, whose completions are already
        // gone.
        ASSERT_TRUE(poll_jobs_until_done(app));
        progress_snapshot(app);
        ASSERT_TRUE(app.jobs.previous_progress);
        EXPECT_EQ(app.jobs.previous_progress->label, "Reading cloud");
        EXPECT_EQ(app.jobs.previous_progress->outcome, c.outcome);
        EXPECT_TRUE(app.jobs.previous_progress->has_fraction);
        EXPECT_FLOAT_EQ(app.jobs.previous_progress->fraction, 0.5f);
        // The snapshot empties this list, so an ended item is not handed over a second time.
        EXPECT_TRUE(app.jobs.ended_items.empty());
    }
}

// A job often starts after one frame's refresh and ends before the next: the display must still show how it
// ended, and not keep the item that ended before it (a refused open read as that earlier open's finish; a
// failed import stayed on after every later job had finished).
TEST(Jobs, AnItemThatEndsBetweenTwoRefreshesReplacesTheOneShownBefore) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    struct Step {
        const char* label;
        bool fails;
        const char* shown;
        ItemOutcome outcome;
    };
    // The first two steps share a label, so only the outcome can show that the newer item replaced
    // the older. The last step succeeds after a failure, which must not linger.
    const Step steps[] = {
        {"Opening project…", false, "Opening project", ItemOutcome::Finished},
        {"Opening project…", true, "Opening project", ItemOutcome::Failed},
        {"Parsing DXF import…", true, "Parsing DXF import", ItemOutcome::Failed},
        {"Generating contours…", false, "Generating contours", ItemOutcome::Finished},
    };
    // One App serves every step, so each begins with the item of the step before still on display.
    App app;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        start_job<int>(app, request<int>(step.label, {},
                                         [&](const std::atomic<bool>&, JobProgress& progress) -> Result<int> {
                                             set_progress_fraction(progress, 0.3f);
                                             if (step.fails) return fail("bad file");
                                             return 1;
                                         },
                                         [](App&, Result<int>) {}),
                       nullptr);
        // No refresh while the job runs: as in a frame that began before the job started.
        ASSERT_TRUE(poll_jobs_until_done(app));
        progress_snapshot(app);
        ASSERT_TRUE(app.jobs.previous_progress);
        EXPECT_EQ(app.jobs.previous_progress->label, step.shown);
        EXPECT_EQ(app.jobs.previous_progress->outcome, step.outcome);
        // The fraction must come from the job's own progress, since no snapshot was taken while it
        // ran.
        EXPECT_FLOAT_EQ(app.jobs.previous_progress->fraction, 0.3f);
    }
}

TEST(PendingItems, IdsFinishAndCancelAsTheBusyPointerNeeds) {
    App app;
    auto window = std::make_shared<test::FakeWindow>();
    // The window is attached before the first id is allocated, because allocating already changes
    // its cursor.
    app.view.window = window;
    const auto [a, pa] = allocate_job_id(app, "Loading point cloud…");
    EXPECT_EQ(window->cursor, platform::window::CursorIcon::Progress);
    // Two items under one id go together.
    app.jobs.pending_items.push_back(PendingItem{"again", pa, a});
    // Finishing with `true` removes both items of this id and moves the id to the set awaiting a
    // draw, which keeps the busy cursor on.
    finish_pending_item(app, a, true);
    EXPECT_TRUE(app.jobs.pending_items.empty());
    EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.contains(a));
    EXPECT_EQ(window->cursor, platform::window::CursorIcon::Progress);  // still waiting to be drawn
    // Cancelling also clears an id that is just waiting to be drawn; with nothing left, the cursor
    // returns to the default.
    cancel_pending_item(app, a);
    EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.empty());
    EXPECT_EQ(window->cursor, platform::window::CursorIcon::Default);
    // An id in the awaiting set is never issued again.
    app.jobs.awaiting_draw_job_ids.insert(app.jobs.next_job_id);
    const auto [b, pb] = allocate_job_id(app, "x");
    EXPECT_FALSE(app.jobs.awaiting_draw_job_ids.contains(b) && app.jobs.running_job_ids.contains(b));

    // Fractions are stored as whole millionths and held between 0 and 1: 0.5 gives 500000, 2.0 is
    // cut to 1000000, and both -1.0 and NaN give 0.
    EXPECT_EQ(fraction_to_millionths(0.5), 500000u);
    EXPECT_EQ(fraction_to_millionths(2.0), 1000000u);
    EXPECT_EQ(fraction_to_millionths(-1.0), 0u);
    EXPECT_EQ(fraction_to_millionths(std::nan("")), 0u);
    // The ellipsis, dots and spaces are stripped from the end in whatever order they come, while
    // the space inside the label stays.
    EXPECT_EQ(trim_progress_label("Ordinary Kriging… . "), "Ordinary Kriging");
}

}  // namespace
}  // namespace vantric::app::jobs

namespace vantric::app::jobs {
namespace {

TEST(Jobs, ReplacingTheOpenProjectWithdrawsItsJobs) {
    vantric::testing::TempHome home;
    App app;
    install_opened_project(app, model::ProjectDocument{});
    // Kept because the second install replaces this document and the number with it.
    const std::uint32_t first = app.session.projects[0].document_number;
    std::promise<void> release;
    auto may_finish = release.get_future().share();
    // Held until after the replacement, so that neither job can finish before the withdrawal is
    // tested.
    const auto blocking = [may_finish](const std::atomic<bool>&, JobProgress&) -> Result<int> {
        may_finish.wait();
        return 1;
    };
    start_job<int>(app, JobRequest<int>{"Generating contours…", {{JobSourceKind::ProjectDesign, first, 0}}, blocking,
                                        [](App&, Result<int>) {}},
                   nullptr);
    // Has no source, since an opening job reads no open project; it must outlive the replacement
    // of the current one.
    start_job<int>(app, JobRequest<int>{"Opening project…", {}, blocking, [](App&, Result<int>) {}}, nullptr);
    install_opened_project(app, model::ProjectDocument{});
    ASSERT_EQ(app.jobs.completions.size(), 1u);
    EXPECT_EQ(app.jobs.completions[0].label, "Opening project…");
    release.set_value();
    ASSERT_TRUE(poll_jobs_until_done(app));
}

TEST(Jobs, AnImportGoesToItsProjectWhateverItsDesignDidAndIsDiscardedWhenTheProjectWent) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    install_opened_project(app, model::ProjectDocument{});
    // An import target is matched by its document number; the trailing 0 is not compared with the
    // design's change counter, unlike for a `ProjectDesign` source.
    const JobSource target{JobSourceKind::ImportTarget, app.session.projects[0].document_number, 0};
    int applied = 0;
    const auto read = [](const std::atomic<bool>&, JobProgress&) -> Result<int> { return 1; };
    start_job<int>(app, request<int>("Loading a.laz", {target}, read, [&](App&, Result<int>) { ++applied; }), nullptr);
    // The same edit makes a `ProjectDesign` result stale, but an import still has its project to
    // go to.
    ++app.session.projects[0].design.change_counter;  // an edit while the file was read
    ASSERT_TRUE(poll_jobs_until_done(app));
    EXPECT_EQ(applied, 1);

    start_job<int>(app, request<int>("Loading b.laz", {target}, read, [&](App&, Result<int>) { ++applied; }), nullptr);
    // The new project has a different number, so the old target no longer names an open project
    // and the count of applied imports stays at 1.
    install_opened_project(app, model::ProjectDocument{});
    // Not withdrawn with its project: the import reads only its file, and its end is reported.
    ASSERT_EQ(app.jobs.completions.size(), 1u);
    ASSERT_TRUE(poll_jobs_until_done(app));
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(capture.lines_containing(
                  "Discarded stale background result for 'Loading b.laz' because a source changed or closed").size(),
              1u);
    EXPECT_TRUE(app.jobs.pending_items.empty());
}

}  // namespace
}  // namespace vantric::app::jobs

namespace vantric::app::jobs {
namespace {

TEST(Jobs, UnloadingADatasetWithdrawsTheJobsThatReadItWithoutAStaleMessage) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    LoadedTriangulation surface;
    // The same 5 appears in the job's source below, which is how the withdrawal finds the job.
    surface.id = model::TriangulationId{5};
    app.datasets.triangulations.push_back(surface);
    std::promise<void> release;
    auto may_finish = release.get_future().share();
    bool applied = false;
    // The body holds its shared future by value, because this test does not wait for the worker
    // and may return while the body is still ending.
    start_job<int>(app, JobRequest<int>{"Generating contours…", {{JobSourceKind::LoadedTriangulation, 0, 5}},
                                        [may_finish](const std::atomic<bool>&, JobProgress&) -> Result<int> {
                                            may_finish.wait();
                                            return 1;
                                        },
                                        [&](App&, Result<int>) { applied = true; }},
                   nullptr);
    const auto cancel = app.jobs.completions[0].cancel;
    // Same kind but another id, so the job must stay.
    withdraw_jobs_reading(app, JobSourceKind::LoadedTriangulation, 6);  // another triangulation
    EXPECT_EQ(app.jobs.completions.size(), 1u);
    // With the surface gone, a poll before the withdrawal would find the source missing and log a
    // stale result; withdrawing first avoids that message.
    app.datasets.triangulations.clear();
    withdraw_jobs_reading(app, JobSourceKind::LoadedTriangulation, 5);
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_TRUE(app.jobs.pending_items.empty());
    EXPECT_TRUE(cancel->load());
    // Frees the worker, which is still blocked although its completion has been removed.
    release.set_value();
    // One poll without a wait is enough, as no completion is left that could deliver the result.
    poll_job_completions(app);
    EXPECT_FALSE(applied);
    EXPECT_TRUE(capture.lines_containing("Discarded stale").empty());
}

}  // namespace
}  // namespace vantric::app::jobs
