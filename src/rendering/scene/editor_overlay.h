// The two per-frame stroke streams of the 3-D view besides the document: the dynamic scene stream (the
// batter-and-berm preview, drawn into the scene) and the editor overlay (tool previews, rubber bands, measure
// lines, the snap marker, vertex handles and fuse ends, drawn over it). The overlay is rebuilt only while it
// is marked dirty; the dynamic stream every frame while the batter-and-berm tool needs it.
//
// The application's tool state reaches this code as plain inputs; what the tools have picked is looked up in
// the active design. Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/design_database.h"
#include "model/vector_math.h"
#include "platform/gpu/gpu.h"
#include "rendering/projections.h"
#include "rendering/render_log.h"
#include "rendering/scene/build.h"
#include "rendering/scene/scene_state.h"
#include "rendering/stream_buffers.h"

namespace vantric::rendering::scene {

// Colours of the overlay (linear RGBA).
inline constexpr Vec4 drawing_preview_color{0.4f, 0.85f, 1.0f, 1.0f};
inline constexpr Vec4 measure_color{1.0f, 0.82f, 0.15f, 1.0f};
inline constexpr Vec4 batter_preview_color{1.0f, 0.86f, 0.0f, 1.0f};

// The measure tools' state; a change of it marks the overlay dirty.
struct MeasureState {
    bool distance_active = false;  // the distance measure is the active tool
    bool angle_active = false;     // the batter-angle measure is the active tool
    std::optional<model::Vec3> distance_first;
    std::optional<model::Vec3> distance_second;
    std::vector<model::Vec3> angle_points;  // at most 3 are drawn
    friend bool operator==(const MeasureState&, const MeasureState&) = default;
};

// The object the last selection click picked.
struct SelectionPick {
    model::ObjectId object;
    std::optional<std::size_t> vertex;         // the picked vertex, when one was
    bool circle_centre_mode = false;           // the pick was of a circle's centre
    std::optional<model::Vec3> circle_centre;  // the picked polyline's centre when it is a full circle
};

// One polyline of the fuse chain, as the fuse tool joins it.
struct FuseChainEntry {
    model::ObjectId object;
    std::size_t start_vertex = 0;
    bool reversed = false;
    bool closed = false;
};

struct EditorOverlayInputs {
    const model::DesignDatabase* design = nullptr;  // where picked objects are looked up
    model::Vec3 scene_origin;
    float pixels_per_point = 1.0f;
    // The view, for the dash lengths of the closing line.
    rendering::DMat4 view_projection = rendering::DMat4::identity();
    double viewport_width = 1.0, viewport_height = 1.0;

    std::span<const model::Vec3> placed_points;  // of the active line or polyline tool
    bool finish_prompt_open = false;
    std::optional<model::Vec3> cursor_point;     // the cursor's world point, when it has one
    bool cursor_snapped = false;                 // that point came from a snap hit
    std::optional<model::Vec3> circle_centre;    // the circle tool's centre, once placed
    std::optional<double> circle_typed_radius;   // the typed radius when it reads as a positive number
    std::optional<model::Vec3> slice_line_start;
    MeasureState measure;
    std::optional<model::Vec3> hovered_vertex;   // of the Delete Points or Move tool
    std::optional<SelectionPick> selection_pick;
    std::span<const FuseChainEntry> fuse_chain;
    bool fuse_source_picked = false;
    std::optional<model::Vec3> fuse_highlighted_end;
    std::span<const model::Vec3> fuse_candidate_ends;
    std::optional<model::Vec3> fuse_pending_end;
};

struct DynamicSceneInputs {
    bool batter_tool_active = false;
    std::span<const std::vector<model::Vec3>> preview_polylines;
    bool source_closed = false;  // each preview ring is closed back to its first point
};

struct EditorOverlayScene {
    bool overlay_dirty = true;
    MeasureState drawn_measure;
    bool drawn_finish_prompt = false;
    std::vector<StrokeVertex> overlay_vertices;
    std::vector<std::uint32_t> overlay_indices;
    std::vector<StrokeVertex> dynamic_vertices;
    std::vector<std::uint32_t> dynamic_indices;
};

// Marks the overlay dirty when the measure state or the finish prompt differs from what it last drew.
void check_editor_overlay(EditorOverlayScene& scene, const MeasureState& measure, bool finish_prompt_open);

// Rebuilds the overlay lists from the inputs (whatever the dirty flag) and clears the flag.
void build_editor_overlay(EditorOverlayScene& scene, const EditorOverlayInputs& inputs);

// Rebuilds the dynamic scene lists while the tool is active or they still hold something; answers whether
// they were rebuilt (and must be uploaded).
bool build_dynamic_scene(EditorOverlayScene& scene, const DynamicSceneInputs& inputs, const model::Vec3& scene_origin,
                         float pixels_per_point);

// The dashes of the closing line from `from` to `to`: 6 px dashes and 4 px gaps at the line's screen length
// per metre (1 px a metre when an end does not project), the last dash cut at `to`. At most 4096 dashes: a
// line that would need more gets proportionally longer ones.
std::vector<std::pair<model::Vec3, model::Vec3>> closing_line_dashes(const model::Vec3& from, const model::Vec3& to,
                                                                     const rendering::DMat4& view_projection,
                                                                     double viewport_width, double viewport_height);

// The frame's overlay step: rebuilds and uploads the overlay when it is dirty, and the dynamic stream when it
// needs it.
void update_editor_streams(EditorOverlayScene& scene, const EditorOverlayInputs& overlay,
                           const DynamicSceneInputs& dynamic, rendering::StreamBuffers& buffers,
                           const platform::gpu::Device& device, platform::gpu::Queue& queue,
                           const rendering::RenderLog& log);

}  // namespace vantric::rendering::scene
