/*
 * Two kinds of helper live here: operations that change the App's state, and functions that only
 * compute a name, a coordinate or a vector. The first kind looks its item up by id, returns early
 * when the item is gone or there is nothing to do, and otherwise changes the stored entry in
 * place. A changed dataset entry gets a higher revision and its project is marked as changed,
 * whereas a layer rename goes through the edit history. The second kind reads only its arguments
 * and answers unusable input with a fallback value or an empty optional.
 */
#include "app/commands/small_commands.h"

#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "model/polyline_circle.h"
#include "model/block_model/block_variable_data.h"
#include "model/edit_history.h"
#include "model/edit_record.h"

namespace vantric::app::commands {
namespace {

// Compared with a squared length below, so the cut-off for the length itself is about 1.5e-8.
constexpr double epsilon = 2.220446049250313e-16;
constexpr std::string_view rename_log_target = "Vantric::app::commands::rename";

using model::block_model::is_numeric_block_type;

// Returns a pointer to the element inside the list, not to a copy, so callers edit the stored
// entry through it. An unknown id gives null.
template <typename List>
auto* find_by_id(List& list, std::uint64_t id) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id.value == id; });
    return found == list.end() ? nullptr : &*found;
}

// Hides one dataset entry through its own flag; true when it was visible.
template <typename Entry>
bool hide_entry(Entry* entry) {
    // An entry that is absent or already hidden keeps its revision and reports no change, so
    // hiding it twice does not mark the project as changed again.
    if (!entry || !entry->visible) return false;
    entry->visible = false;
    ++entry->header.revision;
    return true;
}

// The order of the arguments matters: swapping them flips the sign. x cross y gives z.
std::array<double, 3> cross(std::array<double, 3> a, std::array<double, 3> b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length_squared(std::array<double, 3> v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// Normalised, or none when the result is not finite.
std::optional<std::array<double, 3>> normalised(std::array<double, 3> v) {
    // A zero vector needs no test of its own: 0/0 gives NaN, which the finite check turns into an
    // empty result.
    const double length = std::sqrt(length_squared(v));
    const std::array<double, 3> n{v[0] / length, v[1] / length, v[2] / length};
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) return std::nullopt;
    return n;
}

// Unicode letters and numbers by the C library's UTF-8 character classes.
bool is_letter_or_number(char32_t c, bool numbers) {
    // Created once, on the first call, and kept for the life of the process. Naming the locale
    // explicitly makes the answer independent of the locale the process has set. If it cannot be
    // created, no character counts as a letter or number.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) return false;
    const auto w = static_cast<wint_t>(c);
    if (iswalpha_l(w, utf8)) return true;
    return numbers && iswalnum_l(w, utf8);
}


}  // namespace

// Design objects are hidden through the design's set of hidden ids, datasets through the flag on
// each entry, so the selection is walked once for each.
void hide_selection(App& app) {
    const ItemKeySet selection = app.items.selection;
    bool design_changed = false, dataset_changed = false;
    if (auto* project = active_document(app)) {
        auto& design = project->design;
        for (const auto& key : selection) {
            if (key.kind != model::EntityKind::DesignObject) continue;
            const model::ObjectId id{key.id};
            if (!model::find_design_object(design, id)) continue;
            // Only an object that was not yet hidden advances the counter. With the counter at 7,
            // two newly hidden objects get the sequence numbers 8 and 9.
            if (design.hidden_objects.insert(id).second) {
                ++design.change_counter;
                design.object_change_sequence[id] = design.change_counter;
            }
            // Set for an already hidden object too, so the selection state is still refreshed.
            design_changed = true;
        }
    }
    LoadedDatasets& d = app.datasets;
    for (const auto& key : selection) {
        switch (key.kind) {
            // `|=` evaluates its right side even when the flag is already true. Writing
            // `dataset_changed || hide_entry(...)` would stop hiding after the first entry.
            case model::EntityKind::Triangulation: dataset_changed |= hide_entry(find_by_id(d.triangulations, key.id)); break;
            case model::EntityKind::BlockModel: dataset_changed |= hide_entry(find_by_id(d.block_models, key.id)); break;
            case model::EntityKind::DrillHole: dataset_changed |= hide_entry(find_by_id(d.drill_holes, key.id)); break;
            case model::EntityKind::PointCloud: dataset_changed |= hide_entry(find_by_id(d.point_clouds, key.id)); break;
            case model::EntityKind::DesignObject: break;
        }
    }
    if (dataset_changed) model::mark_project_changed(app.session.projects, app.session.active_project);
    for (const auto& key : selection) app.items.hidden_items.erase(key);
    if (design_changed || dataset_changed) refresh_selection_state(app);
}

// The first project that holds the layer wins. Nothing happens, not even a redraw, when that
// project is already active or when none holds the layer.
void activate_layer_project(App& app, model::LayerId layer) {
    for (std::size_t i = 0; i < app.session.projects.size(); ++i) {
        const auto& layers = app.session.projects[i].design.layers;
        if (std::none_of(layers.begin(), layers.end(), [&](const model::Layer& l) { return l.id == layer; })) continue;
        if (app.session.active_project == i) return;
        switch_active_project_keeping_tool(app, i);
        if (app.view.renderer) app.view.renderer->frame_state_stale = true;
        app.view.redraw_requested = true;
        return;
    }
}

Status clear_triangulation_raster(App& app) {
    if (!app.datasets.current_triangulation) return fail("Select a triangulation first");
    auto* entry = find_by_id(app.datasets.triangulations, app.datasets.current_triangulation->value);
    // The current id is stored apart from the list, so it can be set while no entry carries it.
    if (!entry) return fail("The active triangulation is no longer loaded");
    if (entry->raster_texture_id) {
        // Drops only the triangulation's reference; the raster's own entry is not touched. A
        // triangulation without a raster also counts as success, but leaves its revision and the
        // project's changed state alone.
        entry->raster_texture_id.reset();
        ++entry->header.revision;
        model::mark_project_changed(app.session.projects, app.session.active_project);
    }
    app.view.redraw_requested = true;
    return {};
}

void rename_design_layer(App& app, model::LayerId layer_id, std::string new_name) {
    auto* project = active_document(app);
    if (!project) return;
    model::Layer* layer = model::find_design_layer(project->design, layer_id);
    // The same name returns here, so it leaves no empty step in the undo history.
    if (!layer || layer->name == new_name) return;
    // The store always holds every layer, loaded or not, so the rename is an edit like any other: undo finds
    // the layer whether or not it is loaded then, and the rest of the history stays.
    if (project->loaded_layers.contains(layer_id)) {
        // Renaming a loaded layer also makes it the active one. A layer that is not loaded must
        // not stay active, so the other branch clears it.
        app.session.active_layer = layer_id;
    } else if (app.session.active_layer == layer_id) {
        app.session.active_layer.reset();
    }
    // The record takes the former name from the layer before the edit is applied, and holds both
    // names so that the rename can be undone.
    model::apply_and_record_edit(app.edit_history, project->design,
                                 model::EditRecord::RenameLayer{layer->name, std::move(new_name), layer_id});
}

namespace {

template <typename List>
std::optional<std::string> name_in(const List& list, std::uint64_t id) {
    const auto* entry = find_by_id(list, id);
    return entry ? std::optional<std::string>(entry->name) : std::nullopt;
}

// Renames the entry of that id within its list; the other entries' names are the taken ones.
template <typename List>
void rename_entry(App& app, List& list, std::uint64_t id, const std::string& requested) {
    // Unlike a layer rename, this changes the entry directly and records nothing in the edit
    // history.
    auto* entry = find_by_id(list, id);
    if (!entry) {
        logging::log_user_message(logging::MessageLevel::Warning, rename_log_target,
                                  "That item no longer belongs to the active project");
        return;
    }
    if (entry->name == requested) return;
    // The entry's own name does not count as taken; only the other entries of the same list do.
    const auto taken = [&](const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id.value != id && e.name == name; });
    };
    std::string unique = requested;
    // Each candidate is built from the requested name, not from the previous candidate. If other
    // entries hold "Pit" and "Pit (2)", a request for "Pit" gives "Pit (3)".
    for (std::uint64_t counter = 2; taken(unique); ++counter) unique = fmt::format("{} ({})", requested, counter);
    const std::string former = std::exchange(entry->name, unique);
    ++entry->header.revision;
    if (unique == requested) {
        logging::log_user_message(logging::MessageLevel::Info, rename_log_target, "Renamed '{}' to '{}'", former, unique);
    } else {
        logging::log_user_message(logging::MessageLevel::Info, rename_log_target,
                                  "Renamed '{}' to '{}' ('{}' is already taken)", former, unique, requested);
    }
    model::mark_project_changed(app.session.projects, app.session.active_project);
    app.view.redraw_requested = true;
}

}  // namespace

// A layer is looked up in the active project only, a dataset in the lists shared by the whole App.
// The name is returned as a copy, so it stays valid after a later rename.
std::optional<std::string> find_project_item_name(const App& app, const model::DatasetRef& item) {
    using R = model::DatasetRef;
    if (const auto* layer = std::get_if<R::Layer>(&item.value)) {
        const auto* project = active_document(app);
        const auto* found = project ? model::find_design_layer(project->design, layer->id) : nullptr;
        return found ? std::optional<std::string>(found->name) : std::nullopt;
    }
    const LoadedDatasets& d = app.datasets;
    if (const auto* r = std::get_if<R::Triangulation>(&item.value)) return name_in(d.triangulations, r->id.value);
    if (const auto* r = std::get_if<R::Raster>(&item.value)) return name_in(d.rasters, r->id.value);
    if (const auto* r = std::get_if<R::PointCloud>(&item.value)) return name_in(d.point_clouds, r->id.value);
    if (const auto* r = std::get_if<R::BlockModel>(&item.value)) return name_in(d.block_models, r->id.value);
    if (const auto* r = std::get_if<R::DrillHole>(&item.value)) return name_in(d.drill_holes, r->id.value);
    return std::nullopt;
}

void rename_project_item(App& app, const model::DatasetRef& item, std::string_view name) {
    using R = model::DatasetRef;
    const std::string requested = trimmed(name, IllFormedUtf8::repair);
    if (requested.empty()) return;
    LoadedDatasets& d = app.datasets;
    // The reference holds one alternative at a time, so at most one of these tests matches. A
    // layer matches none and is left unchanged.
    if (const auto* r = std::get_if<R::Triangulation>(&item.value)) rename_entry(app, d.triangulations, r->id.value, requested);
    if (const auto* r = std::get_if<R::Raster>(&item.value)) rename_entry(app, d.rasters, r->id.value, requested);
    if (const auto* r = std::get_if<R::PointCloud>(&item.value)) rename_entry(app, d.point_clouds, r->id.value, requested);
    if (const auto* r = std::get_if<R::BlockModel>(&item.value)) rename_entry(app, d.block_models, r->id.value, requested);
    if (const auto* r = std::get_if<R::DrillHole>(&item.value)) rename_entry(app, d.drill_holes, r->id.value, requested);
}

// Keeps the name only if the model has a numeric variable called that; a hidden variable still
// qualifies.
std::optional<std::string> existing_numeric_variable_name(const std::optional<std::string>& name,
                                                          const LoadedBlockModel& model) {
    if (!name) return std::nullopt;
    for (const auto& variable : model.content.variables)
        if (is_numeric_block_type(variable.type_name) && variable.name == *name) return name;
    return std::nullopt;
}

std::optional<std::string> default_numeric_variable_name(const std::optional<std::string>& name,
                                                         const LoadedBlockModel& model) {
    // A given name is passed through without a look at the model; `existing_numeric_variable_name`
    // is the function that checks it. Without a name, the first numeric variable that is not
    // hidden is chosen.
    if (name) return name;
    for (const auto& variable : model.content.variables)
        if (is_numeric_block_type(variable.type_name) && !variable.hidden) return variable.name;
    return std::nullopt;
}

// Zero also stands for "no anchor": a null object, an axis above 2, an empty polyline or another
// kind of object. The caller cannot tell it from a real coordinate of 0.
double design_object_anchor_coordinate(const model::DesignObject* object, std::uint8_t axis) {
    if (!object || axis > 2) return 0.0;
    const auto pick = [axis](const model::Vec3& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    if (const auto* point = object->get_if<model::DesignObject::Point>()) return pick(point->pos);
    if (const auto* line = object->get_if<model::DesignObject::Polyline>())
        return line->verts.empty() ? 0.0 : pick(line->verts.front().pos);
    if (const auto* text = object->get_if<model::DesignObject::Text>()) return pick(text->pos);
    return 0.0;
}

std::string default_export_file_name(std::string_view item_name) {
    std::string name = trimmed(item_name, IllFormedUtf8::repair);
    for (char& c : name)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    name = trimmed(name, IllFormedUtf8::repair);
    return name.empty() ? "layer" : name;
}

std::string default_drawing_file_name(const model::plot::DrawingDialogState& dialog) {
    std::string source = trimmed(dialog.title, IllFormedUtf8::repair);
    if (source.empty()) source = trimmed(dialog.subtitle, IllFormedUtf8::repair);
    if (source.empty()) source = "plot";
    // Each character is mapped on its own and runs of "_" are not merged: "Pit 5 (North)" becomes
    // "pit_5__north_", and the file name is "pit_5__north.png".
    std::string stem;
    for (std::size_t i = 0; i < source.size();) {
        const auto decoded = decode_utf8(source, i);
        const char32_t c = decoded ? decoded->value : replacement_character;
        // A byte that does not decode still advances by one, so the loop reaches the end.
        i += decoded ? decoded->length : 1;
        // The range test comes first because `std::isalpha` accepts only values that fit an
        // unsigned char.
        if (c < 0x80 && std::isalpha(static_cast<unsigned char>(c))) {
            stem += ascii_lower(static_cast<char>(c));
        } else if (c >= '0' && c <= '9') {
            stem += static_cast<char>(c);
        } else if (c < 0xAA) {
            stem += '_';
        } else if (is_letter_or_number(c, c > 0xB1)) {
            // Letters outside ASCII are kept as they are, without lowering their case.
            append_utf8(stem, c);
        } else {
            stem += '_';
        }
    }
    const auto first = stem.find_first_not_of('_');
    if (first == std::string::npos) return "plot.png";
    // Only outer underscores are cut: "_a_" has its first and last other character at 1, so one
    // character is kept.
    stem = stem.substr(first, stem.find_last_not_of('_') - first + 1);
    return stem + ".png";
}

std::optional<model::Vec3> circle_centre_of_polyline(const std::vector<model::PolyVertex>& vertices, bool closed) {
    return model::circle_centre_of_polyline(vertices, closed);
}

// Builds a sideways vector from v and u, then crosses it with v, which removes the part of u that
// lies along v. For v = (1,0,0) and u = (1,0,1), the sideways vector is (0,-1,0) and the result
// (0,0,1).
std::array<double, 3> perpendicular_up_vector(std::array<double, 3> v, std::array<double, 3> u) {
    std::array<double, 3> s = cross(v, u);
    if (length_squared(s) > epsilon) {
        s = *normalised(s);
    } else {
        // Reached when u is zero or parallel to v. The z axis serves as substitute unless v itself
        // is close to it, where the cross product would nearly vanish again. For v = u = (0,0,1),
        // the y axis is used and the result is (0,1,0).
        const std::array<double, 3> axis = std::abs(v[2]) > 0.9 ? std::array<double, 3>{0, 1, 0}
                                                                 : std::array<double, 3>{0, 0, 1};
        s = normalised(cross(v, axis)).value_or(std::array<double, 3>{1, 0, 0});
    }
    // A zero v ends here with u returned as given, not normalised.
    return normalised(cross(s, v)).value_or(u);
}

// Only the last extension goes: "data/pit.v2.omf" gives "pit.v2". A name such as ".omf" is all
// stem and stays whole.
std::string file_stem_of_name(std::string_view name) {
    const std::filesystem::path path{std::string(name)};
    return to_valid_utf8(path.stem().native());
}

std::string default_output_name(std::string_view name, std::string_view suffix) {
    const std::string stem = trimmed(file_stem_of_name(name), IllFormedUtf8::repair);
    // "pit.omf" with the suffix "copy" gives "pit copy". With a blank stem, the name comes back
    // untrimmed and without the suffix.
    if (stem.empty()) return std::string(name);
    return stem + " " + std::string(suffix);
}

}  // namespace vantric::app::commands
