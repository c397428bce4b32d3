// The layer commands and renames run through the dispatcher on an App with two open projects: what each does
// to the stores, the loaded sets, the locks, the selection and the active layer, what it reports, and that
// undo and redo of its edit give back the content fingerprint exactly.
#include "app/commands/design/layer_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/commands/small_commands.h"
#include "app/commands/undo_redo.h"
#include "app_builders.h"
#include "commands/design/design_projects.h"
#include "logging/log_capture.h"
#include "model/model_builders.h"
#include "model/project_document.h"

namespace vantric::app::commands::design {
namespace {

using model::LayerId;
using model::ObjectId;
using design_test::Projects;
namespace mt = model::test;

TEST(LayerCommands, CreatingALayerMakesItActiveLoadedAndUndoable) {
    Projects p;
    vantric::testing::LogCapture log;
    // Something must be selected beforehand, or the check for an empty selection below would prove
    // nothing.
    p.app.items.selection.insert(model::item_key(ObjectId{1}));
    const auto before = p.fingerprint();
    ASSERT_TRUE(p.run(CommandKind::CreateLayer, payload::LayerName{"Pit"}));  // a taken name is accepted as is
    EXPECT_EQ(p.layer_names(), (std::vector<std::string>{"Pit", "Ramp", "Pit"}));
    // This refers into the layers vector, so it is read before the undo further down removes the
    // layer again.
    const model::Layer& made = p.design().layers.back();
    // The fixture uses layer ids 1 and 2, so the next free one is 3.
    EXPECT_EQ(made.id, LayerId{3});
    EXPECT_TRUE(made.visible);
    EXPECT_EQ(made.elevation, 0.0f);
    EXPECT_EQ(p.app.session.active_layer, made.id);
    EXPECT_TRUE(p.project().loaded_layers.contains(made.id));
    EXPECT_TRUE(p.app.items.selection.empty());
    EXPECT_EQ(log.lines_containing("Created layer 'Pit'").size(), 1u);
    // The fixture stored the hash of its starting content as the saved one, so the extra layer
    // makes the project differ from it.
    EXPECT_TRUE(model::project_is_dirty_cached(p.project()));
    // The helper takes the present fingerprint as the state that redo must reach, so nothing else
    // may be edited between the command and this call.
    p.expect_undo_redo_restores(before);

    // Without a project the command is refused before it runs.
    App empty;
    // The refusal comes back as the command's error, unlike the cases further down where a command
    // succeeds and just logs a message.
    const auto refused = execute_command(empty, Command(CommandKind::CreateLayer, payload::LayerName{"X"}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "Create or open a project before importing, drawing, or generating data");
}

TEST(LayerCommands, DeletingALayerAndUndoingPutsLayerAndObjectsBackInPlace) {
    Projects p;
    vantric::testing::LogCapture log;
    // The layer is made active and named in the pending deletion, so that the checks below can see
    // both references cleared with it.
    p.app.session.active_layer = LayerId{1};
    p.app.dialogs.pending_layer_deletion = std::make_pair(LayerId{1}, std::string("Pit"));
    p.design().hidden_objects.insert(ObjectId{2});
    // Taken after object 2 is hidden, so undo is measured against the state the deletion really
    // started from.
    const auto before = p.fingerprint();
    ASSERT_TRUE(p.run_layer(CommandKind::DeleteLayer, 1));
    EXPECT_EQ(p.layer_names(), std::vector<std::string>{"Ramp"});
    // Objects 1 to 3 lie on Pit and go with it, while object 4 lies on Ramp and stays.
    EXPECT_EQ(mt::object_ids(p.design()), std::vector<std::uint64_t>{4});
    EXPECT_FALSE(p.project().loaded_layers.contains(LayerId{1}));
    EXPECT_FALSE(p.app.session.active_layer);
    EXPECT_FALSE(p.app.dialogs.pending_layer_deletion);
    EXPECT_EQ(log.lines_containing("Deleted layer LayerId(1) (and all objects on it)").size(), 1u);

    undo_or_redo(p.app, true);
    // Order matters here: Pit must return ahead of Ramp, and its objects ahead of object 4, not at
    // the end of the lists.
    EXPECT_EQ(p.layer_names(), (std::vector<std::string>{"Pit", "Ramp"}));
    EXPECT_EQ(mt::object_ids(p.design()), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(p.design().hidden_objects.contains(ObjectId{2})) << "a hidden object comes back hidden";
    EXPECT_EQ(p.fingerprint(), before);
    // Undo has to load the layer again as well, because the deletion took its id out of the loaded
    // set.
    EXPECT_TRUE(p.project().loaded_layers.contains(LayerId{1}));
    undo_or_redo(p.app, false);
    EXPECT_EQ(p.layer_names(), std::vector<std::string>{"Ramp"});
}

TEST(LayerCommands, DuplicateNamesFollowTheCopyCounter) {
    struct Case {
        std::vector<std::string> existing;  // the first is duplicated
        std::string expected;
    };
    // In the second case both "Pit copy" and "Pit copy 2" are taken, so the counter moves on to 3.
    // In the third the source already ends in "copy" and still gets the word appended, not a
    // number.
    const Case cases[] = {
        {{"Pit"}, "Pit copy"},
        {{"Pit", "Pit copy", "Pit copy 2"}, "Pit copy 3"},
        {{"Pit copy"}, "Pit copy copy"},
        {{"Pit", "pit copy"}, "Pit copy"},  // case counts
    };
    for (const auto& c : cases) {
        Projects p;
        auto& layers = p.design().layers;
        for (std::size_t i = 0; i < c.existing.size(); ++i) {
            // The first two names go onto the fixture's own layers, keeping id 1 for the one that
            // is duplicated. A third name gets a new layer with id 12.
            if (i < layers.size()) {
                layers[i].name = c.existing[i];
            } else {
                layers.push_back(mt::layer(10 + i, c.existing[i]));
                // The layer is pushed straight into the store, so the id counter has to be raised
                // by hand to keep the duplicate from being given an id already in use.
                model::raise_next_layer_id_past(p.design(), layers.back().id);
            }
        }
        if (c.existing.size() == 1) layers[1].name = "Ramp";
        ASSERT_TRUE(p.run_layer(CommandKind::DuplicateLayer, 1));
        EXPECT_EQ(p.design().layers.back().name, c.expected);
    }
}

TEST(LayerCommands, DuplicatingCopiesEveryObjectUnderNewIdsOnTheNewLayer) {
    Projects p;
    vantric::testing::LogCapture log;
    // Both the active layer and the selection lie on Ramp, away from the duplicated layer, so the
    // checks below show what the command does to unrelated state.
    p.app.session.active_layer = LayerId{2};
    p.app.items.selection.insert(model::item_key(ObjectId{4}));
    ASSERT_TRUE(p.run_layer(CommandKind::DuplicateLayer, 1));
    // Despite its name, this is the state that the redo at the end must give back, with the copy
    // in place.
    const auto before_undo = p.fingerprint();
    const model::Layer& copy = p.design().layers.back();
    EXPECT_EQ(copy.name, "Pit copy");
    EXPECT_EQ(mt::object_ids(p.design()), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
    for (std::uint64_t id : {5, 6, 7}) {
        const auto* object = model::find_design_object(p.design(), ObjectId{id});
        ASSERT_TRUE(object);
        EXPECT_EQ(object->layer(), copy.id);
        // Copies are made in the order of the originals and numbered on from 4, so subtracting 4
        // finds the source: 5 came from 1, 6 from 2 and 7 from 3.
        const auto* original = model::find_design_object(p.design(), ObjectId{id - 4});
        // The expected object is the original with just its id and layer replaced, so a difference
        // in geometry or any other compared property fails.
        EXPECT_TRUE(model::design_objects_equal(model::copy_design_object_as(*original, ObjectId{id}, copy.id), *object));
    }
    EXPECT_TRUE(p.project().loaded_layers.contains(copy.id));
    EXPECT_EQ(p.app.session.active_layer, LayerId{2}) << "duplicating does not change the active layer";
    EXPECT_TRUE(p.app.items.selection.empty());
    EXPECT_EQ(log.lines_containing("Duplicated layer 'Pit copy'").size(), 1u);
    EXPECT_TRUE(model::validate_design_database(p.design()));
    undo_or_redo(p.app, true);
    EXPECT_EQ(mt::object_ids(p.design()), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    undo_or_redo(p.app, false);
    EXPECT_EQ(p.fingerprint(), before_undo);
}

TEST(LayerCommands, LoadingAndUnloadingChangeOnlyTheLoadedSetAndTheItemSets) {
    Projects p;
    vantric::testing::LogCapture log;
    const auto before = p.fingerprint();
    // The counter is kept along with the fingerprint, so an edit that was made and then reversed
    // would still be noticed.
    const auto counter = p.design().change_counter;
    const auto key = model::item_key(ObjectId{4});
    // One selected object lies on the layer to be unloaded and one on Pit, so dropping the whole
    // selection would be as wrong as dropping nothing.
    p.app.items.selection = {key, model::item_key(ObjectId{1})};
    // The lock is put in both sets, the explicit one and the effective one, since unloading has to
    // clear the key from each.
    p.app.items.explicitly_locked_items.insert(key);
    p.app.items.locked_items.insert(key);
    p.app.session.active_layer = LayerId{2};
    ASSERT_TRUE(p.run_layer(CommandKind::UnloadLayer, 2));
    EXPECT_FALSE(p.project().loaded_layers.contains(LayerId{2}));
    EXPECT_EQ(p.app.items.selection, ItemKeySet{model::item_key(ObjectId{1})});
    EXPECT_FALSE(p.app.items.explicitly_locked_items.contains(key));
    EXPECT_FALSE(p.app.items.locked_items.contains(key));
    EXPECT_FALSE(p.app.session.active_layer);
    EXPECT_EQ(log.lines_containing("Unloaded layer LayerId(2)").size(), 1u);
    // Unloading again logs nothing and keeps the selection.
    log.clear();
    ASSERT_TRUE(p.run_layer(CommandKind::UnloadLayer, 2));
    EXPECT_TRUE(log.lines_containing("Unloaded layer").empty());
    EXPECT_EQ(p.app.items.selection.size(), 1u);

    // Loading a layer of the other project leaves the active project alone; loading twice still reports.
    const std::uint64_t dump = std::uint64_t{1} << 32 | 9;
    // The fixture starts with Dump loaded, so it is unloaded first to give the command something
    // to do.
    p.project(1).loaded_layers.clear();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(p.run_layer(CommandKind::LoadLayer, dump));
    EXPECT_EQ(p.app.session.active_project, 0u);
    EXPECT_TRUE(p.project(1).loaded_layers.contains(LayerId{dump}));
    EXPECT_EQ(log.lines_containing("Loaded layer 'Dump'").size(), 2u);
    // Object 1 was still selected after the unloading, so it is the loading that emptied the
    // selection, even though the layer belongs to the other project.
    EXPECT_TRUE(p.app.items.selection.empty());
    // Nothing saved changed.
    EXPECT_EQ(p.fingerprint(), before);
    // Which layers are loaded is session state: changing it must not touch the design, ask for a
    // save or add an undo step.
    EXPECT_EQ(p.design().change_counter, counter);
    EXPECT_TRUE(p.app.edit_history.undo().empty());
}

TEST(LayerCommands, VisibilityIsASavedChangeThatTheUnsavedCheckSees) {
    Projects p;
    vantric::testing::LogCapture log;
    EXPECT_FALSE(model::project_is_dirty_cached(p.project()));
    p.app.session.active_project = 1;  // the layer's own project becomes the active one
    // The payload carries a layer and no wanted state, so the command flips the present one.
    // Sending it again shows the layer.
    ASSERT_TRUE(p.run_layer(CommandKind::SetLayerVisibility, 1));
    EXPECT_EQ(p.app.session.active_project, 0u);
    EXPECT_FALSE(p.design().layers[0].visible);
    // The check already answered "clean" at the start of the test, so a cached answer that missed
    // this change would fail here.
    EXPECT_TRUE(model::project_is_dirty_cached(p.project()));
    ASSERT_TRUE(p.run_layer(CommandKind::SetLayerVisibility, 1));
    EXPECT_TRUE(p.design().layers[0].visible);
    // The answer depends on the content, not on whether anything was edited, so hiding and showing
    // again leaves nothing to save.
    EXPECT_FALSE(model::project_is_dirty_cached(p.project())) << "back to the saved state";
    EXPECT_EQ(log.lines_containing("Hidden layer 'Pit'").size(), 1u);
    EXPECT_EQ(log.lines_containing("Shown layer 'Pit'").size(), 1u);
}

TEST(LayerCommands, LockingKeepsTheLayersObjectsOutOfTheSelectionAndClearsTheActiveLayer) {
    Projects p;
    vantric::testing::LogCapture log;
    p.app.session.active_layer = LayerId{1};
    p.app.items.selection = {model::item_key(ObjectId{1}), model::item_key(ObjectId{4})};
    ASSERT_TRUE(p.run_layer(CommandKind::SetLayerLock, 1));
    EXPECT_TRUE(p.app.items.locked_layers.contains(LayerId{1}));
    EXPECT_FALSE(p.app.session.active_layer);
    // Object 2 was neither selected nor locked by itself, so its lock can come from nowhere but
    // its layer.
    EXPECT_TRUE(p.app.items.locked_items.contains(model::item_key(ObjectId{2})));
    EXPECT_EQ(p.app.items.selection, ItemKeySet{model::item_key(ObjectId{4})});
    // Locking is a toggle like visibility, so the same command unlocks the layer and frees the
    // objects that were locked through it.
    ASSERT_TRUE(p.run_layer(CommandKind::SetLayerLock, 1));
    EXPECT_FALSE(p.app.items.locked_items.contains(model::item_key(ObjectId{2})));
    EXPECT_EQ(log.lines_containing("Locked layer 'Pit'").size(), 1u);
    EXPECT_EQ(log.lines_containing("Unlocked layer 'Pit'").size(), 1u);
}

TEST(LayerCommands, SelectingALayersObjectsReplacesTheSelectionWithHiddenAndLockedOnesIncluded) {
    Projects p;
    vantric::testing::LogCapture log;
    // One object of the layer is hidden and another locked by itself, which leaves object 1 as the
    // plain case among the three expected.
    p.design().hidden_objects.insert(ObjectId{2});
    p.app.items.explicitly_locked_items.insert(model::item_key(ObjectId{3}));
    p.app.items.selection = {model::item_key(ObjectId{4})};
    p.app.dialogs.viewport_context_menu_open = true;
    ASSERT_TRUE(p.run_layer(CommandKind::SelectLayerObjects, 1));
    EXPECT_EQ(p.app.items.selection, (ItemKeySet{model::item_key(ObjectId{1}), model::item_key(ObjectId{2}),
                                                 model::item_key(ObjectId{3})}));
    EXPECT_EQ(p.app.session.active_layer, LayerId{1});
    EXPECT_FALSE(p.app.dialogs.viewport_context_menu_open);
    EXPECT_EQ(log.lines_containing("Selected 3 object(s) in layer LayerId(1)").size(), 1u);

    // A loaded layer without objects empties the selection; an unloaded one does nothing.
    p.design().layers.push_back(mt::layer(5, "Empty"));
    // The layer has to be loaded, because the command passes over unloaded layers and an empty
    // result would then prove nothing.
    p.project().loaded_layers.insert(LayerId{5});
    ASSERT_TRUE(p.run_layer(CommandKind::SelectLayerObjects, 5));
    EXPECT_TRUE(p.app.items.selection.empty());
    EXPECT_EQ(log.lines_containing("Selected 0 object(s) in layer LayerId(5)").size(), 1u);
    p.project().loaded_layers.erase(LayerId{2});
    ASSERT_TRUE(p.run_layer(CommandKind::SelectLayerObjects, 2));
    // Layer 5 is still active from the call before, which shows that the command stopped before
    // changing the active layer to 2.
    EXPECT_EQ(p.app.session.active_layer, LayerId{5});
}

TEST(Rename, LayerRenamesAreUndoableEditsWhetherOrNotTheLayerIsLoaded) {
    Projects p;
    // A recorded edit goes in first, so that the history already holds a step which the rename
    // must neither drop nor merge with.
    model::apply_and_record_edit(p.app.edit_history, p.design(), model::EditRecord::AddObject{mt::point(8, 2)});
    p.project().loaded_layers.erase(LayerId{2});
    p.app.session.active_layer = LayerId{2};
    const auto before = p.fingerprint();
    // Both outcomes go through this helper: layer 2 is unloaded and layer 1 loaded, which decides
    // whether the renamed layer becomes active.
    const auto rename = [&](std::uint64_t layer, std::string name) {
        return p.run(CommandKind::RenameItem, payload::Rename{{model::DatasetRef::Layer{LayerId{layer}}}, std::move(name)});
    };
    p.app.dialogs.rename_dialog = RenameDialogState{};
    ASSERT_TRUE(rename(2, " Haul Road "));
    EXPECT_FALSE(p.app.dialogs.rename_dialog);
    EXPECT_EQ(p.design().layers[1].name, " Haul Road ") << "layer names are used as sent";
    // Layer 2 was active but is not loaded, so renaming it leaves no active layer.
    EXPECT_FALSE(p.app.session.active_layer);
    ASSERT_EQ(p.app.edit_history.undo().size(), 2u) << "the earlier edit stays undoable";
    EXPECT_TRUE(model::project_is_dirty_cached(p.project()));
    p.expect_undo_redo_restores(before);
    // The check above ended with the rename redone. The first undo takes the rename back and the
    // second removes point 8, which leaves the history empty for the checks that follow.
    undo_or_redo(p.app, true);
    undo_or_redo(p.app, true);
    EXPECT_FALSE(model::find_design_object(p.design(), ObjectId{8}));

    // A loaded layer's rename makes it the active layer; the current name changes nothing.
    ASSERT_TRUE(rename(1, "Pit"));
    EXPECT_TRUE(p.app.edit_history.undo().empty());
    ASSERT_TRUE(rename(1, "Stage 2"));
    EXPECT_EQ(p.app.session.active_layer, LayerId{1});
}

TEST(Rename, DatasetNamesAreTrimmedAndMadeUniqueWithinTheirKind) {
    struct Case {
        std::string requested;
        std::string stored;    // empty: unchanged
        std::string message;   // empty: nothing logged
    };
    // Trace for "Final": the name belongs to triangulation 2 and "Final (2)" to the unloaded
    // triangulation 3, so the result is "Final (3)". The layer named Pit does not clash with the
    // first case. The last case is nothing but white space, which trims to an empty name and is
    // ignored.
    const Case cases[] = {
        {"  Pit\t", "Pit", "Renamed 'Topo' to 'Pit'"},
        {"Final", "Final (3)", "Renamed 'Topo' to 'Final (3)' ('Final' is already taken)"},
        {"Ortho", "Ortho", "Renamed 'Topo' to 'Ortho'"},  // only a raster bears it
        {"final", "final", "Renamed 'Topo' to 'final'"},
        {"Topo", "", ""},
        {" \u3000 ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        Projects p;
        vantric::testing::LogCapture log;
        using app::test::dataset;
        p.app.datasets.triangulations = {dataset<LoadedTriangulation>(model::TriangulationId{1}, "Topo"),
                                         dataset<LoadedTriangulation>(model::TriangulationId{2}, "Final"),
                                         dataset<LoadedTriangulation>(model::TriangulationId{3}, "Final (2)")};
        p.app.datasets.triangulations[2].header.loaded = false;  // unloaded entries hold their names too
        p.app.datasets.rasters = {dataset<LoadedRaster>(model::RasterTextureId{1}, "Ortho")};
        // Read after the setup, so the difference below comes from the rename alone: one step for
        // a stored name, none for an ignored one.
        const auto revision = p.app.datasets.triangulations[0].header.revision;
        ASSERT_TRUE(p.run(CommandKind::RenameItem,
                          payload::Rename{{model::DatasetRef::Triangulation{model::TriangulationId{1}}}, c.requested}));
        const auto& entry = p.app.datasets.triangulations[0];
        EXPECT_EQ(entry.name, c.stored.empty() ? "Topo" : c.stored);
        EXPECT_EQ(entry.header.revision, revision + (c.stored.empty() ? 0 : 1));
        EXPECT_EQ(p.project().revision, c.stored.empty() ? 0u : 1u) << "the unsaved-changes check sees the rename";
        if (c.message.empty()) {
            EXPECT_TRUE(log.lines_containing("Renamed").empty());
        } else {
            EXPECT_EQ(log.lines_containing(c.message).size(), 1u) << ::testing::PrintToString(log.lines());
        }
    }
    Projects p;
    vantric::testing::LogCapture log;
    // No point cloud with id 9 exists here. The command still returns success, and the log message
    // is the sole sign that nothing was renamed.
    ASSERT_TRUE(p.run(CommandKind::RenameItem, payload::Rename{{model::DatasetRef::PointCloud{model::PointCloudId{9}}}, "X"}));
    EXPECT_EQ(log.lines_containing("That item no longer belongs to the active project").size(), 1u);
}

}  // namespace
}  // namespace vantric::app::commands::design
