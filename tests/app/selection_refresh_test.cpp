/*
 * Checks refresh_selection_state and locked_layer_fingerprint on App values built in memory. The
 * projects' design stores, loaded layers, hidden objects and layer locks go in; the refresh merges
 * them into items.scene_design and brings the hidden, locked and selected key sets into line, and
 * the tests read those results back. Ids carry their document's number, so objects of several
 * projects can share the one merged store. A refresh remembers a fingerprint of what it merged,
 * which is why some tests clear flags or plant a marker between two calls.
 */
#include "app/selection_refresh.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/renderer_state.h"
#include "model/model_builders.h"
#include "rendering/scene/static_strokes.h"

namespace vantric::app {
namespace {
using namespace vantric::model;
using namespace vantric::model::test;

// A project numbered `number` whose ids carry that number, all layers loaded unless told otherwise.
ProjectDocument project(std::uint32_t number, std::vector<Layer> layers, std::vector<DesignObject> objects) {
    ProjectDocument document;
    document.design = store_with(std::move(layers), std::move(objects));
    apply_document_number(document.design, number);
    document.document_number = number;
    // Runs after apply_document_number, so the set holds the numbered ids that lid() builds; ids
    // taken from the bare layers would not match those of the finished design.
    for (const auto& l : document.design.layers) document.loaded_layers.insert(l.id);
    return document;
}

// Gives the id an object has once project() has numbered it: point(10, 1) becomes oid(1, 10) in
// project 1 and oid(2, 10) in project 2, two different keys.
ObjectId oid(std::uint32_t number, std::uint64_t local) { return with_document_number(ObjectId{local}, number); }
LayerId lid(std::uint32_t number, std::uint64_t local) { return with_document_number(LayerId{local}, number); }

std::vector<std::uint64_t> scene_ids(const App& app) { return object_ids(app.items.scene_design); }

// One point for each way into or out of the merge: 10 is visible on a loaded layer and stays, 11
// is on an unloaded layer, 12 is hidden, and 13 is on layer 7, which is marked loaded but has no
// record in the design.
TEST(RefreshSelectionState, MergesVisibleObjectsOfLoadedLayers) {
    App app;
    app.session.projects.push_back(project(1, {layer(1, "Pit"), layer(2, "Dump"), layer(3, "Empty")},
                                   {point(10, 1), point(11, 2), point(12, 1), point(13, 7)}));
    app.session.projects[0].design.hidden_objects.insert(oid(1, 12));
    app.session.projects[0].loaded_layers.erase(lid(1, 2));   // Dump's objects stay out
    app.session.projects[0].loaded_layers.insert(lid(1, 7));  // a loaded id without a layer record
    app.session.active_project = 0;
    app.items.hidden_items.insert(item_key(ObjectId{999}));           // stale object key: replaced
    app.items.hidden_items.insert(item_key(TriangulationId{4}));      // other kinds stay
    app.view.renderer = std::make_unique<SceneRenderer>();
    // The renderer is put in the state of having nothing left to do, with fingerprints set and
    // dirty flags down, so the checks at the end pass only if the refresh itself changes them.
    app.view.renderer->cached_view_fingerprint = 42;
    app.view.renderer->cached_scene_fingerprint = 43;
    app.view.renderer->document.gate.document_dirty = false;
    app.view.renderer->editor.overlay_dirty = false;

    refresh_selection_state(app);
    EXPECT_EQ(scene_ids(app), (std::vector<std::uint64_t>{oid(1, 10).value}));
    ASSERT_EQ(app.items.scene_design.layers.size(), 2u);  // Pit and Empty, in design order
    // The counter follows neither the layers nor the objects alone: it is 2 here with two layers
    // and one object, and 2 again in the next test with one layer and two objects.
    EXPECT_EQ(app.items.scene_design.change_counter, 2u);
    // The next ids lie one past the highest merged id, with the document number kept: layer 3
    // gives 4 and object 10 gives 11. The project itself already has an object 11, so an id drawn
    // from the merged store is not free in the project.
    EXPECT_EQ(app.items.scene_design.next_layer_id, lid(1, 4));
    EXPECT_EQ(app.items.scene_design.next_object_id, oid(1, 11));
    EXPECT_TRUE(app.items.scene_design.hidden_objects.empty());
    EXPECT_NE(find_design_object(app.items.scene_design, oid(1, 10)), nullptr);
    // Object keys in hidden_items are made anew from the design's hidden_objects: 12 comes in
    // although nobody put its key there, and 999 goes.
    EXPECT_TRUE(app.items.hidden_items.contains(item_key(oid(1, 12))));
    EXPECT_FALSE(app.items.hidden_items.contains(item_key(ObjectId{999})));
    EXPECT_TRUE(app.items.hidden_items.contains(item_key(TriangulationId{4})));
    EXPECT_TRUE(app.items.pick_tree_dirty);
    EXPECT_TRUE(app.view.renderer->document.gate.document_dirty);
    EXPECT_TRUE(app.view.renderer->editor.overlay_dirty);
    EXPECT_FALSE(app.view.renderer->cached_view_fingerprint);
    EXPECT_FALSE(app.view.renderer->cached_scene_fingerprint);
    EXPECT_TRUE(app.view.redraw_requested);
}

// The first two documents both have number 1, so their layers have the same id. The first
// project's record gives the name, and the objects of both are gathered under it. No project is
// active here, so the merge does not depend on one.
TEST(RefreshSelectionState, LayersSharedByTwoProjectsAppearOnce) {
    App app;
    app.session.projects.push_back(project(1, {layer(1, "Shared")}, {point(10, 1)}));
    app.session.projects.push_back(project(1, {layer(1, "Second name")}, {point(20, 1)}));
    app.session.projects.push_back(project(2, {layer(5, "Unloaded")}, {point(30, 5)}));
    app.session.projects[2].loaded_layers.clear();
    refresh_selection_state(app);
    ASSERT_EQ(app.items.scene_design.layers.size(), 1u);
    EXPECT_EQ(app.items.scene_design.layers[0].name, "Shared");
    EXPECT_EQ(scene_ids(app), (std::vector<std::uint64_t>{oid(1, 10).value, oid(1, 20).value}));
    EXPECT_EQ(app.items.scene_design.change_counter, 2u);
}

TEST(RefreshSelectionState, RebuildsOnlyWhenTheProjectStateChanges) {
    App app;
    app.session.projects.push_back(project(1, {layer(1, "Pit")}, {point(10, 1)}));
    app.session.active_project = 0;
    refresh_selection_state(app);
    app.items.pick_tree_dirty = false;
    // A rebuild writes the merged store anew, so the marker is still there only if the next
    // refresh skipped the merge.
    app.items.scene_design.name = "marker";
    app.view.redraw_requested = false;

    refresh_selection_state(app);
    EXPECT_EQ(app.items.scene_design.name, "marker");  // not rebuilt
    EXPECT_FALSE(app.items.pick_tree_dirty);
    // A redraw is requested even when nothing was merged again.
    EXPECT_TRUE(app.view.redraw_requested);

    // The edit goes straight into the project's store and the test raises no flag, so the refresh
    // has to notice the change from the project's state.
    upsert_design_object(app.session.projects[0].design, copy_design_object_as(point(0, 0), oid(1, 11), lid(1, 1)));
    refresh_selection_state(app);
    EXPECT_EQ(scene_ids(app).size(), 2u);
    EXPECT_TRUE(app.items.pick_tree_dirty);

    // The close clean-up forces a rebuild even when the fingerprint is the same.
    app.items.pick_tree_dirty = false;
    app.items.scene_fingerprint_cache.reset();
    refresh_selection_state(app);
    EXPECT_TRUE(app.items.pick_tree_dirty);
}

TEST(RefreshSelectionState, LockedLayersLockTheActiveProjectsObjects) {
    App app;
    app.session.projects.push_back(
        project(1, {layer(1, "Pit"), layer(2, "Dump")}, {point(10, 1), point(11, 1), point(20, 2)}));
    app.session.projects.push_back(project(2, {layer(1, "Pit")}, {point(10, 1)}));
    app.session.active_project = 0;
    // Object 10 is selected on a layer about to be locked and object 20 on a free one, so the
    // refresh must drop the first from the selection and keep the second.
    app.items.selection = {item_key(oid(1, 10)), item_key(oid(1, 20))};
    app.items.explicitly_locked_items = {item_key(oid(1, 11))};
    app.items.locked_items = {item_key(oid(1, 11)), item_key(TriangulationId{3})};
    // The second locked layer belongs to project 2, which is not active; its object 10 must stay
    // out of locked_items.
    app.items.locked_layers = {lid(1, 1), lid(2, 1)};

    refresh_selection_state(app);
    EXPECT_TRUE(app.items.locked_items.contains(item_key(oid(1, 10))));
    EXPECT_TRUE(app.items.locked_items.contains(item_key(oid(1, 11))));
    EXPECT_FALSE(app.items.locked_items.contains(item_key(oid(2, 10))));  // not the active project
    EXPECT_FALSE(app.items.selection.contains(item_key(oid(1, 10))));
    EXPECT_TRUE(app.items.selection.contains(item_key(oid(1, 20))));

    // Locks that came from a layer go when the layer is unlocked. The refresh works out object
    // locks from explicitly_locked_items and the locked layers, so 11 stays and 10 does not, while
    // the triangulation key stays although it is in neither.
    app.items.locked_layers.erase(lid(1, 1));
    refresh_selection_state(app);
    EXPECT_FALSE(app.items.locked_items.contains(item_key(oid(1, 10))));
    EXPECT_TRUE(app.items.locked_items.contains(item_key(oid(1, 11))));  // explicitly locked
    EXPECT_TRUE(app.items.locked_items.contains(item_key(TriangulationId{3})));
}

TEST(RefreshSelectionState, WithoutProjectsTheSceneIsEmpty) {
    App app;
    app.items.hidden_items = {item_key(ObjectId{5}), item_key(PointCloudId{2})};
    // Of the two object keys, 6 is not explicitly locked and goes; 7 is and stays, although no
    // project holds such an object.
    app.items.locked_items = {item_key(ObjectId{6}), item_key(ObjectId{7})};
    app.items.explicitly_locked_items = {item_key(ObjectId{7})};
    refresh_selection_state(app);
    EXPECT_TRUE(app.items.scene_design.objects.empty());
    EXPECT_TRUE(app.items.scene_design.layers.empty());
    EXPECT_EQ(app.items.hidden_items, (ItemKeySet{item_key(PointCloudId{2})}));
    EXPECT_EQ(app.items.locked_items, (ItemKeySet{item_key(ObjectId{7})}));
}

// The renderer keeps the strokes of unselected lines between frames and rebuilds them only when the merged
// store says something changed: an edit of a line nobody selected (an undo, say) must reach them.
TEST(RefreshSelectionState, EveryMergeShowsTheRenderersStrokeCacheAChange) {
    App app;
    app.session.projects.push_back(project(1, {layer(1, "Pit")}, {polyline(10, 1, {{{0, 0, 0}}, {{5, 0, 0}}})}));
    app.session.active_project = 0;
    refresh_selection_state(app);
    rendering::scene::StaticStrokeCache cache;
    ItemKeySet none;
    // Every item set handed over is the same empty one, so no item state keeps the line out of the
    // static strokes.
    const auto sync = [&] {
        rendering::scene::DesignSceneState state;
        state.design = &app.items.scene_design;
        state.items = {&none, &none, &none, &none, &none};
        rendering::scene::sync_static_stroke_chunks(cache, state, {524288, 67108863});
    };
    sync();
    ASSERT_TRUE(cache.static_stroke_objects.contains(oid(1, 10)));
    // Clears the flags as if the chunks had been uploaded. Otherwise a flag left from the first
    // sync would satisfy the last check without any rebuild.
    for (auto& chunk : cache.chunks) chunk.needs_upload = false;

    const std::uint64_t before = app.items.scene_design.change_counter;
    // This is a copy, so moving its end from x = 5 to x = 9 changes nothing in the project until
    // replace_design_object puts it back.
    auto line = *find_design_object(app.session.projects[0].design, oid(1, 10));
    line.get_if<DesignPolyline>()->verts[1].pos.x = 9;
    replace_design_object(app.session.projects[0].design, line);
    refresh_selection_state(app);
    // The count must go on rising across merges: a new store that started again at the old count
    // would look unchanged to the stroke cache.
    EXPECT_GT(app.items.scene_design.change_counter, before);
    sync();
    bool rebuilt = false;
    for (const auto& chunk : cache.chunks) rebuilt = rebuilt || chunk.needs_upload;
    EXPECT_TRUE(rebuilt) << "the moved line's stroke is drawn anew";
}

TEST(LockedLayerFingerprint, DependsOnTheSetNotItsOrder) {
    EXPECT_EQ(locked_layer_fingerprint({}), 0u);
    model::LayerIdSet a, b;
    for (std::uint64_t i = 0; i < 50; ++i) a.insert(LayerId{i});
    // The test compares before it decrements, so the body sees 49 down to 0 and the unsigned
    // counter never wraps inside it. Both sets get the same 50 ids in opposite order, which may
    // leave them iterating differently.
    for (std::uint64_t i = 50; i-- > 0;) b.insert(LayerId{i});
    EXPECT_EQ(locked_layer_fingerprint(a), locked_layer_fingerprint(b));
    b.erase(LayerId{3});
    EXPECT_NE(locked_layer_fingerprint(a), locked_layer_fingerprint(b));
}

}  // namespace
}  // namespace vantric::app
