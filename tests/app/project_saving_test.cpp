// Saving the loaded project: Save and Save As written on the I/O workers through the safe replacement and
// read back the way the program opens them, the saved state recorded from the moment the save began, the
// refusals, the results that arrive after their project has gone, a worker lost without a result, a
// replacement that waits for the save, and a new project written at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/layer_reload.h"
#include "app/commands/projects/project_closing.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/completions.h"
#include "logging/log_capture.h"
#include "project_archives.h"
#include "project_files.h"
#include "model/triangulation/triangulation_mesh.h"
#include "support/test_support.h"
#include "platform/dialogs/scripted_dialogs.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
namespace op = file_operations;
using namespace std::chrono_literals;
using test::content_fingerprint;
using test::finish_saves;
using test::install_project;
using K = CommandKind;
using model::raster::LoadedRaster;
using model::triangulation::LoadedTriangulation;

// What a save test needs: a temporary home for the session file, a folder for project files, and
// the app. Members are destroyed in reverse order, so the app goes before the folders it writes
// to.
struct SaveWorkspace {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    App app;
    fs::path session_file() const { return home.config_home() / "vantric" / "last_session.toml"; }
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, not an error,
// so a search in the result fails just as it would for a file lacking the text.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small project file written by the archive builder.
void write_archive(const fs::path& path) {
    test::ProjectArchive().designs({test::LayerSpec{1, "Pit", {test::PointSpec{10, 1, {1, 2, 3}}}}}).write(path);
}

// Counts the entries directly in the folder whose names contain ".tmp-", the mark of a file still
// being written beside its target. Zero after a save means that the temporary was renamed or
// removed. The folder must exist, or the iterator throws.
std::size_t temporaries_in(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().native().find(".tmp-") != std::string::npos) ++count;
    return count;
}

TEST(SaveProject, WritesTheProjectInTheBackgroundAndRecordsTheStateItBeganWith) {
    vantric::testing::LogCapture capture("info");
    SaveWorkspace ws;
    const fs::path path = ws.dir / "pit.omf";
    // The last argument installs the project with unsaved changes. A clean one would give the Save
    // below nothing to write.
    install_project(ws.app, path, true);
    // Taken before the save and before the point added further down. The reopened file is compared
    // with this value, which shows that the file holds the state at the start of the save.
    const std::string before = content_fingerprint(ws.app);

    auto saved = save_active_project(ws.app);
    ASSERT_TRUE(saved);
    // The outer result tells whether the save was refused; the inner flag is true when it need not
    // wait for a Save As dialog.
    EXPECT_TRUE(*saved);
    ASSERT_EQ(ws.app.jobs.running_saves.size(), 1u);
    EXPECT_EQ(ws.app.jobs.pending_items.back().label, "Saving pit.omf");
    // A second Save while the first runs is absorbed.
    ASSERT_TRUE(save_active_project(ws.app));
    EXPECT_EQ(ws.app.jobs.running_saves.size(), 1u);
    // An edit made while the file is written is not part of what was saved.
    test::add_point(ws.app, 200);
    const std::uint32_t id = active_document(ws.app)->document_number;
    EXPECT_TRUE(project_has_unsaved_changes(ws.app, id)) << "a project stays changed until its save has finished";

    ASSERT_TRUE(finish_saves(ws.app));
    // Exactly one line, so the second Save was dropped and not queued behind the first.
    EXPECT_EQ(capture.lines_containing("Saved project: " + path.string()).size(), 1u);
    EXPECT_TRUE(ws.app.jobs.pending_items.empty());
    EXPECT_TRUE(project_has_unsaved_changes(ws.app, id)) << "the edit made during the save is still unsaved";
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);

    App reopened;
    ASSERT_TRUE(test::open_project_file(reopened, path));
    EXPECT_EQ(content_fingerprint(reopened), before);

    // Saving again writes the edit; then the project is clean and a further Save writes nothing.
    ASSERT_TRUE(save_active_project(ws.app));
    ASSERT_TRUE(finish_saves(ws.app));
    EXPECT_FALSE(project_has_unsaved_changes(ws.app, id));
    // Clears the lines of the two earlier saves, so that an empty log speaks for the last Save
    // alone.
    capture.clear();
    ASSERT_TRUE(save_active_project(ws.app));
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());
    EXPECT_TRUE(capture.lines().empty());
}

TEST(SaveProject, ARasterAndTheSurfaceDrapedWithItComeBackWhenTheFileIsOpenedOrImportedAgain) {
    if (!vantric::testing::have_program("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) is not installed";
    SaveWorkspace ws;
    const fs::path path = ws.dir / "pit.omf";
    install_project(ws.app, path, false);
    // Four columns by three rows of 10-unit cells from the corner (1000, 2000), so the raster
    // covers x 1000 to 1040 and y 2000 to 2030. The surface made below has its corners on that
    // extent. The values stop at 110 and so fit the Byte type asked for in the conversion.
    vantric::testing::write_file(ws.dir / "grid.asc", "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 10\n"
                                                      "0 10 20 30\n40 50 60 70\n80 90 100 110\n");
    // The paths are quoted for the shell, and the error stream is joined to the output so that a
    // failure prints the tool's own message.
    const auto made = vantric::testing::run_command("gdal_translate -q -of GTiff -ot Byte '" + (ws.dir / "grid.asc").string() +
                                                    "' '" + (ws.dir / "ortho.tif").string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    ASSERT_TRUE(execute_command(ws.app, Command(K::ImportRaster, payload::Paths{{ws.dir / "ortho.tif"}})));
    // The import reads the file on a worker, so the raster is in the list only after its
    // completion has been handled.
    ASSERT_TRUE(test::finish_job_completions(ws.app, 60s));
    ASSERT_EQ(ws.app.datasets.rasters.size(), 1u);
    LoadedTriangulation surface;
    surface.id = model::TriangulationId{3};
    surface.name = "Topo";
    auto mesh = model::triangulation::build_triangulation_mesh({{1000, 2000, 5}, {1040, 2000, 6}, {1000, 2030, 7}}, {{0, 1, 2}});
    ASSERT_TRUE(mesh);
    surface.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    // Links the surface to the raster by the id it has in this run. The reopened app is therefore
    // checked against its own raster's id, not against this one.
    surface.raster_texture_id = ws.app.datasets.rasters[0].id;
    ws.app.datasets.triangulations.push_back(surface);
    // The surface was pushed straight into the list and the project was installed clean, so it is
    // marked as changed by hand; a Save of a clean project writes nothing.
    model::mark_project_changed(ws.app.session.projects, ws.app.session.active_project);
    ASSERT_TRUE(save_active_project(ws.app));
    ASSERT_TRUE(finish_saves(ws.app));

    App reopened;
    ASSERT_TRUE(test::open_project_file(reopened, path));
    ASSERT_EQ(reopened.datasets.rasters.size(), 1u) << "the file's raster is opened with the project";
    const LoadedRaster& raster = reopened.datasets.rasters[0];
    EXPECT_EQ(raster.name, "ortho");
    EXPECT_EQ(raster.source_size, (model::raster::PixelSize{4, 3}));
    EXPECT_TRUE(raster.header.loaded);
    ASSERT_EQ(reopened.datasets.triangulations.size(), 1u);
    EXPECT_EQ(reopened.datasets.triangulations[0].raster_texture_id, raster.id);
    EXPECT_FALSE(project_has_unsaved_changes(reopened, active_document(reopened)->document_number))
        << "what was just read is what the file holds";

    // Imported into the open project, the file brings its raster once more under a fresh id and name, and
    // its surface is draped with that raster, not with the one already there.
    ASSERT_TRUE(execute_command(reopened, Command(K::ImportOmf, payload::Paths{{path}})));
    ASSERT_TRUE(test::finish_job_completions(reopened, 60s));
    ASSERT_EQ(reopened.datasets.rasters.size(), 2u);
    // The import adds to the end of the list, so index 1 is the new raster. Its name was taken,
    // which gives "ortho (2)".
    const LoadedRaster& merged = reopened.datasets.rasters[1];
    EXPECT_EQ(merged.name, "ortho (2)");
    EXPECT_NE(merged.id, reopened.datasets.rasters[0].id);
    ASSERT_EQ(reopened.datasets.triangulations.size(), 2u);
    EXPECT_EQ(reopened.datasets.triangulations[1].raster_texture_id, merged.id);
    EXPECT_EQ(reopened.datasets.triangulations[0].raster_texture_id, reopened.datasets.rasters[0].id);
}

TEST(SaveProject, KeepsTheReplacedFilesModeAndReplacesTheFileALinkNames) {
    SaveWorkspace ws;
    fs::create_directory(ws.dir / "real");
    const fs::path real = ws.dir / "real" / "pit.omf";
    { std::ofstream(real) << "old"; }
    ::chmod(real.c_str(), 0640);
    // The target is relative and is resolved from the folder that holds the link, so it leads to
    // the file just written in "real".
    fs::create_symlink("real/pit.omf", ws.dir / "link.omf");
    install_project(ws.app, ws.dir / "link.omf", true);
    const std::string before = content_fingerprint(ws.app);

    ASSERT_TRUE(save_active_project(ws.app));
    ASSERT_TRUE(finish_saves(ws.app));
    // symlink_status looks at the link itself, where status would follow it. Renaming the new file
    // onto the project's path without resolving it first would have replaced the link with a plain
    // file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ws.dir / "link.omf"))) << "the link stays a link";
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits. 0640 was chosen because a newly
    // created file commonly gets another mode, so a match shows that the mode was carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_NE(read_text(real), "old");
    // Looks in the target's folder, because the temporary belongs beside the real file and not
    // beside the link.
    EXPECT_EQ(temporaries_in(ws.dir / "real"), 0u);
    App reopened;
    ASSERT_TRUE(test::open_project_file(reopened, real));
    EXPECT_EQ(content_fingerprint(reopened), before);
}

TEST(SaveProject, AFailedWriteKeepsTheFileAndTheUnsavedState) {
    vantric::testing::LogCapture capture("info");
    SaveWorkspace ws;
    // The folder "gone" is never created, so the worker cannot create its file there. The save
    // still begins without an error; the failure arrives only with the worker's result.
    const fs::path path = ws.dir / "gone" / "pit.omf";
    install_project(ws.app, path, true);
    ASSERT_TRUE(save_active_project(ws.app));
    // Samples the progress display while the save is pending. After the failure it is sampled
    // again, and the ended item is then found in previous_progress.
    jobs::progress_snapshot(ws.app);
    ASSERT_TRUE(finish_saves(ws.app));
    // The expected text ends after the name of the failed step, which leaves the system's own
    // wording of the error open.
    const auto failed = capture.lines_containing("Save failed: Failed to save project " + path.string() + ": create ");
    EXPECT_EQ(failed.size(), 1u);
    EXPECT_TRUE(project_has_unsaved_changes(ws.app, active_document(ws.app)->document_number));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(ws.app.jobs.pending_items.empty());
    // The progress display shows the save as failed, not finished.
    jobs::progress_snapshot(ws.app);
    ASSERT_TRUE(ws.app.jobs.previous_progress);
    EXPECT_EQ(ws.app.jobs.previous_progress->outcome, jobs::ItemOutcome::Failed);
}

TEST(SaveProject, RefusalsLeaveTheProjectAsItWas) {
    SaveWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", true);
    const std::uint32_t id = active_document(ws.app)->document_number;

    // An open text edit blocks both ways into a save. begin_project_save makes the check itself,
    // so calling it directly does not get past it; the two messages differ only in "the project"
    // and "this project".
    ws.app.tools.text_edit = TextEdit{};
    auto refused = save_active_project(ws.app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Apply or discard the current text edit before saving the project");
    auto direct = begin_project_save(ws.app, id);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().chain(), "Apply or discard the current text edit before saving this project");
    ws.app.tools.text_edit.reset();

    // No project in this app has that number. The project is looked up by number, and a miss is an
    // error, not a save of the active one.
    auto gone = begin_project_save(ws.app, id + 5);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().chain(), "The selected project is no longer open");

    // A project read from a file with content it cannot keep asks first, and writes nothing.
    active_document(ws.app)->rewrite_warnings = {"1 texture"};
    ASSERT_TRUE(save_active_project(ws.app));
    // The call succeeds although nothing is written: the question is now open and the save depends
    // on the answer.
    EXPECT_TRUE(ws.app.dialogs.omf_rewrite_dialog_open);
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());

    // A revert of the project being read blocks its save; Save As only warns.
    active_document(ws.app)->rewrite_warnings.clear();
    ws.app.dialogs.omf_rewrite_dialog_open = false;
    // Starts reading the file again in the background. Until that result has been handled the
    // project counts as being reverted, so both attempts below fall into that time.
    ASSERT_TRUE(revert_project(ws.app, id));
    auto reverting = save_active_project(ws.app);
    ASSERT_FALSE(reverting);
    EXPECT_EQ(reverting.error().chain(), "Wait for the project revert to finish before saving");
    vantric::testing::LogCapture capture("info");
    request_save_project_as(ws.app, id);
    EXPECT_EQ(capture.lines_containing("Wait for the project revert to finish before saving").size(), 1u);
    // The request returns no error to test, so the refusal shows in the log line and in the
    // absence of a queued dialog.
    EXPECT_TRUE(ws.app.jobs.file_dialog_queue.empty());
    ASSERT_TRUE(test::finish_job_completions(ws.app, 20s));
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());
}

TEST(SaveProject, ANeverSavedProjectAsksForItsFileAndIsNamedAfterIt) {
    vantric::testing::LogCapture capture("info");
    SaveWorkspace ws;
    vantric::testing::ScriptedDialogs desktop;
    // Must be set before the save, so that the dialog it asks for goes to the script and not to
    // the desktop.
    ws.app.jobs.file_dialog_launcher = desktop.launcher();
    install_project(ws.app, std::nullopt, true, "Untitled");
    const std::uint32_t id = active_document(ws.app)->document_number;

    auto saved = save_active_project(ws.app, DialogWaiter::Exit);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(*saved) << "the save waits for the Save As dialog";
    ASSERT_EQ(ws.app.jobs.file_dialog_queue.size(), 1u);
    // The reason for the save travels with the queued dialog, so that the exit can go on once the
    // file has been chosen and written.
    EXPECT_EQ(ws.app.jobs.file_dialog_queue[0].waiter, DialogWaiter::Exit);
    // The first poll launches the queued dialog. The second, after the choice, picks up the answer
    // and starts the save.
    poll_file_dialogs(ws.app);
    ASSERT_EQ(desktop.count(), 1u);
    // The suggested name is the general "project.omf", not one made from the design name
    // "Untitled".
    EXPECT_EQ(desktop.options(0).current_name, "project.omf");
    // The user types a name without its extension.
    desktop.choose(0, {ws.dir / "site"});
    poll_file_dialogs(ws.app);
    ASSERT_EQ(ws.app.jobs.running_saves.size(), 1u);
    EXPECT_EQ(active_document(ws.app)->design.name, "Untitled") << "the old name stays until the save succeeded";

    ASSERT_TRUE(finish_saves(ws.app));
    const fs::path path = ws.dir / "site.omf";
    EXPECT_EQ(capture.lines_containing("Saved project as: " + path.string()).size(), 1u);
    EXPECT_EQ(active_document(ws.app)->design.name, "site");
    EXPECT_EQ(active_document(ws.app)->path, path);
    EXPECT_FALSE(project_has_unsaved_changes(ws.app, id));
    EXPECT_EQ(ws.app.session.tracked_project_paths, (std::vector<fs::path>{path}));
    EXPECT_NE(read_text(ws.session_file()).find("site.omf"), std::string::npos);
    App reopened;
    ASSERT_TRUE(test::open_project_file(reopened, path));
    // Compared with the app as it is after the save, when the design already bears its new name
    // "site".
    EXPECT_EQ(content_fingerprint(reopened), content_fingerprint(ws.app));
}

TEST(SaveProjectAs, RefusesTargetsInUse) {
    SaveWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", true);
    const std::uint32_t id = active_document(ws.app)->document_number;
    ASSERT_TRUE(save_active_project(ws.app));
    // Its own path while it is being saved: the running save comes first.
    auto own = execute_file_operation(ws.app, op::SaveProjectAs{ws.dir / "pit.omf", id});
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().chain(), "Wait for the current project save to finish");
    ASSERT_TRUE(finish_saves(ws.app));

    // Marks the path as being opened without starting a job, which is enough for it to count as in
    // use.
    ws.app.session.opening_project_paths.push_back(ws.dir / "busy.omf");
    // The added "." spells the same file differently. It must still be recognized as busy, while
    // the message repeats the path as it was given.
    auto busy = execute_file_operation(ws.app, op::SaveProjectAs{ws.dir / "." / "busy.omf", id});
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().chain(), "A file operation involving " + (ws.dir / "." / "busy.omf").string() + " is already in progress");
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());
}

TEST(SaveProject, ALabelNamesAPlainFileNameOrProjectOmf) {
    const BackgroundSaveKind save = save_kinds::ProjectSave{};
    const BackgroundSaveKind dxf = save_kinds::DxfExport{"layer"};
    EXPECT_EQ(save_job_label(save, "/data/pit.omf"), "Saving pit.omf");
    // The byte 0xff never occurs in UTF-8, so the name cannot be shown and the general one takes
    // its place.
    EXPECT_EQ(save_job_label(save, fs::path("/data/\xff.omf")), "Saving project.omf");
    EXPECT_EQ(save_job_label(dxf, "site.dxf"), "Exporting site.dxf");
    // The ending is removed as often as it occurs, in lower case only: "pit.omf.omf" becomes
    // "pit", "pit.OMF" stays whole, and ".omf" leaves an empty name that a caller must be ready
    // for.
    EXPECT_EQ(strip_omf_extension("pit.omf.omf"), "pit");
    EXPECT_EQ(strip_omf_extension("pit.OMF"), "pit.OMF");
    EXPECT_EQ(strip_omf_extension(".omf"), "");
}

TEST(SaveProject, AResultThatArrivesAfterItsProjectWasReplacedTouchesNothing) {
    vantric::testing::LogCapture capture("info");
    SaveWorkspace ws;
    install_project(ws.app, ws.dir / "a.omf", true);
    const std::uint32_t first = active_document(ws.app)->document_number;
    ASSERT_TRUE(save_active_project(ws.app));
    // The next project, installed while the save runs, is changed too.
    install_project(ws.app, ws.dir / "b.omf", true, "b");
    const std::uint32_t second = active_document(ws.app)->document_number;
    EXPECT_NE(second, first) << "runtime ids are never given twice";

    ASSERT_TRUE(finish_saves(ws.app));
    // The result belongs to the number of the first project, which is no longer loaded, so no
    // success is reported.
    EXPECT_TRUE(capture.lines_containing("Saved project").empty());
    EXPECT_TRUE(fs::exists(ws.dir / "a.omf")) << "the file is written all the same";
    // If the result were applied to whichever project is active, the second one would now pass for
    // saved and its changes could be lost without a question.
    EXPECT_TRUE(project_has_unsaved_changes(ws.app, second));
    EXPECT_EQ(active_document(ws.app)->path, ws.dir / "b.omf");
    EXPECT_TRUE(ws.app.jobs.pending_items.empty());

    // Closing and creating go on numbering: no id is ever given again in a run.
    close_project(ws.app, second);
    ASSERT_TRUE(create_project_at(ws.app, ws.dir / "c.omf"));
    EXPECT_GT(active_document(ws.app)->document_number, second);
}

TEST(SaveProject, AWorkerLostWithoutAResultDropsWhatWaitedForTheSave) {
    vantric::testing::LogCapture capture("info");
    SaveWorkspace ws;
    install_project(ws.app, ws.dir / "pit.omf", true);
    const std::uint32_t id = active_document(ws.app)->document_number;
    // Sets up by hand what a running save consists of: a pending item, a channel for the result
    // and an entry in running_saves. The test keeps the sending end, so it decides how the worker
    // ends.
    auto [job, progress] = jobs::allocate_job_id(ws.app, "Saving pit.omf");
    auto [sender, receiver] = make_one_shot_channel<Status>();
    SaveBaseline baseline;
    baseline.project = id;
    // A close of this project is waiting for the save to finish.
    baseline.close_after_save = true;
    ws.app.jobs.running_saves.push_back(
        BackgroundSaveEntry{std::move(receiver), ws.dir / "pit.omf", save_kinds::ProjectSave{baseline}, {}, job});
    // More operations that wait for the same save: opening another project, a held Save As and the
    // exit of the program. If any stayed behind, a later save could set it off long after the user
    // asked for it.
    ws.app.exit_flow.held_replace_operation = op::OpenProjects{{ws.dir / "other.omf"}};
    ws.app.exit_flow.replace_after_save = true;
    ws.app.exit_flow.held_omf_rewrite_operation = op::SaveProjectAs{ws.dir / "copy.omf", id};
    ws.app.exit_flow.deferred_exit = true;

    jobs::progress_snapshot(ws.app);
    // Closes the channel without sending a status, which is how a worker that died looks to the
    // receiver. The poll must treat that as a failed save and not go on waiting.
    sender.close();
    poll_save_worker(ws.app);
    EXPECT_EQ(capture.lines_containing("Save worker ended without a result").size(), 1u);
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());
    EXPECT_TRUE(ws.app.jobs.pending_items.empty());
    jobs::progress_snapshot(ws.app);
    ASSERT_TRUE(ws.app.jobs.previous_progress);
    EXPECT_EQ(ws.app.jobs.previous_progress->outcome, jobs::ItemOutcome::Failed);
    EXPECT_FALSE(ws.app.exit_flow.held_replace_operation);
    EXPECT_FALSE(ws.app.exit_flow.replace_after_save);
    EXPECT_FALSE(ws.app.dialogs.replace_dialog_open);
    EXPECT_FALSE(ws.app.exit_flow.held_omf_rewrite_operation);
    EXPECT_FALSE(ws.app.exit_flow.deferred_exit);
    EXPECT_EQ(ws.app.dialogs.pending_close, id) << "the waiting close asks again";
    EXPECT_TRUE(ws.app.dialogs.close_confirmation_open);

    // A later successful save runs none of the dropped operations.
    ws.app.dialogs.pending_close.reset();
    ASSERT_TRUE(save_active_project(ws.app));
    ASSERT_TRUE(finish_saves(ws.app));
    EXPECT_TRUE(ws.app.jobs.completions.empty()) << "no open was started";
    EXPECT_TRUE(ws.app.session.opening_project_paths.empty());
}

TEST(SaveProject, AReplacementWaitsForTheSaveOfTheLoadedProject) {
    SaveWorkspace ws;
    install_project(ws.app, ws.dir / "a.omf", true);
    // The file must be a real project, since the held operation goes on to open it.
    write_archive(ws.dir / "b.omf");
    ASSERT_TRUE(save_active_project(ws.app));
    // The user answered the replace question with Discard while the save runs.
    ws.app.exit_flow.skip_replace_check_once = true;
    ASSERT_TRUE(execute_file_operation(ws.app, op::OpenProjects{{ws.dir / "b.omf"}}));
    EXPECT_TRUE(ws.app.session.opening_project_paths.empty()) << "nothing opens while the save runs";
    EXPECT_TRUE(ws.app.exit_flow.held_replace_operation);

    ASSERT_TRUE(finish_saves(ws.app));
    // Handling the save's result released the held operation. The open has only started at this
    // point, so the path is listed as opening and the project arrives with the next completions.
    EXPECT_EQ(ws.app.session.opening_project_paths, (std::vector<fs::path>{ws.dir / "b.omf"}));
    ASSERT_TRUE(test::finish_job_completions(ws.app, 20s));
    EXPECT_EQ(active_document(ws.app)->path, ws.dir / "b.omf");
}

TEST(OpenProject, InstallingOneProjectGivesUpTheOtherOpensAndFreesTheirPaths) {
    SaveWorkspace ws;
    write_archive(ws.dir / "a.omf");
    write_archive(ws.dir / "b.omf");
    start_project_open_job(ws.app, ws.dir / "a.omf", opening_project_label);
    start_project_open_job(ws.app, ws.dir / "b.omf", opening_project_label);
    // Waits for the workers only. Their results stay queued until the poll below, so both are
    // ready when the first of them is handled.
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(20s));
    // Both reads are done; the first result handled installs its project and gives up the other.
    jobs::poll_job_completions(ws.app);
    EXPECT_TRUE(ws.app.jobs.completions.empty());
    ASSERT_EQ(ws.app.session.projects.size(), 1u);
    EXPECT_EQ(active_document(ws.app)->path, ws.dir / "a.omf");
    // Both paths must be freed, also that of the open that was given up. A path left in this list
    // would be refused as busy from then on.
    EXPECT_TRUE(ws.app.session.opening_project_paths.empty());
    EXPECT_TRUE(ws.app.jobs.pending_items.empty());
    // Nothing blocks switching to the given-up path later.
    ASSERT_TRUE(switch_active_project(ws.app, ws.dir / "b.omf"));
    ASSERT_TRUE(test::finish_job_completions(ws.app, 20s));
    EXPECT_EQ(active_document(ws.app)->path, ws.dir / "b.omf");
}

TEST(NewProject, WritesAnEmptyProjectAtOnceAndInstallsIt) {
    vantric::testing::LogCapture capture("info");
    SaveWorkspace ws;
    const fs::path path = ws.dir / "bench.omf";
    // Unlike a Save, this writes the file before it returns: the log line, the project and the
    // session entry are checked without waiting for a worker.
    ASSERT_TRUE(execute_file_operation(ws.app, op::NewProjectAt{path}));
    EXPECT_EQ(capture.lines_containing("Created new project: " + path.string()).size(), 1u);
    ASSERT_TRUE(active_document(ws.app));
    EXPECT_EQ(active_document(ws.app)->design.name, "bench");
    EXPECT_FALSE(project_has_unsaved_changes(ws.app, active_document(ws.app)->document_number));
    EXPECT_NE(read_text(ws.session_file()).find("bench.omf"), std::string::npos);
    App reopened;
    ASSERT_TRUE(test::open_project_file(reopened, path));
    ASSERT_TRUE(active_document(reopened));
    EXPECT_EQ(content_fingerprint(reopened), content_fingerprint(ws.app));

    // A file name that is not UTF-8 names the project "Vantric project".
    ASSERT_TRUE(execute_file_operation(ws.app, op::NewProjectAt{ws.dir / "\xfe.omf"}));
    EXPECT_EQ(active_document(ws.app)->design.name, "Vantric project");

    // A busy path, and a folder that does not exist, are refused; the loaded project stays and nothing is left.
    ws.app.session.opening_project_paths.push_back(ws.dir / "busy.omf");
    auto busy = execute_file_operation(ws.app, op::NewProjectAt{ws.dir / "busy.omf"});
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().chain(), "A file operation involving " + (ws.dir / "busy.omf").string() + " is already in progress");
    // The session file is compared as a whole with this copy after the refusal, so that a failed
    // creation cannot have recorded its path there.
    const std::string session_before = read_text(ws.session_file());
    auto missing = execute_file_operation(ws.app, op::NewProjectAt{ws.dir / "gone" / "x.omf"});
    ASSERT_FALSE(missing);
    // The file is written before the new project is installed, so a failure leaves the loaded
    // project in place.
    EXPECT_EQ(active_document(ws.app)->design.name, "Vantric project");
    EXPECT_EQ(read_text(ws.session_file()), session_before);
    EXPECT_EQ(temporaries_in(ws.dir.path()), 0u);
}

}  // namespace
}  // namespace vantric::app::commands::projects
