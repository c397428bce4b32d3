/*
 * Carries out the layer actions on a project's design store and keeps the loaded set, the active
 * layer, the selection and the locks in step with it. Creating, deleting and duplicating build an
 * edit record and pass it to apply_and_record_edit; the other actions change flags or sets
 * directly and record no edit. Functions that use project_with_layer call activate_layer_project
 * first, because that lookup sees only the active project. Loading and unloading search the open
 * projects instead and leave the active one as it is.
 */
#include "app/commands/design/layer_commands.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/small_commands.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "app/view_navigation.h"
#include "logging/activity.h"
#include "model/edit_record.h"

namespace vantric::app::commands::design {
namespace {

constexpr std::string_view layer_log_target = "Vantric::app::commands::layer";

template <typename... Args>
void report(fmt::format_string<Args...> text, Args&&... args) {
    logging::log_user_message(logging::MessageLevel::Info, layer_log_target, text, std::forward<Args>(args)...);
}

// The active project when its store holds the layer.
model::ProjectDocument* project_with_layer(App& app, model::LayerId layer) {
    auto* project = active_document(app);
    return project && model::find_design_layer(project->design, layer) ? project : nullptr;
}

// The first open project whose store holds the layer; the active project does not change.
model::ProjectDocument* any_project_with_layer(App& app, model::LayerId layer) {
    for (auto& project : app.session.projects)
        if (model::find_design_layer(project.design, layer)) return &project;
    return nullptr;
}

void mark_scene_changed(App& app) {
    // There may be no renderer; the redraw is requested either way.
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

// A new layer id, the counter and the store's sequence each moving on by one.
Result<model::LayerId> next_layer_id(model::DesignDatabase& store) {
    auto id = model::allocate_layer_id(store);
    // A refused id leaves the counter alone, so a failed allocation does not count as a change.
    if (id) ++store.change_counter;
    return id;
}

}  // namespace

void create_design_layer(App& app, std::string name) {
    auto* project = active_document(app);
    if (!project) return;
    auto id = next_layer_id(project->design);
    if (!id) {
        logging::log_user_message(logging::MessageLevel::Warning, layer_log_target, "{}", id.error().message());
        return;
    }
    model::Layer layer;
    layer.name = std::move(name);
    layer.id = *id;
    // The record takes a copy of the layer, which leaves layer.name usable for the message below.
    // The empty list means that no objects come with the layer.
    model::EditRecord record(model::EditRecord::AddLayer{layer, {}});
    model::apply_and_record_edit(app.edit_history, project->design, std::move(record));
    // The loaded set belongs to the project, not to its design store, so it is updated separately
    // from the edit.
    project->loaded_layers.insert(*id);
    app.items.selection.clear();
    app.session.active_layer = *id;
    report("Created layer '{}'", layer.name);
    refresh_selection_state(app);
}

Status delete_design_layer(App& app, model::LayerId id) {
    activate_layer_project(app, id);
    // Cleared before the lookup, so the pending deletion goes away even when the layer no longer
    // exists; that case returns success.
    app.dialogs.pending_layer_deletion.reset();
    auto* project = project_with_layer(app, id);
    if (!project) return {};
    auto& design = project->design;
    // The record needs the layer's index as well as the layer, so the list is searched for its
    // position.
    const auto position = std::find_if(design.layers.begin(), design.layers.end(),
                                       [&](const model::Layer& l) { return l.id == id; });
    if (position == design.layers.end()) return fail("Layer position disappeared");

    model::EditRecord::RemoveLayer removal;
    // Copied before the edit is applied, since taking the layer out of the list can invalidate the
    // iterator.
    removal.layer = *position;
    removal.position = static_cast<std::size_t>(position - design.layers.begin());
    // Each object is saved with its index in the list as it stands before the removal, in rising
    // order: objects of this layer at 1 and 3 are saved under 1 and 3, not under 1 and 2.
    for (std::size_t i = 0; i < design.objects.size(); ++i)
        if (design.objects[i].layer() == id) removal.objects.emplace_back(i, design.objects[i]);
    model::apply_and_record_edit(app.edit_history, design, model::EditRecord(std::move(removal)));

    project->loaded_layers.erase(id);
    // The active layer is dropped only if it is the deleted one, while the selection is cleared
    // whatever layers its items are on.
    if (app.session.active_layer == id) app.session.active_layer.reset();
    app.items.selection.clear();
    report("Deleted layer {} (and all objects on it)", id);
    refresh_selection_state(app);
    return {};
}

void duplicate_design_layer(App& app, model::LayerId id) {
    activate_layer_project(app, id);
    auto* project = project_with_layer(app, id);
    if (!project) return;
    auto& design = project->design;
    // Copied by value, so the duplicate keeps the source's other properties, such as its visible
    // flag; only name and id are replaced below.
    model::Layer layer = *model::find_design_layer(design, id);

    const auto taken = [&](const std::string& name) {
        return std::any_of(design.layers.begin(), design.layers.end(),
                           [&](const model::Layer& l) { return l.name == name; });
    };
    const std::string stem = layer.name + " copy";
    layer.name = stem;
    // The first try has no number: for "Roads" the names are "Roads copy", then "Roads copy 2",
    // "Roads copy 3" and so on until one is free.
    for (std::uint64_t counter = 2; taken(layer.name); ++counter) layer.name = fmt::format("{} {}", stem, counter);

    auto new_id = next_layer_id(design);
    if (!new_id) {
        logging::log_user_message(logging::MessageLevel::Warning, layer_log_target, "{}", new_id.error().message());
        return;
    }
    layer.id = *new_id;
    model::EditRecord::AddLayer added{layer, {}};
    // The copies are not in the store yet, so each id comes from the counter, which moves past every one.
    for (const auto& object : design.objects) {
        if (object.layer() != id) continue;
        // Giving up here adds neither the layer nor any of its copies, because the record is
        // applied only after the loop has gathered them all.
        auto copy_id = model::allocate_object_id(design);
        if (!copy_id) {
            logging::log_user_message(logging::MessageLevel::Warning, layer_log_target, "{}", copy_id.error().message());
            return;
        }
        ++design.change_counter;
        // The copies go into the record and not into design.objects, which the loop is walking and
        // which must not grow meanwhile.
        added.objects.push_back(model::copy_design_object_as(object, *copy_id, *new_id));
    }
    model::apply_and_record_edit(app.edit_history, design, model::EditRecord(std::move(added)));
    project->loaded_layers.insert(*new_id);
    app.items.selection.clear();
    report("Duplicated layer '{}'", layer.name);
    refresh_selection_state(app);
}

void load_design_layer(App& app, model::LayerId id) {
    // Read before the layer is loaded, because it decides whether the view is fitted at the end:
    // loading into a scene that already shows something does not fit the view.
    const bool scene_was_empty = app.items.scene_design.objects.empty() && app.datasets.triangulations.empty();
    auto* project = any_project_with_layer(app, id);
    if (!project) return;
    // Loading a loaded layer again leaves the set as it is, but still clears the selection.
    project->loaded_layers.insert(id);
    app.items.selection.clear();
    report("Loaded layer '{}'", model::find_design_layer(project->design, id)->name);
    refresh_selection_state(app);
    if (scene_was_empty && app.view.renderer) {
        fit_view_after_load(app);
        app.view.redraw_requested = true;
    }
}

void unload_design_layer(App& app, model::LayerId id) {
    auto* project = any_project_with_layer(app, id);
    if (!project || !project->loaded_layers.contains(id)) return;
    project->loaded_layers.erase(id);
    // The layer's objects leave all four item sets, so they are not hidden or locked one by one
    // when the layer is loaded again. Selected items on other layers stay selected, and a lock on
    // the layer itself is not changed.
    for (const auto& object : project->design.objects) {
        if (object.layer() != id) continue;
        const auto key = model::item_key(object.id());
        app.items.selection.erase(key);
        app.items.hidden_items.erase(key);
        app.items.locked_items.erase(key);
        app.items.explicitly_locked_items.erase(key);
    }
    if (app.session.active_layer == id) app.session.active_layer.reset();
    report("Unloaded layer {}", id);
    refresh_selection_state(app);
}

// The flag is saved with the project, so the store's sequence moves and the unsaved-changes check sees it.
void set_design_layer_visible(App& app, model::LayerId id) {
    activate_layer_project(app, id);
    auto* project = project_with_layer(app, id);
    if (!project) return;
    model::Layer& layer = *model::find_design_layer(project->design, id);
    // The call toggles the flag and takes no target value. The old value is kept because the
    // message is chosen after the flag has changed.
    const bool was_visible = layer.visible;
    layer.visible = !was_visible;
    ++project->design.change_counter;
    report("{} layer '{}'", was_visible ? "Hidden" : "Shown", layer.name);
    refresh_selection_state(app);
}

void set_design_layer_locked(App& app, model::LayerId id) {
    activate_layer_project(app, id);
    auto* project = project_with_layer(app, id);
    if (!project) return;
    // erase returns the number of entries removed, so one call both unlocks the layer and tells
    // whether it was locked. The store and its change counter are not touched.
    const bool unlock = app.items.locked_layers.erase(id) > 0;
    if (!unlock) {
        app.items.locked_layers.insert(id);
        // A layer being locked stops being the active one; unlocking does not make it active
        // again.
        if (app.session.active_layer == id) app.session.active_layer.reset();
    }
    report("{} layer '{}'", unlock ? "Unlocked" : "Locked", model::find_design_layer(project->design, id)->name);
    refresh_selection_state(app);
}

void select_layer_objects(App& app, model::LayerId id) {
    activate_layer_project(app, id);
    auto* project = project_with_layer(app, id);
    // A layer that is not loaded leaves the current selection as it is.
    if (!project || !project->loaded_layers.contains(id)) return;
    ItemKeySet selection;
    for (const auto& object : project->design.objects)
        if (object.layer() == id) selection.insert(model::item_key(object.id()));
    // Replaces the old selection in full, so a layer without objects leaves nothing selected.
    app.items.selection = std::move(selection);
    app.session.active_layer = id;
    app.dialogs.viewport_context_menu_open = false;
    report("Selected {} object(s) in layer {}", app.items.selection.size(), id);
    refresh_selection_state(app);
    mark_scene_changed(app);
}

}  // namespace vantric::app::commands::design
