/*
 * Keeps the item state derived from the open projects in step with them. refresh_selection_state
 * is the full path: it mirrors hidden objects, then uses fingerprints to decide whether to merge
 * the scene again and recompute the locks. refresh_moved_objects is the short path for a pure
 * move: it patches the merged scene and advances the same cached fingerprints, so the next full
 * refresh need not merge again. Both end by marking the renderer's caches stale and requesting a
 * redraw.
 */
#include "app/selection_refresh.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "app/app_state.h"
#include "app/renderer_state.h"
#include "model/siphash.h"

namespace vantric::app {
namespace {

using model::DesignDatabase;
using model::EntityKind;
using model::ProjectDocument;

// Replaces only the keys of design objects; hidden items of other kinds stay. Without an active
// project no design object remains hidden here.
void mirror_hidden_objects(App& app) {
    std::erase_if(app.items.hidden_items,
                  [](const model::ItemKey& key) { return key.kind == EntityKind::DesignObject; });
    if (const ProjectDocument* active = active_document(app)) {
        for (auto id : active->design.hidden_objects) app.items.hidden_items.insert(model::item_key(id));
    }
}

// The visible objects of the loaded layers of every open project, in project and layer order.
DesignDatabase merge_scene_design(const std::vector<ProjectDocument>& projects) {
    DesignDatabase scene;
    scene.name.clear();
    for (const auto& project : projects) {
        if (project.loaded_layers.empty()) continue;
        const DesignDatabase& design = project.design;
        // Object positions by layer, so that the scene follows layer order: objects on layers B,
        // A, B with layers listed A, B are merged as positions 1, 0, 2.
        std::unordered_map<model::LayerId, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < design.objects.size(); ++i) {
            const auto& object = design.objects[i];
            if (!project.loaded_layers.contains(object.layer())) continue;
            if (design.hidden_objects.contains(object.id())) continue;
            groups[object.layer()].push_back(i);
        }
        for (const auto& layer : design.layers) {
            if (!project.loaded_layers.contains(layer.id)) continue;
            std::vector<std::size_t> group;
            if (auto it = groups.find(layer.id); it != groups.end()) {
                group = std::move(it->second);
                // A second layer record with the same id then finds no group and adds no object
                // twice.
                groups.erase(it);
            }
            // When two projects share a layer id, the first record is kept and the objects of both
            // are still added.
            if (!model::find_design_layer(scene, layer.id)) {
                // The next free id lies above every merged one, so layer 7 gives 8; the largest
                // value stays as it is instead of wrapping to 0.
                const std::uint64_t next = layer.id.value == std::numeric_limits<std::uint64_t>::max()
                                               ? layer.id.value
                                               : layer.id.value + 1;
                if (scene.next_layer_id.value < next) scene.next_layer_id.value = next;
                scene.layers.push_back(layer);
            }
            for (auto position : group) {
                const auto& object = design.objects[position];
                const model::ObjectId id = object.id();
                const model::ObjectId successor = model::id_successor(id);
                if (scene.next_object_id.value < successor.value) scene.next_object_id = successor;
                const auto sequence = design.object_change_sequence.find(id);
                scene.object_change_sequence[id] =
                    sequence == design.object_change_sequence.end() ? 0 : sequence->second;
                scene.objects.push_back(object);
            }
            ++scene.change_counter;
        }
        // Objects whose loaded layer has no layer record in their project are left out.
    }
    model::rebuild_object_index(scene);
    return scene;
}

// Locks that came from layers are dropped and derived anew, so unlocking a layer frees its objects
// unless they are locked explicitly. Objects on a locked layer also leave the selection.
void recompute_locked_items(App& app) {
    std::erase_if(app.items.locked_items, [&](const model::ItemKey& key) {
        return key.kind == EntityKind::DesignObject && !app.items.explicitly_locked_items.contains(key);
    });
    const ProjectDocument* active = active_document(app);
    if (app.items.locked_layers.empty() || !active) return;
    for (const auto& object : active->design.objects) {
        if (!app.items.locked_layers.contains(object.layer())) continue;
        const auto key = model::item_key(object.id());
        app.items.locked_items.insert(key);
        app.items.selection.erase(key);
    }
}

}  // namespace

std::uint64_t locked_layer_fingerprint(const model::LayerIdSet& layers) {
    std::uint64_t fingerprint = layers.size();
    for (auto id : layers) {
        model::SipHasher13 hasher;
        hasher.write_u64(id.value);
        fingerprint ^= hasher.finish();
    }
    return fingerprint;
}

void refresh_selection_state(App& app) {
    mirror_hidden_objects(app);

    const std::uint64_t state = model::project_state_fingerprint(app.session.projects);
    if (app.items.scene_fingerprint_cache != state) {
        // The merged store's counter only ever rises, so that a cache keyed by it sees every new merge.
        const std::uint64_t previous = app.items.scene_design.change_counter;
        app.items.scene_design = merge_scene_design(app.session.projects);
        // A merge counts its loaded layers from zero, so the old value is taken into account: 9
        // before and 3 merged gives 10, while 2 before and 5 merged gives 5.
        app.items.scene_design.change_counter = std::max(app.items.scene_design.change_counter, previous + 1);
        app.items.scene_fingerprint_cache = state;
        app.items.pick_tree_dirty = true;
    }

    // The project state is part of the key because an object added to a locked layer needs locking
    // although the set of layers is unchanged.
    const std::pair<std::uint64_t, std::uint64_t> locks{state, locked_layer_fingerprint(app.items.locked_layers)};
    if (app.items.lock_fingerprint_cache != locks) {
        app.items.lock_fingerprint_cache = locks;
        recompute_locked_items(app);
    }

    // Done even when both fingerprints match, since a change of selection alters neither.
    if (app.view.renderer) invalidate_scene_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

void refresh_moved_objects(App& app, std::uint64_t state_before) {
    const auto& move = app.tools.pending_move;
    const ProjectDocument* source = nullptr;
    for (const auto& project : app.session.projects)
        if (move && project.document_number == move->document_number) source = &project;
    // Patching a scene that was already out of date and then recording the new fingerprint would
    // hide the earlier change from later refreshes, so that case takes the full path, as does a
    // missing move or project.
    if (!source || app.items.scene_fingerprint_cache != state_before) {
        refresh_selection_state(app);
        return;
    }
    // Only coordinates changed: the merged scene takes them over object by object, in place.
    DesignDatabase& scene = app.items.scene_design;
    for (const auto& original : move->originals) {
        const model::ObjectId id = original.id();
        const auto live = model::design_object_position(source->design, id);
        const auto shown = model::design_object_position(scene, id);
        if (!live.found || !shown.found) continue;  // deleted meanwhile, or not in the scene (unloaded, hidden)
        // The object keeps its id and position, so the scene's index stays valid without a
        // rebuild.
        scene.objects[shown.position] = source->design.objects[live.position];
        const auto sequence = source->design.object_change_sequence.find(id);
        scene.object_change_sequence[id] = sequence == source->design.object_change_sequence.end() ? 0 : sequence->second;
    }
    scene.change_counter += 1;
    const std::uint64_t state = model::project_state_fingerprint(app.session.projects);
    app.items.scene_fingerprint_cache = state;
    // A move changes no layer, so the locks still hold and only the state half advances. A lock
    // cache from another state is left alone, and the next full refresh recomputes it.
    if (app.items.lock_fingerprint_cache && app.items.lock_fingerprint_cache->first == state_before)
        app.items.lock_fingerprint_cache->first = state;
    app.items.pick_tree_dirty = true;
    if (app.view.renderer) invalidate_scene_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

}  // namespace vantric::app
