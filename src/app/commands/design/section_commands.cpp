/*
 * Changes locks and visibility for one item or for a whole explorer section. The section number is
 * compared with ItemKind to choose the state to change: layer locks and layer flags for designs, a
 * separate lock set for rasters, item locks for the other datasets. The toggle and section
 * commands edit these sets and flags first and call refresh_selection_state last, so that the
 * locked set is derived from the finished state. set_item_locked does not refresh, which leaves
 * that to its caller.
 */
#include "app/commands/design/section_commands.h"

#include <string_view>

#include "app/app_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"

namespace vantric::app::commands::design {
namespace {

constexpr std::string_view section_log_target = "Vantric::app::commands::section";
// Indexed by the same section number that is compared with ItemKind, so the order here must follow
// that enumeration.
constexpr std::string_view section_names[] = {"Designs", "Triangulations", "Rasters", "Point Clouds", "Block Models",
                                              "Drill Holes"};

// A number past the last section reads as "Unknown" instead of indexing beyond the array.
std::string_view section_name(std::uint8_t section) { return section < 6 ? section_names[section] : "Unknown"; }

template <typename List>
void append_loaded_keys(const List& list, std::vector<model::ItemKey>& keys) {
    for (const auto& entry : list)
        if (entry.header.loaded) keys.push_back(model::item_key(entry.id));
}

// Sets the visible flag of every loaded entry; a change is a change of the project's saved state.
template <typename List>
std::size_t set_entries_visible(List& list, bool visible) {
    std::size_t count = 0;
    for (auto& entry : list) {
        // Entries already in the wanted state keep their revision, so the count returned is the
        // number of real changes.
        if (!entry.header.loaded || entry.visible == visible) continue;
        entry.visible = visible;
        ++entry.header.revision;
        ++count;
    }
    return count;
}

}  // namespace

// The explicit set remembers locks put on single items, while locked_items is the set that picking
// and editing consult. Both are written so that the lock holds even before the next refresh. A
// locked item also leaves the selection.
void set_item_locked(App& app, model::ItemKey key, bool lock) {
    if (lock) {
        app.items.explicitly_locked_items.insert(key);
        app.items.locked_items.insert(key);
        app.items.selection.erase(key);
    } else {
        app.items.explicitly_locked_items.erase(key);
        app.items.locked_items.erase(key);
    }
}

void toggle_item_lock(App& app, model::ItemKey key) {
    set_item_locked(app, key, !app.items.locked_items.contains(key));
    refresh_selection_state(app);
}

std::vector<model::LayerId> loaded_layer_ids(const App& app) {
    std::vector<model::LayerId> ids;
    if (const auto* project = active_document(app))
        for (const auto& layer : project->design.layers)
            if (project->loaded_layers.contains(layer.id)) ids.push_back(layer.id);
    return ids;
}

std::vector<model::ItemKey> section_item_keys(const App& app, std::uint8_t section) {
    std::vector<model::ItemKey> keys;
    const LoadedDatasets& d = app.datasets;
    switch (static_cast<model::ItemKind>(section)) {
        case model::ItemKind::Triangulation: append_loaded_keys(d.triangulations, keys); break;
        case model::ItemKind::PointCloud: append_loaded_keys(d.point_clouds, keys); break;
        case model::ItemKind::BlockModel: append_loaded_keys(d.block_models, keys); break;
        case model::ItemKind::DrillHole: append_loaded_keys(d.drill_holes, keys); break;
        // Designs and Rasters end here as well as unknown numbers, since their locks are kept by
        // layer and by raster id.
        default: break;
    }
    return keys;
}

void set_section_locked(App& app, std::uint8_t section, bool lock) {
    std::size_t count = 0;
    auto& items = app.items;
    if (section == static_cast<std::uint8_t>(model::ItemKind::Design)) {
        for (const auto id : loaded_layer_ids(app)) {
            if (lock) {
                // A failed insert means the layer was locked before, so it is not counted again.
                if (!items.locked_layers.insert(id).second) continue;
                // A locked layer must not stay the active one.
                if (app.session.active_layer == id) app.session.active_layer.reset();
                ++count;
            } else if (items.locked_layers.erase(id) > 0) {
                ++count;
            }
        }
        if (!lock) {
            // Single objects locked one by one are unlocked too; the layers still locked lock theirs again
            // when the locked set is derived anew below.
            const auto design_key = [](const model::ItemKey& key) { return key.kind == model::EntityKind::DesignObject; };
            std::erase_if(items.explicitly_locked_items, design_key);
            std::erase_if(items.locked_items, design_key);
            // The locked set was just edited by hand, so the cached fingerprint no longer
            // describes it and is dropped before the refresh.
            items.lock_fingerprint_cache.reset();
        }
    } else if (section == static_cast<std::uint8_t>(model::ItemKind::Raster)) {
        for (const auto& raster : app.datasets.rasters) {
            if (!raster.header.loaded) continue;
            // Both branches yield whether the set changed: locking three loaded rasters of which
            // one is locked already counts 2.
            if (lock ? items.locked_rasters.insert(raster.id).second : items.locked_rasters.erase(raster.id) > 0) ++count;
        }
    } else {
        for (const auto key : section_item_keys(app, section)) {
            // Has to be read before set_item_locked, after which the item's state equals lock and
            // nothing would be counted.
            if (items.locked_items.contains(key) != lock) ++count;
            set_item_locked(app, key, lock);
        }
    }
    logging::log_user_message(logging::MessageLevel::Info, section_log_target, "{} {} item(s) in {}", lock ? "Locked" : "Unlocked",
                              count, section_name(section));
    refresh_selection_state(app);
}

void set_section_visible(App& app, std::uint8_t section, bool visible) {
    std::size_t count = 0;
    bool datasets_changed = false;
    if (section == static_cast<std::uint8_t>(model::ItemKind::Design)) {
        if (auto* project = active_document(app)) {
            auto& design = project->design;
            for (const auto id : loaded_layer_ids(app)) {
                // Dereferenced without a test because loaded_layer_ids takes its ids from this
                // same layer list.
                model::Layer& layer = *model::find_design_layer(design, id);
                if (layer.visible == visible) continue;
                layer.visible = visible;
                ++design.change_counter;
                ++count;
            }
            // Revealing the section also brings back objects hidden one by one. They share one new
            // sequence number: with the counter at 41 and two hidden objects, both get 42. The
            // numbers are written before the set is cleared, as it is what names them. These
            // objects are not part of the logged count.
            if (visible && !design.hidden_objects.empty()) {
                ++design.change_counter;
                for (const auto id : design.hidden_objects) design.object_change_sequence[id] = design.change_counter;
                design.hidden_objects.clear();
            }
        }
    } else {
        LoadedDatasets& d = app.datasets;
        switch (static_cast<model::ItemKind>(section)) {
            case model::ItemKind::Triangulation: count = set_entries_visible(d.triangulations, visible); break;
            case model::ItemKind::Raster: count = set_entries_visible(d.rasters, visible); break;
            case model::ItemKind::PointCloud: count = set_entries_visible(d.point_clouds, visible); break;
            case model::ItemKind::BlockModel: count = set_entries_visible(d.block_models, visible); break;
            case model::ItemKind::DrillHole: count = set_entries_visible(d.drill_holes, visible); break;
            default: break;
        }
        datasets_changed = count > 0;
    }
    // Hides on single items are lifted too, or those items would stay hidden although their entry
    // is visible. Hiding a section leaves that set alone.
    if (visible)
        for (const auto key : section_item_keys(app, section)) app.items.hidden_items.erase(key);
    // Only a flipped dataset flag marks the project here; design changes are noted through the
    // design's own change counter.
    if (datasets_changed) model::mark_project_changed(app.session.projects, app.session.active_project);
    logging::log_user_message(logging::MessageLevel::Info, section_log_target, "{} {} item(s) in {}", visible ? "Revealed" : "Hid",
                              count, section_name(section));
    refresh_selection_state(app);
}

}  // namespace vantric::app::commands::design
