#include "app/commands/projects/layer_reload.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

#include "app/app_state.h"
#include "app/commands/projects/design_documents.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_open.h"
#include "app/commands/projects/project_reading.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "app/selection_refresh.h"
#include "common/utf8_text.h"
#include "formats/omf_project/omf_project_reader.h"
#include "logging/activity.h"
#include "model/edit_history.h"

namespace vantric::app::commands::projects {
namespace {

using model::DesignDatabase;
using model::DesignObject;
using model::Layer;
using model::LayerId;
using model::ObjectId;

model::ProjectDocument* find_project(App& app, std::uint32_t number) {
    for (auto& project : app.session.projects)
        if (project.document_number == number) return &project;
    return nullptr;
}

// The layers other than `reverted`, with their objects, in local ids; the local ids of the objects on
// `reverted` go to `reverted_objects`.
std::vector<LayerSnapshot> snapshot_other_layers(const DesignDatabase& design, LayerId reverted,
                                                 std::vector<ObjectId>& reverted_objects) {
    std::vector<LayerSnapshot> kept;
    for (std::size_t i = 0; i < design.layers.size(); ++i) {
        const Layer& layer = design.layers[i];
        if (layer.id == reverted) continue;
        LayerSnapshot snapshot;
        snapshot.layer = layer;
        snapshot.layer.id = model::with_document_number(layer.id, 0);
        snapshot.position = i;
        kept.push_back(std::move(snapshot));
    }
    std::unordered_map<LayerId, std::size_t> by_layer;
    for (std::size_t k = 0; k < kept.size(); ++k) by_layer.emplace(kept[k].layer.id, k);
    for (std::size_t i = 0; i < design.objects.size(); ++i) {
        const DesignObject& object = design.objects[i];
        if (object.layer() == reverted) {
            reverted_objects.push_back(model::with_document_number(object.id(), 0));
            continue;
        }
        const LayerId local_layer = model::with_document_number(object.layer(), 0);
        auto it = by_layer.find(local_layer);
        if (it == by_layer.end()) continue;
        kept[it->second].objects.emplace_back(
            i, model::copy_design_object_as(object, model::with_document_number(object.id(), 0), local_layer));
    }
    return kept;
}

// Puts one kept layer back at its former place with its objects, replacing the saved version of it. The
// saved objects in `returning` stay: they left this layer only for the reverted one.
void put_back(DesignDatabase& store, const LayerSnapshot& snapshot, const std::unordered_set<ObjectId>& hidden,
              const std::unordered_set<ObjectId>& returning) {
    model::ObjectIdSet saved_objects;
    for (const DesignObject& object : store.objects)
        if (object.layer() == snapshot.layer.id && !returning.contains(object.id())) saved_objects.insert(object.id());
    (void)model::remove_design_objects_in_set(store, saved_objects);
    std::erase_if(store.layers, [&](const Layer& layer) { return layer.id == snapshot.layer.id; });
    model::raise_next_layer_id_past(store, snapshot.layer.id);
    const std::size_t at = std::min(snapshot.position, store.layers.size());
    store.layers.insert(store.layers.begin() + static_cast<std::ptrdiff_t>(at), snapshot.layer);
    store.change_counter += 1;
    // An object saved under the id of a kept object (one moved between layers since the save) stays, under a
    // fresh id: the caller has put the id counter past every kept id.
    for (const auto& [position, object] : snapshot.objects) {
        const bool was_hidden = store.hidden_objects.contains(object.id());
        auto clash = model::remove_design_object(store, object.id());
        if (!clash) continue;
        auto fresh = model::allocate_object_id(store);
        if (!fresh) continue;  // no id left: the saved copy is dropped, validation below still passes
        model::upsert_design_object(store, model::copy_design_object_as(*clash, *fresh, clash->layer()));
        if (was_hidden) store.hidden_objects.insert(*fresh);
    }
    model::restore_design_objects(store, snapshot.objects);
    for (const auto& [position, object] : snapshot.objects)
        if (hidden.contains(object.id())) store.hidden_objects.insert(object.id());
    model::rebuild_object_index(store);
}

// A layer the saved file holds but the project no longer has was deleted since the save; it is not the one
// being reverted, so it stays deleted rather than coming back from the file with its objects.
void drop_layers_deleted_since_save(DesignDatabase& store, const LayerReloadDelivery& delivery) {
    std::unordered_set<LayerId> present{delivery.layer};
    for (const LayerSnapshot& snapshot : delivery.kept_layers) present.insert(snapshot.layer.id);
    model::ObjectIdSet orphaned;
    for (const DesignObject& object : store.objects)
        if (!present.contains(object.layer())) orphaned.insert(object.id());
    (void)model::remove_design_objects_in_set(store, orphaned);
    if (std::erase_if(store.layers, [&](const Layer& layer) { return !present.contains(layer.id); }) > 0)
        store.change_counter += 1;
}

}  // namespace

Result<LayerReloadOutcome> reload_layer_for_revert_job(const std::filesystem::path& path, const std::atomic<bool>& cancel) {
    if (cancel.load()) return fail("Cancelled");
    JobProgress private_progress;
    auto read = VANTRIC_TRY(read_project_archive(path, project_path_label(path), job_progress_span(private_progress, 0, 1)));
    DesignDatabase saved = new_design_database(path);
    if (!trim_unicode_whitespace(read.name).empty()) saved.name = read.name;
    saved.coordinate_reference_system = read.coordinate_reference_system;
    saved.units = read.units;
    for (const DesignDatabase& designs : read.designs)
        VANTRIC_TRY_CONTEXT(merge_design_layers_into_project(saved, designs), "merge the designs '{}'", designs.name);
    return LayerReloadOutcome{path, std::move(saved)};
}

Status revert_layer(App& app, LayerId layer) {
    model::ProjectDocument* project = find_project(app, model::document_number_of(layer));
    if (!project) project = active_document(app);
    if (!project) return fail("That layer no longer belongs to an open project");
    if (!project->path) return fail("This project has never been saved, so its layers cannot be restored");
    const std::uint32_t number = project->document_number;
    if (jobs::has_running_operation(app, layer_reload_label, number) ||
        jobs::has_running_operation(app, project_reload_label, number))
        return fail("Wait for the project operation to finish before discarding changes");

    LayerReloadDelivery delivery;
    const bool active = active_document(app) == project;
    if (active && app.session.active_layer) delivery.active_layer = model::local_id(*app.session.active_layer);
    delivery.kept_layers = snapshot_other_layers(project->design, layer, delivery.reverted_objects);
    const Layer* named = model::find_design_layer(project->design, layer);
    delivery.layer_name = named ? named->name : "layer";
    delivery.layer = model::with_document_number(layer, 0);
    delivery.project = number;

    jobs::JobRequest<LayerReloadOutcome> request;
    request.label = std::string(layer_reload_label);
    request.sources = {jobs::JobSource{jobs::JobSourceKind::ProjectDesign, number, project->design.change_counter}};
    request.work = [path = *project->path](const std::atomic<bool>& cancel, JobProgress&) {
        return reload_layer_for_revert_job(path, cancel);
    };
    // The snapshot can be large; it is moved once into the callback and handed over on the first delivery.
    auto held = std::make_shared<std::optional<LayerReloadDelivery>>(std::move(delivery));
    request.apply = [held](App& a, Result<LayerReloadOutcome> result) {
        if (!*held) return;
        LayerReloadDelivery taken = std::move(**held);
        held->reset();
        apply_layer_reload_result(a, std::move(taken), std::move(result));
    };
    jobs::start_job(app, std::move(request), app.view.window);
    return {};
}

void apply_layer_reload_result(App& app, LayerReloadDelivery delivery, Result<LayerReloadOutcome> result) {
    using logging::MessageLevel;
    if (!result) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Could not reload layer from disk: {}",
                                  result.error().chain());
        return;
    }
    model::ProjectDocument* old = find_project(app, delivery.project);
    if (!old) return;

    const DesignDatabase& current = old->design;
    std::unordered_set<ObjectId> hidden_locals;
    for (ObjectId id : current.hidden_objects) hidden_locals.insert(model::with_document_number(id, 0));

    auto rebuilt = load_design_document(result->path, std::move(result->saved_design));
    if (!rebuilt) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Could not restore layer from project: {}",
                                  rebuilt.error().chain());
        return;
    }
    model::ProjectDocument replacement = std::move(*rebuilt);
    for (const LayerSnapshot& snapshot : delivery.kept_layers)
        for (const auto& [position, object] : snapshot.objects) model::raise_next_object_id_past(replacement.design, object.id());
    // An object moved from a kept layer onto the reverted one since the save is neither in that layer's
    // present content nor in the reverted layer's saved content; discarding the reverted layer's changes
    // sends it back to where the file has it rather than losing it. (An object has one layer, so none of
    // these ids is in a kept snapshot.)
    const std::unordered_set<ObjectId> returning(delivery.reverted_objects.begin(), delivery.reverted_objects.end());
    for (const LayerSnapshot& snapshot : delivery.kept_layers)
        put_back(replacement.design, snapshot, hidden_locals, returning);
    drop_layers_deleted_since_save(replacement.design, delivery);
    if (auto valid = model::validate_design_database(replacement.design); !valid) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Could not restore layer from project: {}",
                                  std::move(valid.error()).context("invalid project document").chain());
        return;
    }
    // The project's own texts are not layer content: they stay as they are, and the file's notices still
    // guard a rewrite of the file.
    replacement.design.name = current.name;
    replacement.design.coordinate_reference_system = current.coordinate_reference_system;
    replacement.design.units = current.units;
    replacement.rewrite_warnings = old->rewrite_warnings;
    replacement.rewrite_confirmed = old->rewrite_confirmed;

    // The restored project takes a fresh runtime number, so that results computed for the old one are stale.
    auto number = take_document_number(app);
    if (!number) {
        logging::log_user_message(MessageLevel::Warning, file_log_target, "Could not restore layer from project: {}",
                                  number.error().chain());
        return;
    }
    replacement.document_number = *number;

    const bool was_active = active_document(app) == old;
    if (was_active) reset_interaction_state(app);
    jobs::withdraw_project_design_jobs(app, delivery.project);
    model::clear_edit_history(app.edit_history);

    model::apply_document_number(replacement.design, replacement.document_number);

    replacement.loaded_layers.clear();
    replacement.object_hash_cache.clear();
    replacement.dirty_cache.reset();
    replacement.changed_layers_cache.reset();
    // Withdrawing jobs does not move the documents, but look the old one up again all the same.
    old = find_project(app, delivery.project);
    if (!old) return;
    for (const Layer& layer : replacement.design.layers) {
        const bool was_loaded = std::any_of(old->loaded_layers.begin(), old->loaded_layers.end(),
                                            [&](LayerId id) { return model::local_id(id) == model::local_id(layer.id); });
        if (was_loaded) replacement.loaded_layers.insert(layer.id);
    }
    *old = std::move(replacement);

    if (was_active) {
        app.session.active_layer.reset();
        if (delivery.active_layer) {
            for (const Layer& layer : old->design.layers) {
                if (model::local_id(layer.id) == *delivery.active_layer) {
                    app.session.active_layer = layer.id;
                    break;
                }
            }
        }
    }
    app.items.scene_fingerprint_cache.reset();
    refresh_selection_state(app);
    logging::log_user_message(MessageLevel::Info, file_log_target, "Discarded changes to layer '{}'",
                              delivery.layer_name);
}

}  // namespace vantric::app::commands::projects
