// The boxes of what the scene shows and the clip range they give the camera: the visible design objects and
// datasets as world boxes, their union (the extents that fitting the view uses), and the near and far clip
// distances of each frame, fitted to the boxes inside the view's side planes.
//
// Interface thread only. Boxes are world coordinates with true elevations; the vertical exaggeration enters
// only where depths along the view are measured.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "model/ids.h"
#include "model/item_refs.h"
#include "rendering/graphics/camera.h"

namespace vantric::model {
struct DesignDatabase;
}
namespace vantric::model::triangulation {
struct LoadedTriangulation;
}
namespace vantric::model::block_model {
struct LoadedBlockModel;
}
namespace vantric::model::drill_hole {
struct DrillHoleCollection;
}
namespace vantric::model::point_cloud {
struct LoadedPointCloud;
}

namespace vantric::rendering::graphics {

// What is drawn, as the caller holds it: the design store shown with the layers loaded into the view (none:
// every layer), the dataset lists, and the hidden item set. `design_revision` must change whenever the design
// content shown changes (the open project's revision).
struct VisibleScene {
    const model::DesignDatabase* design = nullptr;
    const std::unordered_set<model::LayerId>* loaded_layers = nullptr;
    std::uint64_t design_revision = 0;
    std::span<const model::triangulation::LoadedTriangulation> triangulations;
    std::span<const model::block_model::LoadedBlockModel> block_models;
    std::span<const model::drill_hole::DrillHoleCollection> drill_holes;
    std::span<const model::point_cloud::LoadedPointCloud> point_clouds;
    const std::unordered_set<model::ItemKey>* hidden_items = nullptr;
};

// The world box of the block model's clip box (clamped to its local extent, corners through the model's
// local-to-world transform, intersected with its world bounds), or its world bounds when the clip box is off
// or covers the whole model; none without world bounds or when the clip box misses them.
std::optional<WorldBox> block_model_clipped_bounds(const model::block_model::LoadedBlockModel& model);

// One box for each visible item, in this order: design objects on visible, loaded layers that are not
// hidden (a point as a zero-size box, a polyline with its arcs, a text by its label box), then the loaded,
// visible, not hidden triangulations (mesh bounds), block models (clipped bounds), drill-hole datasets with
// holes and point clouds. Boxes that are not finite are left out.
std::vector<WorldBox> visible_scene_boxes(const VisibleScene& scene);

// The component-wise union of `visible_scene_boxes`, or none when nothing is shown.
std::optional<WorldBox> visible_scene_extents(const VisibleScene& scene);

// A fingerprint of everything the box list depends on beyond the design objects' geometry: the design
// revision and change counter, the layers with their visibility and loading, the hidden set, and for every
// dataset its id, loaded and visible flags, data identity and (block models) clip box. A different value
// means the list must be rebuilt.
std::uint64_t visible_scene_key(const VisibleScene& scene);

// The box list of the last rebuild, kept between frames.
struct ViewBoundsCache {
    std::vector<WorldBox> boxes;
    std::optional<WorldBox> union_box;
    std::optional<std::uint64_t> key;  // none: rebuild on the next frame
    void reset() {
        boxes.clear();
        union_box.reset();
        key.reset();
    }
};

// The frame's clip range (outside the slice view): rebuilds the box list when `static_rebuild_pending` is set
// or `visible_scene_key` changed, keeps the union as the camera's `scene_bounds`, and writes the camera's
// `near` and `far` from the depth range along the view of the boxes inside its four side planes (the union
// box when none is), with a margin of max(0.25 × view distance, 1). In perspective the near distance is at
// least `near_clip_limit`, the far one at least twice that and at most near + `max_clip_span`, and near stays
// below far. Without anything shown: near −1 and far max(4 × view distance, 10) + 1 in plan, the same far
// with the near limit in fly mode. NaN operands of each minimum and maximum are passed over.
void update_view_clip_range(ViewCamera& camera, ViewBoundsCache& cache, const VisibleScene& scene,
                            bool static_rebuild_pending);

// The near and far part of that step alone, from the boxes the cache holds: for a second view of the same
// scene (the top-down preview) between the main view's rebuilds.
void fit_clip_range_to_boxes(ViewCamera& camera, const ViewBoundsCache& cache);

}  // namespace vantric::rendering::graphics
