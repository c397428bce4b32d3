// The dataset installers and the commands that close, remove and show or hide a dataset: names and ids at
// installation, the item keys and jobs a departing dataset takes with it, and what counts as a change of the
// project.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <string>

#include "app/app_state.h"
#include "app/commands/datasets/block_model_commands.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/commands/datasets/drill_hole_commands.h"
#include "app/commands/datasets/point_cloud_commands.h"
#include "app/commands/datasets/raster_commands.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/commands/dispatch.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/raster/loaded_raster.h"
#include "support/test_support.h"

namespace vantric::app::commands::datasets {
namespace {

using namespace std::chrono_literals;
using jobs::JobSourceKind;

// Gives each test an application with an empty project, the captured log and a way to keep jobs
// running. The tests call installers and commands directly and look at the lists, the key sets and
// the project's revision; jobs exist here only to be withdrawn.
class DatasetInstallers : public ::testing::Test {
protected:
    // Tests that replace app in a loop have to open a project again themselves, because this runs
    // once for a whole test.
    void SetUp() override { install_opened_project(app, model::ProjectDocument{}); }
    // Dereferences the active document, so a project must be open.
    std::uint64_t project_revision() const { return active_document(app)->revision; }
    // Matches the start of a message, with no closing quote, and counts the lines. A short text
    // therefore also counts longer messages that begin with it.
    std::size_t logged(std::string_view start) const {
        return capture.lines_containing("\"message\":\"" + std::string(start)).size();
    }

    // A job that reads the dataset and runs until it is released; its completion applies nothing.
    void start_reading_job(JobSourceKind kind, std::uint64_t id) {
        // The fixture and the job need the promise beyond this call: the shared pointer is kept in
        // releases, and the job holds a future made from it.
        auto released = std::make_shared<std::promise<void>>();
        releases.push_back(released);
        jobs::start_job<int>(app,
                             jobs::JobRequest<int>{"Reading…",
                                                   {{kind, 0, id}},
                                                   [future = released->get_future().share()](
                                                       const std::atomic<bool>&, JobProgress&) -> Result<int> {
                                                       // The cancellation flag is ignored on purpose. The
                                                       // worker stays busy until TearDown(), so a
                                                       // completion that disappears earlier was withdrawn
                                                       // and did not simply finish.
                                                       future.wait();
                                                       return 1;
                                                   },
                                                   [](App&, Result<int>) {}},
                             nullptr);
    }
    // The jobs must be released before the wait, as each one blocks on its promise and the runner
    // could not become idle otherwise. The wait then lets the workers end before the fixture's
    // members are destroyed.
    void TearDown() override {
        for (auto& r : releases) r->set_value();
        jobs::job_runner().wait_until_idle(10s);
    }

    // Comes before app, so it is constructed first and destroyed last; the session file is looked
    // up under its config directory.
    testing::TempHome home;
    testing::LogCapture capture;
    App app;
    // One promise for each started job, collected over all kinds a test loops through, and each
    // fulfilled exactly once in TearDown().
    std::vector<std::shared_ptr<std::promise<void>>> releases;
};

// What the three kinds with close, remove and visibility have in common, seen through one interface.
struct KindUnderTest {
    // Used for the trace alone, so that a failure inside a loop names its kind.
    const char* name;
    // The kind of source a job states when it reads such a dataset. Closing and removing find the
    // jobs to withdraw by this and the id.
    JobSourceKind source;
    // Together with the id it forms the item key under which selection, hiding, locking and fading
    // are remembered.
    model::EntityKind entity;
    // Whether closing leaves the key among the explicitly locked items. It is true for block
    // models alone.
    bool keeps_explicit_lock;
    std::function<void(App&, std::string)> install;
    std::function<std::size_t(const App&)> count;
    // This and the next three take a position in the list, not an id. The two differ: the entry at
    // position 0 has id 1 after the first installation.
    std::function<std::uint64_t(const App&, std::size_t)> id_at;
    std::function<std::string(const App&, std::size_t)> name_at;
    std::function<const model::DatasetHeader&(const App&, std::size_t)> header_at;
    std::function<bool(const App&, std::size_t)> visible_at;
    // These take the bare id value and wrap it in the id type of their kind, so one test can also
    // try an id that no entry has.
    std::function<void(App&, std::uint64_t)> close, remove, toggle;
};

// Builds one row for each kind. The accessors look the lists up in the application they are given
// and capture nothing, so the rows stay valid when a test assigns a new App.
std::vector<KindUnderTest> kinds() {
    return {
        {"point cloud", JobSourceKind::LoadedPointCloud, model::EntityKind::PointCloud, false,
         [](App& a, std::string name) {
             // The expectation is inside because install returns nothing; without it a refused
             // installation would show only later, as a wrong count.
             EXPECT_TRUE(install_loaded_point_cloud(a, model::point_cloud::make_loaded_point_cloud(
                                                           std::move(name), model::dataset_header_from_path("/d/s.laz"), {})));
         },
         [](const App& a) { return a.datasets.point_clouds.size(); },
         [](const App& a, std::size_t i) { return a.datasets.point_clouds[i].id.value; },
         [](const App& a, std::size_t i) { return a.datasets.point_clouds[i].name; },
         [](const App& a, std::size_t i) -> const model::DatasetHeader& { return a.datasets.point_clouds[i].header; },
         [](const App& a, std::size_t i) { return a.datasets.point_clouds[i].visible; },
         [](App& a, std::uint64_t id) { close_point_cloud(a, model::PointCloudId{id}); },
         [](App& a, std::uint64_t id) { remove_point_cloud(a, model::PointCloudId{id}); },
         [](App& a, std::uint64_t id) { toggle_point_cloud_visibility(a, model::PointCloudId{id}); }},
        {"block model", JobSourceKind::LoadedBlockModel, model::EntityKind::BlockModel, true,
         [](App& a, std::string name) {
             // Only the name and the header are filled. A model without blocks can be installed,
             // which is what gives the "0 blocks" and "grid 0x0x0" of the log line.
             model::block_model::LoadedBlockModel m;
             m.name = std::move(name);
             m.header = model::dataset_header_from_path("/d/s.csv");
             EXPECT_TRUE(install_loaded_block_model(a, std::move(m)));
         },
         [](const App& a) { return a.datasets.block_models.size(); },
         [](const App& a, std::size_t i) { return a.datasets.block_models[i].id.value; },
         [](const App& a, std::size_t i) { return a.datasets.block_models[i].name; },
         [](const App& a, std::size_t i) -> const model::DatasetHeader& { return a.datasets.block_models[i].header; },
         [](const App& a, std::size_t i) { return a.datasets.block_models[i].visible; },
         [](App& a, std::uint64_t id) { close_block_model(a, model::BlockModelId{id}); },
         [](App& a, std::uint64_t id) { remove_block_model(a, model::BlockModelId{id}); },
         [](App& a, std::uint64_t id) { toggle_block_model_visibility(a, model::BlockModelId{id}); }},
        {"drill holes", JobSourceKind::DrillHoleCollection, model::EntityKind::DrillHole, false,
         [](App& a, std::string name) {
             // The name is copied into the load first and moved from only in the next statement,
             // so both places get it.
             model::drill_hole::LoadedDrillHoles load{name, model::drill_hole::CsvSource{"s.csv", {}, {}}, nullptr};
             EXPECT_TRUE(install_loaded_drill_holes(
                 a, model::drill_hole::make_drill_hole_collection(std::move(load), {}, std::move(name))));
         },
         [](const App& a) { return a.datasets.drill_holes.size(); },
         [](const App& a, std::size_t i) { return a.datasets.drill_holes[i].id.value; },
         [](const App& a, std::size_t i) { return a.datasets.drill_holes[i].name; },
         [](const App& a, std::size_t i) -> const model::DatasetHeader& { return a.datasets.drill_holes[i].header; },
         [](const App& a, std::size_t i) { return a.datasets.drill_holes[i].visible; },
         [](App& a, std::uint64_t id) { close_drill_hole_collection(a, model::DrillHoleId{id}); },
         [](App& a, std::uint64_t id) { remove_drill_hole_collection(a, model::DrillHoleId{id}); },
         [](App& a, std::uint64_t id) { toggle_drill_hole_visibility(a, model::DrillHoleId{id}); }},
    };
}

// Installs five names in each kind and compares the results by position. The application is kept
// across the kinds, which shows that neither the numbering of names nor the ids of one kind affect
// another.
TEST_F(DatasetInstallers, NamesAreTrimmedAndMadeUniqueAndIdsCount) {
    const std::uint64_t before = project_revision();
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        for (const char* name : {"S", " S ", "S", "  ", ""}) kind.install(app, name);
        ASSERT_EQ(kind.count(app), 5u);
        // The padded name is trimmed first, so it clashes with the first S and becomes "S (2)".
        // The two blank names are empty after trimming and get the fallback Item, which is
        // numbered by the same rule.
        const char* expected[] = {"S", "S (2)", "S (3)", "Item", "Item (2)"};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(kind.name_at(app, i), expected[i]);
            // Each kind counts from 1 on its own counter.
            EXPECT_EQ(kind.id_at(app, i), i + 1);
            // A new entry starts at revision 1 with nothing saved, so it counts as unsaved.
            EXPECT_EQ(kind.header_at(app, i).revision, 1u);
            EXPECT_EQ(kind.header_at(app, i).saved_revision, 0u);
            EXPECT_TRUE(kind.header_at(app, i).loaded);
            EXPECT_TRUE(kind.visible_at(app, i));
        }
    }
    EXPECT_EQ(app.datasets.point_clouds[4].id, model::PointCloudId{5});
    // Five were handed out from 1 on, so the counter stands on the next free one, 6.
    EXPECT_EQ(app.datasets.next_ids.block_model, 6u);
    EXPECT_EQ(app.datasets.drill_holes[0].header.source_filename, "s.csv");
    EXPECT_EQ(app.datasets.drill_holes[0].header.source_format, "csv");
    EXPECT_EQ(app.datasets.point_clouds[0].header.source_format, "laz");
    // Three kinds with five installations each, and every installation is one change of the
    // project.
    EXPECT_EQ(project_revision(), before + 15);
    // The message carries the final name, after trimming and numbering, and not the one asked for.
    EXPECT_EQ(logged("Loaded point cloud S (2) (0 points)"), 1u);
    EXPECT_EQ(logged("Loaded block model 'Item': 0 blocks (0 renderable), grid 0x0x0, 0 variables"), 1u);
    EXPECT_EQ(logged("Loaded drillhole dataset 'S (3)': 0 holes, 0 colour fields"), 1u);
}

// Closing keeps the entry in the list but marks it unloaded, withdraws the jobs that read it and
// takes its key out of the item sets. A second dataset with its own keys and its own job stands
// beside it, to show that nothing else is touched.
TEST_F(DatasetInstallers, ClosingUnloadsWithdrawsTheJobsAndForgetsTheKeysWithoutChangingTheProject) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // A new application for each kind, so that the job and key counts below hold nothing from
        // the kind before.
        app = App();
        install_opened_project(app, model::ProjectDocument{});
        kind.install(app, "A");
        kind.install(app, "B");
        const std::uint64_t a = kind.id_at(app, 0), b = kind.id_at(app, 1);
        const model::ItemKey key{kind.entity, a}, other{kind.entity, b};
        // Both keys go into all five sets, so every set has one key that should go and one that
        // should stay.
        for (ItemKeySet* set : {&app.items.selection, &app.items.hidden_items, &app.items.locked_items,
                                &app.items.explicitly_locked_items, &app.items.faded_items})
            set->insert({key, other});
        start_reading_job(kind.source, a);
        start_reading_job(kind.source, b);
        // Read after the installations, which are changes themselves.
        const std::uint64_t before = project_revision();

        kind.close(app, a);
        EXPECT_FALSE(kind.header_at(app, 0).loaded);
        EXPECT_TRUE(kind.header_at(app, 1).loaded);
        // The closed dataset is still listed; only remove takes the entry away.
        EXPECT_EQ(kind.count(app), 2u);
        // The job of the closed dataset is still blocked in its worker, yet its completion is gone
        // already. The one left belongs to the other dataset, as its source id shows.
        ASSERT_EQ(app.jobs.completions.size(), 1u);
        EXPECT_EQ(app.jobs.completions[0].sources[0].value, b);
        EXPECT_EQ(app.jobs.pending_items.size(), 1u);
        EXPECT_FALSE(app.items.selection.contains(key) || app.items.hidden_items.contains(key) ||
                     app.items.locked_items.contains(key) || app.items.faded_items.contains(key));
        // A block model keeps its explicit lock while closed; for the other two kinds the key is
        // forgotten here as well.
        EXPECT_EQ(app.items.explicitly_locked_items.contains(key), kind.keeps_explicit_lock);
        EXPECT_TRUE(app.items.selection.contains(other) && app.items.explicitly_locked_items.contains(other));
        // Closing is no change of the project, so it gives no reason to save.
        EXPECT_EQ(project_revision(), before);
        // The picture has changed even though the project has not, so a redraw must be asked for.
        EXPECT_TRUE(app.view.redraw_requested);
    }
}

// Removes first an id that no entry has and then a real one. The clean-up of jobs and keys happens
// in both cases, while the revision moves only when an entry was really deleted.
TEST_F(DatasetInstallers, RemovingDeletesAndIsAChangeOnlyWhenSomethingWasThere) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        app = App();
        install_opened_project(app, model::ProjectDocument{});
        kind.install(app, "A");
        kind.install(app, "B");
        // The two entries have the ids 1 and 2, so 7 belongs to none of them. The key and the job
        // are left as by a dataset that is no longer listed.
        app.items.selection.insert({kind.entity, 7});
        start_reading_job(kind.source, 7);
        const std::uint64_t before = project_revision();

        // An id no entry has still withdraws the jobs reading it and forgets its keys.
        kind.remove(app, 7);
        EXPECT_EQ(kind.count(app), 2u);
        EXPECT_TRUE(app.jobs.completions.empty());
        EXPECT_TRUE(app.items.selection.empty());
        // Withdrawing a job and forgetting a key do not count as a change by themselves.
        EXPECT_EQ(project_revision(), before);

        kind.remove(app, kind.id_at(app, 0));
        ASSERT_EQ(kind.count(app), 1u);
        // The entry behind moves up, so positions are not stable across a removal; only ids are.
        EXPECT_EQ(kind.name_at(app, 0), "B");
        EXPECT_EQ(project_revision(), before + 1);
        // The session file was written for the removal.
        EXPECT_TRUE(std::filesystem::exists(home.config_home() / "vantric/last_session.toml"));
    }
}

// Flips twice, so that the dataset ends as it began and both revisions have still moved by two:
// each flip is counted, not the difference between the states.
TEST_F(DatasetInstallers, VisibilityFlipsAndEachFlipIsAChange) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        kind.install(app, "V");
        // The new entry is at the end of its kind's list.
        const std::size_t last = kind.count(app) - 1;
        const std::uint64_t id = kind.id_at(app, last), revision = kind.header_at(app, last).revision, project = project_revision();
        kind.toggle(app, id);
        EXPECT_FALSE(kind.visible_at(app, last));
        kind.toggle(app, id);
        EXPECT_TRUE(kind.visible_at(app, last));
        EXPECT_EQ(kind.header_at(app, last).revision, revision + 2);
        EXPECT_EQ(project_revision(), project + 2);
        // No entry has this id, so the call must be without effect and not a change.
        kind.toggle(app, 99);
        EXPECT_EQ(project_revision(), project + 2);
    }
}

// A minimal picture of 2 by 2 pixels with four bytes each, hence 16 bytes. The preview is the same
// buffer as the image and not a second one, which a test below relies on.
model::raster::RasterImage raster_named(std::string name, std::filesystem::path source = "/d/Ortho.TIF") {
    model::raster::RasterImage image;
    image.name = std::move(name);
    image.source_path = std::move(source);
    image.driver_name = "GeoTIFF";
    image.image = std::make_shared<const std::vector<std::uint8_t>>(16, 255);
    image.preview = image.image;
    image.source_size = image.preview_size = {2, 2};
    return image;
}

// Covers the naming of rasters, their visibility, and what a removal does to the surfaces that
// carry the raster.
TEST_F(DatasetInstallers, RastersJoinUnderUniqueNamesAndLeaveTheTriangulationsTheyAreDrapedOver) {
    for (const char* name : {"Site", "Site", "Site", "   "})
        ASSERT_TRUE(install_loaded_raster(app, model::raster::make_loaded_raster(raster_named(name), {}, name)));
    const auto& rasters = app.datasets.rasters;
    ASSERT_EQ(rasters.size(), 4u);
    EXPECT_EQ(rasters[1].name, "Site (2)");
    EXPECT_EQ(rasters[2].name, "Site (3)");
    EXPECT_EQ(rasters[3].name, "Item");
    EXPECT_EQ(rasters[3].id, model::RasterTextureId{4});
    EXPECT_EQ(rasters[0].header.source_filename, "Ortho.TIF");
    EXPECT_EQ(rasters[0].header.source_format, "tif");
    EXPECT_EQ(rasters[0].preview, rasters[0].image);  // shared, not copied
    EXPECT_EQ(logged("Loaded raster Site (2) via GeoTIFF (2x2, preview 2x2)"), 1u);

    // Two flips bring the visibility back but count twice: the revision goes from 1 over 2 to 3.
    toggle_raster_visibility(app, rasters[1].id);
    toggle_raster_visibility(app, rasters[1].id);
    EXPECT_TRUE(rasters[1].visible);
    EXPECT_EQ(rasters[1].header.revision, 3u);

    // Put into the list directly, without an installer, so the project's revision does not move
    // and the entries start at header revision 1.
    for (int i = 0; i < 3; ++i) app.datasets.triangulations.emplace_back().id = model::TriangulationId{std::uint64_t(i)};
    // A copy of the id, since rasters is a reference to the live list: after the removal position
    // 2 holds another raster.
    const model::RasterTextureId draped = rasters[2].id;
    app.datasets.triangulations[0].raster_texture_id = draped;
    app.datasets.triangulations[2].raster_texture_id = draped;
    const std::uint64_t before = project_revision();
    // An unknown id changes neither the list nor the revision.
    remove_raster(app, model::RasterTextureId{9});
    EXPECT_EQ(project_revision(), before);
    // The removal must also clear the reference in every surface draped with this raster, or they
    // would point to an id that no raster has.
    remove_raster(app, draped);
    EXPECT_EQ(rasters.size(), 3u);
    EXPECT_EQ(rasters[2].name, "Item");
    for (const auto& t : app.datasets.triangulations) EXPECT_FALSE(t.raster_texture_id);
    // Only the surfaces that lost their texture are marked as changed: the first goes to 2, the
    // second, which never had one, stays at 1.
    EXPECT_EQ(app.datasets.triangulations[0].header.revision, 2u);
    EXPECT_EQ(app.datasets.triangulations[1].header.revision, 1u);
    // One change for the whole removal, however many surfaces were affected by it.
    EXPECT_EQ(project_revision(), before + 1);
}

// The explorer's "Drape Over Surface" entry, run as the interface runs it: the raster goes onto every loaded
// surface whose plan box reaches the picture, replacing another raster, and leaves the rest alone.
TEST_F(DatasetInstallers, DrapingARasterCoversEveryOverlappingLoadedSurfaceThroughTheCommand) {
    auto image = raster_named("Ortho");
    // The first three numbers give u = x / 60 and the last three v = 1 - y / 50. So (0, 50) is the
    // top-left corner (0, 0) of the picture, and (60, 0) its bottom-right corner (1, 1).
    image.world_to_uv = {1.0 / 60.0, 0.0, 0.0, 0.0, -1.0 / 50.0, 1.0};  // 60 m by 50 m, north up, from (0, 0)
    ASSERT_TRUE(install_loaded_raster(app, model::raster::make_loaded_raster(image, {}, "Ortho")));
    auto far = raster_named("Old");
    // Here u = 0.1 * x - 100, which is 0 at x = 1000 and 1 at x = 1010, and the same holds for y.
    far.world_to_uv = {0.1, 0.0, -100.0, 0.0, 0.1, -100.0};  // 10 m square a kilometre away
    ASSERT_TRUE(install_loaded_raster(app, model::raster::make_loaded_raster(far, {}, "Old")));
    const model::RasterTextureId ortho = app.datasets.rasters[0].id, old = app.datasets.rasters[1].id;
    // Adds a right triangle whose plan box is 10 m square with (x0, y0) as its lower-left corner.
    // The lambda returns nothing, so the assertions may stand in it.
    auto surface = [&](std::string name, double x0, double y0) {
        auto b = triangulation::build_result_triangulation(std::move(name), {{x0, y0, 90}, {x0 + 10, y0, 91}, {x0, y0 + 10, 92}},
                                                           {{0, 1, 2}}, triangulation::SurfaceType::Surface);
        ASSERT_TRUE(b);
        ASSERT_TRUE(add_triangulation_to_session(app, std::move(*b)));
    };
    surface("Inside", 10, 10);
    // Its box begins at (60, 50), exactly where the picture ends, so the two share a single point.
    // Touching counts as overlapping.
    surface("Touching", 60, 50);  // its corner on the picture's corner
    // The box starts at x = 200, far to the right of the picture's edge at 60.
    surface("Beside", 200, 10);
    surface("Unloaded", 20, 20);
    auto& list = app.datasets.triangulations;
    // Gives the touching surface another raster beforehand, so that the command has one to
    // replace.
    list[1].raster_texture_id = old;
    // This surface lies within the picture, so being unloaded is the only reason for it to be
    // passed over.
    list[3].header.loaded = false;
    // Goes through the dispatcher rather than calling the drape function, so the mapping from
    // command to action is tested as well.
    const auto drape = [&](model::RasterTextureId id) {
        return execute_command(app, Command{CommandKind::DrapeRaster, payload::Raster{id}});
    };
    const std::uint64_t before = project_revision();
    ASSERT_TRUE(drape(ortho));
    EXPECT_EQ(list[0].raster_texture_id, ortho);
    EXPECT_EQ(list[1].raster_texture_id, ortho);
    EXPECT_FALSE(list[2].raster_texture_id);
    EXPECT_FALSE(list[3].raster_texture_id);
    EXPECT_EQ(list[0].header.revision, 2u);
    EXPECT_EQ(list[2].header.revision, 1u);
    // Two surfaces got the raster, but the command counts as a single change.
    EXPECT_EQ(project_revision(), before + 1);
    EXPECT_EQ(logged("Draped raster Ortho over triangulation Touching (overlapping extents)"), 1u);

    // Again: every overlapping surface already carries it, so nothing changes.
    ASSERT_TRUE(drape(ortho));
    // The command succeeds a second time without raising either revision, so repeating it does not
    // mark the project as changed.
    EXPECT_EQ(list[0].header.revision, 2u);
    EXPECT_EQ(project_revision(), before + 1);

    // The other raster lies nowhere near these surfaces; an unknown id has no texture.
    const auto none = drape(old);
    ASSERT_FALSE(none);
    // Finding no surface is an error and not a silent success, and the message names the raster.
    EXPECT_EQ(none.error().chain(), "No loaded triangulation overlaps the extents of Old");
    const auto unknown = drape(model::RasterTextureId{42});
    ASSERT_FALSE(unknown);
    // An unknown raster is reported in other words than a raster that overlaps nothing.
    EXPECT_EQ(unknown.error().chain(), "Load the texture before draping it");
}

// A single click on a loaded block model's row makes it the whole selection and the active model; an unloaded
// or unknown one changes nothing.
TEST_F(DatasetInstallers, SelectingABlockModelThroughTheCommandMakesItTheWholeSelection) {
    for (const char* name : {"Grade", "Density"}) {
        model::block_model::LoadedBlockModel m;
        m.name = name;
        ASSERT_TRUE(install_loaded_block_model(app, std::move(m)));
    }
    // The ids are copied out, as the lists are changed further down.
    const model::BlockModelId grade = app.datasets.block_models[0].id, density = app.datasets.block_models[1].id;
    // An item of another kind is selected first, to show that the click replaces the whole
    // selection and not just the block models in it.
    app.items.selection.insert(model::ItemKey{model::EntityKind::DesignObject, 5});
    const auto select = [&](model::BlockModelId id) {
        return execute_command(app, Command{CommandKind::SelectBlockModel, payload::BlockModel{id}});
    };
    ASSERT_TRUE(select(density));
    EXPECT_EQ(app.items.selection, ItemKeySet{model::item_key(density)});
    EXPECT_EQ(app.datasets.current_block_model, density);

    app.datasets.block_models[0].header.loaded = false;
    // One id of an unloaded model and one that no model has. The command succeeds for both but
    // leaves the earlier choice standing, so the status alone does not tell whether anything was
    // selected.
    for (const model::BlockModelId id : {grade, model::BlockModelId{77}}) {
        ASSERT_TRUE(select(id));
        EXPECT_EQ(app.items.selection, ItemKeySet{model::item_key(density)});
        EXPECT_EQ(app.datasets.current_block_model, density);
    }
}

// Follows the ids over a deletion, then compares every default that a built surface gets, as it
// has no file to take anything from.
TEST_F(DatasetInstallers, BuiltSurfacesTakeGrowingIdsTheDefaultStyleAndCountAsUnsaved) {
    // Four corners and two triangles, the "4 vertices, 2 faces" of the message. The surface type
    // is a parameter because it appears in that message.
    auto unit_square = [](std::string name, triangulation::SurfaceType type) {
        auto b = triangulation::build_result_triangulation(std::move(name), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                                           {{0, 1, 2}, {0, 2, 3}}, type);
        EXPECT_TRUE(b);
        return std::move(*b);
    };
    // The counter starts above 1, so the ids can be told from positions: the first two surfaces
    // get 3 and 4.
    app.datasets.next_ids.triangulation = 3;
    ASSERT_TRUE(add_triangulation_to_session(app, unit_square("Pit", triangulation::SurfaceType::Surface)));
    ASSERT_TRUE(add_triangulation_to_session(app, unit_square("Pit", triangulation::SurfaceType::Surface)));
    auto& list = app.datasets.triangulations;
    // Removes the surface with id 4, which also frees the name "Pit (2)".
    list.erase(list.begin() + 1);  // a deleted id is never handed out again
    ASSERT_TRUE(add_triangulation_to_session(app, unit_square("Pit", triangulation::SurfaceType::SolidClosed)));
    const LoadedTriangulation& third = list.back();
    // The counter was at 5 when the third surface was added, so the deleted 4 is not used again.
    // The name is treated differently: "Pit (2)" is free in the list and is given out anew.
    EXPECT_EQ(third.id.value, 5u);
    EXPECT_EQ(third.name, "Pit (2)");
    EXPECT_EQ(app.datasets.next_ids.triangulation, 6u);
    EXPECT_EQ(third.color, (model::triangulation::Rgba{0.6038f, 0.6038f, 0.6038f, 1.0f}));
    EXPECT_EQ(third.line_color, (model::triangulation::Rgba{0.05f, 0.08f, 0.1f, 1.0f}));
    EXPECT_EQ(third.line_weight, 1.0f);
    EXPECT_EQ(third.raster_opacity, 1.0f);
    EXPECT_FALSE(third.raster_texture_id);
    EXPECT_TRUE(third.visible && third.header.loaded && third.header.is_changed());
    EXPECT_EQ(third.header.revision, 1u);
    EXPECT_EQ(third.header.saved_revision, 0u);
    // The surface was built and not read from a file, so it has neither a source name nor a source
    // format.
    EXPECT_FALSE(third.header.source_filename);
    EXPECT_FALSE(third.header.source_format);
    // The text built for the surface and the line in the log must agree, so both are compared with
    // the same words.
    EXPECT_EQ(triangulation::created_triangulation_message(third, triangulation::SurfaceType::SolidClosed),
              "Created triangulation 'Pit (2)' (4 vertices, 2 faces) from surface type SolidClosed");
    EXPECT_EQ(logged("Created triangulation 'Pit (2)' (4 vertices, 2 faces) from surface type SolidClosed"), 1u);
}

// A built surface is made active and becomes the whole selection, unlike a mesh that was read. The
// end of the test sends a failed and a successful operation through the function that applies
// their results.
TEST_F(DatasetInstallers, ABuiltSurfaceBecomesTheActiveAndOnlySelectedTriangulation) {
    auto build = [](std::string name) {
        auto b = triangulation::build_result_triangulation(std::move(name), {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 1, 2}},
                                                           triangulation::SurfaceType::Surface);
        EXPECT_TRUE(b);
        return std::move(*b);
    };
    // Two keys of other kinds, which the first built surface must push out of the selection.
    app.items.selection = {model::item_key(model::ObjectId{3}), model::item_key(model::PointCloudId{1})};
    const std::uint64_t before = project_revision();
    ASSERT_TRUE(add_triangulation_to_session(app, build(" Pit ")));
    ASSERT_TRUE(add_triangulation_to_session(app, build("Pit")));
    const auto& list = app.datasets.triangulations;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Pit");
    EXPECT_EQ(list[1].name, "Pit (2)");
    EXPECT_EQ(list[1].id, model::TriangulationId{2});
    // The later surface takes over from the earlier one, which is neither active nor selected any
    // more.
    EXPECT_EQ(app.datasets.current_triangulation, list[1].id);
    EXPECT_EQ(app.items.selection, (ItemKeySet{model::item_key(list[1].id)}));
    EXPECT_EQ(project_revision(), before + 2);
    EXPECT_EQ(logged("Created triangulation 'Pit (2)' (3 vertices, 1 faces) from surface type Surface"), 1u);

    // A failure is only logged; the list keeps its two surfaces, as the count of three after the
    // next result shows.
    apply_triangulation_operation_result(app, fail("the band is empty"));
    EXPECT_EQ(logged("Triangulation operation failed: the band is empty"), 1u);
    // A success carries the surface and a message. The surface is installed like any built one,
    // and the message gets its own log line.
    apply_triangulation_operation_result(app, triangulation::TriangulationOperationSuccess{build("Cut"), "Cut it"});
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(logged("Cut it"), 1u);
}

// The id rules every installer shares, one row a kind: a fresh id skips the ids that entries already hold
// (as an opened project leaves them), and when the last id is taken the install fails and changes nothing.
struct IdRulesOf {
    // Also the wording of the kind in the error for used-up ids, so it must match the installer's
    // message exactly. The session file test compares it too.
    const char* kind;
    // Installs the simplest possible dataset and hands back the status, because the refusal is
    // itself part of what is tested.
    std::function<Status(App&)> install;
    std::function<void(App&, std::uint64_t)> add_entry_with_id;  // as a project open would, without the counter
    // Returns a reference, so that a test can read the counter and also set it to the last id.
    std::function<std::uint64_t&(App&)> counter;
    std::function<std::size_t(const App&)> count;
    // Meant to be called after an installation, when the new entry is at the end of the list.
    std::function<std::uint64_t(const App&)> last_id;
};

// Works for every dataset list, since each entry has an id with a value. The list must not be
// empty, as back() has no meaning then.
template <typename List>
std::uint64_t last_id_of(const List& list) {
    return list.back().id.value;
}

// One row for each of the five kinds. Four of them install a dataset made from empty braces, as
// the rules for ids do not depend on the content; a raster gets a small picture.
std::vector<IdRulesOf> id_rules() {
    return {
        {"raster",
         [](App& a) { return install_loaded_raster(a, model::raster::make_loaded_raster(raster_named("R"), {}, "R")); },
         [](App& a, std::uint64_t id) { a.datasets.rasters.emplace_back().id.value = id; },
         [](App& a) -> std::uint64_t& { return a.datasets.next_ids.raster; },
         [](const App& a) { return a.datasets.rasters.size(); },
         [](const App& a) { return last_id_of(a.datasets.rasters); }},
        {"block model", [](App& a) { return install_loaded_block_model(a, {}); },
         [](App& a, std::uint64_t id) { a.datasets.block_models.emplace_back().id.value = id; },
         [](App& a) -> std::uint64_t& { return a.datasets.next_ids.block_model; },
         [](const App& a) { return a.datasets.block_models.size(); },
         [](const App& a) { return last_id_of(a.datasets.block_models); }},
        {"drill-hole dataset", [](App& a) { return install_loaded_drill_holes(a, {}); },
         [](App& a, std::uint64_t id) { a.datasets.drill_holes.emplace_back().id.value = id; },
         [](App& a) -> std::uint64_t& { return a.datasets.next_ids.drill_hole; },
         [](const App& a) { return a.datasets.drill_holes.size(); },
         [](const App& a) { return last_id_of(a.datasets.drill_holes); }},
        {"point cloud", [](App& a) { return install_loaded_point_cloud(a, {}); },
         [](App& a, std::uint64_t id) { a.datasets.point_clouds.emplace_back().id.value = id; },
         [](App& a) -> std::uint64_t& { return a.datasets.next_ids.point_cloud; },
         [](const App& a) { return a.datasets.point_clouds.size(); },
         [](const App& a) { return last_id_of(a.datasets.point_clouds); }},
        {"triangulation", [](App& a) { return install_loaded_triangulation(a, {}); },
         [](App& a, std::uint64_t id) { a.datasets.triangulations.emplace_back().id.value = id; },
         [](App& a) -> std::uint64_t& { return a.datasets.next_ids.triangulation; },
         [](const App& a) { return a.datasets.triangulations.size(); },
         [](const App& a) { return last_id_of(a.datasets.triangulations); }},
    };
}

// Walks each kind through three stages: ids already held by entries, the last id still free, and
// the last id taken.
TEST_F(DatasetInstallers, AFreshIdSkipsTheIdsThatEntriesHoldAndTheLastIdIsHandedOutOnce) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    for (const auto& rules : id_rules()) {
        SCOPED_TRACE(rules.kind);
        app = App();
        install_opened_project(app, model::ProjectDocument{});
        // The two entries hold 1 and 2 while the counter knows nothing of them. The installer
        // therefore has to step over both, gives out 3 and leaves the counter on 4.
        rules.add_entry_with_id(app, 1);
        rules.add_entry_with_id(app, 2);
        ASSERT_TRUE(rules.install(app));
        EXPECT_EQ(rules.last_id(app), 3u);
        EXPECT_EQ(rules.counter(app), 4u);

        // The last id is free: it is handed out and the counter stays on it.
        rules.counter(app) = top;
        ASSERT_TRUE(rules.install(app));
        EXPECT_EQ(rules.last_id(app), top);
        // One further would wrap to zero and begin handing out old ids. So the counter rests on
        // the last id, and the entry that holds it is what shows that it is taken.
        EXPECT_EQ(rules.counter(app), top);

        // Now every id from the counter on is taken.
        const std::uint64_t before = project_revision();
        // Compared after the refusal, to show that no entry was added before the id was found to
        // be missing.
        const std::size_t entries = rules.count(app);
        const auto refused = rules.install(app);
        ASSERT_FALSE(refused);
        // The words of the row's kind are put into the message, so a wrong kind in an installer
        // would show here.
        EXPECT_EQ(refused.error().chain(), fmt::format("No {} id is left: every id has been handed out", rules.kind));
        EXPECT_EQ(rules.count(app), entries);
        EXPECT_EQ(rules.counter(app), top);
        // A refused installation is no change, so the revision must not have been raised ahead of
        // the check.
        EXPECT_EQ(project_revision(), before);
    }
}

// The one install path, and where the kinds part: a point cloud leaves the session file alone (its load frames
// the view itself; the file lists only project paths), every other kind rewrites it.
TEST_F(DatasetInstallers, EveryKindButThePointCloudRewritesTheSessionFile) {
    const std::filesystem::path session = home.config_home() / "vantric/last_session.toml";
    for (const auto& rules : id_rules()) {
        SCOPED_TRACE(rules.kind);
        app = App();
        install_opened_project(app, model::ProjectDocument{});
        // Removed after the project is opened and before the installation, so nothing but the
        // installer can account for the file found below.
        std::filesystem::remove(session);
        const std::uint64_t before = project_revision();
        ASSERT_TRUE(rules.install(app));
        // Compared as text, so the exact spelling of the point cloud row matters: another name
        // there would turn this expectation round.
        EXPECT_EQ(std::filesystem::exists(session), std::string_view(rules.kind) != "point cloud");
        EXPECT_EQ(rules.count(app), 1u);
        // The difference between the kinds is limited to the file; the project's revision and the
        // redraw are the same for all of them.
        EXPECT_EQ(project_revision(), before + 1);
        EXPECT_TRUE(app.view.redraw_requested);
    }
}

// The counterpart to the built surface: a mesh that was read gets its name and id by the same
// rules but leaves the active triangulation and the selection alone.
TEST_F(DatasetInstallers, AReadMeshJoinsUnderAUniqueNameWithoutBecomingActiveOrSelected) {
    app.items.selection = {model::item_key(model::PointCloudId{1})};
    const std::uint64_t before = project_revision();
    // The second name is equal to the first once trimmed and gets a number; the empty one falls
    // back to Item.
    for (const char* name : {"terrain", " terrain ", ""}) {
        // A surface with nothing but a name is enough, because the installer is tested here and
        // not the reader.
        LoadedTriangulation surface;
        surface.name = name;
        ASSERT_TRUE(install_loaded_triangulation(app, std::move(surface)));
    }
    const auto& list = app.datasets.triangulations;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "terrain");
    EXPECT_EQ(list[1].name, "terrain (2)");
    EXPECT_EQ(list[2].name, "Item");
    EXPECT_EQ(list[2].id, model::TriangulationId{3});
    EXPECT_FALSE(app.datasets.current_triangulation);
    EXPECT_EQ(app.items.selection, (ItemKeySet{model::item_key(model::PointCloudId{1})}));
    // Three installations, three changes, although nothing became active or selected.
    EXPECT_EQ(project_revision(), before + 3);
    EXPECT_TRUE(app.view.redraw_requested);
    // The session file was written for the new surface.
    EXPECT_TRUE(std::filesystem::exists(home.config_home() / "vantric/last_session.toml"));
}

// The operation itself succeeds and only its installation is refused. The refusal must then be
// reported like a failed operation and leave the project as it was.
TEST_F(DatasetInstallers, ABuiltSurfaceWithNoIdLeftIsReportedAsTheOperationsFailureAndChangesNothing) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // The entry holds the last id and the counter stands on it, so no id is left to give out.
    app.datasets.triangulations.emplace_back().id = model::TriangulationId{top};
    app.datasets.next_ids.triangulation = top;
    // A key of another kind, to show that the selection is not replaced before the installation
    // has succeeded.
    app.items.selection = {model::item_key(model::ObjectId{3})};
    auto build = triangulation::build_result_triangulation("Cut", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 1, 2}},
                                                           triangulation::SurfaceType::Surface);
    // Makes sure that the surface was built, so the failure expected below can only come from the
    // missing id.
    ASSERT_TRUE(build);
    const std::uint64_t before = project_revision();
    apply_triangulation_operation_result(app, triangulation::TriangulationOperationSuccess{std::move(*build), "Cut it"});
    // The operation's own message is logged even though the installation fails, so the log holds
    // this line and the failure.
    EXPECT_EQ(logged("Cut it"), 1u);
    EXPECT_EQ(logged("Triangulation operation failed: No triangulation id is left: every id has been handed out"), 1u);
    // The line about a created surface must not appear, since none joined the list.
    EXPECT_EQ(logged("Created triangulation"), 0u);
    // The blocking entry alone; the built surface is dropped.
    EXPECT_EQ(app.datasets.triangulations.size(), 1u);
    EXPECT_FALSE(app.datasets.current_triangulation);
    EXPECT_EQ(app.items.selection, (ItemKeySet{model::item_key(model::ObjectId{3})}));
    EXPECT_EQ(project_revision(), before);
}

}  // namespace
}  // namespace vantric::app::commands::datasets
