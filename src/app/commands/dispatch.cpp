#include "app/commands/dispatch.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/activity_labels.h"
#include "app/commands/small_commands.h"
#include "app/commands/undo_redo.h"
#include "app/exit_flow.h"
#include "app/selection_refresh.h"
#include "app/settings_update.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app::commands {
namespace {

using K = CommandKind;

template <typename List>
auto* find_entry(List& list, std::uint64_t id) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id.value == id; });
    return found == list.end() ? nullptr : &*found;
}

void warn(std::string_view text) {
    logging::log_user_text(logging::MessageLevel::Warning, commands_log_target, std::string(text));
}

// The five load requests: the dataset must still be in the App's list.
template <typename List>
void load_dataset(App& app, List& list, std::uint64_t id, std::string_view missing, bool resets_view_caches) {
    auto* entry = find_entry(list, id);
    if (!entry) {
        warn(missing);
        return;
    }
    entry->loaded = true;
    if (resets_view_caches && app.renderer) rendering::graphics::reset_dataset_view_caches(*app.renderer);
    app.redraw_requested = true;
}

template <typename List>
std::optional<std::string> name_in(const List& list, std::uint64_t id) {
    for (const auto& e : list)
        if (e.id.value == id) return e.name;
    return std::nullopt;
}

// The item's current name in the active project.
std::optional<std::string> find_project_item_name(const App& app, const model::DatasetRef& item) {
    using R = model::DatasetRef;
    if (const auto* layer = std::get_if<R::Layer>(&item.value)) {
        const auto* project = active_document(app);
        const auto* found = project ? model::find_design_layer(project->design, layer->id) : nullptr;
        return found ? std::optional<std::string>(found->name) : std::nullopt;
    }
    if (const auto* r = std::get_if<R::Triangulation>(&item.value)) return name_in(app.triangulations, r->id.value);
    if (const auto* r = std::get_if<R::Raster>(&item.value)) return name_in(app.rasters, r->id.value);
    if (const auto* r = std::get_if<R::PointCloud>(&item.value)) return name_in(app.point_clouds, r->id.value);
    if (const auto* r = std::get_if<R::BlockModel>(&item.value)) return name_in(app.block_models, r->id.value);
    if (const auto* r = std::get_if<R::DrillHole>(&item.value)) return name_in(app.drill_holes, r->id.value);
    return std::nullopt;
}

const LoadedTriangulation* active_triangulation(const App& app) {
    if (!app.current_triangulation) return nullptr;
    for (const auto& t : app.triangulations)
        if (t.id == *app.current_triangulation) return &t;
    return nullptr;
}

// The default output name from the active triangulation's name; empty without one.
std::string active_output_name(const App& app, std::string_view suffix) {
    const auto* t = active_triangulation(app);
    return t ? default_output_name(t->name, suffix) : std::string();
}

void set_slice_preview_detached(App& app, bool detached) {
    app.slice_preview_detached = detached && app.slice_view_active;
    app.preview_cursor_position.reset();
    app.preview_middle_drag = false;
    if (!app.slice_preview_detached && app.renderer) app.renderer->top_down_preview.reset();
    app.redraw_requested = true;
}

void open_move_to_axis_value(App& app, std::uint8_t axis) {
    static constexpr const char* letters[] = {"X", "Y", "Z"};
    std::vector<model::ObjectId> ids;
    for (const auto& key : app.selection)
        if (key.kind == model::EntityKind::DesignObject) ids.push_back(model::ObjectId{key.id});
    if (ids.empty()) {
        logging::log_user_message(logging::MessageLevel::Warning, commands_log_target,
                                  "Select one or more objects before setting {}", letters[std::min<int>(axis, 2)]);
        return;
    }
    std::sort(ids.begin(), ids.end());
    double value = app.working_elevation;
    if (axis != 2) {
        const auto* project = active_document(app);
        value = design_object_anchor_coordinate(project ? model::find_design_object(project->design, ids.front()) : nullptr,
                                                axis);
    }
    app.dialogs.axis_value_dialog = AxisValueDialogState{std::move(ids), value, axis};
}

void open_ore_triangulation_dialog(App& app) {
    auto& dialog = app.dialogs.ore_triangulation;
    dialog.open = true;
    std::optional<model::BlockModelId> chosen = app.current_block_model;
    if (!chosen && !app.block_models.empty()) chosen = app.block_models.front().id;
    dialog.block_model = chosen;
    if (!chosen) return;
    const auto* model = find_entry(app.block_models, chosen->value);
    if (!model) return;
    dialog.variable = default_numeric_variable_name(std::nullopt, *model).value_or("");
    const std::string stem = file_stem_of_name(model->name);
    dialog.output_name = fmt::format("{} Ore", stem.empty() ? model->name : stem);
}

void open_contours_dialog(App& app) {
    auto& dialog = app.dialogs.contours;
    dialog.open = true;
    dialog.automatic_name = true;
    dialog.surface = app.current_triangulation;
    dialog.z_range.reset();
    if (const auto* t = active_triangulation(app)) {
        // The new layer follows the surface while the automatic-name flag that opening just set holds.
        if (dialog.open && dialog.automatic_name)
            dialog.new_layer_name = fmt::format("{} Contours", file_stem_of_name(t->name));
    } else {
        dialog.new_layer_name = "Surface Contours";
    }
}

// A dialog closes once its handler succeeded; on failure it stays open with its fields.
std::optional<Error> close_on_success(bool& open, std::optional<Error> handler_error) {
    if (!handler_error) open = false;
    return handler_error;
}

std::optional<Error> to_optional(Status status) {
    if (status) return std::nullopt;
    return std::move(status.error());
}

}  // namespace

Error not_available(CommandKind kind) { return Error::format("{} is not available yet", command_name(kind)); }

std::optional<Error> execute_command(App& app, Command command) {
    const K kind = command.kind();
    if (requires_open_project(kind) && !active_document(app))
        return Error("Create or open a project before importing, drawing, or generating data");

    auto& dialogs = app.dialogs;
    switch (kind) {
        // View and preview.
        case K::SetSlicePreviewDetached: set_slice_preview_detached(app, command.get<payload::Flag>().on); return {};
        case K::DismissStartScreen: app.start_screen_dismissed = true; return {};
        case K::SetStandardView:
            if (app.slice_view_active || !app.renderer) return {};
            return not_available(kind);
        case K::CloseContextMenu: app.viewport_context_menu_open = false; return {};

        // Datasets.
        case K::LoadRaster:
            load_dataset(app, app.rasters, command.get<payload::Raster>().id.value,
                         "That raster no longer belongs to the active project", false);
            return {};
        case K::LoadPointCloud:
            load_dataset(app, app.point_clouds, command.get<payload::PointCloud>().id.value,
                         "That point cloud no longer belongs to the active project", true);
            return {};
        case K::LoadTriangulation:
            load_dataset(app, app.triangulations, command.get<payload::Triangulation>().id.value,
                         "That triangulation no longer belongs to the active project", true);
            return {};
        case K::LoadBlockModel:
            load_dataset(app, app.block_models, command.get<payload::BlockModel>().id.value,
                         "That block model no longer belongs to the active project", true);
            return {};
        case K::LoadDrillHoles:
            load_dataset(app, app.drill_holes, command.get<payload::DrillHole>().id.value,
                         "That drillhole dataset no longer belongs to the active project", true);
            return {};
        case K::UnloadRaster: {
            const auto id = command.get<payload::Raster>().id;
            for (auto& raster : app.rasters)
                if (raster.id == id) raster.loaded = false;
            app.redraw_requested = true;
            return {};
        }
        case K::SetRasterLock: {
            const auto id = command.get<payload::Raster>().id;
            if (!app.locked_rasters.erase(id)) app.locked_rasters.insert(id);
            app.redraw_requested = true;
            return {};
        }
        case K::SelectDrillHoleDataset: dialogs.drill_hole_display_dataset = command.get<payload::DrillHole>().id; return {};
        case K::ClearTriangulationRaster: return to_optional(clear_triangulation_raster(app));
        case K::HideSelection: hide_selection(app); return {};

        // Confirmations and the exit.
        case K::RequestExit: request_exit(app); return {};
        case K::CancelExit:
            app.deferred_exit = false;
            app.deferred_exit_after_save = false;
            app.exit_confirmation_open = false;
            return {};
        case K::CloseProject: dialogs.close_confirmation_open = false; return not_available(kind);
        case K::CancelCloseProject:
            dialogs.pending_close.reset();
            dialogs.close_confirmation_open = false;
            return {};
        case K::UpdateSettings: return to_optional(save_settings(app, command.get<payload::Settings>().settings));

        // Layers, deletion and renaming.
        case K::RequestDeleteLayer: {
            const auto id = command.get<payload::Layer>().id;
            activate_layer_project(app, id);
            const auto* project = active_document(app);
            const auto* layer = project ? model::find_design_layer(project->design, id) : nullptr;
            if (layer) {
                dialogs.pending_layer_deletion = std::make_pair(id, layer->name);
            } else {
                dialogs.pending_layer_deletion.reset();
            }
            return {};
        }
        case K::RequestDeleteItem: {
            auto item = command.get<payload::Dataset>().item;
            if (auto name = find_project_item_name(app, item)) {
                dialogs.pending_item_deletion = PendingItemDeletion{std::move(item), std::move(*name)};
            } else {
                dialogs.pending_item_deletion.reset();
            }
            return {};
        }
        case K::BeginRenameItem: {
            auto item = command.get<payload::Dataset>().item;
            if (const auto* layer = std::get_if<model::DatasetRef::Layer>(&item.value)) activate_layer_project(app, layer->id);
            std::string name = find_project_item_name(app, item).value_or("");
            dialogs.rename_dialog = RenameDialogState{std::move(item), std::move(name)};
            return {};
        }
        case K::RenameItem: {
            auto& rename = command.get<payload::Rename>();
            std::optional<Error> error;
            if (const auto* layer = std::get_if<model::DatasetRef::Layer>(&rename.item.value)) {
                activate_layer_project(app, layer->id);
                rename_design_layer(app, layer->id, std::move(rename.name));
            } else {
                error = not_available(kind);
            }
            dialogs.rename_dialog.reset();
            return error;
        }
        case K::DeleteLayer:
        case K::DuplicateLayer:
        case K::SelectLayerObjects:
            activate_layer_project(app, command.get<payload::Layer>().id);
            return not_available(kind);

        // Tools and selection.
        case K::CancelChamfer:
            app.tool_picks.chamfer_first.reset();
            app.tool_picks.chamfer_second.reset();
            app.tool_picks.chamfer_click_pending = false;
            app.active_tool = ToolKind::None;
            if (app.renderer) app.renderer->scene_changed = true;
            app.redraw_requested = true;
            return {};
        case K::OpenMoveToAxisValue: open_move_to_axis_value(app, command.get<payload::Axis>().axis); return {};
        case K::Undo: undo_or_redo(app, true); return {};
        case K::Redo: undo_or_redo(app, false); return {};

        // Surface and model dialogs.
        case K::OpenCreateTriangulationDialog: {
            auto& d = dialogs.create_triangulation;
            d.open = true;
            app.selection.clear();
            app.hovered_surfaces.clear();
            d.conflict_problems.clear();
            d.position_problems.clear();
            d.name = "Surface";
            return {};
        }
        case K::OpenTerrainTinDialog: {
            auto& d = dialogs.terrain_tin;
            d.open = true;
            if (!d.point_cloud || !find_entry(app.point_clouds, d.point_cloud->value))
                d.point_cloud = app.point_clouds.empty() ? std::nullopt
                                                         : std::optional<model::PointCloudId>(app.point_clouds.front().id);
            if (trim_unicode_whitespace(to_valid_utf8(d.name)).empty()) d.name = "Surface";
            return {};
        }
        case K::OpenClipSurfaceDialog: {
            auto& d = dialogs.clip_surface;
            d.open = true;
            dialogs.closed_polyline_pick = false;
            d.keep_inside = false;
            d.automatic_name = true;
            dialogs.status_hint.reset();
            app.hovered_surfaces.clear();
            d.surface = app.current_triangulation;
            dialogs.picked_boundary.reset();
            dialogs.boundary_label.clear();
            d.output_name = active_output_name(app, "Clipped");
            return {};
        }
        case K::PickClipBoundary:
            dialogs.closed_polyline_pick = true;
            dialogs.status_hint.reset();
            app.hovered_polyline.reset();
            refresh_selection_state(app);
            return {};
        case K::OpenSliceByZDialog: {
            auto& d = dialogs.slice_by_z;
            d.open = true;
            d.automatic_name = true;
            d.surface = app.current_triangulation;
            const auto* t = active_triangulation(app);
            if (t && t->mesh) {
                d.z_min = t->mesh->bounds().min.z;
                d.z_max = t->mesh->bounds().max.z;
            } else {
                d.z_min = 0.0;
                d.z_max = 100.0;
            }
            d.output_name = active_output_name(app, "Sliced");
            return {};
        }
        case K::OpenTrimToTopologyDialog: {
            auto& d = dialogs.trim_to_topology;
            d.open = true;
            d.keep_above = false;
            d.automatic_name = true;
            d.reference_topology = app.current_triangulation;
            d.surface_to_trim.reset();
            d.output_name.clear();
            return {};
        }
        case K::OpenCutPitShellDialog: {
            auto& d = dialogs.cut_pit_shell;
            d.open = true;
            d.automatic_name = true;
            d.topology = app.current_triangulation;
            d.pit_shell.reset();
            d.output_name = active_output_name(app, "Cut");
            return {};
        }
        case K::OpenMergeShellDialog: {
            auto& d = dialogs.merge_shell;
            d.open = true;
            d.automatic_name = true;
            d.two_entities = false;
            d.unload_sources = true;
            d.topology = app.current_triangulation;
            d.solid.reset();
            d.output_name = active_output_name(app, "With Shell");
            return {};
        }
        case K::OpenContoursDialog: open_contours_dialog(app); return {};
        case K::OpenOreTriangulationDialog: open_ore_triangulation_dialog(app); return {};

        // The handlers of these create their outputs; their dialogs close only when the handler succeeded.
        case K::CreateKrigedBlockModel: return close_on_success(dialogs.kriging.open, not_available(kind));
        case K::CreateOreTriangulation: return close_on_success(dialogs.ore_triangulation.open, not_available(kind));
        case K::ClipSurfaceByPolyline: return close_on_success(dialogs.clip_surface.open, not_available(kind));
        case K::SliceTriangulationByZ: return close_on_success(dialogs.slice_by_z.open, not_available(kind));
        case K::TrimToTopology: return close_on_success(dialogs.trim_to_topology.open, not_available(kind));
        case K::CutTopologyWithPitShell: return close_on_success(dialogs.cut_pit_shell.open, not_available(kind));
        case K::MergeShellIntoTopology: return close_on_success(dialogs.merge_shell.open, not_available(kind));
        case K::GenerateContours: return close_on_success(dialogs.contours.open, not_available(kind));

        default:
            return not_available(kind);
    }
}

void drain_commands(App& app, std::vector<Command> commands) {
    if (commands.empty()) return;
    for (auto& command : commands) {
        if (auto label = command_activity_label(command)) {
            const std::uint64_t id = logging::start_activity(std::move(*label));
            std::optional<Error> error;
            {
                logging::CurrentActivityScope scope(id);
                error = execute_command(app, std::move(command));
            }
            logging::finish_activity(id, error ? &*error : nullptr);
        } else if (auto error = execute_command(app, std::move(command))) {
            logging::log_user_message(logging::MessageLevel::Error, commands_log_target, "Command failed: {}",
                                      error->chain());
        }
    }
    commands.clear();
    commands.shrink_to_fit();
    app.redraw_requested = true;
}

}  // namespace vantric::app::commands
