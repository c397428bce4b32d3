/*
 * Routes each dataset command to the function that carries it out. `execute` offers the command to
 * a fixed row of group functions; each switches on the kind and answers with a status if the kind
 * is its own, or with an empty optional if not. Small edits run at once, while creations and
 * surface cuts start a background job and close their dialog only if the start succeeded. The
 * groups take the command by reference and may move parts out of its payload, so a command can be
 * executed only once.
 */
#include "app/commands/datasets/dataset_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/block_model_commands.h"
#include "app/commands/datasets/block_model_jobs.h"
#include "app/commands/datasets/contour_generation.h"
#include "app/commands/datasets/drill_hole_commands.h"
#include "app/commands/datasets/point_cloud_commands.h"
#include "app/commands/datasets/raster_commands.h"
#include "app/commands/datasets/triangulation_creation.h"
#include "app/commands/datasets/triangulation_edits.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/dispatch.h"
#include "app/commands/small_commands.h"
#include "logging/activity.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app::commands::datasets {
namespace {

using K = CommandKind;

// The five load requests: the dataset must still be in the App's list. A stale id is only a warning, so the
// command still succeeds.
template <typename List>
void load_dataset(App& app, List& list, std::uint64_t id, std::string_view missing, bool resets_view_caches) {
    auto* entry = find_dataset(list, id);
    if (!entry) {
        logging::log_user_text(logging::MessageLevel::Warning, commands_log_target, std::string(missing));
        return;
    }
    // Loading here means raising the flag on an entry already in the list; nothing is read from
    // disk in this step.
    entry->header.loaded = true;
    // The renderer pointer can be null, in which case there are no view caches to reset.
    if (resets_view_caches && app.view.renderer) rendering::graphics::reset_dataset_view_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

// A dialog closes once its handler succeeded; on failure it stays open with its fields.
Status close_on_success(bool& open, Status handler_status) {
    // The status is passed on unchanged, so the caller still sees why the dialog stayed open.
    // Success means that the handler accepted the request; for a background job the result comes
    // later.
    if (handler_status) open = false;
    return handler_status;
}

// Loading a dataset, one request for each kind.
std::optional<Status> execute_dataset_load(App& app, Command& command) {
    switch (command.kind()) {
        // Rasters are the one kind that passes false and so keeps the view caches; the other four
        // reset them.
        case K::LoadRaster:
            load_dataset(app, app.datasets.rasters, payload_of<K::LoadRaster>(command).id.value,
                         "That raster no longer belongs to the active project", false);
            return Status{};
        case K::LoadPointCloud:
            load_dataset(app, app.datasets.point_clouds, payload_of<K::LoadPointCloud>(command).id.value,
                         "That point cloud no longer belongs to the active project", true);
            return Status{};
        case K::LoadTriangulation:
            load_dataset(app, app.datasets.triangulations, payload_of<K::LoadTriangulation>(command).id.value,
                         "That triangulation no longer belongs to the active project", true);
            return Status{};
        case K::LoadBlockModel:
            load_dataset(app, app.datasets.block_models, payload_of<K::LoadBlockModel>(command).id.value,
                         "That block model no longer belongs to the active project", true);
            return Status{};
        case K::LoadDrillHoles:
            load_dataset(app, app.datasets.drill_holes, payload_of<K::LoadDrillHoles>(command).id.value,
                         "That drillhole dataset no longer belongs to the active project", true);
            return Status{};
        // An empty optional means "not one of mine" and lets `execute` go on to the next group. It
        // differs from a failed status, which is an answer and ends the search.
        default: return std::nullopt;
    }
}

// Rasters: unloading, locking, showing, removing and draping them.
std::optional<Status> execute_raster_command(App& app, Command& command) {
    switch (command.kind()) {
        case K::UnloadRaster: {
            const auto id = payload_of<K::UnloadRaster>(command).id;
            // An id that matches no raster changes no flag and still succeeds; unlike a load, it
            // logs no warning.
            for (auto& raster : app.datasets.rasters)
                if (raster.id == id) raster.header.loaded = false;
            app.view.redraw_requested = true;
            return Status{};
        }
        case K::SetRasterLock: {
            const auto id = payload_of<K::SetRasterLock>(command).id;
            // Works as a toggle: `erase` returns how many entries it removed. A locked raster
            // gives 1 and stays unlocked; an unlocked one gives 0 and is inserted.
            if (!app.items.locked_rasters.erase(id)) app.items.locked_rasters.insert(id);
            app.view.redraw_requested = true;
            return Status{};
        }
        case K::SetRasterVisibility:
            toggle_raster_visibility(app, payload_of<K::SetRasterVisibility>(command).id);
            return Status{};
        case K::RemoveRaster: remove_raster(app, payload_of<K::RemoveRaster>(command).id); return Status{};
        // Draping can be refused, so its own status is returned; the handlers that are followed by
        // `Status{}` have no failure to report.
        case K::DrapeRaster: return drape_raster_on_triangulations(app, payload_of<K::DrapeRaster>(command).id);
        case K::UndrapeRaster:
            detach_raster_from_triangulations(app, payload_of<K::UndrapeRaster>(command).id);
            return Status{};
        // Carries no raster id: what to clear is worked out by the handler from the App.
        case K::ClearTriangulationRaster: return clear_triangulation_raster(app);
        default: return std::nullopt;
    }
}

// Point clouds: closing, removing and showing them.
std::optional<Status> execute_point_cloud_command(App& app, Command& command) {
    // None of these handlers' outcomes is looked at, so each request that reaches this group
    // counts as a success.
    switch (command.kind()) {
        case K::ClosePointCloud:
            close_point_cloud(app, payload_of<K::ClosePointCloud>(command).id);
            return Status{};
        case K::RemovePointCloud:
            remove_point_cloud(app, payload_of<K::RemovePointCloud>(command).id);
            return Status{};
        case K::SetPointCloudVisibility:
            toggle_point_cloud_visibility(app, payload_of<K::SetPointCloudVisibility>(command).id);
            return Status{};
        default: return std::nullopt;
    }
}

// Block models: choosing, closing, removing and showing them, and how they are coloured and clipped.
std::optional<Status> execute_block_model_command(App& app, Command& command) {
    switch (command.kind()) {
        case K::SelectBlockModel:
            select_block_model(app, payload_of<K::SelectBlockModel>(command).id);
            return Status{};
        case K::UnloadBlockModel:
            close_block_model(app, payload_of<K::UnloadBlockModel>(command).id);
            return Status{};
        case K::RemoveBlockModel:
            remove_block_model(app, payload_of<K::RemoveBlockModel>(command).id);
            return Status{};
        // A flip despite the kind's name: no wanted state is passed on, so sending the command
        // twice restores the first state.
        case K::SetBlockModelVisibility:
            toggle_block_model_visibility(app, payload_of<K::SetBlockModelVisibility>(command).id);
            return Status{};
        case K::SetBlockModelColorRamp: {
            // Taken by non-const reference so that the ramp can be moved out; the id is a separate
            // member and stays readable in the same call.
            auto& p = payload_of<K::SetBlockModelColorRamp>(command);
            set_block_variable_colours(app, p.id, std::move(p.ramp));
            return Status{};
        }
        case K::ResetBlockModelColorRamp:
            reset_block_variable_colours(app, payload_of<K::ResetBlockModelColorRamp>(command).id);
            return Status{};
        case K::SetBlockModelClipBox: {
            const auto& p = payload_of<K::SetBlockModelClipBox>(command);
            // The box is optional, and an empty one is a valid request: it removes the clip box.
            set_block_model_clip_box(app, p.id, p.box);
            return Status{};
        }
        case K::SetBlockModelVariable: {
            auto& p = payload_of<K::SetBlockModelVariable>(command);
            // The one block-model request here whose handler can fail, for instance when the model
            // is no longer in the list. Success means that the decode was started, not that its
            // values are there.
            return set_block_model_colour_variable(app, p.id, std::move(p.variable));
        }
        default: return std::nullopt;
    }
}

// Drill holes: closing, removing and showing the datasets, and how they are coloured.
std::optional<Status> execute_drill_hole_command(App& app, Command& command) {
    // Needed for one case only, the choice of dataset in the display dialog; the others act on the
    // datasets.
    auto& dialogs = app.dialogs;
    switch (command.kind()) {
        case K::CloseDrillHoles:
            close_drill_hole_collection(app, payload_of<K::CloseDrillHoles>(command).id);
            return Status{};
        case K::RemoveDrillHoles:
            remove_drill_hole_collection(app, payload_of<K::RemoveDrillHoles>(command).id);
            return Status{};
        case K::SetDrillHoleVisibility:
            toggle_drill_hole_visibility(app, payload_of<K::SetDrillHoleVisibility>(command).id);
            return Status{};
        case K::ColorDrillHoles: {
            auto& p = payload_of<K::ColorDrillHoles>(command);
            set_drill_hole_colour_field(app, p.id, std::move(p.field));
            return Status{};
        }
        case K::SetDrillHoleColorPreset: {
            const auto& p = payload_of<K::SetDrillHoleColorPreset>(command);
            set_drill_hole_colour_preset(app, p.id, p.preset);
            return Status{};
        }
        case K::SetDrillHoleColorStops: {
            const auto& p = payload_of<K::SetDrillHoleColorStops>(command);
            set_drill_hole_colour_stops(app, p.id, p.stops);
            return Status{};
        }
        case K::SetDrillHoleCategoryColors: {
            auto& p = payload_of<K::SetDrillHoleCategoryColors>(command);
            // The colours are moved because the command is not used again, whereas the stops and
            // the preset above are read through a const reference.
            set_drill_hole_category_colours(app, p.id, std::move(p.colors));
            return Status{};
        }
        case K::SelectDrillHoleDataset:
            // Changes dialog state alone: the id is not looked up here, so whoever reads it has to
            // cope with one that names no dataset.
            dialogs.drill_hole_display_dataset = payload_of<K::SelectDrillHoleDataset>(command).id;
            return Status{};
        default: return std::nullopt;
    }
}

// Triangulations: the current one, showing, unloading, removing and colouring them.
std::optional<Status> execute_triangulation_command(App& app, Command& command) {
    switch (command.kind()) {
        case K::SetActiveTriangulation:
            // Goes to a toggle, so repeating the command does not simply confirm the same current
            // triangulation.
            toggle_triangulation_selection(app, payload_of<K::SetActiveTriangulation>(command).id);
            return Status{};
        case K::SetTriangulationVisibility:
            toggle_triangulation_visibility(app, payload_of<K::SetTriangulationVisibility>(command).id);
            return Status{};
        case K::UnloadTriangulation:
            unload_triangulation(app, payload_of<K::UnloadTriangulation>(command).id);
            return Status{};
        case K::RemoveTriangulation:
            delete_triangulation(app, payload_of<K::RemoveTriangulation>(command).id);
            return Status{};
        case K::SetTriangulationColor: {
            const auto& p = payload_of<K::SetTriangulationColor>(command);
            // The id goes to the handler unchecked and no status comes back, so this request
            // reports success in each case.
            set_triangulation_color(app, p.id, p.color);
            return Status{};
        }
        default: return std::nullopt;
    }
}

// The point-cloud TIN dialog's fields, in the builder's own terms.
triangulation::TerrainTinSettings terrain_tin_settings(TerrainTinSettings fields) {
    // Two types share the name: the unqualified one holds the dialog's fields, the one from
    // `triangulation` is what the builder reads. A field added to either needs a line here, or it
    // stays at its default.
    triangulation::TerrainTinSettings settings;
    settings.output_name = std::move(fields.name);
    settings.max_edge = fields.max_edge_length;
    // The mode says which budget counts, yet both numbers are copied below. With
    // `budget_by_percentage` set, a percentage of 10 and a vertex count of 5000 both arrive,
    // together with the mode `Percentage`.
    settings.budget_mode = fields.budget_by_percentage ? triangulation::TinBudgetMode::Percentage
                                                       : triangulation::TinBudgetMode::VertexCount;
    settings.percentage = fields.percentage;
    settings.vertex_count = fields.vertex_count;
    settings.fill_holes_distance = fields.fill_holes;
    settings.candidate_detail = fields.candidate_detail;
    settings.sampling = fields.adaptive ? triangulation::TinSamplingMethod::AdaptiveQuadtree
                                        : triangulation::TinSamplingMethod::UniformGrid;
    return settings;
}

// The requests that build a new dataset in the background; their dialogs close only when the handler succeeded.
std::optional<Status> execute_dataset_creation(App& app, Command& command) {
    const K kind = command.kind();
    auto& dialogs = app.dialogs;
    switch (kind) {
        case K::CreateKrigedBlockModel:
            // The payload itself is moved into the start function, so nothing may read it from the
            // command afterwards.
            return close_on_success(dialogs.kriging.open,
                                    start_ordinary_kriging(app, std::move(payload_of<K::CreateKrigedBlockModel>(command))));
        case K::CreateOreTriangulation: {
            auto& p = payload_of<K::CreateOreTriangulation>(command);
            // Checked before the cast because the mode arrives as a plain number: 0, 1 and 2 pass,
            // and 3 would give an enum value that no filter has. This return goes past
            // `close_on_success`, so the dialog stays open.
            if (p.filter.mode > 2) return fail("Unknown ore filter {}", p.filter.mode);
            const auto filter = static_cast<model::block_model::OreFilter>(p.filter.mode);
            // Only "Between" reads the second bound; the others carry a copy of the first.
            const double second = filter == model::block_model::OreFilter::Between ? p.filter.high : p.filter.low;
            return close_on_success(dialogs.ore_triangulation.open,
                                    start_ore_mesh_build(app, p.id, std::move(p.variable), filter,
                                                         std::move(p.output_name), p.filter.low, second));
        }
        case K::CreateTriangulation:
        case K::CreateTriangulationWelded:
        case K::GenerateUpperSurface: {
            // Three kinds share one payload type, so it is fetched by type instead of by kind.
            // `std::get` throws if the payload holds something else.
            auto& p = std::get<payload::TriangulationRequest>(command.payload());
            const bool upper = kind == K::GenerateUpperSurface;
            // The kind decides first: the welded kind welds whatever the payload says, the plain
            // kind does not weld even if `p.weld` is set, and only the upper surface follows the
            // field.
            const bool weld = kind == K::CreateTriangulationWelded || (upper && p.weld);
            // Only the number 1 selects a closed solid; any other value falls back to an open
            // surface.
            const auto type = p.surface_type == 1 ? triangulation::SurfaceType::SolidClosed
                                                  : triangulation::SurfaceType::Surface;
            return close_on_success(dialogs.create_triangulation.open,
                                    start_triangulation_creation(app, std::move(p.name), std::move(p.objects), type,
                                                                 weld, upper));
        }
        case K::CreatePointCloudTin: {
            auto& p = payload_of<K::CreatePointCloudTin>(command);
            // The id is read and the settings are moved in the same call, which is fine because
            // they are separate members.
            return close_on_success(dialogs.terrain_tin.open,
                                    start_point_cloud_tin(app, p.id, terrain_tin_settings(std::move(p.settings))));
        }
        case K::GenerateContours:
            return close_on_success(dialogs.contours.open,
                                    start_contour_generation(app, std::move(payload_of<K::GenerateContours>(command).settings)));
        default: return std::nullopt;
    }
}

// The requests that cut, trim or merge surfaces into a new one in the background; their dialogs close only when
// the handler succeeded.
std::optional<Status> execute_surface_cut(App& app, Command& command) {
    // Each case below turns the dialog's plain values into the cutter's terms, starts the job and
    // lets the start's status decide about the dialog.
    auto& dialogs = app.dialogs;
    switch (command.kind()) {
        case K::ClipSurfaceByPolyline: {
            auto& p = payload_of<K::ClipSurfaceByPolyline>(command);
            // The dialog's flag becomes a named mode here, so the job code does not have to know
            // what true stood for.
            const auto mode = p.keep_inside ? triangulation_editing::cuts::PolylineClipMode::KeepInside
                                            : triangulation_editing::cuts::PolylineClipMode::KeepOutside;
            return close_on_success(dialogs.clip_surface.open,
                                    start_clip_by_polyline(app, std::move(p.output_name), p.surface, p.boundary, mode));
        }
        case K::SliceTriangulationByZ: {
            auto& p = payload_of<K::SliceTriangulationByZ>(command);
            // The bounds go on in the order minimum, maximum, and are not compared here; a refusal
            // by the start function keeps the dialog open for correction.
            return close_on_success(dialogs.slice_by_z.open,
                                    start_z_range_slice(app, std::move(p.output_name), p.surface, p.z_min, p.z_max));
        }
        case K::TrimToTopology: {
            auto& p = payload_of<K::TrimToTopology>(command);
            // A set flag keeps what lies at or above the reference, a cleared one what lies at or
            // below it. `p.surface` is the one trimmed and `p.reference` the one it is measured
            // against.
            const auto side = p.side ? triangulation_editing::cuts::TrimSide::AtOrAbove
                                     : triangulation_editing::cuts::TrimSide::AtOrBelow;
            return close_on_success(dialogs.trim_to_topology.open,
                                    start_trim_to_topology(app, std::move(p.output_name), p.surface, p.reference, side));
        }
        case K::CutTopologyWithPitShell: {
            auto& p = payload_of<K::CutTopologyWithPitShell>(command);
            // The topology goes first and the pit shell second; the two play different parts, so
            // the order must be kept.
            return close_on_success(dialogs.cut_pit_shell.open,
                                    start_pit_shell_cut(app, std::move(p.output_name), p.topology, p.pit_shell));
        }
        case K::MergeShellIntoTopology: {
            auto& p = payload_of<K::MergeShellIntoTopology>(command);
            // The last two arguments are separate choices handed on as they are; unloading the
            // sources is left to the merge, since at this point it has only been requested.
            return close_on_success(dialogs.merge_shell.open,
                                    start_merge_shell_into_topology(app, std::move(p.output_name), p.topology, p.solid,
                                                                    p.two_entities, p.unload_sources));
        }
        default: return std::nullopt;
    }
}

}  // namespace

// Takes the command by value, so the groups can move names, ramps and lists out of it without
// touching the caller's copy.
Status execute(App& app, Command command) {
    expect_domain(command, CommandDomain::Datasets);
    using Group = std::optional<Status> (*)(App&, Command&);
    // No kind appears in two groups, so the order does not affect the result. A new group must be
    // added to this table, or its kinds end in `not_available`.
    static constexpr Group groups[] = {execute_dataset_load,         execute_raster_command,
                                       execute_point_cloud_command,  execute_block_model_command,
                                       execute_drill_hole_command,   execute_triangulation_command,
                                       execute_dataset_creation,     execute_surface_cut};
    // The test asks whether the group gave an answer, not whether the answer was a success, so a
    // failed status is returned as well. A group that does not know the kind leaves the payload
    // untouched, so the next one receives the command whole.
    for (const Group group : groups)
        if (auto status = group(app, command)) return std::move(*status);
    // Reached when all the groups returned an empty optional, that is, for a kind that none of
    // their switches lists.
    return not_available(command.kind());
}

}  // namespace vantric::app::commands::datasets
