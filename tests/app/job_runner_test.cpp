// The runner that owns every thread: at shutdown it stops taking work, cancels what is queued and running
// (jobs see their flag and fail with "Cancelled", a dialog blocked in its program is ended) and joins every
// thread within its limit, logging each join; what does not end in time is reported, not waited for.
#include "app/jobs/job_runner.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/jobs/completions.h"
#include "logging/log_capture.h"
#include "platform/dialogs/desktop_fakes.h"
#include "platform/dialogs/file_dialog.h"
#include "support/test_support.h"

namespace vantric::app::jobs {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A job body that works until its flag is raised, as the jobs' own checkpoints do, and then fails.
Result<int> until_cancelled(const std::atomic<bool>& cancel, std::latch& started) {
    started.count_down();
    cancel.wait(false);
    return fail("Cancelled");
}

TEST(JobRunner, ShutdownCancelsPendingJobsAndJoinsEveryThreadWithinTheLimit) {
    vantric::testing::LogCapture capture("Vantric::app::jobs=info,vantric::activity=info");
    JobRunner runner(2, 2);
    App app;
    std::latch started(2);
    std::vector<std::string> outcomes;
    const auto record = [&](App&, Result<int> r) { outcomes.push_back(r ? "ok" : r.error().chain()); };
    // Both job workers are busy until cancelled; a third job waits in the queue, one more on an io worker.
    for (int i = 0; i < 2; ++i)
        start_job<int>(app, JobRequest<int>{"Triangulating…", {}, [&](const std::atomic<bool>& c, JobProgress&) {
                                                return until_cancelled(c, started);
                                            }, record}, nullptr, runner);
    bool queued_ran = false;
    start_job<int>(app, JobRequest<int>{"Waiting…", {}, [&](const std::atomic<bool>&, JobProgress&) -> Result<int> {
                                            queued_ran = true;
                                            return 1;
                                        }, record}, nullptr, runner);
    std::latch saving(1);
    start_job<int>(app, JobRequest<int>{"Saving project…", {}, [&](const std::atomic<bool>& c, JobProgress&) {
                                            return until_cancelled(c, saving);
                                        }, record, PoolChoice::Io}, nullptr, runner);
    started.wait();
    saving.wait();

    // A helper thread blocked until its work is cancelled.
    std::atomic<bool> helper_cancelled{false};
    platform::dialogs::BlockingWork blocked;
    blocked.name = "web-address";
    blocked.run = [&] { helper_cancelled.wait(false); };
    blocked.cancel = [&] {
        helper_cancelled = true;
        helper_cancelled.notify_all();
    };
    ASSERT_TRUE(runner.execute(std::move(blocked)));
    EXPECT_EQ(runner.helper_count(), 1u);

    const auto begin = Clock::now();
    const ShutdownReport report = runner.shutdown(5s);
    EXPECT_LT(Clock::now() - begin, 5s);
    EXPECT_TRUE(report.overdue.empty());
    for (const char* name : {"io-worker-0", "io-worker-1", "job-worker-0", "job-worker-1", "web-address-0"}) {
        EXPECT_TRUE(contains(report.joined, name)) << name;
        const bool helper = std::string_view(name).starts_with("web");
        EXPECT_EQ(capture.lines_containing(std::string(helper ? "Joined helper thread " : "Joined worker thread ") + name + "\"")
                      .size(),
                  1u)
            << name;
    }
    EXPECT_EQ(runner.helper_count(), 0u);
    EXPECT_TRUE(helper_cancelled);

    // The running jobs failed with "Cancelled"; the queued one never ran and ends silently.
    poll_job_completions(app);
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_TRUE(app.jobs.pending_items.empty());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"Cancelled", "Cancelled", "Cancelled"}));
    EXPECT_FALSE(queued_ran);
    EXPECT_TRUE(capture.lines_containing("ended without a result").empty());

    // Nothing is taken afterwards, and a second shutdown has nothing left to do.
    EXPECT_TRUE(runner.shut_down());
    EXPECT_TRUE(runner.submit(PoolChoice::Jobs, [] {}).has_value());
    platform::dialogs::BlockingWork late;
    late.name = "file-dialog";
    late.run = [] {};
    EXPECT_FALSE(runner.execute(std::move(late)));
    const ShutdownReport again = runner.shutdown();
    EXPECT_TRUE(again.joined.empty() && again.overdue.empty());
}

TEST(JobRunner, AJobStartedAfterShutdownIsDroppedAndEndsSilently) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    JobRunner runner(1, 1);
    (void)runner.shutdown();
    App app;
    bool ran = false;
    start_job<int>(app, JobRequest<int>{"Late…", {}, [&](const std::atomic<bool>&, JobProgress&) -> Result<int> {
                                            ran = true;
                                            return 1;
                                        }, [](App&, Result<int>) {}}, nullptr, runner);
    ASSERT_EQ(app.jobs.completions.size(), 1u);
    EXPECT_TRUE(app.jobs.completions[0].cancel->load());
    poll_job_completions(app);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_TRUE(app.jobs.pending_items.empty());
    EXPECT_TRUE(capture.lines_containing("ended without a result").empty());
}

TEST(JobRunner, AThreadThatDoesNotEndInTimeIsReportedAndLeftRunning) {
    vantric::testing::LogCapture capture("Vantric::app::jobs=info");
    JobRunner runner(1, 1);
    std::promise<void> release;
    auto may_finish = release.get_future().share();
    std::latch started(1);
    // A job that ignores its flag.
    ASSERT_FALSE(runner.submit(PoolChoice::Jobs, [&, may_finish] {
        started.count_down();
        may_finish.wait();
    }, std::make_shared<std::atomic<bool>>(false)));
    (void)runner.pool(PoolChoice::Io);
    started.wait();

    const auto begin = Clock::now();
    const ShutdownReport report = runner.shutdown(300ms);
    EXPECT_LT(Clock::now() - begin, 2s);
    EXPECT_EQ(report.overdue, std::vector<std::string>{"job-worker-0"});
    EXPECT_EQ(report.joined, std::vector<std::string>{"io-worker-0"});
    EXPECT_EQ(capture.lines_containing("The thread job-worker-0 did not end within 300 ms").size(), 1u);
    // The late thread ends on its own once its job does.
    release.set_value();
}

TEST(JobRunner, AFileDialogBlockedInItsProgramIsEndedAndItsThreadJoined) {
    vantric::testing::TempDir dir;
    vantric::testing::FakePrograms programs(dir.path() / "bin");
    programs.install("zenity", "", 0, true);
    JobRunner runner(1, 1);
    platform::dialogs::DialogContext context{vantric::testing::fallback_environment(programs), {}, &runner};
    auto dialog = platform::dialogs::start_file_dialog(platform::dialogs::FileDialogOptions{}, std::move(context));
    const auto held = programs.held_child("zenity", 10s);
    ASSERT_TRUE(held) << "the fake dialog did not start";
    EXPECT_FALSE(dialog.finished());

    const auto begin = Clock::now();
    const ShutdownReport report = runner.shutdown(5s);
    EXPECT_LT(Clock::now() - begin, 5s);
    EXPECT_EQ(report.joined, std::vector<std::string>{"file-dialog-0"});
    EXPECT_TRUE(report.overdue.empty());
    ASSERT_TRUE(dialog.finished());
    auto result = dialog.poll();
    ASSERT_TRUE(result && *result) << (result ? result->error().chain() : "no result");
    EXPECT_TRUE((*result)->cancelled_by_app);
    EXPECT_TRUE(vantric::testing::wait_for_process_end(*held, 5s)) << "the dialog program outlived the shutdown";
}

TEST(JobRunner, HelperThreadsAreNamedAfterTheirWorkAndJoinedOnceDone) {
    vantric::testing::LogCapture capture("Vantric::app::jobs=info");
    JobRunner runner(1, 1);
    std::vector<std::string> names;
    std::mutex mutex;
    for (const char* kind : {"file-dialog", "file-dialog", "browser-wait"}) {
        std::latch done(1);
        platform::dialogs::BlockingWork work;
        work.name = kind;
        work.run = [&] {
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            {
                std::lock_guard lock(mutex);
                names.emplace_back(name);
            }
            done.count_down();
        };
        ASSERT_TRUE(runner.execute(std::move(work)));
        done.wait();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"file-dialog-0", "file-dialog-1", "browser-wait-0"}));
    const ShutdownReport report = runner.shutdown();
    EXPECT_TRUE(report.overdue.empty());
    // Every helper is joined exactly once, either when the next one starts or at the shutdown.
    for (const char* name : {"file-dialog-0", "file-dialog-1", "browser-wait-0"})
        EXPECT_EQ(capture.lines_containing(std::string("Joined helper thread ") + name + "\"").size(), 1u) << name;
}

}  // namespace
}  // namespace vantric::app::jobs
