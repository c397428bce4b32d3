// What one frame reads of the application: the active project's design and datasets, the item sets, the view
// settings and flags, and the drawing tools' previews. The application builds it for every redraw from its own
// state and lends it for the duration of `render_frame`; the renderer never holds on to it.
//
// The interface run of the frame is a seam: the application hands in the step that builds its interface and
// records its pass, and the frame calls it at its place in the sequence.
//
// Interface thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/block_model/loaded_block_model.h"
#include "model/design_database.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/item_refs.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/raster/loaded_raster.h"
#include "model/triangulation/loaded_triangulation.h"
#include "model/vector_math.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"
#include "rendering/graphics/camera.h"
#include "rendering/scene/editor_overlay.h"
#include "rendering/scene/scene_state.h"

namespace vantric::rendering::graphics {

struct SceneRenderer;
struct FrameInputs;

using scene::EditedText;
using scene::ItemKeySet;
using scene::SceneItemSets;

// The values of the view that change the picture but are not part of any dataset.
struct SceneViewSettings {
    std::array<float, 4> background{0.016807375f, 0.025186857f, 0.036889445f, 1.0f};  // linear RGBA
    bool show_xy_grid = true;
    bool debug_chunk_coloring = false;
    bool show_wireframes = false;
    bool show_points = true;
    bool x_ray = false;
    std::uint32_t block_model_interaction_resolution_divisor = 1;
    bool block_model_boundary_highlights = true;
    float block_model_edge_width = 1.0f;  // pixels
};

// The slice panel's values while the vertical slice view is on.
struct SlicePanelValues {
    double thickness = 10.0;
    double move_speed = 10.0;
    double turn_speed_degrees = 45.0;  // degrees per second
};

// The docked top-down preview of the slice view, as the interface asks for it: its size in physical pixels,
// the offset of its centre from the slice's centre in world units and its zoom factor (larger shows less).
struct TopDownPreviewRequest {
    std::uint32_t width = 160, height = 160;
    std::array<double, 2> pan{0.0, 0.0};
    double zoom = 1.0;
};

// What the drawing tools show before it is part of the scene; the clip range is widened to keep it in view.
struct ToolPreviews {
    std::span<const model::Vec3> placed_vertices;  // the active line or polyline tool's points so far
    std::optional<model::Vec3> cursor_point;       // the 3-D cursor's world point
    bool finish_prompt = false;                    // the line tools ask whether to finish open or closed
    std::optional<model::Vec3> circle_centre;      // the circle tool's centre, once placed
    std::string_view circle_radius_text;
    bool batter_berm_open = false;
    std::span<const std::vector<model::Vec3>> batter_berm_previews;
    // The points the measure tools and the slice line have marked, and the cursor's point when their line runs
    // to it: drawn over the scene, they may lie on a working plane far from it.
    std::vector<model::Vec3> marked_points;
};

// What the interface run of a frame reports back to the frame.
struct InterfaceRun {
    // When the interface wants the next frame: zero for at once, none for never.
    std::optional<std::chrono::nanoseconds> repaint_delay;
    // The 3-D view's rectangle on the surface as laid out this frame (physical pixels), when the interface has one.
    std::optional<ViewportRect> viewport;
    // The interface changed what the scene shows in a way no fingerprint sees: rebuild and record it again.
    bool scene_invalidated = false;
};

// The interface of the frame. `run` builds the frame's interface (its commands stay with the implementer),
// submits its own upload command buffers to the renderer's queue, and records its pass over the scene into the
// encoder through the surface's non-sRGB view.
class InterfaceStep {
public:
    virtual ~InterfaceStep() = default;
    virtual InterfaceRun run(SceneRenderer& renderer, const FrameInputs& inputs,
                             platform::gpu::CommandEncoder& encoder, const platform::gpu::TextureView& interface_view) = 0;
};

struct FrameInputs {
    // The active project's design store and its revision; none without an open project.
    const model::DesignDatabase* design = nullptr;
    std::uint64_t design_revision = 0;
    std::span<const model::triangulation::LoadedTriangulation> triangulations;
    std::span<const model::block_model::LoadedBlockModel> block_models;
    std::span<const model::drill_hole::DrillHoleCollection> drill_holes;
    std::span<const model::point_cloud::LoadedPointCloud> point_clouds;
    std::span<const model::raster::LoadedRaster> rasters;

    SceneItemSets items;
    const ItemKeySet* dialog_pick_items = nullptr;  // items a dialog is picking from
    std::optional<model::ObjectId> hovered_object;
    std::optional<EditedText> edited_text;

    SceneViewSettings settings;
    double vertical_exaggeration = 1.0;         // any value; the frame clamps it
    std::optional<SlicePanelValues> slice;      // present while the slice view is on
    std::optional<TopDownPreviewRequest> top_down_preview;  // present while the slice view's preview is docked
    double working_plane_elevation = 0.0;
    bool fly_mode = false;
    // The camera has motion or navigation input to work off.
    bool camera_moving = false;
    ToolPreviews tools;
    // What the editor overlay and the dynamic scene stream draw of the tools' state. The frame fills in the
    // overlay's view (design, origin, scale, view-projection and viewport) itself.
    scene::EditorOverlayInputs overlay;
    scene::DynamicSceneInputs dynamic;

    // The frame's interface; none draws no interface.
    InterfaceStep* interface = nullptr;
    // The project-state snapshot the interface reads (opaque to the renderer).
    std::shared_ptr<const void> document;
};

}  // namespace vantric::rendering::graphics
