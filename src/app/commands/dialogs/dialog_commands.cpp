/*
 * Carries out the commands that open dialogs and applies the viewport picks that fill them. The
 * openers write starting values into app.dialogs, mostly from the current triangulation or block
 * model, and leave the actual operation to other code. A surface pick is held as a pending target:
 * apply_surface_pick writes the picked id into the matching dialog input and then ends the pick
 * through cancel_surface_pick. Each dialog's automatic_name flag decides whether its output name
 * follows the chosen surface, so openers set it before a name is derived.
 */
#include "app/commands/dialogs/dialog_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/design/insert_points.h"
#include "app/commands/command_table.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/datasets/engineering_drawing.h"
#include "app/commands/dialogs/kriging_dialog_commands.h"
#include "app/commands/dispatch.h"
#include "app/commands/small_commands.h"
#include "app/selection_refresh.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "model/design_database.h"

namespace vantric::app::commands::dialogs {
namespace {

using K = CommandKind;

// Null both when nothing is current and when the current id is no longer in the list, so callers
// test one result for both cases. The pointer goes into the dataset list and is meant for
// immediate use.
const LoadedTriangulation* active_triangulation(const App& app) {
    if (!app.datasets.current_triangulation) return nullptr;
    for (const auto& t : app.datasets.triangulations)
        if (t.id == *app.datasets.current_triangulation) return &t;
    return nullptr;
}

// The default output name from the active triangulation's name; empty without one.
std::string active_output_name(const App& app, std::string_view suffix) {
    const auto* t = active_triangulation(app);
    return t ? default_output_name(t->name, suffix) : std::string();
}

// Opens the "Delete Layer" confirmation in the layer's own project; nothing shows when no project holds it.
void request_delete_layer(App& app, model::LayerId id) {
    // Has to come first: the layer is then looked up in the active document, which this call may
    // change.
    activate_layer_project(app, id);
    const auto* project = active_document(app);
    const auto* layer = project ? model::find_design_layer(project->design, id) : nullptr;
    if (layer) {
        app.dialogs.pending_layer_deletion = std::make_pair(id, layer->name);
    } else {
        // Drops an earlier request too, so a failed one cannot leave the confirmation showing
        // another layer.
        app.dialogs.pending_layer_deletion.reset();
    }
}

// The name is read while the reference is still intact, and only then are both moved into the
// pending deletion. An item without a name clears any pending deletion.
void request_delete_item(App& app, model::DatasetRef item) {
    if (auto name = find_project_item_name(app, item)) {
        app.dialogs.pending_item_deletion = PendingItemDeletion{std::move(item), std::move(*name)};
    } else {
        app.dialogs.pending_item_deletion.reset();
    }
}

// Unlike a deletion, a rename opens even when no name is found, with an empty text. For a layer
// its own project is made active before the name lookup.
void begin_rename_item(App& app, model::DatasetRef item) {
    if (const auto* layer = std::get_if<model::DatasetRef::Layer>(&item.value)) activate_layer_project(app, layer->id);
    std::string name = find_project_item_name(app, item).value_or("");
    app.dialogs.rename_dialog = RenameDialogState{std::move(item), std::move(name)};
}

// Only design objects can be moved to an axis value; the dialog starts at the working elevation for Z and at
// the first object's coordinate for X or Y.
void open_move_to_axis_value(App& app, std::uint8_t axis) {
    static constexpr const char* letters[] = {"X", "Y", "Z"};
    std::vector<model::ObjectId> ids;
    for (const auto& key : app.items.selection)
        if (key.kind == model::EntityKind::DesignObject) ids.push_back(model::ObjectId{key.id});
    if (ids.empty()) {
        // The index is capped at 2 so that it stays inside the three letters.
        logging::log_user_message(logging::MessageLevel::Warning, commands_log_target,
                                  "Select one or more objects before setting {}", letters[std::min<int>(axis, 2)]);
        return;
    }
    // Sorting makes the starting value independent of the order of the selection: with objects 12,
    // 5 and 9 selected, the X or Y value comes from object 5.
    std::sort(ids.begin(), ids.end());
    double value = app.tools.working_elevation;
    if (axis != 2) {
        const auto* project = active_document(app);
        value = design_object_anchor_coordinate(project ? model::find_design_object(project->design, ids.front()) : nullptr,
                                                axis);
    }
    app.dialogs.axis_value_dialog = AxisValueDialogState{std::move(ids), value, axis};
}

// The user picks the input objects in the viewport while the dialog is open, so the selection starts empty.
// The surface type stays: every close resets it.
void open_create_triangulation_dialog(App& app) {
    auto& d = app.dialogs.create_triangulation;
    d.open = true;
    app.items.selection.clear();
    d.objects.clear();
    d.output_name = "Surface";
    app.items.highlighted_items.clear();
    // Called after the selection and highlights have been emptied, so that the refreshed state
    // reflects both.
    refresh_selection_state(app);
}

// Keeps a point cloud still in the list and a non-blank name chosen earlier; the other settings carry over.
void open_terrain_tin_dialog(App& app) {
    auto& d = app.dialogs.terrain_tin;
    d.open = true;
    const auto& clouds = app.datasets.point_clouds;
    // A remembered cloud is checked against the loaded ones because it may have been removed since
    // the last use. The first cloud replaces it, or nothing when the list is empty.
    if (!d.point_cloud || !find_dataset(clouds, d.point_cloud->value))
        d.point_cloud = clouds.empty() ? std::nullopt : std::optional<model::PointCloudId>(clouds.front().id);
    // A name made only of spaces counts as blank. The text is made valid UTF-8 before the Unicode
    // trim reads it; the stored name itself is not altered unless it is replaced.
    if (trim_unicode_whitespace(to_valid_utf8(d.name)).empty()) d.name = "Surface";
}

// Starts from scratch each time: the boundary, its label and a boundary pick still waiting for a
// click are all dropped, so nothing chosen for an earlier surface carries over.
void open_clip_surface_dialog(App& app) {
    auto& dialogs = app.dialogs;
    auto& d = dialogs.clip_surface;
    d.open = true;
    dialogs.closed_polyline_pick = false;
    d.keep_outside = false;
    d.automatic_name = true;
    dialogs.status_hint.reset();
    app.items.highlighted_items.clear();
    d.surface = app.datasets.current_triangulation;
    dialogs.picked_boundary.reset();
    dialogs.boundary_label.clear();
    d.output_name = active_output_name(app, "Clipped");
}

// The next viewport click on a closed polyline becomes the clip boundary.
void pick_clip_boundary(App& app) {
    app.dialogs.closed_polyline_pick = true;
    app.dialogs.status_hint.reset();
    // A polyline hovered before the pick began does not carry over into it.
    app.tools.hovered_polyline.reset();
    refresh_selection_state(app);
}

// The Z range starts as the active triangulation's, 0 to 100 without one.
void open_slice_by_z_dialog(App& app) {
    auto& d = app.dialogs.slice_by_z;
    d.open = true;
    d.automatic_name = true;
    d.surface = app.datasets.current_triangulation;
    const auto* t = active_triangulation(app);
    // A triangulation that has no mesh also falls back to 0 to 100, since the range is read from
    // the mesh's bounds.
    if (t && t->mesh) {
        d.z_min = t->mesh->bounds().min.z;
        d.z_max = t->mesh->bounds().max.z;
    } else {
        d.z_min = 0.0;
        d.z_max = 100.0;
    }
    d.output_name = active_output_name(app, "Sliced");
}

// The output name follows the surface to trim once it is chosen.
void open_trim_to_topology_dialog(App& app) {
    auto& d = app.dialogs.trim_to_topology;
    d.open = true;
    d.keep_above = false;
    d.automatic_name = true;
    // The current triangulation is taken as the reference and not as the surface to trim. The name
    // belongs to the trimmed surface, so it stays empty until that one is picked.
    d.reference_topology = app.datasets.current_triangulation;
    d.surface_to_trim.reset();
    d.output_name.clear();
}

// The output is named after the topology; picking the pit shell later leaves the name alone. The
// shell is cleared on opening, so the preset topology cannot coincide with a shell chosen last
// time.
void open_cut_pit_shell_dialog(App& app) {
    auto& d = app.dialogs.cut_pit_shell;
    d.open = true;
    d.automatic_name = true;
    d.topology = app.datasets.current_triangulation;
    d.pit_shell.reset();
    d.output_name = active_output_name(app, "Cut");
}

void open_merge_shell_dialog(App& app) {
    auto& d = app.dialogs.merge_shell;
    d.open = true;
    d.automatic_name = true;
    d.two_entities = false;
    // Both options return to their defaults on each opening, whatever was chosen last time.
    d.unload_sources = true;
    d.topology = app.datasets.current_triangulation;
    d.solid.reset();
    d.output_name = active_output_name(app, "With Shell");
}

// The surface, the target layer and the automatic name start afresh; intervals, colours and the Z range
// are those of the last use.
void open_contours_dialog(App& app) {
    auto& dialog = app.dialogs.contours;
    dialog.open = true;
    dialog.surface = app.datasets.current_triangulation;
    dialog.layer.reset();
    // Must be set before the name is updated: update_contour_layer_name returns at once when the
    // flag is off, and a name typed last time would remain.
    dialog.automatic_name = true;
    if (const auto* t = active_triangulation(app)) {
        update_contour_layer_name(app, t->name);
    } else {
        dialog.new_layer_name = "Surface Contours";
    }
}

// The current block model, else the first; its first numeric variable and "{stem} Ore" start the dialog.
void open_ore_triangulation_dialog(App& app) {
    auto& dialog = app.dialogs.ore_triangulation;
    dialog.open = true;
    // The current id is taken without checking that it is still loaded; the lookup below does
    // that. When no model is found the dialog is open all the same, with its variable and output
    // name as they were.
    std::optional<model::BlockModelId> chosen = app.datasets.current_block_model;
    if (!chosen && !app.datasets.block_models.empty()) chosen = app.datasets.block_models.front().id;
    dialog.block_model = chosen;
    if (!chosen) return;
    const auto* model = find_dataset(app.datasets.block_models, chosen->value);
    if (!model) return;
    // The variable the model is coloured by when it is numeric, else its first numeric one.
    dialog.variable = default_numeric_variable_name(existing_numeric_variable_name(model->active_color_variable, *model),
                                                    *model)
                          .value_or("");
    dialog.output_name = ore_triangulation_output_name(model->name);
}

}  // namespace

// The results are string literals, so the returned view stays valid for the whole run. Targets
// without wording of their own, such as the clip, slice and contour surfaces, get the general
// prompt.
std::string_view surface_pick_prompt(SurfacePickTarget target) {
    switch (target) {
        case SurfacePickTarget::TrimReference:
        case SurfacePickTarget::PitShellTopology:
        case SurfacePickTarget::MergeTopology: return "Click the topology in the viewport.";
        case SurfacePickTarget::PitShell: return "Click the pit shell in the viewport.";
        case SurfacePickTarget::MergeSolid: return "Click the pit or stockpile solid in the viewport.";
        default: return "Click the surface in the viewport.";
    }
}

// Ends the pick without touching the dialog's inputs, so a cancelled pick leaves the surface
// chosen before it. It does not refresh the selection state; apply_surface_pick does that itself
// afterwards.
void cancel_surface_pick(App& app) {
    app.dialogs.surface_pick.reset();
    app.dialogs.status_hint.reset();
    app.items.highlighted_items.clear();
}

void apply_surface_pick(App& app, model::TriangulationId id, std::string_view name) {
    auto& d = app.dialogs;
    // A click that arrives when no pick is pending changes nothing.
    if (!d.surface_pick) return;
    using T = SurfacePickTarget;
    const auto target = static_cast<T>(*d.surface_pick);
    // The input, its partner (cleared when it holds the same id), and the output name that follows it.
    auto choose = [&](std::optional<model::TriangulationId>& input, std::optional<model::TriangulationId>* partner,
                      bool automatic, std::string* output, std::string_view suffix) {
        // One surface cannot fill both inputs of a dialog. If the pit shell is 7 and 7 is now
        // picked as topology, the topology becomes 7 and the shell is emptied; an empty partner
        // never matches. The name is rewritten only while it is automatic, which protects a name
        // the user typed.
        input = id;
        if (partner && *partner == id) partner->reset();
        if (output && automatic) *output = default_output_name(name, suffix);
    };
    switch (target) {
        case T::ClipSurface:
            choose(d.clip_surface.surface, nullptr, d.clip_surface.automatic_name, &d.clip_surface.output_name, "Clipped");
            break;
        case T::SliceSurface:
            choose(d.slice_by_z.surface, nullptr, d.slice_by_z.automatic_name, &d.slice_by_z.output_name, "Sliced");
            break;
        // The reference passes no output name, because in this dialog the name follows the surface
        // to trim. The pit shell and the merged solid are handled the same way.
        case T::TrimReference:
            choose(d.trim_to_topology.reference_topology, &d.trim_to_topology.surface_to_trim, false, nullptr, {});
            break;
        case T::TrimTarget:
            choose(d.trim_to_topology.surface_to_trim, &d.trim_to_topology.reference_topology,
                   d.trim_to_topology.automatic_name, &d.trim_to_topology.output_name, "Trimmed");
            break;
        case T::PitShellTopology:
            choose(d.cut_pit_shell.topology, &d.cut_pit_shell.pit_shell, d.cut_pit_shell.automatic_name,
                   &d.cut_pit_shell.output_name, "Cut");
            break;
        case T::PitShell: choose(d.cut_pit_shell.pit_shell, &d.cut_pit_shell.topology, false, nullptr, {}); break;
        case T::MergeTopology:
            choose(d.merge_shell.topology, &d.merge_shell.solid, d.merge_shell.automatic_name, &d.merge_shell.output_name,
                   "With Shell");
            break;
        case T::MergeSolid: choose(d.merge_shell.solid, &d.merge_shell.topology, false, nullptr, {}); break;
        case T::ContourSurface:
            // No check of the automatic flag is needed here, as the update makes it itself.
            d.contours.surface = id;
            update_contour_layer_name(app, name);
            break;
    }
    // Runs for every target, so one click ends the pick; picking another input needs a new
    // request.
    cancel_surface_pick(app);
    refresh_selection_state(app);
}

void close_create_triangulation_dialog(App& app) {
    auto& d = app.dialogs.create_triangulation;
    d.open = false;
    // A box being dragged for the collection goes with the dialog, so its release selects nothing.
    app.tools.overlays.marquee_start.reset();
    app.tools.overlays.marquee_current.reset();
    app.items.highlighted_items.clear();
    // The collected objects, name and type are cleared on closing, and the selection goes with
    // them because it served as the dialog's input list.
    d.objects.clear();
    d.output_name.clear();
    d.surface_type = 0;
    app.items.selection.clear();
    refresh_selection_state(app);
}

void update_contour_layer_name(App& app, std::string_view surface_name) {
    auto& d = app.dialogs.contours;
    // Once the user has typed a layer name, changing the surface no longer replaces it.
    if (!d.automatic_name) return;
    // A stem of " Pit " is trimmed and gives "Pit Contours". When nothing is left after trimming,
    // the result is "Surface Contours", the same name the dialog opens with when there is no
    // active triangulation.
    std::string stem(trim_unicode_whitespace(file_stem_of_name(surface_name)));
    if (stem.empty()) stem = "Surface";
    d.new_layer_name = stem + " Contours";
}

// Drops the picked clip boundary once it is no longer a closed polyline of at least three vertices
// in the active document. Deleting it, opening it or making a project active that does not hold it
// all have this effect, and the boundary has to be picked again.
void check_clip_boundary(App& app) {
    auto& d = app.dialogs;
    if (!d.picked_boundary) return;
    const auto* project = active_document(app);
    const model::DesignObject* object = project ? model::find_design_object(project->design, *d.picked_boundary) : nullptr;
    const auto* line = object ? object->get_if<model::DesignPolyline>() : nullptr;
    if (line && line->closed && line->verts.size() >= 3) return;
    // Compared before the boundary is reset, since afterwards there would be no id to match. A
    // hover on some other polyline is left alone.
    if (app.tools.hovered_polyline == d.picked_boundary) app.tools.hovered_polyline.reset();
    d.picked_boundary.reset();
    d.boundary_label.clear();
}

// Takes the command by value, so item references can be moved out of its payload instead of
// copied. Cases that only open a dialog report success even when there was nothing to show; a kind
// without a case gives not_available.
Status execute(App& app, Command command) {
    expect_domain(command, CommandDomain::Dialogs);
    // Read once at the start, so the default case can still name the kind.
    const K kind = command.kind();
    switch (kind) {
        case K::RequestDeleteLayer: request_delete_layer(app, payload_of<K::RequestDeleteLayer>(command).id); return {};
        case K::RequestDeleteItem:
            request_delete_item(app, std::move(payload_of<K::RequestDeleteItem>(command).item));
            return {};
        case K::BeginRenameItem: begin_rename_item(app, std::move(payload_of<K::BeginRenameItem>(command).item)); return {};
        case K::OpenMoveToAxisValue: open_move_to_axis_value(app, payload_of<K::OpenMoveToAxisValue>(command).axis); return {};
        case K::OpenInsertPointAtElevation: design::open_insert_point_at_elevation(app); return {};
        case K::OpenCreateTriangulationDialog: open_create_triangulation_dialog(app); return {};
        case K::OpenTerrainTinDialog: open_terrain_tin_dialog(app); return {};
        case K::OpenClipSurfaceDialog: open_clip_surface_dialog(app); return {};
        case K::PickClipBoundary: pick_clip_boundary(app); return {};
        case K::OpenSliceByZDialog: open_slice_by_z_dialog(app); return {};
        case K::OpenTrimToTopologyDialog: open_trim_to_topology_dialog(app); return {};
        case K::OpenCutPitShellDialog: open_cut_pit_shell_dialog(app); return {};
        case K::OpenMergeShellDialog: open_merge_shell_dialog(app); return {};
        case K::OpenContoursDialog: open_contours_dialog(app); return {};
        case K::OpenOreTriangulationDialog: open_ore_triangulation_dialog(app); return {};
        case K::OpenEngineeringDrawingDialog: datasets::open_engineering_drawing_dialog(app); return {};
        // Passes on the status of the call, unlike the other cases listed here, which return a
        // plain success.
        case K::FitDrawingScale: return datasets::fit_drawing_scale_to_visible_data(app);
        case K::OpenCreateBlockModelDialog:
            open_create_block_model_dialog(app, payload_of<K::OpenCreateBlockModelDialog>(command).id);
            return {};
        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::dialogs
