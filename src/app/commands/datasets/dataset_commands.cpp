#include "app/commands/datasets/dataset_commands.h"

#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/block_model_commands.h"
#include "app/commands/datasets/drill_hole_commands.h"
#include "app/commands/datasets/point_cloud_commands.h"
#include "app/commands/datasets/raster_commands.h"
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
    entry->header.loaded = true;
    if (resets_view_caches && app.view.renderer) rendering::graphics::reset_dataset_view_caches(*app.view.renderer);
    app.view.redraw_requested = true;
}

// A dialog closes once its handler succeeded; on failure it stays open with its fields.
Status close_on_success(bool& open, Status handler_status) {
    if (handler_status) open = false;
    return handler_status;
}

}  // namespace

Status execute(App& app, Command command) {
    expect_domain(command, CommandDomain::Datasets);
    const K kind = command.kind();
    auto& dialogs = app.dialogs;
    switch (kind) {
        case K::LoadRaster:
            load_dataset(app, app.datasets.rasters, payload_of<K::LoadRaster>(command).id.value,
                         "That raster no longer belongs to the active project", false);
            return {};
        case K::LoadPointCloud:
            load_dataset(app, app.datasets.point_clouds, payload_of<K::LoadPointCloud>(command).id.value,
                         "That point cloud no longer belongs to the active project", true);
            return {};
        case K::LoadTriangulation:
            load_dataset(app, app.datasets.triangulations, payload_of<K::LoadTriangulation>(command).id.value,
                         "That triangulation no longer belongs to the active project", true);
            return {};
        case K::LoadBlockModel:
            load_dataset(app, app.datasets.block_models, payload_of<K::LoadBlockModel>(command).id.value,
                         "That block model no longer belongs to the active project", true);
            return {};
        case K::LoadDrillHoles:
            load_dataset(app, app.datasets.drill_holes, payload_of<K::LoadDrillHoles>(command).id.value,
                         "That drillhole dataset no longer belongs to the active project", true);
            return {};
        case K::UnloadRaster: {
            const auto id = payload_of<K::UnloadRaster>(command).id;
            for (auto& raster : app.datasets.rasters)
                if (raster.id == id) raster.header.loaded = false;
            app.view.redraw_requested = true;
            return {};
        }
        case K::SetRasterLock: {
            const auto id = payload_of<K::SetRasterLock>(command).id;
            if (!app.items.locked_rasters.erase(id)) app.items.locked_rasters.insert(id);
            app.view.redraw_requested = true;
            return {};
        }
        case K::SetRasterVisibility: toggle_raster_visibility(app, payload_of<K::SetRasterVisibility>(command).id); return {};
        case K::RemoveRaster: remove_raster(app, payload_of<K::RemoveRaster>(command).id); return {};
        case K::ClosePointCloud: close_point_cloud(app, payload_of<K::ClosePointCloud>(command).id); return {};
        case K::RemovePointCloud: remove_point_cloud(app, payload_of<K::RemovePointCloud>(command).id); return {};
        case K::SetPointCloudVisibility:
            toggle_point_cloud_visibility(app, payload_of<K::SetPointCloudVisibility>(command).id);
            return {};
        case K::UnloadBlockModel: close_block_model(app, payload_of<K::UnloadBlockModel>(command).id); return {};
        case K::RemoveBlockModel: remove_block_model(app, payload_of<K::RemoveBlockModel>(command).id); return {};
        case K::SetBlockModelVisibility:
            toggle_block_model_visibility(app, payload_of<K::SetBlockModelVisibility>(command).id);
            return {};
        case K::CloseDrillHoles: close_drill_hole_collection(app, payload_of<K::CloseDrillHoles>(command).id); return {};
        case K::RemoveDrillHoles: remove_drill_hole_collection(app, payload_of<K::RemoveDrillHoles>(command).id); return {};
        case K::SetDrillHoleVisibility:
            toggle_drill_hole_visibility(app, payload_of<K::SetDrillHoleVisibility>(command).id);
            return {};
        case K::SelectDrillHoleDataset:
            dialogs.drill_hole_display_dataset = payload_of<K::SelectDrillHoleDataset>(command).id;
            return {};
        case K::ClearTriangulationRaster: return clear_triangulation_raster(app);

        // The handlers of these create their outputs; their dialogs close only when the handler succeeded.
        case K::CreateKrigedBlockModel: return close_on_success(dialogs.kriging.open, not_available(kind));
        case K::CreateOreTriangulation: return close_on_success(dialogs.ore_triangulation.open, not_available(kind));
        case K::ClipSurfaceByPolyline: return close_on_success(dialogs.clip_surface.open, not_available(kind));
        case K::SliceTriangulationByZ: return close_on_success(dialogs.slice_by_z.open, not_available(kind));
        case K::TrimToTopology: return close_on_success(dialogs.trim_to_topology.open, not_available(kind));
        case K::CutTopologyWithPitShell: return close_on_success(dialogs.cut_pit_shell.open, not_available(kind));
        case K::MergeShellIntoTopology: return close_on_success(dialogs.merge_shell.open, not_available(kind));
        case K::GenerateContours: return close_on_success(dialogs.contours.open, not_available(kind));

        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::datasets
