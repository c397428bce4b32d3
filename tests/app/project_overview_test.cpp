/*
 * Builds App values by hand, takes project_overview_snapshot of them and checks the lists, counts
 * and flags that come back. A snapshot is reused as long as its inputs are unchanged, so several
 * tests compare pointers as well as contents. Lists come back sorted by name, which is why an
 * expected index often differs from the order of insertion. The changed flags are checked from two
 * sides: a list against its saved baseline, and a single record by its own revision. The last test
 * looks at the fingerprint directly, without taking a snapshot.
 */
#include "app/project_overview.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/app_builders.h"
#include "model/block_model/block_model_load.h"
#include "model/model_builders.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;
using namespace vantric::model;
using namespace vantric::model::test;
using vantric::app::test::dataset;

// Returns an app whose only project is also the active one. No saved hashes are filled in, so its
// layers count as changed until a test records them. A path of nullopt gives a project that has no
// file yet.
App app_with_project(std::optional<fs::path> path, std::vector<Layer> layers) {
    App app;
    ProjectDocument document;
    document.design = store_with(std::move(layers), {});
    document.design.name = "Main Pit";
    document.path = std::move(path);
    // A number other than 0, because 0 is what the overview reports when there is no active
    // project.
    document.document_number = 3;
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    return app;
}

TEST(ProjectOverview, EmptyApp) {
    App app;
    // The baseline names raster 1 while the raster list stays empty, so the two sides differ.
    // Triangulations are empty on both sides and must not be reported as changed.
    app.datasets.saved_baselines.rasters = {{1, 0}};
    const auto overview = project_overview_snapshot(app);
    EXPECT_TRUE(overview->projects.empty());
    EXPECT_TRUE(overview->tracked_projects.empty());
    EXPECT_FALSE(overview->has_active_project);
    EXPECT_TRUE(overview->show_start_screen);
    EXPECT_EQ(overview->active_document_number, 0u);
    EXPECT_FALSE(overview->active_project_path);
    EXPECT_FALSE(overview->current_triangulation);
    EXPECT_FALSE(overview->triangulations_changed);
    EXPECT_TRUE(overview->rasters_changed);  // the baseline is not empty

    // Unchanged inputs give the same overview; dismissing the start screen gives a new one.
    EXPECT_EQ(project_overview_snapshot(app).get(), overview.get());
    // The dismissal is an input of the overview, so the cached one may not be handed out again.
    // The first overview is still held here, so the new object cannot sit at its address and the
    // pointer comparison means something.
    app.view.start_screen_dismissed = true;
    const auto dismissed = project_overview_snapshot(app);
    EXPECT_NE(dismissed.get(), overview.get());
    EXPECT_FALSE(dismissed->show_start_screen);
}

TEST(ProjectOverview, TrackedPathsAndTheActiveProject) {
    // Chosen to tell natural order from byte order: byte order would give "Layer 10", "Layer 2",
    // "layer 9", while numbers compared as numbers and letters without regard to case give 2, 9,
    // 10.
    App app = app_with_project(fs::path("/data/pit.omf"), {layer(1, "Layer 10"), layer(2, "layer 9"), layer(3, "Layer 2")});
    // The first and last entries are other spellings of the active project's path, so they take
    // its design name "Main Pit". The others are named after their files: "pit.final.omf" loses
    // only its last extension, ".hidden" keeps its whole name, and "/" (no file name) and
    // "\xff.omf" (not UTF-8) both fall back to "project".
    app.session.tracked_project_paths = {"/data/./pit.omf", "/data/pit.final.omf", "/data/.hidden", "/data/pit", "/",
                                 "/data/\xff.omf", "/data//pit.omf"};
    const auto overview = project_overview_snapshot(app);
    // Seven paths in, seven entries out: two spellings of one path are not merged into one entry.
    ASSERT_EQ(overview->tracked_projects.size(), 7u);
    std::vector<std::string> names;
    for (const auto& t : overview->tracked_projects) names.push_back(t.display_name);
    // Sorted by natural order; equal names keep their list order.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Main Pit", "Main Pit", "pit", "pit.final", "project",
                                               "project"}));
    EXPECT_TRUE(overview->tracked_projects[1].is_active);
    // The path is handed back as it was listed, with its "." kept; only the comparison with the
    // active project looks past the spelling.
    EXPECT_EQ(overview->tracked_projects[1].path, "/data/./pit.omf");
    EXPECT_TRUE(overview->tracked_projects[2].is_active);
    EXPECT_FALSE(overview->tracked_projects[0].is_active);

    ASSERT_EQ(overview->projects.size(), 1u);
    const auto& project = overview->projects[0];
    std::vector<std::string> layers;
    for (const auto& l : project.layers) layers.push_back(l.name);
    EXPECT_EQ(layers, (std::vector<std::string>{"Layer 2", "layer 9", "Layer 10"}));
    // Never saved: every layer counts as changed.
    EXPECT_TRUE(project.layers_changed);
    EXPECT_TRUE(project.layers[0].changed);
    EXPECT_TRUE(project.is_active);
    EXPECT_TRUE(overview->has_active_project);
    EXPECT_EQ(overview->active_document_number, 3u);
    EXPECT_EQ(overview->active_project_path, fs::path("/data/pit.omf"));
    // A loaded project is enough to hide the start screen; start_screen_dismissed was never set in
    // this app.
    EXPECT_FALSE(overview->show_start_screen);
}

TEST(ProjectOverview, LayerDigestsAfterASave) {
    App app = app_with_project(fs::path("/data/pit.omf"), {layer(1, "Pit")});
    auto& document = app.session.projects[0];
    // Records by hand what a finished save would leave: one hash for each item and one for the
    // whole content. Both must be taken from the same state of the document, or the layer flags
    // and has_unsaved_changes could disagree.
    document.saved_layer_hashes = hash_project_items(document);
    document.saved_content_hash = hash_project_content(document);
    auto overview = project_overview_snapshot(app);
    EXPECT_FALSE(overview->projects[0].layers_changed);
    EXPECT_FALSE(overview->projects[0].layers[0].changed);
    EXPECT_FALSE(overview->projects[0].has_unsaved_changes);

    document.design.layers.push_back(layer(2, "Added"));
    // The layer was pushed straight into the design, so the change counter is raised by hand to go
    // with it.
    ++document.design.change_counter;
    overview = project_overview_snapshot(app);
    // Layer 1 still matches its saved hash; the project's flag is raised by layer 2, for which no
    // hash was saved.
    EXPECT_TRUE(overview->projects[0].layers_changed);
    EXPECT_TRUE(overview->projects[0].has_unsaved_changes);
}

// The type is passed as free text, such as "double" or "string", in the form the variable itself
// stores it.
block_model::BlockVariable block_variable(std::string name, std::string type, bool hidden) {
    block_model::BlockVariable variable;
    variable.name = std::move(name);
    variable.type_name = std::move(type);
    variable.hidden = hidden;
    return variable;
}

TEST(ProjectOverview, DatasetSummariesAndFlags) {
    App app;
    // Two triangulations share the name "Topo" so that the order of equal names can be checked;
    // they are told apart by their ids, 1 and 3.
    auto shown = dataset<LoadedTriangulation>(TriangulationId{1}, "Topo");
    shown.raster_texture_id = RasterTextureId{7};
    // A unit square cut along the diagonal from corner 0 to corner 2: four vertices and two
    // triangles, the counts expected below.
    auto mesh = triangulation::build_triangulation_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(mesh.has_value());
    shown.mesh = std::make_shared<const triangulation::TriangulationMesh>(std::move(*mesh));
    auto hidden = dataset<LoadedTriangulation>(TriangulationId{2}, "Hidden");
    auto unloaded = dataset<LoadedTriangulation>(TriangulationId{3}, "Topo");
    unloaded.header.loaded = false;
    unloaded.raster_texture_id = RasterTextureId{7};
    unloaded.header.revision = 2;
    app.datasets.triangulations = {shown, hidden, unloaded};
    // Hiding is recorded in a set of item keys beside the datasets, not in the dataset record.
    app.items.hidden_items.insert(item_key(TriangulationId{2}));
    app.datasets.current_triangulation = TriangulationId{1};

    auto model = dataset<LoadedBlockModel>(BlockModelId{4}, "Grade");
    // Different types and one hidden entry are mixed on purpose: of these four variables only two
    // may be counted as color variables.
    model.content.variables = {block_variable("au", "double", false), block_variable("rock", "string", false),
                               block_variable("cu", "float", true), block_variable("n", "int", false)};
    // Deliberately at odds with the renderable list of three blocks in the next line. The summary
    // must report 3, which shows that the list wins over this number when there is one.
    model.content.block_count = 100;
    model.renderable = std::make_shared<const block_model::RenderableBlocks>(block_model::RenderableBlocks::list({1, 2, 3}));
    model.visible = true;
    app.datasets.block_models = {model};
    app.items.hidden_items.insert(item_key(BlockModelId{4}));
    auto photo = dataset<LoadedRaster>(RasterTextureId{7}, "Photo");
    photo.driver_name = "RGB";
    photo.projection = "2 MB";
    // Only raster 7 is named by a triangulation, so "Photo" is draped and "Other" is not. Sorting
    // by name puts "Other" first although it was added last.
    app.datasets.rasters = {photo, dataset<LoadedRaster>(RasterTextureId{8}, "Other")};
    // Three entries against three triangulations, so comparing sizes would find no change. The ids
    // differ, though: 9 has gone and 3 is new.
    app.datasets.saved_baselines.triangulations = {{1, 0}, {2, 0}, {9, 0}};
    app.datasets.saved_baselines.block_models = {{4, 0}};

    const auto overview = project_overview_snapshot(app);
    ASSERT_EQ(overview->triangulations.size(), 3u);
    EXPECT_EQ(overview->triangulations[0].name, "Hidden");
    EXPECT_FALSE(overview->triangulations[0].shown);
    EXPECT_EQ(overview->triangulations[1].id, TriangulationId{1});  // equal names keep list order
    EXPECT_TRUE(overview->triangulations[1].shown);
    EXPECT_TRUE(overview->triangulations[1].is_current);
    EXPECT_EQ(overview->triangulations[1].vertex_count, 4u);
    EXPECT_EQ(overview->triangulations[1].triangle_count, 2u);
    // "Hidden" was given no mesh, which must read as zero vertices.
    EXPECT_EQ(overview->triangulations[0].vertex_count, 0u);
    EXPECT_TRUE(overview->triangulations[2].changed);
    EXPECT_FALSE(overview->triangulations[2].loaded);
    ASSERT_TRUE(overview->current_triangulation);
    EXPECT_EQ(overview->current_triangulation->id, TriangulationId{1});
    EXPECT_TRUE(overview->triangulations_changed);  // 3 is not in the baseline

    EXPECT_EQ(overview->block_models[0].block_count, 3u);
    EXPECT_EQ(overview->block_models[0].color_variable_count, 2u);
    EXPECT_TRUE(overview->block_models[0].visible);  // hiding does not clear the flag
    EXPECT_FALSE(overview->block_models_changed);

    EXPECT_TRUE(overview->rasters[0].name == "Other" && !overview->rasters[0].draped);
    EXPECT_TRUE(overview->rasters[1].draped);
    EXPECT_EQ(overview->rasters[1].label, "RGB");

    // No triangulation has the id 42. A current id that is not found in the list gives no current
    // triangulation and marks no entry, instead of failing.
    app.datasets.current_triangulation = TriangulationId{42};
    const auto none = project_overview_snapshot(app);
    EXPECT_FALSE(none->current_triangulation);
    for (const auto& t : none->triangulations) EXPECT_FALSE(t.is_current);
}

// Each summary reads the one record of its kind: the source from the header, the counts from the content
// (mesh, renderable list, dataset, points, picture), the flags from the header.
TEST(ProjectOverview, SummariesReadTheModelRecordOfEveryKind) {
    App app;
    LoadedTriangulation topo;
    topo.id = TriangulationId{1};
    topo.name = "Topo";
    // The header is built from a bare file name without a path, and the summary's source repeats
    // that name with its upper-case extension. No save is recorded in it, so the triangulation is
    // expected to count as changed.
    topo.header = build_dataset_header("topo.OBJ", std::nullopt);
    auto mesh = triangulation::build_triangulation_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    ASSERT_TRUE(mesh);
    topo.mesh = std::make_shared<const triangulation::TriangulationMesh>(std::move(*mesh));
    topo.raster_texture_id = RasterTextureId{5};
    app.datasets.triangulations.push_back(topo);

    // Two values of 1.0, one for each of the two blocks in the store created next.
    block_model::BlockModelResource au{block_model::ResourceKind::Numeric, "au",
                                       std::make_shared<const block_model::ValueArray>(2, 1.0), {}, {}};
    auto store = block_model::create_in_memory_block_model(2, {0, 0, 0}, {2, 1, 1}, {au});
    ASSERT_TRUE(store);
    // Two unit boxes side by side along x. Together they fill the extent from {0, 0, 0} to {2, 1,
    // 1} given to the store above.
    block_model::BlockGeometry boxes{block_model::FreeFormBlocks{{{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}}}};
    auto grade = block_model::assemble_loaded_block_model("Grade", dataset_header_from_path("/data/grade.csv"),
                                                          std::move(*store), std::move(boxes));
    grade.id = BlockModelId{2};
    // The changed flag follows these two revisions: equal they give false, and raising revision at
    // the end of the test turns it to true.
    grade.header.saved_revision = grade.header.revision;  // as saved
    app.datasets.block_models.push_back(std::move(grade));

    drill_hole::DrillHole hole;
    hole.dhid = "DH1";
    // One number and one text value, and both are expected to count as color fields. The second
    // hole is a copy, so a result of 2 rather than 4 shows that fields are counted once for the
    // dataset, not per hole.
    hole.intervals.push_back({0, 1, {{"au", drill_hole::DrillValue(1.5)}, {"rock", drill_hole::DrillValue(std::string("ox"))}}});
    drill_hole::DrillHole other = hole;
    other.dhid = "DH2";
    auto holes = std::make_shared<const drill_hole::DrillHoleDataset>(drill_hole::build_drill_hole_dataset({hole, other}));
    drill_hole::LoadedDrillHoles load{"Holes", drill_hole::CsvSource{"collars.csv", {}, std::nullopt}, holes};
    app.datasets.drill_holes.push_back(
        drill_hole::make_drill_hole_collection(std::move(load), DrillHoleId{3}, "Holes"));

    point_cloud::PointCloudContent content;
    content.points = std::make_shared<const std::vector<point_cloud::PointXyz>>(
        std::vector<point_cloud::PointXyz>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    auto scan = point_cloud::make_loaded_point_cloud("Scan", dataset_header_from_path("/data/scan.laz"), content);
    scan.id = PointCloudId{4};
    scan.visible = false;
    app.datasets.point_clouds.push_back(std::move(scan));

    raster::RasterImage image;
    image.source_path = "/data/Ortho.TIF";
    image.driver_name = "GeoTIFF";
    image.projection = "EPSG:32633";
    // The two sizes differ so that the check on pixel_size can tell them apart: the summary must
    // give the source's 640 by 480, not the preview's 64 by 48.
    image.source_size = {640, 480};
    image.preview_size = {64, 48};
    // The id 5 is the one topo names as its texture, and this link is what makes the raster
    // draped.
    app.datasets.rasters.push_back(raster::make_loaded_raster(std::move(image), RasterTextureId{5}, "Ortho"));

    const auto overview = project_overview_snapshot(app);
    ASSERT_EQ(overview->triangulations.size(), 1u);
    const auto& t = overview->triangulations[0];
    EXPECT_EQ(t.source, "topo.OBJ");
    EXPECT_EQ(t.vertex_count, 3u);
    EXPECT_EQ(t.triangle_count, 1u);
    EXPECT_TRUE(t.loaded && t.changed && t.shown);

    ASSERT_EQ(overview->block_models.size(), 1u);
    const auto& b = overview->block_models[0];
    EXPECT_EQ(b.source, "grade.csv");
    EXPECT_EQ(b.block_count, 2u);
    EXPECT_EQ(b.color_variable_count, 1u);
    EXPECT_TRUE(b.loaded && b.visible);
    EXPECT_FALSE(b.changed);

    ASSERT_EQ(overview->drill_holes.size(), 1u);
    const auto& d = overview->drill_holes[0];
    EXPECT_EQ(d.source, "collars.csv");
    EXPECT_EQ(d.drill_hole_count, 2u);
    EXPECT_EQ(d.color_field_count, 2u);
    EXPECT_TRUE(d.loaded && d.visible && d.changed);

    ASSERT_EQ(overview->point_clouds.size(), 1u);
    const auto& p = overview->point_clouds[0];
    EXPECT_EQ(p.source, "scan.laz");
    EXPECT_EQ(p.point_count, 3u);
    EXPECT_FALSE(p.visible);

    ASSERT_EQ(overview->rasters.size(), 1u);
    const auto& r = overview->rasters[0];
    EXPECT_EQ(r.source, "Ortho.TIF");
    EXPECT_EQ(r.label, "GeoTIFF");
    EXPECT_EQ(r.detail, "EPSG:32633");
    EXPECT_EQ(r.pixel_size, (std::array<std::uint32_t, 2>{640, 480}));
    EXPECT_TRUE(r.draped && r.loaded && r.changed);

    // The header's flags are inputs of the fingerprint: unloading a raster and raising a revision show at once.
    app.datasets.rasters[0].header.loaded = false;
    const auto unloaded = project_overview_snapshot(app);
    EXPECT_NE(unloaded.get(), overview.get());
    EXPECT_FALSE(unloaded->rasters[0].loaded);
    ++app.datasets.block_models[0].header.revision;
    EXPECT_TRUE(project_overview_snapshot(app)->block_models[0].changed);
}

// A list counts as changed when its set of ids differs from the baseline's. {5} against {6}
// differs at equal size, while {5, 6} against {6, 5} is the same set in another order.
TEST(ProjectOverview, BaselineComparisonIsByMembership) {
    struct Case {
        std::vector<std::uint64_t> baseline;
        std::vector<std::uint64_t> list;
        bool changed;
    };
    const Case cases[] = {{{5}, {5}, false}, {{5}, {5, 6}, true}, {{5}, {6}, true}, {{5}, {}, true},
                          {{}, {}, false},   {{5, 6}, {6, 5}, false}};
    for (const auto& c : cases) {
        // A fresh app for each case, so that no baseline or list is carried over from the case
        // before.
        App app;
        for (auto id : c.baseline) app.datasets.saved_baselines.point_clouds.push_back({id, 0});
        for (auto id : c.list) app.datasets.point_clouds.push_back(dataset<LoadedPointCloud>(PointCloudId{id}));
        EXPECT_EQ(project_overview_snapshot(app)->point_clouds_changed, c.changed);
    }
}

TEST(ProjectOverview, ProjectsWithEqualNamesSortByPath) {
    App app;
    // Added in the order b, none, a, so the expected result cannot come from list order: a project
    // without a path sorts before those with one, then "/a" before "/b".
    for (auto path : {std::optional<fs::path>("/b/pit.omf"), std::optional<fs::path>(), std::optional<fs::path>("/a/pit.omf")}) {
        ProjectDocument document;
        document.design.name = "Pit";
        document.path = path;
        app.session.projects.push_back(std::move(document));
    }
    const auto overview = project_overview_snapshot(app);
    ASSERT_EQ(overview->projects.size(), 3u);
    EXPECT_FALSE(overview->projects[0].path);
    EXPECT_EQ(overview->projects[1].path, fs::path("/a/pit.omf"));
    EXPECT_EQ(overview->projects[2].path, fs::path("/b/pit.omf"));
}

TEST(ProjectOverview, FingerprintTreatsEqualPathsAlikeAndLoadedLayersInAnyOrder) {
    App a, b;
    a.session.tracked_project_paths = {"/a/b"};
    b.session.tracked_project_paths = {"/a//b/"};
    EXPECT_EQ(project_overview_fingerprint(a), project_overview_fingerprint(b));
    b.session.tracked_project_paths = {"/a/./b"};
    EXPECT_EQ(project_overview_fingerprint(a), project_overview_fingerprint(b));
    // Has the same letters as "/a/b". A fingerprint that joined the path's parts without marking
    // where each ends would take the two for equal.
    b.session.tracked_project_paths = {"/ab"};
    EXPECT_NE(project_overview_fingerprint(a), project_overview_fingerprint(b));

    App c = app_with_project(std::nullopt, {});
    App d = app_with_project(std::nullopt, {});
    for (std::uint64_t i = 0; i < 30; ++i) c.session.projects[0].loaded_layers.insert(LayerId{i});
    // Runs from 29 down to 0: the test sees i before the decrement, so the body gets 0 and the
    // loop then stops before the unsigned value can wrap into it. The same thirty ids go in the
    // opposite way, and the fingerprint must depend on the set alone.
    for (std::uint64_t i = 30; i-- > 0;) d.session.projects[0].loaded_layers.insert(LayerId{i});
    EXPECT_EQ(project_overview_fingerprint(c), project_overview_fingerprint(d));
}

}  // namespace
}  // namespace vantric::app
