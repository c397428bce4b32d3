// Merging other projects into the open one: design layers and objects under fresh ids and unique names,
// datasets added beside the project's own, the reference-system and unit checks, the origin note, and the
// import job that reads every file before it merges any, into the project it was started for.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/omf_import.h"
#include "app/commands/projects/project_merge.h"
#include "app/commands/projects/project_open.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "model/model_builders.h"
#include "project_archives.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantric::model;
namespace mt = vantric::model::test;
using test::LayerSpec;
using test::PointSpec;
using test::ProjectArchive;
using test::SurfaceSpec;

// The callers assert this result, so a job that has not finished within the timeout ends the test
// before the project is inspected.
bool poll_merge_until_done(App& app, std::chrono::milliseconds timeout = 20s) {
    return test::finish_job_completions(app, timeout);
}

// Each test that uses this declares it ahead of its App, so by reverse destruction order the App
// goes first and the temporary folders last.
struct MergeWorkspace {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
};

// An App with an installed project holding these layers and objects (local ids).
App app_with(DesignDatabase design) {
    App app;
    ProjectDocument document;
    document.design = std::move(design);
    install_opened_project(app, std::move(document));
    // Installing restamps the local ids with the document's number, so the loaded set is filled
    // from the installed layers. Ids taken from the design as it was passed in would not match
    // them.
    auto& active = app.session.projects[0];
    for (const auto& l : active.design.layers) active.loaded_layers.insert(l.id);
    return app;
}

// The names come in storage order, so comparing the result also checks where merged layers were
// placed.
std::vector<std::string> layer_names(const DesignDatabase& store) {
    std::vector<std::string> names;
    for (const auto& l : store.layers) names.push_back(l.name);
    return names;
}

// The file is the bare name that the log lines quote, not a path to be read, so a merge can be
// tested without an archive on disk.
ImportedOmfProject record(std::string file, formats::omf_project::OmfProjectImport content = {}) {
    return ImportedOmfProject{std::move(file), std::move(content)};
}

// Merges one store twice to show that ids and names are compared with what the project holds at
// that moment, earlier merges included. One layer plus three per merge gives 7, and one object
// plus four per merge gives 9.
TEST(MergeImportedDesigns, EveryLayerAndObjectIsNewAndNamedApart) {
    App app = app_with(mt::store_with({mt::layer(1, "Pit")}, {mt::point(1, 1)}));
    ProjectDocument& project = app.session.projects[0];
    // Layer 1 and object 1 clash with the project's own, two layers have blank names, and point 4
    // refers to layer 77, which this store does not have.
    const DesignDatabase imported =
        mt::store_with({mt::layer(1, "Pit"), mt::layer(2, " "), mt::layer(3, "")},
                         {mt::point(1, 1), mt::point(2, 2), mt::point(3, 3), mt::point(4, 77)});
    // The hidden flag goes on a copy, so that the second merge, made from the plain store, adds
    // nothing to the hidden set.
    DesignDatabase with_hidden = imported;
    with_hidden.hidden_objects.insert(ObjectId{2});

    // The user unloaded the existing layer; the merge loads every layer again.
    project.loaded_layers.clear();
    ASSERT_TRUE(merge_imported_design_database(project, with_hidden));
    ASSERT_TRUE(merge_imported_design_database(project, imported));
    // Blank names fall back to "Layer" and then take part in the same numbering as real names. The
    // second merge therefore continues with "Pit (3)", "Layer (3)" and "Layer (4)" instead of
    // starting again at 2.
    EXPECT_EQ(layer_names(project.design),
              (std::vector<std::string>{"Pit", "Pit (2)", "Layer", "Layer (2)", "Pit (3)", "Layer (3)", "Layer (4)"}));
    std::set<LayerId> ids;
    for (const auto& l : project.design.layers) {
        ids.insert(l.id);
        EXPECT_TRUE(project.loaded_layers.contains(l.id));
        EXPECT_EQ(document_number_of(l.id), project.document_number);
    }
    // The set drops duplicates, so a size of 7 proves that no two layers share an id.
    EXPECT_EQ(ids.size(), 7u);
    ASSERT_EQ(project.design.objects.size(), 9u);
    // The original object is untouched; the merged ones follow the layers that replaced theirs, and one whose
    // layer its store lacks lands on the project's first layer.
    EXPECT_EQ(local_id(project.design.objects[0].id()), 1u);
    // Objects 1 to 4 are those of the first merge in their stored order, so index 2 is the point
    // on the second imported layer and index 4 is the orphan from layer 77.
    EXPECT_EQ(project.design.objects[1].layer(), project.design.layers[1].id);
    EXPECT_EQ(project.design.objects[2].layer(), project.design.layers[2].id);
    EXPECT_EQ(project.design.objects[4].layer(), project.design.layers[0].id);
    // The set must hold the id the point was given on merging; the imported id 2 would no longer
    // name it.
    EXPECT_EQ(project.design.hidden_objects, ObjectIdSet{project.design.objects[2].id()});
    // Hiding it came after its insertion: its change sequence is that of the hidden flag.
    EXPECT_GT(project.design.object_change_sequence.at(project.design.objects[2].id()),
              project.design.object_change_sequence.at(project.design.objects[1].id()) + 2);
    // Validation runs on a copy whose ids are stamped back to document number 0, which leaves the
    // project's own ids as they are for the rest of the test.
    DesignDatabase local = project.design;
    apply_document_number(local, 0);
    EXPECT_TRUE(validate_design_database(local));
}

// Covers the two cases in which an object's layer id does not lead to exactly one imported layer:
// none exists, or several share the id.
TEST(MergeImportedDesigns, LayersSharingAnIdAndOrphansWithoutAnyLayer) {
    App app = app_with(DesignDatabase{});
    ProjectDocument& project = app.session.projects[0];
    // Neither this store nor the project has a layer, so there is no first layer to fall back on.
    // The merge has to create one, named "0" with color index 7, and both points land there.
    DesignDatabase orphans;
    orphans.objects = {mt::point(1, 5), mt::point(2, 6)};
    // The objects were assigned straight to the vector, so the index is rebuilt before the store
    // is handed to the merge.
    rebuild_object_index(orphans);
    ASSERT_TRUE(merge_imported_design_database(project, orphans));
    ASSERT_EQ(layer_names(project.design), std::vector<std::string>{"0"});
    EXPECT_EQ(project.design.layers[0].color_index, std::optional<std::uint8_t>(7));
    for (const auto& o : project.design.objects) EXPECT_EQ(o.layer(), project.design.layers[0].id);

    // Both layers are kept, but an object can follow just one of them. For id 4 the later layer
    // wins, so the point ends up on "B".
    DesignDatabase twins;
    twins.layers = {mt::layer(4, "A"), mt::layer(4, "B")};
    twins.objects = {mt::point(1, 4)};
    rebuild_object_index(twins);
    ASSERT_TRUE(merge_imported_design_database(project, twins));
    EXPECT_EQ(project.design.objects.back().layer(), project.design.layers.back().id);
    EXPECT_EQ(project.design.layers.back().name, "B");
}

TEST(MergeImportedDesigns, AFullIdRangeIsFoundBeforeAnythingIsMerged) {
    // With the highest layer id at max_local_id - 1 a single id is left. One more layer fits,
    // while two do not, even with no objects to add.
    DesignDatabase store = mt::store_with({mt::layer(max_local_id - 1, "Top")}, {});
    EXPECT_TRUE(check_design_id_capacity(store, 1, 10));
    // The check takes counts and returns an error, so a merge that cannot fit can be refused
    // before the project is changed.
    auto full = check_design_id_capacity(store, 2, 0);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().chain(), "No layer id is left in this project: its 32-bit id range is used up");
}

// The file's values are taken over when the project has neither values of its own nor a layer.
// Otherwise the project keeps what it has, and a real difference is logged as a warning.
TEST(OmfMerge, ReferenceSystemsAndUnitsAreAdoptedOrWarnedAbout) {
    struct Case {
        std::string project_crs, project_units;
        bool project_has_layer;
        std::string file_crs, file_units;
        std::string crs_after, units_after;
        bool crs_warning, units_warning;
    };
    // The second row shows that the two comparisons differ: "epsg:32633" against "EPSG:32633"
    // warns, but "M" against "m" does not. In the fourth row the project already has a layer, so
    // its unset values stay unset, without a warning. A blank value in the file, as in the last
    // row, neither replaces nor warns. Adopted units keep their spaces, as " m " shows.
    const std::vector<Case> cases{
        {"", "", false, "EPSG:32633", " m ", "EPSG:32633", " m ", false, false},
        {"epsg:32633", "M", true, "EPSG:32633", "m", "epsg:32633", "M", true, false},
        {"EPSG:32633", "ft", false, "EPSG:4326", "m", "EPSG:32633", "ft", true, true},
        {"", "", true, "EPSG:4326", "m", "", "", false, false},
        {"EPSG:1", "m", true, "  ", "", "EPSG:1", "m", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_crs + " into " + c.project_crs);
        // Workspace, App and capture are new for each case, because a value adopted in one case or
        // a line logged there would falsify the next.
        MergeWorkspace ws;
        App app = app_with(c.project_has_layer ? mt::store_with({mt::layer(1, "Pit")}, {}) : DesignDatabase{});
        app.session.projects[0].design.coordinate_reference_system = c.project_crs;
        app.session.projects[0].design.units = c.project_units;
        formats::omf_project::OmfProjectImport content;
        content.coordinate_reference_system = c.file_crs;
        content.units = c.file_units;
        vantric::testing::LogCapture capture;
        apply_omf_merge(app, {record("f.omf", std::move(content))});
        EXPECT_EQ(app.session.projects[0].design.coordinate_reference_system, c.crs_after);
        EXPECT_EQ(app.session.projects[0].design.units, c.units_after);
        EXPECT_EQ(capture.lines_containing("differs from project CRS").size(), c.crs_warning ? 1u : 0u);
        EXPECT_EQ(capture.lines_containing("differ from project units").size(), c.units_warning ? 1u : 0u);
        // An import without data is reported as such and still gets its summary line, with a count
        // of 0 and the empty name of the record.
        EXPECT_EQ(capture.lines_containing("Project 'f.omf' contains no supported data elements").size(), 1u);
        EXPECT_EQ(capture.lines_containing("Imported project '' from f.omf: 0 top-level dataset(s)").size(), 1u);
    }
}

TEST(OmfMerge, TheOriginIsReportedInItsShortestForm) {
    struct Case {
        double value;
        std::string text;
    };
    // Whole numbers keep a ".0", and the text has no more digits than needed, so 0.1 stays "0.1".
    // Very large and very small values switch to an exponent: 1e-4 is still written out, -2.5e-5
    // is not.
    const std::vector<Case> cases{{0.0, "0.0"},       {1500.25, "1500.25"}, {500000, "500000.0"}, {1e16, "1e16"},
                                  {-2.5e-5, "-2.5e-5"}, {1e-4, "0.0001"},     {NAN, "NaN"},         {-INFINITY, "-inf"},
                                  {0.1, "0.1"}};
    for (const Case& c : cases) EXPECT_EQ(origin_coordinate_text(c.value), c.text) << c.value;

    MergeWorkspace ws;
    App app = app_with(DesignDatabase{});
    vantric::testing::LogCapture capture;
    formats::omf_project::OmfProjectImport zero, shifted;
    // Negative zero compares equal to zero, so this origin counts as unshifted and must not
    // produce a note.
    zero.origin = {-0.0, 0.0, 0.0};
    // One coordinate other than zero is enough for the note, which then lists all three, the zeros
    // included.
    shifted.origin = {500000, 0, 0};
    apply_omf_merge(app, {record("zero.omf", std::move(zero)), record("shifted.omf", std::move(shifted))});
    EXPECT_TRUE(capture.lines_containing("zero.omf: applied project origin").empty());
    EXPECT_EQ(capture.lines_containing("shifted.omf: applied project origin [500000.0, 0.0, 0.0] before merge").size(), 1u);
}

// The merge needs a target: it logs one message and does not create a project to hold the imported
// layer.
TEST(OmfMerge, WithoutAnOpenProjectNothingIsMerged) {
    App app;
    vantric::testing::LogCapture capture;
    formats::omf_project::OmfProjectImport content;
    content.designs.push_back(mt::store_with({mt::layer(1, "Pit")}, {}));
    apply_omf_merge(app, {record("f.omf", std::move(content))});
    EXPECT_EQ(capture.lines_containing("Create or open a project before merging data").size(), 1u);
    EXPECT_TRUE(app.session.projects.empty());
}

// Runs the whole path from the command through the job to the merged project, with clashes both
// against the project's data and between the two files.
TEST(OmfImport, ReadsEveryFileThenMergesThemWithFreshIdsAndNames) {
    MergeWorkspace ws;
    const fs::path first = ws.dir / "first.omf", second = ws.dir / "second.omf";
    ProjectArchive()
        .name("First")
        .designs({LayerSpec{1, "Pit", {PointSpec{1, 1, {1, 1, 1}}, PointSpec{2, 1, {2, 2, 2}, true}}}})
        .surface(SurfaceSpec{1, "Surface"})
        .surface(SurfaceSpec{2, "  "})
        .write(first);
    ProjectArchive().name("Second").surface(SurfaceSpec{1, "Surface"}).point_cloud("Cloud", {{0, 0, 0}, {1, 1, 1}}).write(second);

    DesignDatabase design = mt::store_with({mt::layer(1, "Pit")}, {mt::point(1, 1)});
    App app = app_with(std::move(design));
    LoadedTriangulation existing;
    existing.id = TriangulationId{1};
    existing.name = "Surface";
    // Equal revisions mark the surface as saved. Since it is pushed in directly, the id counter
    // has to be moved past its id 1 by hand, or the first merged surface could be given the same
    // id.
    existing.header.saved_revision = existing.header.revision;
    app.datasets.triangulations.push_back(existing);
    app.datasets.next_ids.triangulation = 2;
    // The baseline is taken after the surface is in place, so the surface belongs to the saved
    // state and is not itself a change.
    app.datasets.saved_baselines = snapshot_dataset_revisions(app);
    const std::uint32_t number = app.session.projects[0].document_number;

    vantric::testing::LogCapture capture;
    ASSERT_TRUE(execute_command(app, Command(CommandKind::ImportOmf, payload::Paths{{first, second}})));
    // Two files make one job and one pending entry, and their contents are merged when its
    // completion is polled.
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Importing project…");
    ASSERT_TRUE(poll_merge_until_done(app));

    const ProjectDocument& project = app.session.projects[0];
    EXPECT_EQ(project.document_number, number);
    EXPECT_EQ(layer_names(project.design), (std::vector<std::string>{"Pit", "Pit (2)"}));
    ASSERT_EQ(project.design.objects.size(), 3u);
    EXPECT_EQ(project.design.hidden_objects.size(), 1u);
    std::vector<std::string> names;
    std::vector<std::uint64_t> ids;
    for (const auto& t : app.datasets.triangulations) {
        names.push_back(t.name);
        ids.push_back(t.id.value);
    }
    // The blank name becomes "Item", and the second file's "Surface" is numbered after the one
    // merged from the first file, so the files are applied in the order given.
    EXPECT_EQ(names, (std::vector<std::string>{"Surface", "Surface (2)", "Item", "Surface (3)"}));
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    ASSERT_EQ(app.datasets.point_clouds.size(), 1u);
    EXPECT_EQ(app.datasets.point_clouds[0].name, "Cloud");
    // The first merged surface became the current one, as none was current.
    EXPECT_EQ(app.datasets.current_triangulation, TriangulationId{2});
    EXPECT_TRUE(project_has_unsaved_changes(app, number));
    // The designs element counts as one dataset whatever it contains: one plus two surfaces makes
    // 3 here, and a surface plus a cloud makes 2 for the second file.
    EXPECT_EQ(capture.lines_containing("Imported project 'First' from first.omf: 3 top-level dataset(s)").size(), 1u);
    EXPECT_EQ(capture.lines_containing("Imported project 'Second' from second.omf: 2 top-level dataset(s)").size(), 1u);
    EXPECT_EQ(capture.lines_containing("Loaded point cloud Cloud (2 points)").size(), 1u);
}

// The missing file stands between two readable ones, so the test would notice a merge of the files
// before it as well as of those after it.
TEST(OmfImport, OneUnreadableFileMergesNothing) {
    MergeWorkspace ws;
    const fs::path first = ws.dir / "first.omf", third = ws.dir / "third.omf";
    ProjectArchive().surface(SurfaceSpec{1, "One"}).write(first);
    ProjectArchive().surface(SurfaceSpec{1, "Three"}).write(third);
    App app = app_with(mt::store_with({mt::layer(1, "Pit")}, {}));
    // The hash is taken before the import starts and compared afterwards, which covers the design
    // without checking its fields one by one.
    const std::uint64_t content = hash_project_content(app.session.projects[0]);
    vantric::testing::LogCapture capture;
    start_omf_import(app, {first, ws.dir / "missing.omf", third});
    ASSERT_TRUE(poll_merge_until_done(app));
    const auto lines = capture.lines_containing("OMF import failed: read " + (ws.dir / "missing.omf").string());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"source_target\":\"Vantric::app::commands::omf\""), std::string::npos);
    EXPECT_TRUE(app.datasets.triangulations.empty());
    EXPECT_EQ(hash_project_content(app.session.projects[0]), content);

    // An empty list starts nothing.
    start_omf_import(app, {});
    EXPECT_TRUE(app.jobs.completions.empty());
    EXPECT_TRUE(app.jobs.pending_items.empty());
}

// Both projects occupy position 0 in turn, so the position cannot tell whether the import still
// has its target. The result has to be dropped although a project is open.
TEST(OmfImport, AResultForAProjectThatWasReplacedIsNeverMergedIntoAnother) {
    MergeWorkspace ws;
    const fs::path file = ws.dir / "file.omf";
    ProjectArchive().surface(SurfaceSpec{1, "Imported"}).write(file);
    App app = app_with(mt::store_with({mt::layer(1, "Pit")}, {}));
    start_omf_import(app, {file});
    // Another project replaces the one the import was started for before its result is applied.
    ProjectDocument other;
    other.design = mt::store_with({mt::layer(1, "Other")}, {});
    install_opened_project(app, std::move(other));
    ASSERT_TRUE(poll_merge_until_done(app));
    EXPECT_TRUE(app.datasets.triangulations.empty());
    EXPECT_EQ(layer_names(app.session.projects[0].design), std::vector<std::string>{"Other"});
    // Dropping the result must still clear its pending entry, or the job would go on being shown
    // as running.
    EXPECT_TRUE(app.jobs.pending_items.empty());
}

}  // namespace
}  // namespace vantric::app::commands::projects
