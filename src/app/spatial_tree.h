// The pick tree of the scene's design objects: one box per object, the fill triangles of closed solid
// polylines, and a median-split bounding-volume hierarchy (at most 8 objects a leaf) that finds the
// objects near the cursor on screen as candidates for the exact picking and snapping tests. Rebuilt
// lazily, whole, when the scene design store changed.
//
// Interface thread only. Positions are those of the scene design store at the last rebuild.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/design_object.h"
#include "model/design_object_bounds.h"
#include "model/vector_math.h"

namespace vantric::app {

struct App;

// World coordinates, metres.
using ObjectBox = model::Box3;

// +infinity minima and -infinity maxima: the box of nothing.
ObjectBox empty_object_box();
// All six values finite and min ≤ max on each axis.
bool is_usable_box(const ObjectBox& box);

struct ObjectFill {
    std::vector<std::array<model::Vec3, 3>> triangles;
    ObjectBox bounds;  // of the triangulation's vertices
};

struct SpatialNode {
    ObjectBox box;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t start = 0;
    std::uint32_t count = 0;  // 1 to 8 for a leaf, 0 for an inner node
};

inline constexpr std::uint32_t spatial_leaf_size = 8;

struct SpatialTree {
    std::vector<ObjectBox> boxes;                 // index-aligned with the scene's objects
    std::vector<std::optional<ObjectFill>> fills;  // index-aligned likewise
    std::vector<std::uint32_t> items;             // positions of objects with usable boxes, leaf by leaf
    std::vector<SpatialNode> nodes;               // depth-first pre-order; empty without usable boxes
};

// Column-major 4 × 4 view-projection matrix.
using ViewProjection = std::array<double, 16>;

// Rebuilds the App's tree from its scene design store when the pick-tree dirty flag is set.
void rebuild_object_pick_tree(App& app);

// The tree of a list of objects (the rebuild's work, without the App).
SpatialTree build_object_tree(std::span<const model::DesignObject> objects);

// Builds the subtree over items[start, end) and returns its node index.
std::uint32_t build_spatial_tree(SpatialTree& tree, std::uint32_t start, std::uint32_t end);

// The object positions of every leaf whose box may lie within `radius` pixels of the cursor, each once.
std::vector<std::uint64_t> query_spatial_tree_near_ray(const SpatialTree& tree, const ViewProjection& view_projection,
                                                       float viewport_width, float viewport_height, double cursor_x,
                                                       double cursor_y, double radius);

// Whether an axis-aligned box may hold something within the radius of the cursor on screen: false when
// all eight corners lie behind the eye, true when some do, else whether the cursor lies in the corners'
// screen rectangle widened by the radius.
bool project_segment_to_screen(const model::Vec3& box_min, const model::Vec3& box_max,
                               const ViewProjection& view_projection, float viewport_width, float viewport_height,
                               double cursor_x, double cursor_y, double radius);

// The design objects' boxes, shared with the renderer's view fitting and clip range.
using model::polyline_bounds;
using model::text_object_bounds;

}  // namespace vantric::app
