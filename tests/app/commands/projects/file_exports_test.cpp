// The exports end to end: the export command queues its save dialog with the proposed name, the chosen file
// runs the export arm, the writer runs on the workers through the safe replacement, and what it wrote is read
// back by other tools (ezdxf, meshio, Python's csv module) or reopened by the project reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/export_operations.h"
#include "app/commands/projects/export_requests.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/projects/import_sources.h"
#include "app/commands/projects/project_reading.h"
#include "app/commands/projects/project_saving.h"
#include "app/project_session.h"
#include "ezdxf_fixtures.h"
#include "formats/omf_project/omf_project_reader.h"
#include "job_waiting.h"
#include "project_files.h"
#include "logging/log_capture.h"
#include "model/model_builders.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
namespace op = file_operations;
namespace mt = vantric::model::test;
using namespace std::chrono_literals;
using K = CommandKind;

// Asks the Python interpreter whether it can import the module, so that a test can skip itself
// where the tool is not installed.
bool have_module(const char* module) { return vantric::testing::python_imports(module); }

// Opens a small project whose dialogs are answered by the test. Commands and file operations run
// on the test's thread, and finish() then waits for the work they started.
class Exports : public ::testing::Test {
protected:
    // The document has two layers: a polyline of three vertices on the first and a point on the
    // second. The colon and slash in the first layer's name are there to be replaced in file names
    // and DXF layer names.
    void SetUp() override {
        model::ProjectDocument document;
        document.design = mt::store_with(
            {mt::layer(1, "Pit: stage 2/3"), mt::layer(2, "Dump")},
            {mt::polyline(10, 1, {{{0, 0, 100}}, {{50, 0, 100}}, {{50, 40, 95}}}), mt::point(11, 2, 7, 8, 9)});
        // The spaces and brackets are there for the proposed OMF name, which has to replace them.
        document.design.name = "North Pit (2024)";
        // Only the path is set; nothing writes pit.omf. A later test relies on that when it checks
        // that a refused export left no file behind.
        document.path = dir / "pit.omf";
        install_opened_project(app, std::move(document));
        // From here on a queued dialog goes to the scripted desktop, where choose() can answer it.
        app.jobs.file_dialog_launcher = desktop.launcher();
    }
    // Waits for work still running before the members are destroyed, since a job may still be
    // reading or writing in dir.
    void TearDown() override { finish(); }

    // Read from the session after the project is installed, so the tests do not depend on which
    // number it was given.
    std::uint32_t project() const { return app.session.projects[0].document_number; }
    // Takes a position in the layer list, not a layer id; at() throws when the position is out of
    // range.
    model::LayerId layer(std::size_t index) const { return app.session.projects[0].design.layers.at(index).id; }
    // Job completions are taken in first, then the saves, each with its own limit of 30 seconds. A
    // failed ASSERT leaves only this function, so the calling test goes on after recording the
    // failure.
    void finish() {
        ASSERT_TRUE(test::finish_job_completions(app, 30s)) << "the jobs did not finish";
        ASSERT_TRUE(test::finish_saves(app, 30s)) << "the exports did not finish";
    }
    // Counts the log lines whose message is exactly this text: the quotes on both sides keep a
    // longer message from matching. The text is inserted as it stands, so it must hold nothing
    // that JSON would escape.
    std::size_t logged(const std::string& message) const {
        return capture.lines_containing("\"message\":\"" + message + "\"").size();
    }
    // Runs a command, then answers the dialog it queued with the file.
    void choose(Command command, const fs::path& file) {
        // The command only queues a dialog and has to succeed before there is anything to answer.
        // Exactly one queued dialog is expected, so an earlier one left open would fail the next
        // check.
        ASSERT_TRUE(execute_command(app, std::move(command)));
        ASSERT_EQ(app.jobs.file_dialog_queue.size(), 1u);
        poll_file_dialogs(app);  // starts the platform dialog
        // The desktop counts every dialog since the test began, so the newest is count() - 1.
        // Tests use the same numbering in options(0) and options(1).
        desktop.choose(desktop.count() - 1, {file});
        // The second poll picks up the answer and starts the file operation. Its work may still be
        // running when choose() returns, which lets tests look at an export in progress.
        poll_file_dialogs(app);
        ASSERT_TRUE(app.jobs.file_dialog_queue.empty());
    }
    vantric::testing::CommandOutput python(const std::string& script) {
        return vantric::testing::run_python_script(script);
    }
    // Writes two triangles over a 10 by 10 square, rising to 2 along one edge, as a binary STL and
    // imports it. Afterwards the surface is triangulations[0] and is named terrain after its file.
    void import_surface_written_by_meshio() {
        auto written = python("import meshio\n"
                              "meshio.write_points_cells('" + (dir / "terrain.stl").string() + "',"
                              " [[0,0,0],[10,0,0],[10,10,2],[0,10,2]], [('triangle', [[0,1,2],[0,2,3]])], binary=True)\n");
        ASSERT_EQ(written.status, 0) << written.out;
        // The path is already in the payload, so no dialog is involved and the import can be
        // waited for directly.
        ASSERT_TRUE(execute_command(app, Command(K::ImportTriangulation, payload::Paths{{dir / "terrain.stl"}})));
        finish();
        ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    }

    // Members are destroyed in reverse order: app goes first, while the dialogs, the log capture
    // and the directories still exist.
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    vantric::testing::LogCapture capture;
    vantric::testing::ScriptedDialogs desktop;
    App app;
};

// Exports one layer and then the whole project, and compares what ezdxf finds in the two files.
TEST_F(Exports, ALayerAndTheProjectGoToDxfThatEzdxfReadsBack) {
    VANTRIC_REQUIRE_EZDXF();
    choose(Command(K::ExportLayerDxf, payload::Layer{layer(0)}), dir / "stage.dxf");
    // "Pit: stage 2/3" becomes "Pit_ stage 2_3": the colon and the slash each turn into an
    // underscore and the spaces stay.
    EXPECT_EQ(desktop.options(0).current_name, "Pit_ stage 2_3.dxf");
    ASSERT_EQ(app.jobs.running_saves.size(), 1u);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Exporting stage.dxf");
    // While it writes, its target is taken for every other file operation.
    const std::vector<std::pair<FileOperation, fs::path>> busy{
        {op::ExportProjectDxf{dir / "." / "stage.dxf", project()}, dir / "." / "stage.dxf"},
        {op::ExportProjectOmf{dir / "stage.dxf", std::make_shared<const ProjectSnapshot>(*snapshot_project_for_write(app))}, dir / "stage.dxf"}};
    // Both operations are of another kind than the running layer export, and the first spells the
    // path with an extra "." step. Both are refused, so the conflict is about the file itself and
    // not the operation or the spelling. The message repeats the path as it was given.
    for (const auto& [other, path] : busy) {
        auto refused = execute_file_operation(app, other);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().chain(), "A file operation involving " + path.string() + " is already in progress");
    }
    // Once the export is done its entry leaves running_saves, which frees the target again.
    finish();
    EXPECT_TRUE(app.jobs.running_saves.empty());
    EXPECT_EQ(logged(fmt::format("Exported layer {} to DXF: {}", layer(0), (dir / "stage.dxf").string())), 1u);

    // This is the second dialog of the test, hence options(1). Its proposed name is the fixed
    // project.dxf, not one made from the project's name.
    choose(Command(K::ExportProjectDxf, payload::ProjectRuntime{project()}), dir / "all.dxf");
    EXPECT_EQ(desktop.options(1).current_name, "project.dxf");
    finish();
    EXPECT_EQ(logged("Exported project to DXF: " + (dir / "all.dxf").string()), 1u);

    // Prints each entity's layer, type and coordinates, with a "--" after each file. Polyline
    // coordinates are rounded to three decimals so that the text can be compared exactly.
    const auto read = vantric::testing::dxf::run_ezdxf_script(
        "import ezdxf\n"
        "for name in ['" + (dir / "stage.dxf").string() + "', '" + (dir / "all.dxf").string() + "']:\n"
        "    d = ezdxf.readfile(name)\n"
        "    for e in d.modelspace():\n"
        "        if e.dxftype() == 'POINT': print(e.dxf.layer, 'POINT', tuple(e.dxf.location))\n"
        "        else: print(e.dxf.layer, e.dxftype(), [tuple(round(c, 3) for c in p) for p in e.points()])\n"
        "    print('--')\n");
    // A script that failed is reported with its own output before its text is compared.
    ASSERT_EQ(read.status, 0) << read.out;
    // The writer gives the layer a name a DXF table accepts.
    EXPECT_EQ(read.out,
              "Pit_ stage 2_3 POLYLINE [(0.0, 0.0, 100.0), (50.0, 0.0, 100.0), (50.0, 40.0, 95.0)]\n--\n"
              "Pit_ stage 2_3 POLYLINE [(0.0, 0.0, 100.0), (50.0, 0.0, 100.0), (50.0, 40.0, 95.0)]\n"
              "Dump POINT (7.0, 8.0, 9.0)\n--\n");

    // A project that has gone: the command asks nothing, the operation is refused.
    ASSERT_TRUE(execute_command(app, Command(K::ExportProjectDxf, payload::ProjectRuntime{project() + 7})));
    // The command itself succeeds although no project has this number; the empty queue is the sign
    // that nothing was asked.
    EXPECT_TRUE(app.jobs.file_dialog_queue.empty());
    // layer(0) does exist, so the refusal comes from the project number alone.
    auto gone = execute_file_operation(app, op::ExportLayerDxf{dir / "x.dxf", layer(0), project() + 7});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().chain(), "The project selected for export is no longer open");
}

// Covers the choice of format by extension, exports running side by side, the replacement of an
// existing file and the refusals around them.
TEST_F(Exports, ATriangulationGoesToEachMeshFormatOverTheOldFileKeepingItsMode) {
    if (!have_module("meshio")) GTEST_SKIP() << "python3-meshio is not installed for /usr/bin/python3";
    import_surface_written_by_meshio();
    const model::TriangulationId id = app.datasets.triangulations[0].id;

    // The extension picks the format, so a name without one and a name with a foreign one are both
    // refused before any work starts.
    for (const char* refused : {"surface", "surface.dxf"}) {
        auto status = execute_file_operation(app, op::ExportMesh{dir / refused, id});
        ASSERT_FALSE(status) << refused;
        EXPECT_EQ(status.error().chain(), "Choose a filename ending in .obj, .stl, or .ply");
    }
    // The upper-case extension shows that the match ignores case. The file exists beforehand so
    // that the export has to replace it.
    const fs::path old = dir / "out.STL";
    vantric::testing::write_file(old, "old content");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
    // dropped the old mode would show.
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    choose(Command(K::ExportTriangulation, payload::TriangulationExport{id, MeshFormat::Stl}), old);
    EXPECT_EQ(desktop.options(0).current_name, "terrain.stl");
    // The first export to this file has not been finished yet, so a second one to the same target
    // is refused.
    auto second = execute_file_operation(app, op::ExportMesh{old, id});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().chain(), "A save to " + old.string() + " is already in progress");
    // The same surface may be written to other files meanwhile: only the target is exclusive, so
    // three exports are under way at once.
    ASSERT_TRUE(execute_file_operation(app, op::ExportMesh{dir / "out.obj", id}));
    ASSERT_TRUE(execute_file_operation(app, op::ExportMesh{dir / "out.ply", id}));
    finish();
    // One start line and one end line: the refused second export logged neither.
    EXPECT_EQ(logged("Exporting triangulation 'terrain' to " + old.string()), 1u);
    EXPECT_EQ(logged("Exported triangulation 'terrain' to " + old.string()), 1u);
    // Coordinates such as 10 and 2 are exact in single precision, so the STL export has nothing to
    // warn about.
    EXPECT_EQ(capture.lines_containing("single-precision").size(), 0u) << "near the origin nothing moves";
    struct stat info {};
    ASSERT_EQ(::stat(old.c_str(), &info), 0);
    // The mask removes the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // The corners of each triangle and then the triangles are sorted, so the order in which a
    // format stores them does not matter, nor does STL repeating shared corners. The format is
    // passed by name because the first file's extension is in capitals.
    const auto read = python("import meshio\n"
                             "for name in ['out.STL', 'out.obj', 'out.ply']:\n"
                             "    m = meshio.read('" + dir.path().string() + "/' + name, file_format={'STL':'stl','obj':'obj','ply':'ply'}[name.split('.')[1]])\n"
                             "    tris = sorted(tuple(sorted(tuple(float(v) for v in m.points[i]) for i in c)) for c in m.cells_dict['triangle'])\n"
                             "    print(name, len(tris), tris)\n");
    ASSERT_EQ(read.status, 0) << read.out;
    // The square is cut along the diagonal from (0,0,0) to (10,10,2), so both triangles hold those
    // two corners. All three formats have to give this same text.
    const std::string triangles =
        " 2 [((0.0, 0.0, 0.0), (0.0, 10.0, 2.0), (10.0, 10.0, 2.0)), ((0.0, 0.0, 0.0), (10.0, 0.0, 0.0), (10.0, 10.0, 2.0))]\n";
    EXPECT_EQ(read.out, "out.STL" + triangles + "out.obj" + triangles + "out.ply" + triangles);

    // The import of a file still being read, and a surface that has gone.
    ASSERT_TRUE(execute_command(app, Command(K::ImportTriangulation, payload::Paths{{dir / "terrain.stl"}})));
    // No finish() has run since the import command, so terrain.stl is still held as a source and
    // can't become a target.
    auto importing = execute_file_operation(app, op::ExportMesh{dir / "terrain.stl", id});
    ASSERT_FALSE(importing);
    EXPECT_EQ(importing.error().chain(), "A triangulation import from " + (dir / "terrain.stl").string() + " is still in progress");
    finish();
    auto gone = execute_file_operation(app, op::ExportMesh{dir / "gone.obj", model::TriangulationId{99}});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().chain(), "The selected triangulation is no longer loaded");
    // Unlike the block model command, this one does not look the item up before asking. The
    // refusal comes from the file operation, as shown just above.
    ASSERT_TRUE(execute_command(app, Command(K::ExportTriangulation, payload::TriangulationExport{model::TriangulationId{99}, MeshFormat::Ply})));
    EXPECT_EQ(app.jobs.file_dialog_queue.size(), 1u) << "the dialog still opens";
}

// Binary STL holds single-precision numbers, which at 7,000,000 N keep every half metre only: the export
// writes what the format can hold and says how far it moved the surface.
TEST_F(Exports, AnStlExportAtMineCoordinatesSaysHowFarSinglePrecisionMovedTheSurface) {
    // Only the first vertex is affected. Single precision steps by 0.5 near 7,000,000 and by 1/32
    // near 500,000, so 7000000.2 becomes 7000000 and 500000.01 becomes 500000. The move is the
    // root of 0.2² + 0.01², about 0.200 m. The whole numbers and 301.25 are exact.
    vantric::testing::write_file(dir / "mine.obj",
                                 "v 500000.01 7000000.2 301.25\nv 500010 7000000 300\nv 500000 7000010 302\nf 1 2 3\n");
    ASSERT_TRUE(execute_command(app, Command(K::ImportTriangulation, payload::Paths{{dir / "mine.obj"}})));
    finish();
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    const model::TriangulationId id = app.datasets.triangulations[0].id;
    // The operation is run directly, without a dialog, because the test is about what the writer
    // stores and logs.
    ASSERT_TRUE(execute_file_operation(app, op::ExportMesh{dir / "out.stl", id}));
    ASSERT_TRUE(execute_file_operation(app, op::ExportMesh{dir / "out.obj", id}));
    finish();
    EXPECT_EQ(logged("Exported triangulation 'mine' to " + (dir / "out.stl").string()), 1u);
    // The count, the surface's name and the distance are all part of the message, so this pins 1
    // of 3 vertices and 0.200 m.
    EXPECT_EQ(logged("STL stores single-precision coordinates: 1 of 3 vertices of 'mine' moved by up to 0.200 m in " +
                     (dir / "out.stl").string() + "; OBJ and PLY keep full precision"),
              1u);
    EXPECT_EQ(capture.lines_containing("single-precision").size(), 1u) << "the OBJ export keeps every digit";
}

// The snapshot is taken when the command runs, not when the file is chosen. The test makes an edit
// between the two and then looks for it in the reopened file.
TEST_F(Exports, AnOmfExportWritesTheDataAsItWasWhenAskedForAndReopens) {
    if (!have_module("meshio")) GTEST_SKIP() << "python3-meshio is not installed for /usr/bin/python3";
    import_surface_written_by_meshio();
    // choose() can't be used here, since the edit has to fall between queueing the dialog and
    // answering it.
    ASSERT_TRUE(execute_command(app, Command(K::ExportOmf, payload::None{})));
    // Edited while the dialog is open: the export keeps what was there when it was asked for.
    model::upsert_design_object(app.session.projects[0].design, mt::point(12, 2, 1, 1, 1));
    poll_file_dialogs(app);
    ASSERT_EQ(desktop.count(), 1u);
    // Each space and bracket in "North Pit (2024)" becomes an underscore, which gives two in a row
    // before 2024. The one left at the end by the closing bracket is dropped.
    EXPECT_EQ(desktop.options(0).current_name, "North_Pit__2024.omf");
    // The name is given without an extension; the label and the log line below show that .omf is
    // added.
    desktop.choose(0, {dir / "copy"});
    poll_file_dialogs(app);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Exporting copy.omf…");
    finish();
    EXPECT_EQ(logged("Exported project to " + (dir / "copy.omf").string()), 1u);

    // Reads the file back with the project reader, without installing the result in app.
    auto reopened = read_project_archive(dir / "copy.omf", "copy.omf", {});
    ASSERT_TRUE(reopened) << reopened.error().chain();
    EXPECT_EQ(reopened->name, "North Pit (2024)");
    ASSERT_EQ(reopened->designs.size(), 1u);
    // The polyline and the first point. A third object would mean that point 12, added after the
    // command, had reached the file.
    EXPECT_EQ(reopened->designs[0].objects.size(), 2u);
    ASSERT_EQ(reopened->triangulations.size(), 1u);

    // Refused: the open project's own file, a text edit left open, nothing to write.
    auto own = execute_file_operation(app, op::ExportProjectOmf{dir / "pit.omf", std::make_shared<const ProjectSnapshot>(*snapshot_project_for_write(app))});
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().chain(), (dir / "pit.omf").string() + " is the open project's own file: use Save to write it");
    // The fixture never wrote pit.omf, so its absence shows that the refusal came before any file
    // was created.
    EXPECT_FALSE(fs::exists(dir / "pit.omf"));
    // An open text edit stops the command itself, so no dialog is queued.
    app.tools.text_edit = TextEdit{};
    auto editing = execute_command(app, Command(K::ExportOmf, payload::None{}));
    ASSERT_FALSE(editing);
    EXPECT_EQ(editing.error().chain(), "Apply or discard the current text edit before saving this project");
    EXPECT_TRUE(app.jobs.file_dialog_queue.empty());
    // A second App with no project and no data: the snapshot fails, so there is nothing an export
    // could be given.
    App empty;
    auto nothing = snapshot_project_for_write(empty);
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().chain(), "There is no open Vantric data to export");
}

// Takes a CSV file through the column preview, the import and the export, and has Python read the
// result.
TEST_F(Exports, ABlockModelMappedFromItsPreviewGoesBackToCsvThatPythonReads) {
    // The file name has two dots, so the model is called grade.model; the proposed export name
    // below then loses .model as if it were an extension.
    vantric::testing::write_file(dir / "grade.model.csv",
                                 "X,Y,Z,DX,DY,DZ,Au,Rock\n5,5,5,10,10,10,1.5,Oxide\n15,5,5,10,10,10,0.25,Fresh\n");
    // Choosing the file reads it at once, so the column mapping can be used on the next line
    // without waiting.
    ASSERT_TRUE(execute_file_operation(app, op::SetImportSources{{dir / "grade.model.csv"}, ImportFileKind::CsvBlockModel}));
    const auto& mapping = app.dialogs.import_dialog.block_model_mapping;
    ASSERT_TRUE(mapping);
    // The import source holds the column roles as bytes, so the mapping's enum values are
    // converted one by one and keep their column order.
    std::vector<std::uint8_t> roles;
    for (auto role : mapping->roles) roles.push_back(static_cast<std::uint8_t>(role));
    ASSERT_TRUE(execute_command(app, Command(K::ImportCsvBlockModel,
                                             payload::BlockModelCsv{model::block_model::CsvBlockModelSource{dir / "grade.model.csv", roles}})));
    finish();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    const model::BlockModelId id = app.datasets.block_models[0].id;

    // The chosen name has no extension; the log line below shows that .csv is added.
    choose(Command(K::ExportBlockModelCsv, payload::BlockModel{id}), dir / "out");
    EXPECT_EQ(desktop.options(0).current_name, "grade.csv") << "the model grade.model without its last extension";
    // Checked before finish(), while the export still counts as running.
    EXPECT_TRUE(jobs::file_writing_job_running(app)) << "the exit waits for the export";
    finish();
    EXPECT_EQ(logged("Exported block-model CSV to " + (dir / "out.csv").string()), 1u);
    // Only the six position and size columns are compared. They are read as numbers, so how the
    // writer formats 5.0 does not matter, and the header comes back in lower case.
    const auto read = python("import csv\n"
                             "rows = list(csv.reader(open('" + (dir / "out.csv").string() + "')))\n"
                             "print(rows[0][:6])\n"
                             "for r in rows[1:]: print([float(v) for v in r[:6]])\n");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "['x', 'y', 'z', 'dx', 'dy', 'dz']\n[5.0, 5.0, 5.0, 10.0, 10.0, 10.0]\n"
                        "[15.0, 5.0, 5.0, 10.0, 10.0, 10.0]\n");

    // A model that is not loaded asks for nothing and is refused when its dialog answers late.
    app.datasets.block_models[0].header.loaded = false;
    // The command reports success and only logs why nothing was asked, while the operation below
    // returns the same text as its error.
    ASSERT_TRUE(execute_command(app, Command(K::ExportBlockModelCsv, payload::BlockModel{id})));
    EXPECT_TRUE(app.jobs.file_dialog_queue.empty());
    EXPECT_EQ(logged("The selected block model is no longer loaded"), 1u);
    auto gone = execute_file_operation(app, op::ExportBlockModelCsv{dir / "late.csv", id});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().chain(), "The selected block model is no longer loaded");
}

// Calls the naming functions directly with the awkward names that the exports above do not reach.
TEST(ExportNames, ProposedNamesFollowTheItemsNames) {
    // The last path part loses its final extension and gets .csv, so "a/b/grade" gives grade.csv.
    // The leading dot of ".hidden" does not start an extension. A name with nothing left falls
    // back to block_model.csv.
    const std::vector<std::pair<std::string, std::string>> block_models{
        {"model.grade.csv", "model.grade.csv"}, {"a/b/grade", "grade.csv"}, {".hidden", ".hidden.csv"},
        {"/", "block_model.csv"}, {"", "block_model.csv"}};
    for (const auto& [name, expected] : block_models) EXPECT_EQ(block_model_csv_default_name(name), expected) << name;
    // Underscores at the ends are trimmed, so "___" is left empty and takes the fallback name, and
    // the one that replaces é disappears from "Pit-é". Underscores inside a name, as in a_b, stay.
    const std::vector<std::pair<std::string, std::string>> projects{
        {"North Pit (2024)", "North_Pit__2024.omf"}, {"___", "vantric_project.omf"}, {"Pit-é", "Pit-.omf"},
        {"a_b", "a_b.omf"}};
    for (const auto& [name, expected] : projects) EXPECT_EQ(omf_export_default_name(name), expected) << name;
    // The suffix is removed as often as it occurs at the end, but only in lower case. A name that
    // is nothing but .omf ends up empty.
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
             {"pit.omf", "pit"}, {"pit.omf.omf", "pit"}, {"pit.OMF", "pit.OMF"}, {".omf", ""}})
        EXPECT_EQ(strip_omf_extension(name), expected) << name;
}

}  // namespace
}  // namespace vantric::app::commands::projects
