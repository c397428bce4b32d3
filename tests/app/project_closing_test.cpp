// Closing the loaded project: at once when it is clean, through the confirmation when it has unsaved work,
// after its running save (and back to the confirmation when that save fails); removing tracked paths; and
// discarding the project's changes by reading its file again.
#include <gtest/gtest.h>

#include "app/commands/dispatch.h"
#include "app/commands/projects/project_closing.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/completions.h"
#include "logging/log_capture.h"
#include "project_files.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::finish_saves;
using test::install_project;

// Members are destroyed in reverse order, so the App goes before the temporary folders it works
// in.
struct CloseWorkspace {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    App app;
};

TEST(CloseProject, ACleanProjectClosesAtOnceAndTheStartScreenReturns) {
    vantric::testing::LogCapture capture("info");
    CloseWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", false);
    const std::uint32_t id = active_document(ws.app)->document_number;
    // Gives the undo history an entry, so that finding it empty after the close proves the close
    // cleared it. The entry goes into the history alone and the project's content stays as saved,
    // so the project still counts as clean.
    model::push_undo_entry(ws.app.edit_history, model::EditRecord::AddObject{model::test::point(1, 1)});
    // Set by hand for the same reason: the close has to turn it back to false.
    ws.app.view.start_screen_dismissed = true;

    request_close_project(ws.app, id);
    EXPECT_TRUE(ws.app.session.projects.empty());
    EXPECT_FALSE(ws.app.session.active_project);
    EXPECT_EQ(capture.lines_containing("Closed project runtime id " + std::to_string(id)).size(), 1u);
    EXPECT_FALSE(ws.app.view.start_screen_dismissed);
    EXPECT_TRUE(ws.app.edit_history.undo().empty()) << "nothing is left to undo";
    EXPECT_EQ(ws.app.session.tracked_project_paths, (std::vector<fs::path>{ws.dir / "pit.omf"})) << "still tracked";
    // A second request for the closed project does nothing.
    request_close_project(ws.app, id);
    EXPECT_FALSE(ws.app.dialogs.pending_close);
}

TEST(CloseProject, UnsavedWorkAsksAndSaveAndCloseClosesAfterTheSave) {
    vantric::testing::LogCapture capture("info");
    CloseWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", true);
    const std::uint32_t id = active_document(ws.app)->document_number;
    request_close_project(ws.app, id);
    // The request parks the project's runtime id here and leaves the project loaded until the user
    // answers.
    EXPECT_EQ(ws.app.dialogs.pending_close, id);
    EXPECT_TRUE(ws.app.dialogs.close_confirmation_open);
    EXPECT_EQ(ws.app.session.projects.size(), 1u);

    ASSERT_TRUE(save_then_close_project(ws.app, id));
    EXPECT_FALSE(ws.app.dialogs.close_confirmation_open) << "the confirmation steps aside while the save runs";
    EXPECT_EQ(ws.app.session.projects.size(), 1u);
    // No further close is issued after save_then_close_project: polling the finished save inside
    // finish_saves is what closes the project.
    ASSERT_TRUE(finish_saves(ws.app));
    EXPECT_TRUE(ws.app.session.projects.empty());
    EXPECT_FALSE(ws.app.dialogs.pending_close);
    EXPECT_EQ(capture.lines_containing("Saved project: ").size(), 1u);
    EXPECT_EQ(capture.lines_containing("Closed project runtime id").size(), 1u);
}

// Both ways of closing are tried while a save is pending. Neither may drop the project before the
// save's result is known, and a failed result leads back to the confirmation instead of losing the
// unsaved work.
TEST(CloseProject, ACloseDuringTheProjectsSaveWaitsAndAFailedSaveAsksAgain) {
    vantric::testing::LogCapture capture("info");
    struct Case {
        const char* name;
        bool save_fails;
        bool without_saving;  // Close Without Saving instead of Close
    };
    for (const Case c : {Case{"close, save succeeds", false, false}, Case{"close, save fails", true, false},
                         Case{"close without saving waits too", false, true}}) {
        SCOPED_TRACE(c.name);
        // One capture serves all three cases, so it is emptied before each; otherwise the counts
        // of exactly one would include lines from earlier cases.
        capture.clear();
        CloseWorkspace ws;
        // The failing case saves into a folder "gone" that the test does not create.
        install_project(ws.app, c.save_fails ? ws.dir / "gone" / "pit.omf" : ws.dir / "pit.omf", true);
        const std::uint32_t id = active_document(ws.app)->document_number;
        // True means the save was started, even in the failing case; its failure comes out when
        // finish_saves polls it. Nothing polls before then, so the close requests below meet a
        // save that is still listed as running.
        ASSERT_TRUE(save_active_project(ws.app));
        if (c.without_saving) {
            // Close Without Saving logs its own wording, "The project will" against "Project
            // will", so each branch checks that its own path reported the wait.
            close_project(ws.app, id);
            EXPECT_EQ(capture.lines_containing("The project will close after its current save finishes").size(), 1u);
        } else {
            request_close_project(ws.app, id);
            EXPECT_EQ(capture.lines_containing("Project will close after its current save finishes").size(), 1u);
        }
        EXPECT_EQ(ws.app.session.projects.size(), 1u) << "nothing is discarded while the save runs";
        ASSERT_TRUE(finish_saves(ws.app));
        if (c.save_fails) {
            EXPECT_EQ(ws.app.session.projects.size(), 1u);
            EXPECT_EQ(ws.app.dialogs.pending_close, id);
            EXPECT_TRUE(ws.app.dialogs.close_confirmation_open);
        } else {
            EXPECT_TRUE(ws.app.session.projects.empty());
        }
    }
}

TEST(RemoveProject, TheActivePathGoesThroughTheCloseAndOtherPathsLeaveAtOnce) {
    CloseWorkspace ws;
    const fs::path a = ws.dir / "a.omf", b = ws.dir / "b.omf";
    install_project(ws.app, a, true);
    const std::uint32_t id = active_document(ws.app)->document_number;
    // The third entry is b again, spelled with a dot. Plain fs::path equality would tell it from
    // b, and also from the "b.omf/" passed below, so a removal that leaves just a shows that the
    // dot and the trailing slash are ignored.
    ws.app.session.tracked_project_paths = {a, b, ws.dir / "." / "b.omf"};

    // A path equal by components is removed with all its copies.
    ASSERT_TRUE(remove_tracked_project(ws.app, ws.dir / "b.omf/"));
    EXPECT_EQ(ws.app.session.tracked_project_paths, (std::vector<fs::path>{a}));

    // The active project has unsaved work: the removal asks, and a cancel keeps the path.
    ASSERT_TRUE(remove_tracked_project(ws.app, a));
    EXPECT_TRUE(ws.app.dialogs.close_confirmation_open);
    // This flag carries the removal through the confirmation, since the path may leave the list
    // only once the project is really closed.
    EXPECT_TRUE(ws.app.dialogs.close_removes_project);
    ASSERT_TRUE(execute_command(ws.app, Command(CommandKind::CancelCloseProject)));
    EXPECT_EQ(ws.app.session.tracked_project_paths, (std::vector<fs::path>{a}));
    EXPECT_EQ(ws.app.session.projects.size(), 1u);

    // Removing without saving closes it and the path leaves the list in the same step.
    ASSERT_TRUE(remove_tracked_project(ws.app, a));
    // The unanswered removal above is still pending, so this close also takes the path off the
    // list. In the first test a plain close kept its path tracked.
    close_project(ws.app, id);
    EXPECT_TRUE(ws.app.session.projects.empty());
    EXPECT_TRUE(ws.app.session.tracked_project_paths.empty());

    // A path whose open runs cannot be removed.
    ws.app.session.opening_project_paths.push_back(b);
    // The tracked list is already empty here, so the refusal rests on opening_project_paths alone.
    auto refused = remove_tracked_project(ws.app, b);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Wait for the project to finish opening");
}

TEST(DiscardProjectChanges, RereadsTheFileAndRefusesWhileTheSaveRuns) {
    vantric::testing::LogCapture capture("info");
    CloseWorkspace ws;
    const fs::path path = ws.dir / "pit.omf";
    install_project(ws.app, path, true);
    ASSERT_TRUE(save_active_project(ws.app));
    const std::uint32_t id = active_document(ws.app)->document_number;
    // The save has not been polled yet, so it counts as running however fast the worker was, and
    // the refusal does not depend on timing.
    auto during = revert_project(ws.app, id);
    ASSERT_FALSE(during);
    EXPECT_EQ(during.error().chain(), "Wait for the project save to finish before discarding changes");
    ASSERT_TRUE(finish_saves(ws.app));
    // Taken after the save, so it describes what the file holds. It is built from local ids, which
    // lets it be compared across a reload.
    const std::string saved = test::content_fingerprint(ws.app);

    test::add_point(ws.app, 300);
    // Guards the later comparison: if the added point left the fingerprint unchanged, the test
    // would pass without any reload.
    ASSERT_NE(test::content_fingerprint(ws.app), saved);
    // Success here means the reread was started; the content is back only after the job's
    // completion is handled on the next line.
    ASSERT_TRUE(revert_project(ws.app, active_document(ws.app)->document_number));
    ASSERT_TRUE(test::finish_job_completions(ws.app, 20s));
    EXPECT_EQ(capture.lines_containing("Discarded changes: reloaded " + path.string()).size(), 1u);
    EXPECT_EQ(test::content_fingerprint(ws.app), saved);
    // The runtime number is looked up again after the reload instead of reusing id.
    EXPECT_FALSE(project_has_unsaved_changes(ws.app, active_document(ws.app)->document_number));

    // A project never saved has nothing to go back to.
    install_project(ws.app, std::nullopt, true);
    // The project has unsaved changes but no path, so there is no file to read and the call fails
    // at once, without starting a job.
    auto never = revert_project(ws.app, active_document(ws.app)->document_number);
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error().chain(), "This project has never been saved, so there is nothing to revert to");
}

}  // namespace
}  // namespace vantric::app::commands::projects
