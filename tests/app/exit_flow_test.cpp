// The exit flow as the frame runs it: the commands of the exit and replace confirmations drained the way the
// frame drains them, saves finished by the per-frame poll, and every refusal and failure looked up in the
// console entries the user reads.
#include "app/exit_flow.h"

#include <gtest/gtest.h>

#include <future>

#include "app/commands/dispatch.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/file_operations.h"
#include "logging/activity.h"
#include "project_archives.h"
#include "project_files.h"
#include "support/test_support.h"
#include "platform/dialogs/scripted_dialogs.h"

namespace vantric::app {
namespace {

namespace fs = std::filesystem;
namespace op = file_operations;
using commands::CommandKind;
using namespace std::chrono_literals;
using test::finish_saves;
using test::install_project;

// Members are destroyed in reverse order, so the App goes first, while the scripted dialogs behind
// its launcher and the temporary folders still exist. Keep app last.
struct ExitWorkspace {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    vantric::testing::ScriptedDialogs desktop;
    App app;
    ExitWorkspace() { app.jobs.file_dialog_launcher = desktop.launcher(); }
    fs::path session_file() const { return home.config_home() / "vantric" / "last_session.toml"; }

    void run(CommandKind kind) {
        std::vector<commands::Command> list;
        list.emplace_back(kind);
        commands::drain_commands(app, std::move(list));
    }
    // One pass of the event loop's idle step.
    void idle() {
        // Saves and dialogs are polled before the exit is looked at, so a save that ended or a
        // dialog that was dismissed takes effect on the exit in the same pass. In the other order
        // the tests would need a second pass.
        commands::projects::poll_save_worker(app);
        commands::projects::poll_file_dialogs(app);
        finish_exit_after_save(app);
    }
};

// Whether some console entry shows the text in its status or its lines.
bool console_shows(std::string_view text) {
    const auto snapshot = logging::activity_snapshot();
    for (const auto& entry : *snapshot.entries) {
        if (entry.status.find(text) != std::string::npos) return true;
        for (const auto& line : entry.lines)
            if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// A clean project exits at once, a running write defers the exit, and unsaved work opens the
// question. The expected flags are worked out from the two inputs of each case.
TEST(ExitFlow, AnExitRequestExitsAsksOrWaitsForTheRunningWrites) {
    struct Case {
        const char* name;
        bool dirty;
        bool write_running;
        const char* message;
    };
    for (const Case c : {Case{"clean", false, false, "Exit requested with no unsaved changes"},
                         Case{"clean with a write running", false, true, "Exit deferred until background exports finish"},
                         Case{"unsaved work", true, false,
                              "User requested exit (project export or unsaved-work confirmation required)"}}) {
        SCOPED_TRACE(c.name);
        ExitWorkspace ws;
        install_project(ws.app, ws.dir / "pit.omf", c.dirty);
        // The sender lives outside the block below, so the write stays unfinished until the test
        // sends its result. No thread is involved: the receiver in running_saves is all that makes
        // it a running write.
        std::optional<OneShotSender<Status>> sender;
        if (c.write_running) {
            auto [s, r] = make_one_shot_channel<Status>();
            sender = std::move(s);
            auto [job, progress] = jobs::allocate_job_id(ws.app, "Exporting pit.dxf");
            ws.app.jobs.running_saves.push_back(BackgroundSaveEntry{std::move(r), ws.dir / "pit.dxf",
                                                                    save_kinds::DxfExport{"layer 'Pit'"}, {}, job});
        }
        // Removed first, so that finding the file afterwards shows that this exit request wrote
        // it.
        fs::remove(ws.session_file());
        ws.run(CommandKind::RequestExit);
        EXPECT_TRUE(console_shows(c.message));
        EXPECT_EQ(ws.app.exit_flow.exit_requested, !c.dirty && !c.write_running);
        EXPECT_EQ(ws.app.dialogs.exit_confirmation_open, c.dirty);
        // The session file is written only when the exit goes through, not when it is asked about
        // or deferred.
        EXPECT_EQ(fs::exists(ws.session_file()), !c.dirty && !c.write_running);
        if (c.write_running) {
            // The first pass finds the write still open and leaves the exit waiting. After the
            // send, the next pass collects the result and then exits within that same pass.
            ws.idle();
            EXPECT_FALSE(ws.app.exit_flow.exit_requested) << "the export still runs";
            sender->send(Status{});
            ws.idle();
            EXPECT_TRUE(ws.app.exit_flow.exit_requested);
            EXPECT_TRUE(fs::exists(ws.session_file()));
        }
    }
}

// The block-model CSV and engineering-drawing exports run as jobs, not as background saves: the exit waits
// for them too, and only for them.
TEST(ExitFlow, AnExportRunningAsAJobHoldsTheExitAndOtherJobsDoNot) {
    struct Case {
        const char* name;
        bool writes_file;
        bool dirty;  // answered with Exit Without Saving
    };
    for (const Case c : {Case{"an export", true, false}, Case{"another job", false, false},
                         Case{"an export, exiting without saving", true, true}}) {
        SCOPED_TRACE(c.name);
        ExitWorkspace ws;
        install_project(ws.app, ws.dir / "pit.omf", c.dirty);
        // The job blocks on this promise, so it is certain to be running when the exit is
        // requested. It must be released before the completions are awaited, or the job would not
        // end and the wait would run out after 20 s.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        jobs::JobRequest<int> request{"Exporting grade.csv…",
                                      {},
                                      [released](const std::atomic<bool>&, JobProgress&) -> Result<int> {
                                          released.wait();
                                          return 1;
                                      },
                                      [](App&, Result<int>) {},
                                      jobs::PoolChoice::Jobs,
                                      c.writes_file};
        // The completion of this job does nothing, so whether the exit is held depends only on the
        // flag writes_file.
        jobs::start_job<int>(ws.app, std::move(request), nullptr);
        ws.run(CommandKind::RequestExit);
        // Exit Without Saving gives up the project's changes, not the export: the exit is still
        // held until the job ends.
        if (c.dirty) ws.run(CommandKind::ExitWithoutSaving);
        // A job that writes no file does not hold the exit, which is requested although that job
        // is still blocked.
        EXPECT_EQ(ws.app.exit_flow.exit_requested, !c.writes_file);
        if (c.writes_file) {
            EXPECT_TRUE(console_shows("Exit deferred until background exports finish"));
            ws.idle();
            EXPECT_FALSE(ws.app.exit_flow.exit_requested) << "the export still runs";
        }
        release.set_value();
        ASSERT_TRUE(test::finish_job_completions(ws.app, 20s));
        // Collecting the job does not exit by itself; the idle pass after it notices that nothing
        // is being written any more.
        ws.idle();
        EXPECT_TRUE(ws.app.exit_flow.exit_requested);
        EXPECT_FALSE(fs::exists(ws.dir / "pit.omf")) << "the exit does not save";
    }
}

TEST(ExitFlow, SaveAndExitSavesFirstAndAFailedSaveKeepsTheProgramRunning) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save succeeds");
        ExitWorkspace ws;
        // The folder "gone" is not created, so the save into it fails when the file is written,
        // after the save has already been started.
        const fs::path path = fails ? ws.dir / "gone" / "pit.omf" : ws.dir / "pit.omf";
        install_project(ws.app, path, true);
        ws.run(CommandKind::RequestExit);
        ws.run(CommandKind::SaveAndExit);
        // The command closes the question at once and only starts the save; the exit is decided in
        // the idle pass after the save has finished.
        EXPECT_FALSE(ws.app.dialogs.exit_confirmation_open);
        EXPECT_FALSE(ws.app.exit_flow.exit_requested) << "the save runs first";
        ASSERT_TRUE(finish_saves(ws.app));
        ws.idle();
        EXPECT_EQ(ws.app.exit_flow.exit_requested, !fails);
        EXPECT_EQ(fs::exists(path), !fails);
        if (fails) {
            EXPECT_TRUE(console_shows("Save failed: Failed to save project " + path.string()));
            // A failed save also drops the waiting exit, so a later successful save does not close
            // the program unexpectedly.
            EXPECT_FALSE(ws.app.exit_flow.deferred_exit);
        }
    }
}

TEST(ExitFlow, SaveAndExitOfANeverSavedProjectWaitsForItsDialog) {
    for (const bool dismissed : {true, false}) {
        SCOPED_TRACE(dismissed ? "dismissed" : "chosen");
        ExitWorkspace ws;
        // A project without a path has nowhere to save to, so Save and Exit asks for a file first.
        install_project(ws.app, std::nullopt, true, "Untitled");
        ws.run(CommandKind::RequestExit);
        ws.run(CommandKind::SaveAndExit);
        ws.idle();
        ASSERT_EQ(ws.desktop.count(), 1u);
        if (dismissed) {
            // Dismissing the dialog cancels the exit altogether: the next pass clears
            // deferred_exit, and the user has to request the exit again.
            ws.desktop.dismiss(0);
            ws.idle();
            EXPECT_FALSE(ws.app.exit_flow.deferred_exit);
            EXPECT_FALSE(ws.app.dialogs.exit_confirmation_open) << "the exit question does not come back";
            EXPECT_FALSE(ws.app.exit_flow.exit_requested);
            continue;
        }
        ws.desktop.choose(0, {ws.dir / "site.omf"});
        // This pass takes the chosen path and starts the save; only the pass after the finished
        // save requests the exit.
        ws.idle();
        ASSERT_TRUE(finish_saves(ws.app));
        ws.idle();
        EXPECT_TRUE(ws.app.exit_flow.exit_requested);
        EXPECT_TRUE(fs::exists(ws.dir / "site.omf"));
    }
}

TEST(ExitFlow, AnOpenTextEditRefusesSaveAndExitAndTheExitIsCancelled) {
    ExitWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", true);
    // An empty text edit is enough, since the refusal depends on an edit being open and not on its
    // content.
    ws.app.tools.text_edit = TextEdit{};
    ws.run(CommandKind::RequestExit);
    ws.run(CommandKind::SaveAndExit);
    EXPECT_TRUE(console_shows("Apply or discard the current text edit before saving the project"));
    // The refusal itself leaves deferred_exit set. The next idle pass clears it and reports a
    // second message that repeats the reason.
    EXPECT_TRUE(ws.app.exit_flow.deferred_exit);
    ws.idle();
    EXPECT_TRUE(console_shows("Could not finish saving before exit: Apply or discard the current text edit before saving the project"));
    EXPECT_FALSE(ws.app.exit_flow.deferred_exit);
    EXPECT_FALSE(ws.app.exit_flow.exit_requested);
}

TEST(ExitFlow, ExitWithoutSavingLeavesTheFileAsItWas) {
    ExitWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", true);
    ws.run(CommandKind::RequestExit);
    ws.run(CommandKind::ExitWithoutSaving);
    EXPECT_TRUE(ws.app.exit_flow.exit_requested);
    EXPECT_TRUE(console_shows("User chose to exit without saving"));
    // install_project only gives the project this path and writes no file, so its absence shows
    // that nothing was saved.
    EXPECT_FALSE(fs::exists(ws.dir / "pit.omf"));
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());
}

TEST(ReplaceConfirmation, DiscardOpensAtOnceAndSaveOpensAfterTheSave) {
    for (const bool save_first : {false, true}) {
        SCOPED_TRACE(save_first ? "save" : "discard");
        ExitWorkspace ws;
        const fs::path other = ws.dir / "other.omf";
        // The other project has to be a real archive on disk, because it is opened by a job
        // further down.
        test::ProjectArchive().designs({test::LayerSpec{1, "Other", {test::PointSpec{5, 1, {9, 9, 9}}}}}).write(other);
        install_project(ws.app, ws.dir / "pit.omf", true);
        // Opening a project while the current one has unsaved changes raises the question instead
        // of starting the open.
        ASSERT_TRUE(commands::projects::execute_file_operation(ws.app, op::OpenProjects{{other}}));
        ASSERT_TRUE(ws.app.dialogs.replace_dialog_open);
        ws.run(save_first ? CommandKind::SaveAndReplaceProject : CommandKind::DiscardAndReplaceProject);
        EXPECT_FALSE(ws.app.dialogs.replace_dialog_open);
        if (save_first) {
            // The path is not yet listed as opening while the save runs, so the old project is
            // still in place to be written.
            EXPECT_TRUE(ws.app.session.opening_project_paths.empty()) << "the open waits for the save";
            ASSERT_TRUE(finish_saves(ws.app));
            EXPECT_TRUE(fs::exists(ws.dir / "pit.omf"));
        }
        ASSERT_TRUE(test::finish_job_completions(ws.app, 20s));
        EXPECT_FALSE(ws.app.dialogs.replace_dialog_open) << "no second question";
        EXPECT_EQ(active_document(ws.app)->path, other);
        // pit.omf appears only on the save branch; discarding must not write it.
        EXPECT_EQ(fs::exists(ws.dir / "pit.omf"), save_first);
    }
}

TEST(OmfRewriteConfirmation, ConfirmingDuringSaveAndExitSavesAndCancellingCancelsTheExit) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirm" : "cancel");
        ExitWorkspace ws;
        install_project(ws.app, ws.dir / "pit.omf", true);
        // With a rewrite warning on the project, Save and Exit opens a further question before it
        // saves anything.
        active_document(ws.app)->rewrite_warnings = {"2 textures"};
        ws.run(CommandKind::RequestExit);
        ws.run(CommandKind::SaveAndExit);
        ASSERT_TRUE(ws.app.dialogs.omf_rewrite_dialog_open);
        // An idle pass while that question is open must neither exit nor drop the waiting exit.
        ws.idle();
        EXPECT_FALSE(ws.app.exit_flow.exit_requested) << "the exit waits for the answer";
        ws.run(confirm ? CommandKind::ConfirmOmfRewrite : CommandKind::CancelOmfRewrite);
        // After a cancel no save is running, so this returns true at once, and the idle pass then
        // clears the waiting exit.
        ASSERT_TRUE(finish_saves(ws.app));
        ws.idle();
        EXPECT_EQ(ws.app.exit_flow.exit_requested, confirm);
        EXPECT_EQ(ws.app.exit_flow.deferred_exit, false);
        EXPECT_EQ(fs::exists(ws.dir / "pit.omf"), confirm);
        if (confirm) {
            // The confirmed save clears the warnings of the project.
            EXPECT_TRUE(active_document(ws.app)->rewrite_warnings.empty());
        }
    }
}

}  // namespace
}  // namespace vantric::app
