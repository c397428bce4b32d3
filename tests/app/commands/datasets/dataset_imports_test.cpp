// The dataset imports end to end: a command through the dispatcher, the read on the real job workers, and
// the completion that installs the record into the project that was open when the import started.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "formats/point_cloud/point_cloud_file.h"
#include "logging/log_capture.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using K = CommandKind;
using model::block_model::CsvBlockModelSource;
using model::drill_hole::CsvColumnRole;
using model::drill_hole::CsvFilePurpose;
using model::drill_hole::CsvSource;

// Each test gets its own fixture object, so the application, the directories and the captured log
// start fresh. A test starts an import with run() or execute(), looks at the queued state, then
// calls finish_jobs() to have the results applied. Expectations on installed datasets belong after
// finish_jobs(); those on labels and pending counts belong before it.
class DatasetImport : public ::testing::Test {
protected:
    // An import installs into the project that was open when it started, and project_revision()
    // dereferences the active document, so every test begins with an empty project open.
    void SetUp() override { install_opened_project(app, model::ProjectDocument{}); }

    // Sends the command as a frame holding just that one. No status comes back, so a test that
    // uses this sees a refusal only through the log or the state; execute() is for tests that need
    // the error itself.
    void run(Command command) {
        std::vector<Command> frame;
        frame.push_back(std::move(command));
        drain_commands(app, std::move(frame));
    }
    // Skips the frame and hands back the command's own status, whose error chain the refusal tests
    // compare word for word.
    Status execute(Command command) { return execute_command(app, std::move(command)); }

    // Waits on the workers and polls, as the frames do, until no completion is left.
    void finish_jobs() { ASSERT_TRUE(test::finish_job_completions(app, 30s)) << "the imports did not finish"; }

    // Console lines that start with the text (an activity's closing line repeats its last message as a summary).
    std::size_t logged(std::string_view start) const {
        // The match runs from the opening of the JSON message field and has no closing quote, so
        // the text is a prefix of the message. It is inserted unescaped: a text with a double
        // quote or a backslash would not match the line as JSON writes it.
        return capture.lines_containing("\"message\":\"" + std::string(start)).size();
    }
    // Needs an open project, because the active document is dereferenced unchecked. A test that
    // closes the project has to test the pointer itself instead.
    std::uint64_t project_revision() const { return active_document(app)->revision; }
    // Covers the shown pending items, the running ids and the completions still to be applied.
    // Jobs that wait for their first drawing are left out on purpose: a successful cloud, mesh or
    // block model import stays in awaiting_draw_job_ids after all three lists are empty, so tests
    // check that list separately.
    bool nothing_pending() const {
        return app.jobs.pending_items.empty() && app.jobs.running_job_ids.empty() && app.jobs.completions.empty();
    }

    // Declared ahead of app, so it is constructed before the application and destroyed after it.
    // The session file that installers write is looked up under this home's config directory.
    testing::TempHome home;
    testing::TempDir dir;
    testing::LogCapture capture;
    App app;
};

// Point clouds, rasters and meshes share the same path-list payload, so only the command kind
// tells these three requests apart.
Command paths_command(K kind, std::vector<fs::path> paths) { return Command(kind, payload::Paths{std::move(paths)}); }

// --- Point clouds ---

TEST_F(DatasetImport, LasAndLazTwinsWrittenByOtherToolsBecomeTwoCloudsWithTheSamePoints) {
    // The macro introduces the fixtures path that the next lines build on, so it has to stand
    // before its first use.
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const fs::path las = fixtures / "laz/point-color.las", laz = fixtures / "laz/point-color.laz";
    // Taken before the command, so that the later comparison counts just what the two
    // installations add.
    const std::uint64_t before = project_revision();
    run(paths_command(K::ImportPointCloud, {las, laz}));
    // Both files have their pending item as soon as the command has run, in the order they were
    // requested. The cloud list is still empty at this point, because results are applied when
    // finish_jobs() polls and not when a worker ends.
    ASSERT_EQ(app.jobs.pending_items.size(), 2u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Loading point-color.las");
    EXPECT_EQ(app.jobs.pending_items[1].label, "Loading point-color.laz");
    EXPECT_TRUE(app.datasets.point_clouds.empty());
    finish_jobs();

    const auto& clouds = app.datasets.point_clouds;
    // An assertion and not an expectation, since the lines below index both entries and would read
    // past the end of a shorter list.
    ASSERT_EQ(clouds.size(), 2u);
    EXPECT_EQ(clouds[0].name, "point-color");
    // Both files have the stem point-color, so the second installed cloud gets a number. Together
    // with the ids this fixes the order too: the first requested file takes the plain name and id
    // 1, the second the suffix and id 2.
    EXPECT_EQ(clouds[1].name, "point-color (2)");
    EXPECT_EQ(clouds[0].id, model::PointCloudId{1});
    EXPECT_EQ(clouds[1].id, model::PointCloudId{2});
    EXPECT_EQ(clouds[0].header.source_filename, "point-color.las");
    EXPECT_EQ(clouds[0].header.source_format, "las");
    EXPECT_EQ(clouds[1].header.source_format, "laz");
    for (const auto& cloud : clouds) {
        EXPECT_EQ(cloud.point_count(), 1065u);
        EXPECT_TRUE(cloud.header.loaded);
        // An installed cloud starts at revision 1 with a saved revision of 0. The two differ,
        // which is how a dataset that has not been saved yet is told from a saved one.
        EXPECT_EQ(cloud.header.revision, 1u);
        EXPECT_EQ(cloud.header.saved_revision, 0u);
        EXPECT_TRUE(cloud.visible);
        EXPECT_EQ(cloud.color, model::point_cloud::default_point_cloud_color);
        EXPECT_EQ(cloud.point_size, model::point_cloud::default_point_size);
        ASSERT_TRUE(cloud.colors);
        // There is one colour for each point, so the two counts must agree.
        EXPECT_EQ(cloud.colors->size(), 1065u);
        ASSERT_TRUE(cloud.chunks);
    }
    // The decompressed points are the uncompressed twin's.
    EXPECT_EQ(*clouds[0].points, *clouds[1].points);
    // The pointers are dereferenced so that the colour values are compared and not the addresses.
    EXPECT_EQ(*clouds[0].colors, *clouds[1].colors);
    // Each installation raises the project's revision by one, so two files make two changes.
    EXPECT_EQ(project_revision(), before + 2);
    EXPECT_TRUE(project_has_unsaved_changes(app, active_document(app)->document_number));
    // The point count in the text keeps the two messages apart: after the name, one line continues
    // with "(1065" and the other with "(2)", so neither prefix matches the other's line.
    EXPECT_EQ(logged("Loaded point cloud point-color (1065 points)"), 1u);
    EXPECT_EQ(logged("Loaded point cloud point-color (2) (1065 points)"), 1u);
    // Both ended; their points still have to reach the GPU.
    EXPECT_TRUE(nothing_pending());
    // One job id for each installed cloud. The import is over as far as the workers are concerned,
    // but its id is held until the drawing side has taken the data.
    EXPECT_EQ(app.jobs.awaiting_draw_job_ids.size(), 2u);
}

// A request is worked through file by file. Files ahead of the refused one have already started
// and still get installed, while the files after it are never looked at.
TEST_F(DatasetImport, PointCloudRequestsThatAreRefusedStopAtTheRefusedFile) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const fs::path good = fixtures / "laz/point10.laz", other = fixtures / "laz/point-time.las";
    // A directory with an accepted extension shows that the name alone is not enough; the path
    // must be a regular file.
    fs::create_directory(dir / "folder.las");
    // This file does exist, so its refusal can only come from the extension.
    testing::write_file(dir / "notes.txt", "1 2 3\n");
    struct Case {
        // The order matters: a refusal ends the walk through this list.
        std::vector<fs::path> paths;
        // Empty means that the command is expected to succeed.
        std::string error;
        // The number of reads the command leaves running. As every started file here is readable,
        // it is also the number of clouds installed in the end.
        std::size_t started;
    };
    // In the first row two good files precede the bad one, so two reads start. In the second the
    // missing file comes first, so the good one behind it is not reached and the number is zero.
    const Case cases[] = {
        {{good, other, dir / "notes.txt"}, "Unsupported point cloud file: " + (dir / "notes.txt").string(), 2},
        {{dir / "gone.laz", good}, "Point cloud file does not exist: " + (dir / "gone.laz").string(), 0},
        {{dir / "folder.las"}, "Point cloud file does not exist: " + (dir / "folder.las").string(), 0},
        // The second mention of a path while the first is read starts nothing.
        {{dir / good.filename(), dir / "." / good.filename()}, "", 1},
    };
    // The table above holds only paths, so the copy can be made after it, but it must be there
    // before the loop reaches the last row, which names this file in two spellings.
    fs::copy_file(good, dir / good.filename());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const auto status = execute(paths_command(K::ImportPointCloud, c.paths));
        if (c.error.empty()) {
            EXPECT_TRUE(status);
        } else {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().chain(), c.error);
        }
        // Counted before finish_jobs(), while each started read still has its completion
        // registered.
        EXPECT_EQ(app.jobs.completions.size(), c.started);
        finish_jobs();
        EXPECT_EQ(app.datasets.point_clouds.size(), c.started);
        // Emptied so that the next row's count starts from zero again; the test looks at sizes
        // only, never at ids, which go on counting.
        app.datasets.point_clouds.clear();
    }
}

TEST_F(DatasetImport, AFileNameThatIsNotUtf8IsShownWithReplacementCharacters) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    // Neither byte is valid here: 0xE9 would open a three-byte UTF-8 sequence but a space follows,
    // and 0xFF never occurs in UTF-8. The space and the dot also end the hex escapes, so no
    // following letter is swallowed by them.
    const fs::path path = dir / "caf\xE9 \xFF.laz";
    // The content is a readable cloud, so the name is the one unusual thing about this import, and
    // the copy is opened through the raw bytes of its path.
    fs::copy_file(fixtures / "laz/point10.laz", path);
    run(paths_command(K::ImportPointCloud, {path}));
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    // Each invalid byte becomes one U+FFFD in the label. The path itself must keep its bytes,
    // otherwise the read below would not find the file.
    EXPECT_EQ(app.jobs.pending_items[0].label, "Loading caf\uFFFD \uFFFD.laz");
    finish_jobs();
    ASSERT_EQ(app.datasets.point_clouds.size(), 1u);
    EXPECT_EQ(app.datasets.point_clouds[0].name, "caf\uFFFD \uFFFD");
    EXPECT_EQ(app.datasets.point_clouds[0].header.source_filename, "caf\uFFFD \uFFFD.laz");
}

TEST_F(DatasetImport, APointCloudThatCannotBeReadIsReportedAndInstallsNothing) {
    // The text begins with the signature of a LAS file but no valid header follows. The extension
    // and the existence check both pass, so the failure comes from the read and not from the
    // request.
    testing::write_file(dir / "broken.las", "LASF this is not a point cloud");
    const std::uint64_t before = project_revision();
    run(paths_command(K::ImportPointCloud, {dir / "broken.las"}));
    finish_jobs();
    EXPECT_TRUE(app.datasets.point_clouds.empty());
    EXPECT_EQ(logged("Failed to load point cloud: "), 1u);
    // A failed read is not a change of the project: the revision stays, and no job waits for a
    // drawing that would never come.
    EXPECT_EQ(project_revision(), before);
    EXPECT_TRUE(nothing_pending());
    EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.empty());
    // The same path may be asked for again once the failed read has ended.
    run(paths_command(K::ImportPointCloud, {dir / "broken.las"}));
    // The repeated request gets a completion of its own. Had the failed path stayed registered as
    // being read, this request would have been taken for a duplicate and started nothing.
    EXPECT_EQ(app.jobs.completions.size(), 1u);
    finish_jobs();
}

TEST_F(DatasetImport, AResultWhoseProjectClosedOrWasReplacedIsDiscardedAsStale) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    const fs::path laz = fixtures / "laz/point10.laz";
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table capture nothing and work on the
        // application passed to them.
        void (*meanwhile)(App&);
    };
    const Case cases[] = {
        {"replaced", [](App& a) { install_opened_project(a, model::ProjectDocument{}); }},
        {"closed",
         [](App& a) {
             // Called while the project is still listed in the session; only then are the list and
             // the active project cleared.
             prune_closed_project_state(a);
             a.session.projects.clear();
             a.session.active_project.reset();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The closing row leaves no project at all, and the replacing row a different one, so each
        // row opens its own before it starts the import.
        install_opened_project(app, model::ProjectDocument{});
        // The log expectations below are exact counts, so lines left by the previous row must go
        // first.
        capture.clear();
        run(paths_command(K::ImportPointCloud, {laz}));
        c.meanwhile(app);
        // Closing the project does not withdraw an import: it reads only its file.
        EXPECT_EQ(app.jobs.completions.size(), 1u);
        finish_jobs();
        EXPECT_TRUE(app.datasets.point_clouds.empty());
        EXPECT_EQ(logged("Discarded stale background result for 'Loading point10.laz' because a source changed or closed"),
                  1u);
        // The read itself succeeded. This makes sure that the result was dropped before
        // installation, and not installed and then reported as stale as well.
        EXPECT_EQ(logged("Loaded point cloud"), 0u);
        EXPECT_TRUE(nothing_pending());
        // Null after the closing row, hence the test. After the replacing row it is the new
        // project, whose revision must still be that of an untouched document.
        if (const auto* project = active_document(app)) {
            EXPECT_EQ(project->revision, 0u);
        }
    }
}

// A mesh read that ends after its project was replaced installs nothing into the project that replaced it.
TEST_F(DatasetImport, AMeshLoadFinishingAfterAProjectSwitchIsDiscardedAsStale) {
    install_opened_project(app, model::ProjectDocument{});
    // One triangle is enough, because the mesh has to be readable: a failed read would log an
    // error in place of the stale notice.
    testing::write_file(dir / "pad.obj", "v 0 0 0\nv 10 0 0\nv 10 10 1\nf 1 2 3\n");
    capture.clear();
    run(paths_command(K::ImportTriangulation, {dir / "pad.obj"}));
    // The switch comes before finish_jobs() polls, so the result meets a different project however
    // quickly the worker was done.
    install_opened_project(app, model::ProjectDocument{});
    finish_jobs();
    EXPECT_TRUE(app.datasets.triangulations.empty());
    EXPECT_EQ(logged("Discarded stale background result for 'Loading pad.obj' because a source changed or closed"), 1u);
    EXPECT_TRUE(nothing_pending());
}

// --- Rasters ---

TEST_F(DatasetImport, AGeoTiffWrittenByGdalBecomesARasterPlacedWhereGdalPutsIt) {
    // The picture is made by GDAL's own tool, so the expected placement does not rest on this
    // program's writer. Without the tool the test is skipped and not failed.
    if (!testing::have_program("gdal_translate")) GTEST_SKIP() << "gdal_translate (gdal-bin) is not installed; skipping";
    // A 4 x 3 grey grid of 10 m cells whose lower-left corner is at (1000, 2000).
    testing::write_file(dir / "grid.asc",
                        "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 10\n"
                        "0 10 20 30\n40 50 60 70\n80 90 100 110\n");
    // The capitals are deliberate: the extension must be accepted in any case, and the recorded
    // source format is expected in lower case, "tif".
    const fs::path tif = dir / "Ortho.TIF";
    // The cell values run from 0 to 110, so they fit into bytes unchanged. The error stream is
    // joined to the output so that the assertion below can print why the tool failed.
    const auto made = testing::run_command("gdal_translate -q -of GTiff -ot Byte " + (dir / "grid.asc").string() + " " +
                                           tif.string() + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;

    const fs::path session = home.config_home() / "vantric/last_session.toml";
    // Removed before the import, so that the file found afterwards must have been written since,
    // and is not left over from opening the project.
    fs::remove(session);
    run(paths_command(K::ImportRaster, {tif}));
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Loading Ortho.TIF");
    finish_jobs();
    EXPECT_TRUE(fs::exists(session)) << "installing a raster writes the session, as every installer does";

    ASSERT_EQ(app.datasets.rasters.size(), 1u);
    const auto& raster = app.datasets.rasters[0];
    EXPECT_EQ(raster.name, "Ortho");
    EXPECT_EQ(raster.id, model::RasterTextureId{1});
    EXPECT_EQ(raster.header.source_filename, "Ortho.TIF");
    EXPECT_EQ(raster.header.source_format, "tif");
    EXPECT_EQ(raster.driver_name, "GeoTIFF");
    EXPECT_EQ(raster.source_size, (model::raster::PixelSize{4, 3}));
    EXPECT_TRUE(raster.visible && raster.header.loaded);
    ASSERT_TRUE(raster.image);
    // Four columns by three rows with four bytes a pixel, 48 bytes in all, although the source has
    // a single grey band.
    EXPECT_EQ(raster.image->size(), 4u * 3u * 4u);
    // Row 1, column 1 is pixel 1 * 4 + 1 = 5, and at four bytes a pixel its first byte is at 20.
    // The second line of the grid reads 40 50 60 70, so the value is 50.
    EXPECT_EQ((*raster.image)[4 * 5], 50);  // row 1, column 1 of the grid, as grey
    // The grid is 4 * 10 m wide and 3 * 10 m high from (1000, 2000), so its top-left corner is
    // (1000, 2030) and its bottom-right one (1040, 2000). Texture coordinates start at the
    // top-left with v growing downwards, which makes these corners (0, 0) and (1, 1).
    const auto top_left = raster.world_to_uv.apply(1000, 2030), bottom_right = raster.world_to_uv.apply(1040, 2000);
    EXPECT_NEAR(top_left[0], 0.0, 1e-12);
    EXPECT_NEAR(top_left[1], 0.0, 1e-12);
    EXPECT_NEAR(bottom_right[0], 1.0, 1e-12);
    EXPECT_NEAR(bottom_right[1], 1.0, 1e-12);
    EXPECT_EQ(logged("Loaded raster Ortho via GeoTIFF (4x3, preview 4x3)"), 1u);
    EXPECT_TRUE(nothing_pending());
    // Unlike a point cloud, a raster leaves no job waiting for a drawing.
    EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.empty());

    // A raster whose project was replaced while it was read is discarded, and its pending item ends.
    run(paths_command(K::ImportRaster, {tif}));
    install_opened_project(app, model::ProjectDocument{});
    finish_jobs();
    // The raster installed above is gone too: opening a project empties the dataset lists, so an
    // empty list shows both that and the discarded result.
    EXPECT_TRUE(app.datasets.rasters.empty()) << "nothing joins the project that took its place";
    EXPECT_EQ(logged("Discarded stale background result for 'Loading Ortho.TIF' because a source changed or closed"), 1u);
    EXPECT_TRUE(nothing_pending());
}

TEST_F(DatasetImport, RasterRequestsAreCheckedByExtensionAndFileAndFailuresInstallNothing) {
    testing::write_file(dir / "scan.TIFF", "II*\0 not really a picture");
    // Only the last extension counts, so a name that merely contains .tif is refused.
    testing::write_file(dir / "scan.tif.bak", "II*\0");
    fs::create_directory(dir / "area.tif");
    // A refused extension and a path that is not a regular file both come back as the command's
    // own error, before any job is started.
    EXPECT_EQ(execute(paths_command(K::ImportRaster, {dir / "scan.tif.bak"})).error().chain(),
              "Unsupported raster file: " + (dir / "scan.tif.bak").string());
    EXPECT_EQ(execute(paths_command(K::ImportRaster, {dir / "area.tif"})).error().chain(),
              "Raster file does not exist: " + (dir / "area.tif").string());
    EXPECT_TRUE(app.jobs.completions.empty());

    // The extension is accepted in any case; the content is the reader's to refuse.
    run(paths_command(K::ImportRaster, {dir / "scan.TIFF"}));
    finish_jobs();
    EXPECT_TRUE(app.datasets.rasters.empty());
    // The text stops after the colon, so the test fixes the path in the message but leaves the
    // reason to the reader.
    EXPECT_EQ(logged("Failed to load raster " + (dir / "scan.TIFF").string() + ": "), 1u);
    EXPECT_TRUE(nothing_pending());
}

// --- Meshes as triangulations ---

TEST_F(DatasetImport, MeshFilesBecomeTriangulationsWithoutTouchingTheSelection) {
    // Four corners and two triangles that share the diagonal from vertex 1 to 3. That gives four
    // outer edges and one shared edge, the five expected below.
    const std::string square = "v 0 0 0\nv 10 0 0\nv 10 10 1\nv 0 10 1\nf 1 2 3\nf 1 3 4\n";
    testing::write_file(dir / "terrain.OBJ", square);
    fs::create_directory(dir / "b");
    testing::write_file(dir / "b" / "terrain.obj", square);
    // The selection is a set of keys, so no block model with this id has to exist. The key is
    // there to show that an import leaves the selection as it was.
    app.items.selection.insert(model::item_key(model::BlockModelId{4}));
    // The same file is named twice, and a third path has the same stem in another folder. Two
    // reads start, as the repeated path is already being read, but the log line counts the three
    // requested.
    run(paths_command(K::ImportTriangulation, {dir / "terrain.OBJ", dir / "terrain.OBJ", dir / "b" / "terrain.obj"}));
    EXPECT_EQ(app.jobs.completions.size(), 2u);
    EXPECT_EQ(logged("Queued 3 triangulation file(s) for import"), 1u);
    finish_jobs();

    const auto& list = app.datasets.triangulations;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "terrain");
    EXPECT_EQ(list[1].name, "terrain (2)");
    EXPECT_EQ(list[0].header.source_filename, "terrain.OBJ");
    EXPECT_EQ(list[0].header.source_format, "obj");
    EXPECT_EQ(list[0].vertex_count(), 4u);
    EXPECT_EQ(list[0].face_count(), 2u);
    EXPECT_EQ(list[0].edges.size(), 5u);
    // The import delivers the spatial index and the vertex order together with the mesh, so both
    // must be present once it is installed.
    ASSERT_TRUE(list[0].index && list[0].vertex_order);
    EXPECT_EQ(list[0].color, model::triangulation::default_triangulation_color);
    EXPECT_EQ(app.items.selection, (ItemKeySet{model::item_key(model::BlockModelId{4})}));
    // A mesh that was read does not become the active triangulation.
    EXPECT_FALSE(app.datasets.current_triangulation);
    EXPECT_EQ(logged("Loaded triangulation 'terrain' (" + (dir / "terrain.OBJ").string() + ", 4 vertices, 2 faces)"), 1u);
    EXPECT_TRUE(nothing_pending());
    EXPECT_EQ(app.jobs.awaiting_draw_job_ids.size(), 2u);
}

TEST_F(DatasetImport, MeshFilesThatCannotBeReadAreReportedWithThePathAndTheReason) {
    testing::write_file(dir / "mesh.txt", "v 0 0 0\n");
    // In std::filesystem a name that only begins with a dot has no extension, so .obj is all stem.
    // The reason in the table therefore ends after the colon.
    testing::write_file(dir / ".obj", "v 0 0 0\n");
    testing::write_file(dir / "empty.stl", "");
    struct Case {
        fs::path path;
        std::string reason;
    };
    // Here even a wrong extension is expected as a logged load failure that names the path, where
    // rasters and point clouds refuse it in the command's status.
    const Case cases[] = {
        {dir / "mesh.txt", "unsupported mesh extension: txt"},
        {dir / ".obj", "unsupported mesh extension: "},
        {dir / "gone.ply", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Each row expects exactly one line, so the earlier rows' failures are dropped first.
        capture.clear();
        run(paths_command(K::ImportTriangulation, {c.path}));
        finish_jobs();
        EXPECT_EQ(logged("Failed to load triangulation: Failed to read " + c.path.string() + ": " + c.reason), 1u);
    }
    capture.clear();
    run(paths_command(K::ImportTriangulation, {dir / "empty.stl"}));
    finish_jobs();
    // For the empty file only the path is fixed; the prefix ends before the reason, which is the
    // reader's.
    EXPECT_EQ(logged("Failed to load triangulation: Failed to read " + (dir / "empty.stl").string() + ": "), 1u);
    EXPECT_TRUE(app.datasets.triangulations.empty());
    EXPECT_TRUE(nothing_pending());
    EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.empty());
}

// --- CSV block models ---

// x, y, z, dx, dy, dz, then a numeric and a categorical column.
const std::vector<std::uint8_t> block_roles = {4, 5, 6, 7, 8, 9, 0, 1};

TEST_F(DatasetImport, ACsvBlockModelIsReadWithItsRolesAndInstalled) {
    // The second row has no grade, and the block must be kept all the same. The name has two dots,
    // of which only the last starts the extension, so the model is called pit.model.
    testing::write_file(dir / "pit.model.csv",
                        "x,y,z,dx,dy,dz,grade,rock\n5,5,5,10,10,10,1.5,Oxide\n15,5,5,10,10,10,,Fresh\n");
    const fs::path path = dir / "pit.model.csv";
    run(Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{path, block_roles}}));
    EXPECT_EQ(logged("Imported block model source " + path.string()), 1u);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Loading pit.model.csv");
    // A second request while the first is read only logs.
    run(Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{dir / "." / "pit.model.csv", block_roles}}));
    // The prefix leaves out the path, so it counts both requests. The second one spells the path
    // with an extra "." and is still recognised as the source being read, hence the single
    // completion.
    EXPECT_EQ(logged("Imported block model source "), 2u);
    EXPECT_EQ(app.jobs.completions.size(), 1u);
    finish_jobs();

    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    const auto& model = app.datasets.block_models[0];
    EXPECT_EQ(model.name, "pit.model");
    EXPECT_EQ(model.id, model::BlockModelId{1});
    EXPECT_EQ(model.header.source_filename, "pit.model.csv");
    EXPECT_EQ(model.header.source_format, "csv");
    EXPECT_EQ(model.content.block_count, 2u);
    // Only grade and rock become variables. The six columns that hold centres and sizes define the
    // blocks and are not counted.
    ASSERT_EQ(model.content.variables.size(), 2u);
    EXPECT_EQ(model.content.variables[0].name, "grade");
    EXPECT_EQ(model.rendered_block_count(), 2u);
    EXPECT_TRUE(model.visible && model.header.loaded);
    EXPECT_FALSE(model.clip_box);
    ASSERT_TRUE(model.world_bounds);
    // The centres lie at x = 5 and x = 15 with blocks 10 wide, which makes two columns; y and z
    // are the same in both rows, so the grid is 2x1x1.
    EXPECT_EQ(logged("Loaded block model 'pit.model': 2 blocks (2 renderable), grid 2x1x1, 2 variables"), 1u);
    EXPECT_TRUE(nothing_pending());
    EXPECT_EQ(app.jobs.awaiting_draw_job_ids.size(), 1u);
}

// A grade column read as categories for one text among its numbers, and a block given twice, are imported as
// they stand, and the import's console says so under the reader's target, in the import's own activity.
TEST_F(DatasetImport, ACsvBlockModelsWarningsAreInTheConsoleOfItsImport) {
    const fs::path path = dir / "stray.csv";
    // Rows are counted with the header as row 1. So abc stands in row 3, and row 4 repeats the
    // centre and size of row 2, though with another grade.
    testing::write_file(path, "x,y,z,dx,dy,dz,grade,rock\n5,5,5,10,10,10,1.5,Oxide\n15,5,5,10,10,10,abc,Fresh\n"
                              "5,5,5,10,10,10,2,Oxide\n");
    // The grade column gets the role 1 here, categorical, where block_roles gives it 0. That is
    // what makes its numbers worth a warning.
    run(Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{path, {4, 5, 6, 7, 8, 9, 1, 1}}}));
    finish_jobs();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    EXPECT_EQ(app.datasets.block_models[0].content.block_count, 3u);

    // Finds the one event whose message begins with the text. Lines without a source_target field
    // are passed over, so a line that merely repeats the message as a summary does not count as a
    // second event.
    const auto event_of = [&](std::string_view text) {
        std::vector<nlohmann::json> events;
        for (const std::string& line : capture.lines_containing("\"message\":\"" + std::string(text))) {
            auto event = nlohmann::json::parse(line);
            if (event["fields"].contains("source_target")) events.push_back(std::move(event));
        }
        // An expectation, because GoogleTest's assertions return without a value and cannot be
        // used in a lambda that returns one.
        EXPECT_EQ(events.size(), 1u) << text;
        return events.empty() ? nlohmann::json{} : events.front();
    };
    const auto import = event_of("Imported block model source");
    // Asserted first, so that the comparison in the loop is against an id that is really there.
    ASSERT_TRUE(import["fields"].contains("activity_id"));
    // Of the three filled grade cells, 1.5 and 2 are numbers and abc is not, hence 2 of 3. The
    // second warning does not drop the block: three blocks were counted above.
    for (const char* warning : {"CSV column 'grade' is read as categories although 2 of its 3 filled cells are numbers; "
                                "cells that are not numbers: row 3 'abc'",
                                "CSV row 4 holds the same block as row 2; both are kept"}) {
        const auto event = event_of(warning);
        EXPECT_EQ(event["level"], "WARN") << warning;
        EXPECT_EQ(event["fields"]["source_target"], "Vantric::model::formats::block_model_csv") << warning;
        // The warnings come from the reader while it runs as a job, yet must carry the activity of
        // the command that started it, so that the console groups them with their import.
        EXPECT_EQ(event["fields"]["activity_id"], import["fields"]["activity_id"]) << warning;
    }
}

TEST_F(DatasetImport, ACsvFileWhoseNameIsNotUtf8IsShownByItsOwnNameWithReplacementCharacters) {
    // The byte 0xFF never occurs in UTF-8, and the dot after it ends the hex escape.
    const fs::path path = dir / "pit\xff.csv";
    testing::write_file(path, "x,y,z,dx,dy,dz\n5,5,5,10,10,10\n");
    // Six roles for six columns: the model has geometry alone and no variable, which is enough to
    // import it.
    run(Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{path, {4, 5, 6, 7, 8, 9}}}));
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    // EF BF BD is U+FFFD in UTF-8, one replacement for the one invalid byte.
    EXPECT_EQ(app.jobs.pending_items[0].label, "Loading pit\xEF\xBF\xBD.csv");
    finish_jobs();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    EXPECT_EQ(app.datasets.block_models[0].name, "pit\xEF\xBF\xBD");
}

TEST_F(DatasetImport, BlockModelSourcesThatCannotBeImportedAreReported) {
    testing::write_file(dir / "header_only.csv", "x,y,z,dx,dy,dz,grade,rock\n");
    // A source of another type is refused at once, before any look at the disk, so the path it
    // names need not exist.
    EXPECT_EQ(execute(Command(K::ImportCsvBlockModel,
                              payload::BlockModelCsv{model::block_model::GeneratedBlockModelSource{"generated/a.blockmodel"}}))
                  .error()
                  .chain(),
              "Only CSV block-model sources are supported");
    // A directory is reported as missing, since the source has to be a regular file.
    EXPECT_EQ(execute(Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{dir.path(), block_roles}}))
                  .error()
                  .chain(),
              "Block model source does not exist: " + dir.path().string());
    EXPECT_TRUE(app.jobs.completions.empty());

    const fs::path path = dir / "header_only.csv";
    run(Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{path, block_roles}}));
    finish_jobs();
    // The header alone passes the checks of the request, so this failure is found by the job and
    // is logged with the path and the reason.
    EXPECT_EQ(logged("Failed to load block model: Failed to parse CSV block model " + path.string() +
                     ": CSV file has no block rows"),
              1u);
    EXPECT_TRUE(app.datasets.block_models.empty());
    EXPECT_TRUE(nothing_pending());
}

// --- Drill holes ---

CsvSource drill_hole_bundle(const testing::TempDir& dir) {
    using Kind = CsvColumnRole::Kind;
    // Writes the three files and returns the source that names them. DH2 has a collar but neither
    // survey nor assay rows, so callers can check that such a hole is still counted. Each call
    // writes all three files again.
    testing::write_file(dir / "collar.csv", "HOLE,X,Y,Z\nDH1,100,200,50\nDH2,110,200,60\n");
    testing::write_file(dir / "survey.csv", "HOLE,AT,AZ,DIP\nDH1,0,90,-60\nDH1,50,90,-45\n");
    testing::write_file(dir / "assays.csv", "HOLE,FROM,TO,AU,LITH\nDH1,0,10,1.5,ox\nDH1,10,20,2.5,fr\n");
    const auto of = CsvColumnRole::of;
    // The first value is the name shown for the bundle and not a path; no holes.csv is written.
    // The roles of each file stand in the order of its columns, so changing a header means
    // changing its list too.
    return CsvSource{
        "holes.csv",
        {{(dir / "collar.csv").string(), {of(Kind::Dhid), of(Kind::East), of(Kind::North), of(Kind::Elevation)},
          CsvFilePurpose::Collar},
         {(dir / "survey.csv").string(), {of(Kind::Dhid), of(Kind::Depth), of(Kind::Azimuth), of(Kind::Dip)},
          CsvFilePurpose::Survey},
         {(dir / "assays.csv").string(),
          {of(Kind::Dhid), of(Kind::From), of(Kind::To), CsvColumnRole::named("AU"), CsvColumnRole::named("LITH")},
          CsvFilePurpose::Interval}},
        std::nullopt};
}

// The same bundle is requested twice while its first load runs, and once more after that load has
// ended. The repeat during the load adds nothing, the later one makes a second collection.
TEST_F(DatasetImport, ACsvDrillHoleBundleIsDesurveyedAndInstalledOnceWhileItLoads) {
    const CsvSource bundle = drill_hole_bundle(dir);
    run(Command(K::ImportDrillHoles, payload::DrillHoleImport{bundle}));
    run(Command(K::ImportDrillHoles, payload::DrillHoleImport{bundle}));
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Loading holes.csv");
    finish_jobs();
    // Once the first load has ended, the same bundle loads again as a second collection.
    run(Command(K::ImportDrillHoles, payload::DrillHoleImport{bundle}));
    finish_jobs();

    const auto& list = app.datasets.drill_holes;
    ASSERT_EQ(list.size(), 2u);
    // The bundle's name is used whole, with its extension, so the number for the second collection
    // comes after ".csv".
    EXPECT_EQ(list[0].name, "holes.csv");
    EXPECT_EQ(list[1].name, "holes.csv (2)");
    EXPECT_EQ(list[1].id, model::DrillHoleId{2});
    EXPECT_EQ(list[0].header.source_filename, "holes.csv");
    EXPECT_EQ(list[0].header.source_format, "csv");
    EXPECT_EQ(list[0].header.revision, 1u);
    EXPECT_TRUE(list[0].visible && list[0].header.loaded);
    EXPECT_FALSE(list[0].color.active_field);
    ASSERT_TRUE(list[0].dataset);
    // Both holes count, although only DH1 has survey and assay rows.
    ASSERT_EQ(list[0].hole_count(), 2u);
    // AU and LITH, the two named columns; the hole id and the from and to depths are not fields.
    EXPECT_EQ(list[0].field_count(), 2u);
    EXPECT_EQ(list[0].dataset->holes[0].collar, (model::Vec3{100, 200, 50}));
    EXPECT_EQ(logged("Loaded drillhole dataset 'holes.csv': 2 holes, 2 colour fields"), 1u);
    EXPECT_TRUE(nothing_pending());
}

TEST_F(DatasetImport, DrillHoleSourcesThatCannotBeLoadedAreReported) {
    CsvSource folder = drill_hole_bundle(dir);
    folder.files[0].path = dir.path().string();
    // The helper writes the survey file anew, so the removal below has to come after this call.
    CsvSource missing = drill_hole_bundle(dir);
    fs::remove(dir / "survey.csv");
    const std::string gone = "One or more drillhole CSV sources no longer exist";
    EXPECT_EQ(execute(Command(K::ImportDrillHoles, payload::DrillHoleImport{model::drill_hole::DhdSource{dir / "a.dhd"}}))
                  .error()
                  .chain(),
              "DHD drillhole sources are no longer supported");
    EXPECT_EQ(execute(Command(K::ImportDrillHoles, payload::DrillHoleImport{missing})).error().chain(), gone);
    EXPECT_EQ(execute(Command(K::ImportDrillHoles, payload::DrillHoleImport{folder})).error().chain(), gone);
    EXPECT_TRUE(app.jobs.completions.empty());

    // This source passes the request and fails in the load, so its message is found in the log and
    // not in the command's status.
    run(Command(K::ImportDrillHoles, payload::DrillHoleImport{model::drill_hole::OmfSource{"Pit holes", dir / "p.omf"}}));
    finish_jobs();
    EXPECT_EQ(logged("Failed to load drillholes: OMF drillhole data is loaded through the project importer"), 1u);
    EXPECT_TRUE(app.datasets.drill_holes.empty());
    EXPECT_TRUE(nothing_pending());
}

// --- Ids used up ---

TEST_F(DatasetImport, AnImportWhoseKindHasNoIdLeftIsReportedAsItsFailureAndInstallsNothing) {
    // The largest 64-bit value. A counter that went one further would wrap to zero, which is what
    // the expectation on the counter below guards against.
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    testing::write_file(dir / "terrain.obj", "v 0 0 0\nv 10 0 0\nv 10 10 1\nf 1 2 3\n");
    testing::write_file(dir / "pit.csv", "x,y,z,dx,dy,dz,grade,rock\n5,5,5,10,10,10,1.5,Oxide\n");
    const CsvSource bundle = drill_hole_bundle(dir);
    struct Case {
        const char* kind;
        std::string failure;
        std::function<void(App&)> use_up;  // an entry holds the last id and the counter stands on it
        Command command;
        // Stays at 1 throughout: the entry that use_up adds, and nothing from the import.
        std::function<std::size_t(const App&)> count;
        // Read after the import to show that the failed attempt did not move the counter.
        std::function<std::uint64_t(const App&)> counter;
    };
    const Case cases[] = {
        {"triangulation", "Failed to load triangulation: No triangulation id is left: every id has been handed out",
         [](App& a) {
             a.datasets.triangulations.emplace_back().id = model::TriangulationId{top};
             a.datasets.next_ids.triangulation = top;
         },
         paths_command(K::ImportTriangulation, {dir / "terrain.obj"}),
         [](const App& a) { return a.datasets.triangulations.size(); },
         [](const App& a) { return a.datasets.next_ids.triangulation; }},
        {"block model", "Failed to load block model: No block model id is left: every id has been handed out",
         [](App& a) {
             a.datasets.block_models.emplace_back().id = model::BlockModelId{top};
             a.datasets.next_ids.block_model = top;
         },
         Command(K::ImportCsvBlockModel, payload::BlockModelCsv{CsvBlockModelSource{dir / "pit.csv", block_roles}}),
         [](const App& a) { return a.datasets.block_models.size(); },
         [](const App& a) { return a.datasets.next_ids.block_model; }},
        {"drillholes", "Failed to load drillholes: No drill-hole dataset id is left: every id has been handed out",
         [](App& a) {
             a.datasets.drill_holes.emplace_back().id = model::DrillHoleId{top};
             a.datasets.next_ids.drill_hole = top;
         },
         Command(K::ImportDrillHoles, payload::DrillHoleImport{bundle}),
         [](const App& a) { return a.datasets.drill_holes.size(); },
         [](const App& a) { return a.datasets.next_ids.drill_hole; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        install_opened_project(app, model::ProjectDocument{});
        capture.clear();
        // Must follow the opening of the project, which empties the dataset lists and would take
        // the blocking entry with it.
        c.use_up(app);
        const std::uint64_t before = project_revision();
        // The table is const, so the command is copied here and the row keeps its own.
        run(c.command);
        finish_jobs();
        // The file was read without trouble; the installation is what fails. It is still logged as
        // the failure of the load, so the user sees a single outcome for the import.
        EXPECT_EQ(logged(c.failure), 1u);
        EXPECT_EQ(c.count(app), 1u);
        EXPECT_EQ(c.counter(app), top);
        EXPECT_EQ(project_revision(), before);
        EXPECT_TRUE(nothing_pending());
        EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.empty());
    }
}

// The same rule as for the three kinds above, in a test of its own because a cloud needs a fixture
// file, while the other kinds write their small inputs themselves.
TEST_F(DatasetImport, APointCloudImportWithNoIdLeftIsReportedAsTheLoadsFailure) {
    VANTRIC_REQUIRE_FIXTURES(fixtures);
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    app.datasets.point_clouds.emplace_back().id = model::PointCloudId{top};
    app.datasets.next_ids.point_cloud = top;
    // The blocking entry was put into the list directly, so the revision read here does not count
    // it as a change.
    const std::uint64_t before = project_revision();
    run(paths_command(K::ImportPointCloud, {fixtures / "laz/point10.laz"}));
    finish_jobs();
    EXPECT_EQ(logged("Failed to load point cloud: No point cloud id is left: every id has been handed out"), 1u);
    // Just the blocking entry.
    EXPECT_EQ(app.datasets.point_clouds.size(), 1u);
    EXPECT_EQ(project_revision(), before);
    EXPECT_TRUE(nothing_pending());
    EXPECT_TRUE(app.jobs.awaiting_draw_job_ids.empty());
}

}  // namespace
}  // namespace vantric::app::commands
