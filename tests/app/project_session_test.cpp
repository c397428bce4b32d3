/*
 * Checks how installing, switching and resetting projects changes the App and the session file on
 * disk. Tests build a small design with plain ids and pass it to install_opened_project, which
 * gives the document a number, puts that number into its object and layer ids, makes it the active
 * project and writes the session. From then on the tests must look things up by numbered ids.
 * Every test but one holds a temporary home, declared ahead of the App, so that the session writes
 * land there. The later tests build on an installed project to check the undo history, the
 * interaction state, the active layer and the detection of unsaved changes.
 */
#include "app/project_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "app/app_state.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "logging/log_capture.h"
#include "model/edit_history.h"
#include "app/app_builders.h"
#include "model/model_builders.h"
#include "support/test_support.h"

namespace vantric::app {
namespace {
namespace fs = std::filesystem;
using namespace vantric::model;
using namespace vantric::model::test;

// The returned document has no loaded layers, and its ids are still as the builders gave them;
// numbering happens on install.
ProjectDocument document_at(std::optional<fs::path> path, DesignDatabase design) {
    ProjectDocument document;
    document.design = std::move(design);
    document.path = std::move(path);
    return document;
}

// A document with layers 1 and 2 and objects 10, 11 on layer 1 and 20 on layer 2.
ProjectDocument sample_document(std::optional<fs::path> path = std::nullopt) {
    // The order matters to tests that index directly: objects[0] is 10 and layers[1] is 2.
    return document_at(std::move(path), store_with({layer(1, "Pit"), layer(2, "Dump")},
                                                   {point(10, 1), straight_polyline(11, 1, 3), point(20, 2)}));
}

// Copies the ids as they stand in the design at the time of the call, so call it after the
// install, when they already carry the document number.
void load_all_layers(ProjectDocument& document) {
    for (const auto& l : document.design.layers) document.loaded_layers.insert(l.id);
}

// The id an object has after its document was installed: object 10 of the first project installed
// in an App is tagged(1, 10), no longer ObjectId{10}.
ObjectId tagged(std::uint32_t document_number, std::uint64_t local) {
    return with_document_number(ObjectId{local}, document_number);
}

// Must exist before the first install or save of a test, since either writes the session file.
// Reading goes through the same config folder, so session_text() shows what the App under test
// just wrote.
struct SessionHome {
    vantric::testing::TempHome home;
    fs::path session_file() const { return home.config_home() / "vantric" / "last_session.toml"; }
    std::string session_text() const { return vantric::testing::read_file(session_file()); }
};

TEST(SaveSession, WritesTheTrackedPathsAndTheActivePath) {
    SessionHome home;
    App app;
    // With no project open the list is still written, as an empty one, and the
    // current_project_path line is left out.
    save_session(app);
    EXPECT_EQ(home.session_text(), "project_paths = []\n");

    // No save_session call follows: the install itself rewrites the session. The doubled slash
    // shows that the spelling is kept and not normalised.
    install_opened_project(app, sample_document(fs::path("/data//pit.omf")));
    EXPECT_EQ(home.session_text(), "project_paths = [\"/data//pit.omf\"]\ncurrent_project_path = \"/data//pit.omf\"\n");

    // A path equal component by component keeps the earlier spelling in the list.
    track_project_path(app, "/data/dump.omf");
    // The standard operator== on paths would count "." as a component and find these two
    // different, so the session must compare them by a looser rule. The list stays at two entries
    // with the tracked spelling, while current_project_path takes the spelling the project was
    // opened with.
    install_opened_project(app, sample_document(fs::path("/data/./dump.omf")));
    EXPECT_EQ(home.session_text(),
              "project_paths = [\n    \"/data//pit.omf\",\n    \"/data/dump.omf\",\n]\n"
              "current_project_path = \"/data/./dump.omf\"\n");
}

// A test that opens a project without a home of its own writes the session into the test binary's private
// home, never into the folders of the person running the tests.
TEST(SaveSession, ATestWithoutAHomeOfItsOwnWritesIntoTheBinarysPrivateHome) {
    const char* home = std::getenv("HOME");
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // Stops the test here if either variable is unset, since building a path from a null pointer
    // below would be undefined.
    ASSERT_TRUE(home && config_home);
    // Both sides of the comparison are resolved, so a temporary folder reached through a symbolic
    // link still compares equal.
    const fs::path temp = fs::weakly_canonical(fs::temp_directory_path());
    EXPECT_EQ(fs::weakly_canonical(home).parent_path(), temp);
    EXPECT_EQ(fs::path(config_home), fs::path(home) / ".config");

    App app;
    install_opened_project(app, sample_document(fs::path("/data/pit.omf")));
    const fs::path written = fs::path(config_home) / "vantric" / "last_session.toml";
    EXPECT_EQ(vantric::testing::read_file(written), "project_paths = [\"/data/pit.omf\"]\ncurrent_project_path = \"/data/pit.omf\"\n");
}

TEST(SaveSession, AFailureIsOnlyLoggedWithItsOutermostMessage) {
    SessionHome home;
    fs::create_directories(home.session_file());  // a folder where the file should go
    vantric::testing::LogCapture capture;
    App app;
    save_session(app);
    const auto lines = capture.lines_containing("Failed to save session");
    ASSERT_EQ(lines.size(), 1u);
    // The quote straight after the path is part of the check: it proves the message ends there,
    // with no underlying cause appended.
    EXPECT_NE(lines[0].find("\"message\":\"Failed to save session: replace " + home.session_file().string() + "\""),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("\"target\":\"Vantric::app\""), std::string::npos);
    // The failed replacement must leave what stood at the target in place.
    EXPECT_TRUE(fs::is_directory(home.session_file()));

    // A path that is not text fails before anything is written.
    App other;
    // The byte 0xFF never occurs in valid UTF-8. The path goes straight into the tracked list, so
    // the save meets it without an install before it.
    other.session.tracked_project_paths.push_back("/data/\xff.omf");
    // Drops the first failure's line, so the count of one below belongs to the second save.
    capture.clear();
    save_session(other);
    EXPECT_EQ(capture.lines_containing("Failed to save session: path contains invalid UTF-8 characters").size(), 1u);
}

TEST(InstallOpenedProject, ReplacesTheOpenProjectAndNumbersDocuments) {
    SessionHome home;
    App app;
    // Odd rounds open /p1.omf and even ones /p0.omf, so each path comes back five times. The
    // tracked list must still hold two entries, in the order first seen, while the document number
    // rises each round whatever the path.
    for (int i = 1; i <= 10; ++i) {
        install_opened_project(app, sample_document(fs::path("/p" + std::to_string(i % 2) + ".omf")));
        ASSERT_EQ(app.session.projects.size(), 1u);
        EXPECT_EQ(app.session.active_project, 0u);
        EXPECT_EQ(app.session.projects[0].document_number, static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(app.session.next_document_number, 11u);
    EXPECT_EQ(app.session.tracked_project_paths, (std::vector<fs::path>{"/p1.omf", "/p0.omf"}));
    const auto& design = app.session.projects[0].design;
    // The tenth install gave number 10, so local object 10 is now tagged(10, 10).
    EXPECT_EQ(design.objects[0].id(), tagged(10, 10));
    EXPECT_EQ(design.layers[1].id, with_document_number(LayerId{2}, 10));
    EXPECT_TRUE(app.session.projects[0].loaded_layers.empty());

    // The largest number is given once; a number is never handed out twice in a run, so the next install is
    // refused and the installed project stays as it was.
    app.session.next_document_number = 0xFFFF'FFFFu;
    vantric::testing::LogCapture capture("vantric::activity=info");
    EXPECT_TRUE(document_number_left(app)) << "the largest number is still to be given";
    install_opened_project(app, sample_document(fs::path("/last.omf")));
    EXPECT_FALSE(document_number_left(app));
    install_opened_project(app, sample_document(fs::path("/refused.omf")));
    EXPECT_EQ(capture.lines_containing("Could not install the project: Every project number of this run has been used; "
                                       "restart the program to open more projects").size(), 1u);
    EXPECT_EQ(app.session.projects[0].document_number, 0xFFFF'FFFFu);
    EXPECT_EQ(app.session.projects[0].path, fs::path("/last.omf"));
    // The counter reads 0xFFFF'FFFF both before and after the last number is given, instead of
    // wrapping to 0. Its value alone therefore cannot tell whether a number is left, which is why
    // the test asks document_number_left on both sides of that install.
    EXPECT_EQ(app.session.next_document_number, 0xFFFF'FFFFu);
}

TEST(InstallOpenedProject, EmptiesTheUndoHistoryAndTheInteractionState) {
    SessionHome home;
    App app;
    install_opened_project(app, sample_document());
    load_all_layers(app.session.projects[0]);
    // This reference points into the first project, so it must not be used after the second
    // install replaces it.
    auto& design = app.session.projects[0].design;
    // The object is cloned into the record before the edit removes it from index 0, so the record
    // owns a full copy.
    apply_and_record_edit(app.edit_history, design, EditRecord{EditRecord::RemoveObject{0, clone_design_object(design.objects[0])}});
    // Without this check the empty history expected below could pass simply because nothing had
    // been recorded.
    ASSERT_EQ(app.edit_history.undo().size(), 1u);
    app.items.selection.insert(item_key(tagged(1, 11)));
    app.items.locked_layers.insert(with_document_number(LayerId{1}, 1));
    app.session.active_layer = with_document_number(LayerId{1}, 1);

    // The second project has the same local ids but document number 2, so an id such as tagged(1,
    // 10) no longer names anything in it.
    install_opened_project(app, sample_document());
    // The record named the first project's ids: undoing it in the second one must be impossible.
    EXPECT_TRUE(app.edit_history.undo().empty());
    EXPECT_TRUE(app.edit_history.redo().empty());
    EXPECT_TRUE(app.items.selection.empty());
    EXPECT_TRUE(app.items.locked_layers.empty());
    EXPECT_FALSE(app.session.active_layer);
}

TEST(ActivateProjectOfObject, FindsTheProjectAndSwitchesOnlyWhenNeeded) {
    SessionHome home;
    App app;
    install_opened_project(app, sample_document(fs::path("/a.omf")));
    app.items.selection.insert(item_key(tagged(1, 10)));
    // With the file gone, its mere existence later tells whether the session was written again.
    fs::remove(home.session_file());

    EXPECT_TRUE(activate_project_of_object(app, tagged(1, 10)));
    EXPECT_EQ(app.items.selection.size(), 1u);                // already active: nothing changes
    EXPECT_FALSE(fs::exists(home.session_file()));      // and the session is not rewritten
    // The document number matches the open project but no object 99 exists in it, so the number
    // alone is not enough.
    EXPECT_FALSE(activate_project_of_object(app, tagged(1, 99)));

    // Two documents can only come from outside the install path; switching between them resets state.
    app.session.projects.push_back(sample_document(fs::path("/b.omf")));
    // The field and the ids must agree, so the number is set here and then applied to the design.
    // Taking 7 for the project at index 1 shows that the lookup does not confuse number and
    // position.
    app.session.projects[1].document_number = 7;
    apply_document_number(app.session.projects[1].design, 7);
    // The renderer is created only now, so that the rebuild request of the switch has an object to
    // be seen on.
    app.view.renderer = std::make_unique<SceneRenderer>();
    EXPECT_TRUE(activate_project_of_object(app, tagged(7, 20)));
    EXPECT_EQ(app.session.active_project, 1u);
    EXPECT_TRUE(app.items.selection.empty());
    EXPECT_TRUE(app.view.renderer->rebuild_scene_streams);
    EXPECT_TRUE(app.view.redraw_requested);
    EXPECT_NE(home.session_text().find("current_project_path = \"/b.omf\""), std::string::npos);
}

TEST(ResetInteractionState, PutsAMoveBackAndDropsAnEditedText) {
    SessionHome home;
    App app;
    install_opened_project(app, sample_document());
    auto& design = app.session.projects[0].design;
    // Cloned before the position changes, because the pending move below needs the state to put
    // back.
    const DesignObject original = clone_design_object(*find_design_object(design, tagged(1, 10)));
    DesignObject moved = clone_design_object(original);
    std::get<DesignPoint>(moved.value).pos = {5, 5, 5};
    replace_design_object(design, moved);
    app.tools.pending_move = PendingMove{1, {original}};
    // Stands for an object already inserted by a text edit still in progress. Both its id and its
    // layer id are numbered by hand, since it joins the design after the install.
    DesignObject placed = point(30, 1);
    placed = copy_design_object_as(placed, tagged(1, 30), with_document_number(LayerId{1}, 1));
    upsert_design_object(design, placed);
    app.items.selection.insert(item_key(tagged(1, 30)));
    app.tools.text_edit.emplace().placed_object = tagged(1, 30);
    app.tools.active_tool = static_cast<ToolKind>(3);
    // Picks and pending inputs of the tools and dialogs that name this project's objects.
    app.tools.tool_picks.placement_points.push_back({1, 2, 3});
    app.tools.tool_picks.fuse_source = tagged(1, 10);
    app.tools.move_tool.drag = GizmoDrag{GizmoDrag::Axis{}, {}, {}};
    app.tools.hovered_polyline = tagged(1, 10);
    app.tools.circle_radius_entry = CircleRadiusEntry{"12", std::nullopt, true, {}};
    app.dialogs.axis_value_dialog = AxisValueDialogState{{tagged(1, 10)}, 4.0, 2};
    app.dialogs.picked_boundary = tagged(1, 10);
    app.dialogs.closed_polyline_pick = true;

    reset_interaction_state(app);
    EXPECT_FALSE(app.tools.pending_move);
    EXPECT_FALSE(app.tools.text_edit);
    EXPECT_EQ(app.tools.active_tool, ToolKind::None);
    EXPECT_TRUE(app.tools.tool_picks.placement_points.empty());
    EXPECT_FALSE(app.tools.tool_picks.fuse_source);
    EXPECT_FALSE(app.tools.move_tool.drag);
    EXPECT_FALSE(app.tools.hovered_polyline);
    EXPECT_FALSE(app.tools.circle_radius_entry);
    EXPECT_FALSE(app.dialogs.axis_value_dialog);
    EXPECT_FALSE(app.dialogs.picked_boundary);
    EXPECT_FALSE(app.dialogs.closed_polyline_pick);
    EXPECT_TRUE(app.items.selection.empty());
    // The point is back at the origin from {5, 5, 5}: the reset restores the stored original and
    // does not merely forget the move.
    EXPECT_EQ(std::get<DesignPoint>(find_design_object(design, tagged(1, 10))->value).pos, (Vec3{0, 0, 0}));
    // Dropping the edit also takes its placed object out of the design, so no half-entered text
    // stays behind. The design reference is still valid here because the reset keeps the project
    // itself.
    EXPECT_EQ(find_design_object(design, tagged(1, 30)), nullptr);
}

TEST(ProjectQueries, ActiveLayerAndSceneContent) {
    SessionHome home;
    App app;
    EXPECT_FALSE(scene_has_content(app));
    // A dataset counts as content by itself, even with no project open.
    app.datasets.point_clouds.push_back(LoadedPointCloud{});
    EXPECT_TRUE(scene_has_content(app));
    app.datasets.point_clouds.clear();

    install_opened_project(app, sample_document());
    const LayerId pit = with_document_number(LayerId{1}, 1);
    EXPECT_FALSE(scene_has_content(app));  // no layer is loaded yet
    app.session.active_layer = pit;
    // The layer exists and is chosen, but is not loaded, so there is no usable active layer yet.
    EXPECT_FALSE(active_layer_id(app));
    app.session.projects[0].loaded_layers.insert(pit);
    EXPECT_TRUE(scene_has_content(app));
    EXPECT_EQ(active_layer_id(app), pit);
    app.session.active_layer = with_document_number(LayerId{9}, 1);
    app.session.projects[0].loaded_layers.insert(*app.session.active_layer);
    EXPECT_FALSE(active_layer_id(app));  // no such layer in the design
    // Only index 0 exists, so an index past the end must give no layer instead of reading outside
    // the list.
    app.session.active_project = 4;
    EXPECT_FALSE(active_layer_id(app));
}

TEST(ProjectHasUnsavedChanges, DesignRevisionsAndBaselines) {
    SessionHome home;
    App app;
    EXPECT_FALSE(project_has_unsaved_changes(app, 1));
    install_opened_project(app, sample_document());
    auto& document = app.session.projects[0];
    // Records the present content as the saved state, which the content is later compared with.
    document.saved_content_hash = hash_project_content(document);
    EXPECT_FALSE(project_has_unsaved_changes(app, 1));
    EXPECT_FALSE(project_has_unsaved_changes(app, 2));  // another document number

    app.datasets.triangulations.push_back(test::dataset<LoadedTriangulation>(TriangulationId{5}));
    EXPECT_TRUE(project_has_unsaved_changes(app, 1));  // not in the baseline
    // The baseline entry pairs the dataset's id 5 with revision 0.
    app.datasets.saved_baselines.triangulations = {{5, 0}};
    EXPECT_FALSE(project_has_unsaved_changes(app, 1));
    app.datasets.triangulations[0].header.revision = 2;
    EXPECT_TRUE(project_has_unsaved_changes(app, 1));
    // The baseline still says revision 0 for id 5, so what clears the change is saved_revision
    // catching up with revision, 2 against 2.
    app.datasets.triangulations[0].header.saved_revision = 2;
    EXPECT_FALSE(project_has_unsaved_changes(app, 1));
    // The datasets are clean at this point, so the added object alone must make the content differ
    // from the saved hash.
    upsert_design_object(document.design, point(99, 1));
    EXPECT_TRUE(project_has_unsaved_changes(app, 1));
}

// Every kind's record answers through its one header: a saved entry listed in the baseline is no change,
// raising its revision is one, and an entry missing from the baseline is one too.
TEST(ProjectHasUnsavedChanges, EveryDatasetKindThroughItsHeader) {
    SessionHome home;
    struct Kind {
        const char* name;
        // The reference points into the App's vector, so it holds only until another entry of that
        // kind is appended.
        std::function<DatasetHeader&(App&)> add;  // appends a saved entry of id 5 and returns its header
        // A pointer to member picks the baseline list of this kind, so one loop body can serve all
        // the kinds.
        DatasetBaseline SavedDatasetBaselines::*baseline;
    };
    // Each lambda spells out its reference return type; without it the header would be returned as
    // a copy, and raising its revision would not reach the App.
    const Kind kinds[] = {
        {"triangulation",
         [](App& a) -> DatasetHeader& {
             a.datasets.triangulations.push_back(test::dataset<LoadedTriangulation>(TriangulationId{5}));
             return a.datasets.triangulations.back().header;
         },
         &SavedDatasetBaselines::triangulations},
        {"block model",
         [](App& a) -> DatasetHeader& {
             a.datasets.block_models.push_back(test::dataset<LoadedBlockModel>(BlockModelId{5}));
             return a.datasets.block_models.back().header;
         },
         &SavedDatasetBaselines::block_models},
        {"drill holes",
         [](App& a) -> DatasetHeader& {
             a.datasets.drill_holes.push_back(test::dataset<DrillHoleCollection>(DrillHoleId{5}));
             return a.datasets.drill_holes.back().header;
         },
         &SavedDatasetBaselines::drill_holes},
        {"point cloud",
         [](App& a) -> DatasetHeader& {
             a.datasets.point_clouds.push_back(test::dataset<LoadedPointCloud>(PointCloudId{5}));
             return a.datasets.point_clouds.back().header;
         },
         &SavedDatasetBaselines::point_clouds},
        {"raster",
         [](App& a) -> DatasetHeader& {
             a.datasets.rasters.push_back(test::dataset<LoadedRaster>(RasterTextureId{5}));
             return a.datasets.rasters.back().header;
         },
         &SavedDatasetBaselines::rasters},
    };
    for (const auto& kind : kinds) {
        // A fresh App for each kind, so a verdict cannot come from an entry of the kind before it.
        // Its first install always gets document number 1, the number asked about below.
        App app;
        install_opened_project(app, sample_document());
        app.session.projects[0].saved_content_hash = hash_project_content(app.session.projects[0]);
        DatasetHeader& header = kind.add(app);
        EXPECT_TRUE(project_has_unsaved_changes(app, 1)) << kind.name;  // not in the baseline
        app.datasets.saved_baselines.*kind.baseline = {{5, header.revision}};
        EXPECT_FALSE(project_has_unsaved_changes(app, 1)) << kind.name;
        // Raises the revision in the App itself through the reference, leaving saved_revision and
        // the baseline behind.
        ++header.revision;
        EXPECT_TRUE(project_has_unsaved_changes(app, 1)) << kind.name;
        // What a save would record: the two revisions are equal again, and the baseline entry,
        // though one revision older, still lists the id.
        header.saved_revision = header.revision;
        EXPECT_FALSE(project_has_unsaved_changes(app, 1)) << kind.name;
    }
}

}  // namespace
}  // namespace vantric::app
