// The file-operation executor: the replace and OMF-rewrite holds, the one-shot skip of the replace check,
// the arms that run (opening, switching, the four imports) and the ones whose work comes later, and the
// shared steps of the arms.
#include "app/commands/projects/file_operations.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/project_saving.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "model/model_builders.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
namespace op = file_operations;
using namespace std::chrono_literals;

// An App with one installed project, clean or with one unsaved edit.
struct FileWorkspace {
    // The App is declared last and so destroyed first, while both temporary folders still exist.
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    App app;

    // Installs the document, records its content as saved and, when dirty is set, adds a point
    // afterwards. The result refers to the entry in the session's list, so it must not be used
    // once that list changes.
    model::ProjectDocument& install(bool dirty, std::optional<fs::path> path = fs::path("/data/pit.omf")) {
        model::ProjectDocument document;
        document.design = model::test::store_with({model::test::layer(1, "Pit")}, {model::test::point(10, 1)});
        document.path = std::move(path);
        install_opened_project(app, std::move(document));
        model::ProjectDocument& installed = app.session.projects[0];
        model::mark_project_changed(app.session.projects, app.session.active_project);
        // The hash is taken from the installed document, not from the local one, and before the
        // edit below. From here on any difference in content counts as unsaved work.
        installed.saved_content_hash = model::hash_project_content(installed);
        if (dirty) {
            // The new point gets an id that carries the project's document number, and its layer
            // id is read back from the installed design instead of assuming the 1 used above.
            model::upsert_design_object(
                installed.design,
                model::test::point(model::with_document_number(model::ObjectId{99}, installed.document_number).value,
                                   installed.design.layers[0].id.value));
            // Marked after the edit, so that the mark covers the added point.
            model::mark_project_changed(app.session.projects, app.session.active_project);
        }
        // Checks the fixture itself: the hold tests would mean nothing if the project were not in
        // the state asked for.
        EXPECT_EQ(project_has_unsaved_changes(app, installed.document_number), dirty);
        return installed;
    }

    // Lets every job that was started end, so that nothing outlives the App.
    void drain() {
        // The workers have to be idle before the completions are polled, or a job that ends later
        // would be missed. A failed ASSERT leaves only this method, not the calling test.
        ASSERT_TRUE(jobs::job_runner().wait_until_idle(20s));
        jobs::poll_job_completions(app);
    }
};

// operation is a factory because each case builds its operation twice: once to learn its kind and
// once to run it. dirty only matters when project_open is set.
struct HoldCase {
    const char* name;
    std::function<FileOperation()> operation;
    bool project_open;
    bool dirty;
    bool text_edit;
    bool held;
};

TEST(ExecuteFileOperation, ProjectReplacementsAreHeldOverUnsavedWorkOrAnOpenTextEdit) {
    const auto open = [] { return FileOperation(op::OpenProjects{{"/data/other.omf"}}); };
    const auto switching = [] { return FileOperation(op::SwitchProject{"/data/other.omf"}); };
    const auto create = [] { return FileOperation(op::NewProjectAt{"/data/new.omf"}); };
    const auto import = [] { return FileOperation(op::ImportDxfFiles{{"/data/none.dxf"}}); };
    // Either reason is enough for a hold: unsaved work without a text edit, or a text edit with a
    // clean project or none at all. The import adds to the project instead of replacing it, so it
    // passes even over unsaved work.
    const std::vector<HoldCase> cases{
        {"open over unsaved work", open, true, true, false, true},
        {"switch over unsaved work", switching, true, true, false, true},
        {"new project over unsaved work", create, true, true, false, true},
        {"open over a text edit without a project", open, false, false, true, true},
        {"switch over a text edit of a clean project", switching, true, false, true, true},
        {"open over a clean project", open, true, false, false, false},
        {"open with nothing open", open, false, false, false, false},
        {"an import is never held", import, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileWorkspace ws;
        if (c.project_open) ws.install(c.dirty);
        if (c.text_edit) ws.app.tools.text_edit = TextEdit{};
        // Cleared so that the redraw checked below can only come from the hold.
        ws.app.view.redraw_requested = false;
        const FileOperation operation = c.operation();
        const FileOperationKind kind = file_operation_kind(operation);
        // The status is looked at only for held cases. The others go on to their arm, whose own
        // result does not matter here.
        auto status = execute_file_operation(ws.app, c.operation());
        EXPECT_EQ(ws.app.dialogs.replace_dialog_open, c.held);
        // ASSERT, because the held operation is dereferenced below.
        ASSERT_EQ(ws.app.exit_flow.held_replace_operation.has_value(), c.held);
        if (c.held) {
            EXPECT_TRUE(status) << status.error().chain();
            EXPECT_EQ(file_operation_kind(*ws.app.exit_flow.held_replace_operation), kind);
            EXPECT_TRUE(ws.app.view.redraw_requested);
            EXPECT_TRUE(ws.app.session.opening_project_paths.empty()) << "a held operation starts nothing";
            EXPECT_TRUE(ws.app.jobs.completions.empty());
        }
        // An operation that was not held may have started a job, which has to end before this
        // round's App is destroyed.
        ws.drain();
    }
}

TEST(ExecuteFileOperation, ASecondHeldRequestReplacesTheFirstAndTheSkipRunsItOnce) {
    FileWorkspace ws;
    ws.install(true);
    // Being held is a success for the caller: the request waits for the user's answer and is not
    // refused.
    ASSERT_TRUE(execute_file_operation(ws.app, op::OpenProjects{{ws.dir / "a.omf"}}));
    ASSERT_TRUE(execute_file_operation(ws.app, op::SwitchProject{ws.dir / "b.omf"}));
    ASSERT_TRUE(ws.app.exit_flow.held_replace_operation);
    // There is room for one held operation only. get_if gives null if it is still the OpenProjects
    // from the first request.
    const auto* held = std::get_if<op::SwitchProject>(&*ws.app.exit_flow.held_replace_operation);
    ASSERT_NE(held, nullptr) << "the later request replaces the held one";
    EXPECT_EQ(held->path, ws.dir / "b.omf");

    // Discarding runs the held request without asking again, although the project is still dirty.
    ASSERT_TRUE(execute_command(ws.app, Command(CommandKind::DiscardAndReplaceProject)));
    EXPECT_FALSE(ws.app.exit_flow.held_replace_operation);
    EXPECT_FALSE(ws.app.dialogs.replace_dialog_open);
    EXPECT_FALSE(ws.app.exit_flow.skip_replace_check_once) << "the skip lasts one run";
    // Exactly one path is opening, and it is b.omf: the request for a.omf was dropped for good.
    ASSERT_EQ(ws.app.session.opening_project_paths.size(), 1u);
    EXPECT_EQ(ws.app.session.opening_project_paths[0], ws.dir / "b.omf");

    // The next replacement asks again.
    ASSERT_TRUE(execute_file_operation(ws.app, op::OpenProjects{{ws.dir / "c.omf"}}));
    EXPECT_TRUE(ws.app.dialogs.replace_dialog_open);
    ws.drain();
}

TEST(ExecuteFileOperation, SaveAsOfAFileWithUnkeptContentWaitsForTheRewriteConfirmation) {
    FileWorkspace ws;
    // The project is clean, so the replace check has no part here; the rewrite warnings set next
    // are the only reason for a hold.
    model::ProjectDocument& project = ws.install(false);
    project.rewrite_warnings = {"2 textures"};
    const std::uint32_t id = project.document_number;

    ASSERT_TRUE(execute_file_operation(ws.app, op::SaveProjectAs{"/data/copy.omf", id}));
    EXPECT_TRUE(ws.app.dialogs.omf_rewrite_dialog_open);
    ASSERT_TRUE(ws.app.exit_flow.held_omf_rewrite_operation);
    EXPECT_EQ(std::get<op::SaveProjectAs>(*ws.app.exit_flow.held_omf_rewrite_operation).path, "/data/copy.omf");

    // Once the rewrite is accepted, the arm itself answers: a project that is not open is refused, the open
    // one starts its save.
    ws.app.exit_flow.held_omf_rewrite_operation.reset();
    ws.app.dialogs.omf_rewrite_dialog_open = false;
    project.rewrite_confirmed = true;
    // Only one project is installed, so id + 7 belongs to none.
    auto status = execute_file_operation(ws.app, op::SaveProjectAs{ws.dir / "copy.omf", id + 7});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), "The selected project is no longer open");
    ASSERT_TRUE(execute_file_operation(ws.app, op::SaveProjectAs{ws.dir / "copy.omf", id}));
    EXPECT_FALSE(ws.app.exit_flow.held_omf_rewrite_operation);
    // The save runs as a job. Its entry stays in running_saves until poll_save_worker collects the
    // result.
    ASSERT_EQ(ws.app.jobs.running_saves.size(), 1u);
    EXPECT_EQ(ws.app.jobs.running_saves[0].target, ws.dir / "copy.omf");
    // Wait first, then poll: a poll made while the job still runs would leave the entry in place.
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(20s));
    projects::poll_save_worker(ws.app);
    EXPECT_TRUE(ws.app.jobs.running_saves.empty());
    // Once the save has been collected, the project belongs to the new file.
    EXPECT_EQ(ws.app.session.projects[0].path, ws.dir / "copy.omf");
}

TEST(ExecuteFileOperation, TheDrawingsPathIsRefusedWhileItsDialogIsClosed) {
    // The drawing's path arrives after its dialog: it is refused while the dialog is closed.
    FileWorkspace ws;
    auto status = execute_file_operation(ws.app, op::SaveEngineeringDrawing{"/data/d.png"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), "The engineering drawing dialog is not open");
    // The refusal comes before any job is started.
    EXPECT_TRUE(ws.app.jobs.completions.empty());
}

// Each round has a new App with nothing loaded, so every id in the table points at something
// absent. The check belongs in the arm because the project or mesh can be closed while its dialog
// is open.
TEST(ExecuteFileOperation, ExportArmsRefuseWhatIsNoLongerThereAndStartNothing) {
    const std::vector<std::pair<FileOperation, std::string>> cases{
        {op::ExportLayerDxf{"/data/l.dxf", model::LayerId{1}, 1}, "The project selected for export is no longer open"},
        {op::ExportProjectDxf{"/data/p.dxf", 1}, "The project selected for export is no longer open"},
        {op::ExportProjectOmf{"/data/p.omf", nullptr}, "There is no open Vantric data to export"},
        {op::ExportMesh{"/data/m.obj", model::TriangulationId{1}}, "The selected triangulation is no longer loaded"},
        {op::ExportBlockModelCsv{"/data/b.csv", model::BlockModelId{1}}, "The selected block model is no longer loaded"},
    };
    for (const auto& [operation, message] : cases) {
        SCOPED_TRACE(message);
        FileWorkspace ws;
        auto status = execute_file_operation(ws.app, operation);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), message);
        EXPECT_TRUE(ws.app.jobs.completions.empty());
        EXPECT_TRUE(ws.app.jobs.running_saves.empty());
    }
    // A viewport image needs the renderer that draws it.
    FileWorkspace ws;
    auto status = execute_file_operation(ws.app, op::SaveViewportImage{"/data/v.png"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), "The renderer is not initialised yet");
}

TEST(ExecuteFileOperation, OpenStartsOneJobForTheFirstPathAndSwitchUsesItsOwnLabel) {
    FileWorkspace ws;
    // No paths is a success that starts nothing, not an error.
    ASSERT_TRUE(execute_file_operation(ws.app, op::OpenProjects{}));
    EXPECT_TRUE(ws.app.jobs.completions.empty()) << "an empty choice does nothing";

    ASSERT_TRUE(execute_file_operation(ws.app, op::OpenProjects{{ws.dir / "a.omf", ws.dir / "b.omf", ws.dir / "c.omf"}}));
    // Of the three chosen paths only the first is opened; the other two are dropped.
    EXPECT_EQ(ws.app.session.opening_project_paths, (std::vector<fs::path>{ws.dir / "a.omf"}));
    ASSERT_EQ(ws.app.jobs.completions.size(), 1u);
    EXPECT_EQ(ws.app.jobs.completions[0].label, "Opening project…");

    // The same path (by components) opening already: nothing more.
    ASSERT_TRUE(execute_file_operation(ws.app, op::OpenProjects{{ws.dir / "." / "a.omf"}}));
    EXPECT_EQ(ws.app.jobs.completions.size(), 1u);

    // Another path does start a second job while the first is still listed.
    ASSERT_TRUE(execute_file_operation(ws.app, op::SwitchProject{ws.dir / "b.omf"}));
    ASSERT_EQ(ws.app.jobs.completions.size(), 2u);
    EXPECT_EQ(ws.app.jobs.completions[1].label, "Switching project…");
    ws.drain();
    // Neither file was ever written, so the entries must also be removed when an opening fails. A
    // path left behind would block later attempts to open it.
    EXPECT_TRUE(ws.app.session.opening_project_paths.empty());
}

TEST(ExecuteFileOperation, ImportArmsReachTheirReadersAndReportTheirRefusals) {
    FileWorkspace ws;
    // Nothing is installed yet, so the import is refused for want of a project before the file
    // matters.
    auto dxf = execute_file_operation(ws.app, op::ImportDxfFiles{{ws.dir / "a.dxf"}});
    ASSERT_FALSE(dxf);
    EXPECT_EQ(dxf.error().chain(), "No active .omf to import into");

    ws.install(false);
    // The upper-case ending shows that extensions are matched without regard to case.
    const fs::path tif = ws.dir / "scan.TIFF";
    // The content is not a valid image, but it is only read inside the job, so the load still
    // starts.
    vantric::testing::write_file(tif, "not really a tiff");
    // The extension is checked before existence: scan.tif.bak and cloud.doc do not exist either,
    // yet are refused as unsupported, the former by its last extension, .bak. missing.tif passes
    // that check and fails on existence.
    const std::vector<std::pair<FileOperation, std::string>> refusals{
        {op::ImportRasterFiles{{ws.dir / "scan.tif.bak"}}, "Unsupported raster file: " + (ws.dir / "scan.tif.bak").string()},
        {op::ImportRasterFiles{{ws.dir / "missing.tif"}}, "Raster file does not exist: " + (ws.dir / "missing.tif").string()},
        {op::ImportPointCloudFiles{{ws.dir / "cloud.doc"}}, "Unsupported point cloud file: " + (ws.dir / "cloud.doc").string()},
    };
    for (const auto& [operation, message] : refusals) {
        auto status = execute_file_operation(ws.app, operation);
        ASSERT_FALSE(status) << message;
        EXPECT_EQ(status.error().chain(), message);
    }
    // A raster that exists starts its load; the same command through the dispatcher goes the same way.
    ASSERT_TRUE(execute_file_operation(ws.app, op::ImportRasterFiles{{tif}}));
    // none.dxf does not exist, yet the command succeeds: unlike for a raster, the missing file
    // only shows once the job runs.
    ASSERT_TRUE(execute_command(ws.app, Command(CommandKind::ImportDxf, payload::Paths{{ws.dir / "none.dxf"}})));
    std::vector<std::string> labels;
    for (const auto& completion : ws.app.jobs.completions) labels.push_back(completion.label);
    // The labels stand in the order of starting, and the three refusals above added none.
    EXPECT_EQ(labels, (std::vector<std::string>{"Loading scan.TIFF", "Parsing DXF import…"}));
    ws.drain();
}

TEST(FileOperationSteps, DefaultExtensionBusyPathAndDisplayName) {
    // The extension is added only where the path has none. A leading dot does not begin an
    // extension, so .hidden gets one, and so does "..", which gives "...omf". pit.v2 already has
    // .v2 and is left alone.
    const std::vector<std::pair<fs::path, fs::path>> extensions{
        {"/data/pit", "/data/pit.omf"},       {"/data/pit.omf", "/data/pit.omf"},
        {"/data/.hidden", "/data/.hidden.omf"}, {"/data/pit.v2", "/data/pit.v2"},
        {"/data/..", "/data/...omf"},         {"relative", "relative.omf"},
    };
    for (const auto& [in, out] : extensions) EXPECT_EQ(with_default_extension(in, "omf"), out) << in;

    EXPECT_EQ(busy_path_error("/data/pit.omf").chain(), "A file operation involving /data/pit.omf is already in progress");
    EXPECT_EQ(operation_display_name("/data/pit.omf"), "pit.omf");
    // The name falls back to project.omf when it is not valid UTF-8, and below when the path has
    // no file name at all, as with the root.
    EXPECT_EQ(operation_display_name("/data/\xff.omf"), "project.omf");
    EXPECT_EQ(operation_display_name("/"), "project.omf");
}

}  // namespace
}  // namespace vantric::app::commands::projects
