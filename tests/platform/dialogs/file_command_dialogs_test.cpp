// The file commands' dialogs: filters, default names and modes of each, and the task that turns a finished
// dialog into the request its owner builds.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dialogs/file_command_dialogs.h"
#include "platform/dialogs/file_dialog_task.h"

namespace vantric::platform::dialogs {
namespace {

using Mode = FileDialogMode;
using Kind = FileOperationKind;

// Checks the plain data each setup function returns; no dialog is opened. The yields field names
// the kind of file operation that the chosen paths are meant for.
TEST(FileCommandDialogs, EachDialogHasItsFilterNameAndMode) {
    struct Case {
        const char* what;
        FileCommandDialog setup;
        Mode mode;
        std::vector<FileFilter> filters;
        std::string name;
        Kind yields;
    };
    // Names that already carry an extension are passed through, such as "Benches.dxf". The mesh
    // setups take a bare name and append the extension of the format: "Topo.v2" as PLY becomes
    // "Topo.v2.ply", so the ".v2" is not taken for an extension and replaced.
    const Case cases[] = {
        {"new project", new_project_dialog_setup(), Mode::Save, {{"Project", {"omf"}}}, "new_project.omf", Kind::NewProjectAt},
        {"open project", open_project_dialog_setup(), Mode::OpenSeveral, {{"Project", {"omf"}}}, "", Kind::OpenProjects},
        {"save as", save_project_as_dialog_setup(), Mode::Save, {{"Project", {"omf"}}}, "project.omf", Kind::SaveProjectAs},
        {"layer DXF", layer_dxf_dialog_setup("Benches.dxf"), Mode::Save, {{"DXF", {"dxf"}}}, "Benches.dxf",
         Kind::ExportLayerDxf},
        {"project DXF", project_dxf_dialog_setup(), Mode::Save, {{"DXF", {"dxf"}}}, "project.dxf", Kind::ExportProjectDxf},
        {"OMF export", omf_export_dialog_setup("pit.omf"), Mode::Save, {{"Open Mining Format", {"omf"}}}, "pit.omf",
         Kind::ExportProjectOmf},
        {"mesh OBJ", mesh_export_dialog_setup("Topo", MeshExportFormat::Obj), Mode::Save, {{"Wavefront OBJ", {"obj"}}},
         "Topo.obj", Kind::ExportMesh},
        {"mesh STL", mesh_export_dialog_setup("Topo", MeshExportFormat::Stl), Mode::Save, {{"STL", {"stl"}}}, "Topo.stl",
         Kind::ExportMesh},
        {"mesh PLY", mesh_export_dialog_setup("Topo.v2", MeshExportFormat::Ply), Mode::Save, {{"PLY", {"ply"}}},
         "Topo.v2.ply", Kind::ExportMesh},
        {"block model CSV", block_model_csv_dialog_setup("model.csv"), Mode::Save, {{"CSV block model", {"csv"}}},
         "model.csv", Kind::ExportBlockModelCsv},
        {"viewport image", viewport_image_dialog_setup(), Mode::Save, {{"PNG image", {"png"}}}, "viewport.png",
         Kind::SaveViewportImage},
        {"engineering drawing", engineering_drawing_png_dialog_setup("Sheet 1.png"), Mode::Save, {{"PNG image", {"png"}}},
         "Sheet 1.png", Kind::SaveEngineeringDrawing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.setup.options.mode, c.mode);
        EXPECT_EQ(c.setup.options.filters, c.filters);
        EXPECT_EQ(c.setup.options.current_name, c.name);
        EXPECT_EQ(c.setup.yields, c.yields);
        // Title, start folder and parent are the desktop's choice.
        EXPECT_TRUE(c.setup.options.title.empty());
        EXPECT_TRUE(c.setup.options.current_folder.empty());
        EXPECT_TRUE(c.setup.options.parent.empty());
    }
}

// The table is indexed by the byte value of the import kind, so its order must follow the
// enumeration. An empty entry stands for a dialog without filters.
TEST(FileCommandDialogs, ImportDialogFollowsTheKind) {
    const std::vector<std::optional<FileFilter>> filters = {
        std::nullopt,
        FileFilter{"Open Mining Format", {"omf"}},
        FileFilter{"AutoCAD DXF", {"dxf"}},
        FileFilter{"Wavefront OBJ", {"obj"}},
        FileFilter{"STL", {"stl"}},
        FileFilter{"PLY", {"ply"}},
        FileFilter{"LiDAR point cloud", {"las", "laz"}},
        FileFilter{"ASCII point cloud", {"xyz", "pts"}},
        FileFilter{"Point Cloud Data", {"pcd"}},
        FileFilter{"CSV block model", {"csv"}},
        FileFilter{"Drillhole CSV files", {"csv"}},
        FileFilter{"GeoTIFF", {"tif", "tiff"}},
    };
    // Guards the indexing in the loop and fails as soon as a kind is added without a row here.
    ASSERT_EQ(filters.size(), kImportFileKindCount);
    for (std::uint8_t value = 0; value < kImportFileKindCount; ++value) {
        SCOPED_TRACE(int(value));
        const auto kind = import_file_kind_from_byte(value);
        ASSERT_TRUE(kind);
        const FileCommandDialog setup = import_file_dialog_setup(*kind);
        EXPECT_EQ(setup.yields, Kind::SetImportSources);
        // Value 9, the CSV block model, is the one kind that takes a single file. Value 10 also
        // reads CSV files but accepts several.
        EXPECT_EQ(setup.options.mode, value == 9 ? Mode::OpenOne : Mode::OpenSeveral);
        EXPECT_TRUE(setup.options.current_name.empty());
        if (filters[value]) {
            EXPECT_EQ(setup.options.filters, std::vector<FileFilter>{*filters[value]});
        } else {
            EXPECT_TRUE(setup.options.filters.empty()) << "kind 0 shows every file";
        }
    }
    // The table has 12 rows, so 11 is the last valid byte and 12 the first one past the end; 255
    // is the largest a byte can hold.
    EXPECT_FALSE(import_file_kind_from_byte(12));
    EXPECT_FALSE(import_file_kind_from_byte(255));
}

// What an owner would build: here simply the paths and a captured id.
struct TestOperation {
    // Holds what the maker callback received, so that tests can tell the paths from the dialog
    // apart from the state the callback captured.
    std::vector<std::filesystem::path> paths;
    int id = 0;
};

// A launcher whose dialogs the test completes by hand.
struct ManualDialogs {
    // A copy of the options of every dialog opened, so its size tells how many times the launcher
    // ran.
    std::vector<FileDialogOptions> started;
    std::optional<Completer<FileDialogResult>> completer;

    // The returned function captures this object by pointer, so the object must stay in place for
    // as long as the task may launch. Each launch keeps the completing end here and gives the
    // waiting end to the task; until the first launch the completer is empty and must not be used.
    FileDialogTask<TestOperation>::Launcher launcher() {
        return [this](FileDialogOptions options) {
            started.push_back(options);
            auto [pending, completer_end] = make_pending<FileDialogResult>();
            completer.emplace(std::move(completer_end));
            // A structured binding is not moved implicitly on return, so the move has to be
            // written out.
            return std::move(pending);
        };
    }
};

FileSelection chose(std::vector<std::filesystem::path> paths) {
    FileSelection selection;
    selection.paths = std::move(paths);
    return selection;
}

// Walks one task through its states: NotStarted until the first poll, Waiting while the dialog is
// open, Finished once a poll has delivered the outcome.
TEST(FileDialogTask, StartsOnFirstPollAndYieldsTheOperationOnce) {
    ManualDialogs dialogs;
    const auto setup = layer_dxf_dialog_setup("Benches.dxf");
    // The 7 stands for state the owner captures when it creates the task. It must come back in the
    // operation along with the paths.
    FileDialogTask<TestOperation> task(
        setup.options, [](std::vector<std::filesystem::path> paths) { return TestOperation{std::move(paths), 7}; },
        dialogs.launcher());
    EXPECT_EQ(task.state(), FileDialogTaskState::NotStarted);
    EXPECT_TRUE(dialogs.started.empty()) << "nothing starts before the first poll";

    EXPECT_FALSE(task.poll().finished);
    EXPECT_EQ(task.state(), FileDialogTaskState::Waiting);
    ASSERT_EQ(dialogs.started.size(), 1u);
    EXPECT_EQ(dialogs.started[0].current_name, "Benches.dxf");
    EXPECT_FALSE(task.poll().finished);
    EXPECT_EQ(dialogs.started.size(), 1u) << "polling again does not open a second dialog";

    // A save dialog hands on one path, exactly as the platform gave it (no extension added).
    dialogs.completer->complete(chose({"/data/Benches", "/data/ignored.dxf"}));
    auto done = task.poll();
    ASSERT_TRUE(done.finished);
    ASSERT_TRUE(done.operation);
    // Two paths went in and the first came out, still without ".dxf", although the suggested name
    // and the filter both have it.
    EXPECT_EQ(done.operation->paths, std::vector<std::filesystem::path>{"/data/Benches"});
    EXPECT_EQ(done.operation->id, 7);
    EXPECT_FALSE(done.failure);
    EXPECT_EQ(task.state(), FileDialogTaskState::Finished);
    // The outcome is handed over once. A caller has to stop polling after finished, since a
    // further poll throws instead of repeating the result.
    EXPECT_THROW(task.poll(), InvariantFailure);
}

// A dismissal finishes with neither operation nor failure, an error finishes with a failure, and
// in both cases the maker callback must not run.
TEST(FileDialogTask, DismissalOrFailureYieldsNothingAndDropsThePayload) {
    struct Case {
        const char* what;
        FileDialogResult result;
        bool failure;
    };
    // Has no paths but is still a successful result, which is why no failure is expected for it.
    FileSelection dismissed;
    dismissed.portal_response = 2;
    const Case cases[] = {
        {"dismissed", dismissed, false},
        {"no dialog available", Error("No file dialog available"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualDialogs dialogs;
        auto snapshot = std::make_shared<int>(42);  // stands for a payload such as a project snapshot
        bool made = false;
        FileDialogTask<TestOperation> task(
            omf_export_dialog_setup("pit.omf").options,
            [snapshot, &made](std::vector<std::filesystem::path> paths) {
                made = true;
                return TestOperation{std::move(paths), *snapshot};
            },
            dialogs.launcher());
        std::weak_ptr<int> watch = snapshot;
        // Drops the test's own reference, leaving the one inside the task's callback as the last.
        // The weak pointer can then show whether the task let go of it.
        snapshot.reset();
        // This poll launches the dialog and thereby fills the completer used on the next line.
        EXPECT_FALSE(task.poll().finished);
        dialogs.completer->complete(c.result);
        auto done = task.poll();
        ASSERT_TRUE(done.finished);
        EXPECT_FALSE(done.operation);
        EXPECT_EQ(done.failure.has_value(), c.failure);
        EXPECT_FALSE(made);
        // Checked while the task is still alive, so the payload must be released on finishing and
        // not merely when the task is destroyed.
        EXPECT_TRUE(watch.expired()) << "the payload outlived the dismissed dialog";
    }
}

// The order is that of the dialog, not sorted, and "/c" stays although it does not match the
// GeoTIFF filter: the filter shapes the dialog and does not screen its answer.
TEST(FileDialogTask, OpenSeveralKeepsEveryPathInOrder) {
    ManualDialogs dialogs;
    FileDialogTask<TestOperation> task(
        import_file_dialog_setup(ImportFileKind::GeoTiff).options,
        [](std::vector<std::filesystem::path> paths) { return TestOperation{std::move(paths), 0}; }, dialogs.launcher());
    task.poll();
    dialogs.completer->complete(chose({"/b.tif", "/a.TIF", "/c"}));
    auto done = task.poll();
    ASSERT_TRUE(done.operation);
    EXPECT_EQ(done.operation->paths, (std::vector<std::filesystem::path>{"/b.tif", "/a.TIF", "/c"}));
}

// A worker that goes away without completing must not leave its owner waiting forever. Destroying
// the completer delivers an error and calls the wake function exactly once.
TEST(PendingResult, DroppedWorkerDeliversAnErrorAndWakes) {
    int woken = 0;
    auto [pending, completer] = make_pending<FileDialogResult>([&] { ++woken; });
    { auto gone = std::move(completer); }
    ASSERT_TRUE(pending.finished());
    auto result = pending.poll();
    // Two layers are checked: the optional is set, so something was delivered, and the result
    // inside it is an error.
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(woken, 1);
    EXPECT_THROW(pending.poll(), InvariantFailure);
}

}  // namespace
}  // namespace vantric::platform::dialogs
