// What lies under the cursor beyond the design and the surfaces: the point-cloud point drawn there, and the
// test that a picked point is hidden behind a drawn block-model cell or point-cloud point.
//
// Interface thread only, between frames; reads the renderer's caches, changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/cursor_snapping.h"
#include "common/one_shot.h"
#include "app/interaction_seams.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "rendering/graphics/point_cloud_pick.h"
#include "rendering/graphics/viewport_projection.h"
#include "rendering/scene/document.h"

namespace vantric::rendering::graphics {
struct SceneRenderer;
}

namespace vantric::app {

// The nearest drawn point-cloud splat within `radius` pixels of the query's cursor, skipping the clouds in the
// hidden and locked sets; none when a shown surface or an opaque fill lies in front of it (unless the query
// skips occlusion).
std::optional<rendering::graphics::PointCloudHit> pick_point_cloud_at_cursor(
    const rendering::graphics::SceneRenderer& renderer, const SnapQuery& query, double radius);

// The point-cloud search of the snapping poll, run off the interface thread, since a search over tens of
// millions of points takes longer than a frame. It searches the drawn points as they were when it was asked;
// its answer is used once it has arrived, for as long as the cursor, the view, the radius and the hidden and
// locked items are those it was asked for.
struct PointCloudSnapSearch {
    struct Query {
        std::array<double, 16> view_projection{};
        float width = 0, height = 0, x = 0, y = 0;
        double radius = 0;
        std::uint64_t hidden = 0, locked = 0;  // fingerprints of the sets
        bool operator==(const Query&) const = default;
    };
    std::optional<Query> asked;
    std::optional<OneShotReceiver<std::optional<rendering::graphics::PointCloudHit>>> pending;
    std::optional<std::optional<rendering::graphics::PointCloudHit>> answer;  // for `asked`, once arrived
};
using SearchSubmit = std::function<void(std::move_only_function<void()>)>;

// The drawn point-cloud splat within `radius` pixels of the query's cursor, as `pick_point_cloud_at_cursor`
// finds it, once the search for this query has answered: the outer optional is empty until then. Starts the
// search (on `submit`; at once when there is none) unless it has answered for this query already or a search
// still runs (the newest query is then asked after it).
std::optional<std::optional<rendering::graphics::PointCloudHit>> point_cloud_snap_at_cursor(
    PointCloudSnapSearch& search, const rendering::graphics::SceneRenderer& renderer, const SnapQuery& query,
    double radius, const SearchSubmit& submit);

// Takes in an answer that has arrived; true when one did, so that the cursor is snapped again with it.
bool receive_point_cloud_snap(PointCloudSnapSearch& search);

// The nearest drawn block-model cell along the cursor ray, translucent cells and cubes included, skipping the
// models in the hidden and locked sets; none when a shown surface or an opaque fill lies in front of it (unless
// the query skips occlusion).
std::optional<model::Vec3> pick_block_model_cell_at_cursor(const rendering::graphics::SceneRenderer& renderer,
                                                           const SnapQuery& query);

// Whether a drawn block-model cell or point-cloud point lies in front of the world point (by more than 1e-6 in
// depth) at the point's place on the screen.
bool point_occluded_by_volume(const rendering::graphics::SceneRenderer& renderer, const model::Vec3& point,
                              const ItemKeySet* hidden, const rendering::DMat4& view_projection,
                              double width, double height);

// One record of the geometry a pick looks at: the live design streams (no box, always tested) or one static
// stroke chunk (with its box). Positions are f32 offsets from `origin`.
struct PickRecord {
    std::optional<model::Box3> bounds;
    std::span<const rendering::scene::ObjectDrawRange> entries;
    std::span<const rendering::StrokeVertex> stroke_vertices;
    std::span<const std::uint32_t> stroke_indices;
    std::span<const rendering::SceneVertex> fill_vertices;
    std::span<const std::uint32_t> fill_indices;
    model::Vec3 origin;
};

struct DrillHoleHit {
    model::DrillHoleId id;
    model::Vec3 point;
    double along = 0.0;  // the cursor ray's parameter
};

// The drill-hole segment the cursor ray meets first, over the loaded, shown collections in neither set: each
// segment between two trace stations is a cylinder with flat ends, as wide as the hole or, where that is
// thinner, as `radius` + 1 pixels at the segment's nearer scale; with intervals, only segments whose middle
// lies in one.
std::optional<DrillHoleHit> pick_drill_hole_segment(std::span<const model::drill_hole::DrillHoleCollection> collections,
                                                    const ItemKeySet* hidden, const ItemKeySet* locked,
                                                    const rendering::DMat4& view_projection, double width,
                                                    double height, const rendering::graphics::ScreenRay& ray,
                                                    double radius);

// Everything a pick at the cursor reads, taken from the renderer for one pick.
struct CursorPick {
    std::vector<PickRecord> records;
    std::span<const rendering::scene::TextPickBox> texts;
    const model::DesignDatabase* design = nullptr;  // where the design points' markers come from
    std::span<const model::triangulation::LoadedTriangulation> triangulations;
    std::span<const model::drill_hole::DrillHoleCollection> drill_holes;  // picked by the scene pick alone
    const ItemKeySet* hidden = nullptr;
    const ItemKeySet* locked = nullptr;
    rendering::DMat4 view_projection;  // world to clip, reversed depth
    double width = 1.0, height = 1.0;
    rendering::graphics::ViewportPoint cursor;
    rendering::graphics::ScreenRay ray;  // the cursor ray
    bool x_ray = false;
    // Whether a block-model cell or point-cloud point hides the point; none hides nothing.
    std::function<bool(const model::Vec3&)> occluded;
};

// The records of the renderer's live design streams and visible static stroke chunks, the text boxes and
// the camera's matrices, viewport and cursor ray; none when the camera has no usable ray.
std::optional<CursorPick> cursor_pick_of(const rendering::graphics::SceneRenderer& renderer,
                                         const model::DesignDatabase* design,
                                         std::span<const model::triangulation::LoadedTriangulation> triangulations,
                                         const ItemKeySet* hidden, const ItemKeySet* locked, bool x_ray);

// The design stroke, point marker, fill or text or the triangulation under the cursor within `radius` pixels:
// a stroke or marker beats a fill unless an opaque fill lies in front of it; text and the rest compete along
// the cursor ray; unless seen through (x-ray), a point hidden behind a block-model cell or point-cloud point is
// no hit. Kind −1 for nothing.
PickHit pick_at_cursor(const CursorPick& pick, double radius);

// `pick_at_cursor` with the 8 px radius, then (unless seen through and already hit) the drill-hole segments,
// the block-model cells (translucent ones too, as the hover sees them) and the point-cloud points under the
// cursor compete with it: the smallest distance along the cursor ray wins.
PickHit pick_scene_at_cursor(const rendering::graphics::SceneRenderer& renderer, const CursorPick& pick);

// The point inside a projected triangle at barycentric weights (u, v, s), corrected for perspective by the
// corners' clip w; linear when a w is (nearly) 0 or the correction fails.
model::Vec3 perspective_correct_point(const std::array<model::Vec3, 3>& corners, const std::array<double, 3>& w,
                                      double u, double v, double s);

}  // namespace vantric::app
