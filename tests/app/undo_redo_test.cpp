/*
 * Runs undo and redo on an app with one small project and checks what a step does beyond the
 * design itself: selection, tools, context menu, loaded layers and active layer. Edits are applied
 * and recorded together, so the design and the history agree before a step starts. The remaining
 * tests cover the cases in which no recorded step is taken: an empty history, no active project
 * and a text being edited.
 */
#include "app/commands/undo_redo.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "model/design_database.h"
#include "model/edit_record.h"

namespace vantric::app::commands {
namespace {

model::DesignObject point(std::uint64_t id, std::uint64_t layer, double x = 0.0) {
    model::DesignObject::Point p;
    p.id = model::ObjectId{id};
    p.layer = model::LayerId{layer};
    p.pos = {x, 0.0, 0.0};
    return p;
}

model::Layer layer(std::uint64_t id, const char* name) {
    model::Layer l;
    l.id = model::LayerId{id};
    l.name = name;
    return l;
}

// Starts with one active project whose loaded layer 1 holds object 1, and an empty history. Tests
// therefore number their own additions from 2 upwards.
struct ProjectApp {
    ProjectApp() {
        model::ProjectDocument document;
        document.design.layers.push_back(layer(1, "Design"));
        model::upsert_design_object(document.design, point(1, 1));
        document.loaded_layers.insert(model::LayerId{1});
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
    }
    // Goes to the first project directly instead of through active_project, so it still works
    // after a test has reset that.
    model::DesignDatabase& design() { return app.session.projects[0].design; }
    // Only the history and the design are handed over. Loaded layers and the active layer belong
    // to the session, so tests that need them set them by hand after recording.
    void record(model::EditRecord record) { model::apply_and_record_edit(app.edit_history, design(), std::move(record)); }
    App app;
};

TEST(UndoRedo, AStepResetsSelectionToolsAndTheContextMenu) {
    ProjectApp p;
    p.record(model::EditRecord::AddObject{point(2, 1)});
    // Object 1 is not touched by the undone step, yet it must be deselected too: the whole
    // selection is dropped, not just what vanished.
    p.app.items.selection.insert(model::item_key(model::ObjectId{1}));
    p.app.tools.active_tool = ToolKind::Fuse;
    p.app.tools.tool_picks.fuse_source = model::ObjectId{1};
    p.app.dialogs.viewport_context_menu_open = true;
    // The flag gives the direction: true undoes, false redoes.
    undo_or_redo(p.app, true);
    EXPECT_FALSE(model::find_design_object(p.design(), model::ObjectId{2}));
    EXPECT_TRUE(p.app.items.selection.empty());
    EXPECT_EQ(p.app.tools.active_tool, ToolKind::None);
    EXPECT_FALSE(p.app.tools.tool_picks.fuse_source);
    EXPECT_FALSE(p.app.dialogs.viewport_context_menu_open);
    EXPECT_TRUE(p.app.view.redraw_requested);

    undo_or_redo(p.app, false);
    EXPECT_TRUE(model::find_design_object(p.design(), model::ObjectId{2}));
    // The step has moved to the redo side and back, so the history ends as it began, with one step
    // to undo.
    EXPECT_EQ(p.app.edit_history.undo().size(), 1u);
    EXPECT_TRUE(p.app.edit_history.redo().empty());
}

TEST(UndoRedo, WithAnEmptyHistoryOnlyAPendingMoveIsPutBack) {
    ProjectApp p;
    p.app.items.selection.insert(model::item_key(model::ObjectId{1}));
    p.app.tools.active_tool = ToolKind::Move;
    // The object has been moved to x = 5; the held original is at x = 0.
    model::replace_design_object(p.design(), point(1, 1, 5.0));
    // A pending move keeps the untouched originals next to the number of their document. It has no
    // entry in the history, so putting it back relies on these copies alone.
    p.app.tools.pending_move = PendingMove{p.app.session.projects[0].document_number, {point(1, 1, 0.0)}};
    p.app.tools.move_tool.typed_translation = {5.0, 0.0, 0.0};
    undo_or_redo(p.app, true);
    EXPECT_FALSE(p.app.tools.pending_move);
    const auto* object = model::find_design_object(p.design(), model::ObjectId{1});
    ASSERT_TRUE(object);
    EXPECT_EQ(object->get_if<model::DesignObject::Point>()->pos.x, 0.0);
    EXPECT_EQ(p.app.tools.move_tool.typed_translation, (std::array<double, 3>{0.0, 0.0, 0.0}));
    // NaN compares unequal to every number, zero included, so whatever translation is compared
    // with it next counts as different.
    EXPECT_TRUE(std::isnan(p.app.tools.move_tool.applied_translation[0]));
    EXPECT_EQ(p.app.tools.active_tool, ToolKind::Move);  // nothing else changes
}

TEST(UndoRedo, LayersThatComeBackAreLoadedAndLayersThatGoLeaveTheActiveLayer) {
    ProjectApp p;
    // Add a layer (loaded and active), then undo it.
    p.record(model::EditRecord::AddLayer{layer(2, "Pit"), {point(5, 2)}});
    p.app.session.projects[0].loaded_layers.insert(model::LayerId{2});
    p.app.session.active_layer = model::LayerId{2};
    undo_or_redo(p.app, true);
    EXPECT_FALSE(p.app.session.projects[0].loaded_layers.contains(model::LayerId{2}));
    EXPECT_FALSE(p.app.session.active_layer);

    // Remove layer 1, then undo: it comes back loaded.
    model::EditRecord::RemoveLayer removal;
    // The layer is copied while the design still has it, since recording the removal takes it out.
    // The record is then what the undo restores from.
    removal.layer = p.design().layers[0];
    removal.position = 0;
    removal.objects = {{0, point(1, 1)}};
    p.record(std::move(removal));
    p.app.session.projects[0].loaded_layers.erase(model::LayerId{1});
    undo_or_redo(p.app, true);
    EXPECT_TRUE(p.app.session.projects[0].loaded_layers.contains(model::LayerId{1}));
}

// Undoing back past a layer's creation and redoing forward again leaves the scene as it was, the active layer
// included: without it every drawing tool stayed disabled. A layer chosen in the meantime keeps its place.
TEST(UndoRedo, RedoingTheStepThatBringsBackTheActiveLayerMakesItActiveAgain) {
    for (const bool chosen_meanwhile : {false, true}) {
        SCOPED_TRACE(chosen_meanwhile ? "another layer chosen meanwhile" : "nothing chosen meanwhile");
        ProjectApp p;
        p.record(model::EditRecord::AddLayer{layer(2, "Pit"), {}});
        p.app.session.projects[0].loaded_layers.insert(model::LayerId{2});
        p.app.session.active_layer = model::LayerId{2};
        // The history now holds four steps, the layer and objects 5, 6 and 7. The four undos below
        // take away the objects first and the layer last.
        for (std::uint64_t id = 5; id < 8; ++id) p.record(model::EditRecord::AddObject{point(id, 2)});
        for (int i = 0; i < 4; ++i) undo_or_redo(p.app, true);
        ASSERT_FALSE(model::find_design_layer(p.design(), model::LayerId{2}));
        EXPECT_FALSE(p.app.session.active_layer);
        // Layer 1 exists throughout, so it is a valid choice while layer 2 is gone.
        if (chosen_meanwhile) p.app.session.active_layer = model::LayerId{1};
        // This first redo brings back only the layer; the three objects follow in the later loop.
        undo_or_redo(p.app, false);
        EXPECT_EQ(p.app.session.active_layer, model::LayerId{chosen_meanwhile ? 1u : 2u});
        for (int i = 0; i < 3; ++i) undo_or_redo(p.app, false);
        EXPECT_EQ(active_layer_id(p.app), model::LayerId{chosen_meanwhile ? 1u : 2u});
        // Object 1 from the start plus 5, 6 and 7.
        EXPECT_EQ(p.design().objects.size(), 4u);
    }
}

TEST(UndoRedo, WithoutAnActiveProjectNothingIsStepped) {
    ProjectApp p;
    p.record(model::EditRecord::AddObject{point(2, 1)});
    p.app.session.active_project.reset();
    undo_or_redo(p.app, true);
    EXPECT_EQ(p.app.edit_history.undo().size(), 1u);
}

TEST(UndoRedo, WhileATextIsEditedBothAreRefusedWithAMessage) {
    ProjectApp p;
    vantric::testing::LogCapture capture("info");
    p.record(model::EditRecord::AddObject{point(2, 1)});
    // The text being edited is object 1 while the recorded step concerns object 2, so the refusal
    // does not depend on what the step would touch.
    p.app.tools.text_edit.emplace().placed_object = model::ObjectId{1};
    undo_or_redo(p.app, true);
    EXPECT_TRUE(model::find_design_object(p.design(), model::ObjectId{2})) << "nothing was undone";
    EXPECT_EQ(capture.lines_containing("Apply or cancel the text edit before undoing").size(), 1u);
    // Once the edit has ended the same undo goes through, which shows that the refusal left the
    // history intact. It also puts a step on the redo side for the second half.
    p.app.tools.text_edit.reset();
    undo_or_redo(p.app, true);
    EXPECT_FALSE(model::find_design_object(p.design(), model::ObjectId{2}));
    p.app.tools.text_edit.emplace().placed_object = model::ObjectId{1};
    undo_or_redo(p.app, false);
    EXPECT_FALSE(model::find_design_object(p.design(), model::ObjectId{2})) << "nothing was redone";
}

}  // namespace
}  // namespace vantric::app::commands
