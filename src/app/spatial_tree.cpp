/*
 * Builds a tree of bounding boxes over the design objects and uses it to find those near the
 * cursor on screen. build_object_tree computes a box per object and lists the usable ones in
 * items, which build_spatial_tree reorders so that each node covers one contiguous range. A query
 * starts at node 0 and skips a subtree when its projected box lies away from the cursor. Nodes
 * refer to each other and to objects by index, so the tree must be rebuilt when the object list
 * changes.
 */
#include "app/spatial_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/app_state.h"
#include "model/area_triangulation.h"
#include "model/plane_geometry.h"

namespace vantric::app {
namespace {

using model::Vec3;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kEpsilon = 2.220446049250313e-16;

void add_point(ObjectBox& box, const Vec3& p) {
    // fmin and fmax ignore a NaN operand, so a NaN coordinate leaves the bound as it was. If all
    // values on an axis are NaN, an empty box stays infinite there and is_usable_box rejects it.
    box.min = {std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)};
    box.max = {std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)};
}

void add_box(ObjectBox& box, const ObjectBox& other) {
    add_point(box, other.min);
    add_point(box, other.max);
}

double axis_value(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// The IEEE total order as a signed integer: negative NaN below -infinity, positive NaN above +infinity.
std::int64_t total_order_key(double value) {
    std::int64_t bits = std::bit_cast<std::int64_t>(value);
    // For negative values the shift yields a mask of all bits but the sign, and flipping those
    // makes larger magnitudes sort lower. Thus -0.0 becomes -1, just below +0.0 at 0; positive
    // values stay unchanged.
    bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    return bits;
}

std::optional<ObjectFill> solid_fill(const model::DesignPolyline& line) {
    if (!line.closed || line.fill != model::FillStyle::Solid) return std::nullopt;
    auto area = model::triangulate_closed_polyline(line.verts);
    if (!area) return std::nullopt;
    ObjectFill fill;
    fill.bounds = empty_object_box();
    for (const auto& p : area->points) add_point(fill.bounds, p);
    fill.triangles.reserve(area->triangles.size() / 3);
    // The indices form a flat list, three per triangle; the i + 2 bound leaves out an incomplete
    // group at the end.
    for (std::size_t i = 0; i + 2 < area->triangles.size(); i += 3) {
        fill.triangles.push_back({area->points[area->triangles[i]], area->points[area->triangles[i + 1]],
                                  area->points[area->triangles[i + 2]]});
    }
    return fill;
}

ObjectBox object_box(const model::DesignObject& object) {
    if (const auto* point = object.get_if<model::DesignPoint>()) return ObjectBox{point->pos, point->pos};
    if (const auto* line = object.get_if<model::DesignPolyline>())
        return polyline_bounds(line->verts, line->closed).value_or(empty_object_box());
    // Whatever is neither a point nor a polyline is taken to be a text, so a new kind of object
    // needs its own branch above.
    const auto& text = *object.get_if<model::DesignText>();
    ObjectBox box = empty_object_box();
    for (const auto& corner : text_object_bounds(text.pos, text.content, text.height, text.rotation)) add_point(box, corner);
    return box;
}

}  // namespace

// Minimum above maximum on each axis, so the first point added sets both bounds. Left untouched,
// the box counts as unusable.
ObjectBox empty_object_box() { return ObjectBox{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}}; }

bool is_usable_box(const ObjectBox& b) {
    const double values[] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); })) return false;
    return b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z;
}

// Treats lo and hi as opposite corners of a box, projects all eight corners, and tests the cursor
// against their screen rectangle widened by radius. The rectangle may be larger than the box's
// outline, so true means "possibly near".
bool project_segment_to_screen(const Vec3& lo, const Vec3& hi, const ViewProjection& m, float viewport_width,
                               float viewport_height, double cursor_x, double cursor_y, double radius) {
    int behind = 0;
    double min_x = kInfinity, min_y = kInfinity, max_x = -kInfinity, max_y = -kInfinity;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose lo or hi per axis: corner 5, binary 101, takes hi.x,
        // lo.y and hi.z.
        const double v[4] = {corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z, 1.0};
        double clip[4] = {0, 0, 0, 0};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) clip[row] += m[column * 4 + row] * v[column];
        // A corner with w at or below kEpsilon cannot be divided into a useful screen position, so
        // it is counted instead of projected.
        if (clip[3] <= kEpsilon) {
            ++behind;
            continue;
        }
        const double px = (clip[0] / clip[3] * 0.5 + 0.5) * viewport_width;
        // Screen y grows downwards, so y is flipped: a projected y of 1 lands at 0 and -1 at the
        // viewport height.
        const double py = (0.5 - clip[1] / clip[3] * 0.5) * viewport_height;
        min_x = std::fmin(min_x, px), max_x = std::fmax(max_x, px);
        min_y = std::fmin(min_y, py), max_y = std::fmax(max_y, py);
    }
    if (behind == 8) return false;
    // With some corners behind, the rectangle of the others does not enclose the whole box, so the
    // box is kept rather than risk missing an object.
    if (behind > 0) return true;
    return cursor_x >= min_x - radius && cursor_x <= max_x + radius && cursor_y >= min_y - radius &&
           cursor_y <= max_y + radius;
}

// Builds the node for items[start, end) and returns its index. The node is appended before its
// children, which puts the root of the first call on an empty tree at index 0, where the query
// begins.
std::uint32_t build_spatial_tree(SpatialTree& tree, std::uint32_t start, std::uint32_t end) {
    const std::uint32_t n = end - start;
    ObjectBox box = empty_object_box();
    Vec3 centre_min{kInfinity, kInfinity, kInfinity}, centre_max{-kInfinity, -kInfinity, -kInfinity};
    for (std::uint32_t i = start; i < end; ++i) {
        const ObjectBox& item = tree.boxes[tree.items[i]];
        add_box(box, item);
        const Vec3 centre = (item.min + item.max) * 0.5;
        centre_min = {std::fmin(centre_min.x, centre.x), std::fmin(centre_min.y, centre.y), std::fmin(centre_min.z, centre.z)};
        centre_max = {std::fmax(centre_max.x, centre.x), std::fmax(centre_max.y, centre.y), std::fmax(centre_max.z, centre.z)};
    }
    // Keep the index, not a reference: the recursive calls append to nodes and may move its
    // storage.
    const auto index = static_cast<std::uint32_t>(tree.nodes.size());
    tree.nodes.push_back(SpatialNode{box, 0, 0, start, n});
    if (n <= spatial_leaf_size) return index;

    const double ex = centre_max.x - centre_min.x, ey = centre_max.y - centre_min.y, ez = centre_max.z - centre_min.z;
    // Splits along the axis where the box centres spread most; on a tie x goes before y and y
    // before z.
    const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    const std::uint32_t mid = n / 2;
    const auto key = [&](std::uint32_t item) {
        const ObjectBox& b = tree.boxes[item];
        // min + max is twice the centre, which sorts the same. The integer key gives nth_element a
        // consistent order even for values that do not compare as doubles.
        return total_order_key(axis_value(b.min, axis) + axis_value(b.max, axis));
    };
    // Places the lower half before mid without fully sorting either side. Splitting by count, 9
    // items into 4 and 5, makes progress even when all centres coincide.
    std::nth_element(tree.items.begin() + start, tree.items.begin() + start + mid, tree.items.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    const std::uint32_t left = build_spatial_tree(tree, start, start + mid);
    const std::uint32_t right = build_spatial_tree(tree, start + mid, end);
    tree.nodes[index].left = left;
    tree.nodes[index].right = right;
    // A count of 0 marks an inner node; the query reads left and right just for those.
    tree.nodes[index].count = 0;
    return index;
}

// fills and boxes get one entry per object, in the same order, so an object's index works for
// both.
SpatialTree build_object_tree(std::span<const model::DesignObject> objects) {
    SpatialTree tree;
    tree.fills.reserve(objects.size());
    tree.boxes.reserve(objects.size());
    for (const auto& object : objects) {
        const auto* line = object.get_if<model::DesignPolyline>();
        tree.fills.push_back(line ? solid_fill(*line) : std::nullopt);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ObjectBox box = object_box(objects[i]);
        if (tree.fills[i]) add_box(box, tree.fills[i]->bounds);
        tree.boxes.push_back(box);
        // An unusable box stays in boxes to keep the indices aligned but is left out of items, so
        // queries never return that object.
        if (is_usable_box(box) && i <= std::numeric_limits<std::uint32_t>::max())
            tree.items.push_back(static_cast<std::uint32_t>(i));
    }
    if (!tree.items.empty()) build_spatial_tree(tree, 0, static_cast<std::uint32_t>(tree.items.size()));
    return tree;
}

void rebuild_object_pick_tree(App& app) {
    // Whoever changes the scene objects must set pick_tree_dirty, or this returns early and the
    // old tree stays in use.
    if (!app.items.pick_tree_dirty) return;
    app.items.pick_tree = build_object_tree(app.items.scene_design.objects);
    app.items.pick_tree_dirty = false;
}

// Returns object indices in no useful order. The items of a leaf are all added without testing
// their own boxes, so the result is a list of candidates that can include objects away from the
// cursor.
std::vector<std::uint64_t> query_spatial_tree_near_ray(const SpatialTree& tree, const ViewProjection& view_projection,
                                                       float viewport_width, float viewport_height, double cursor_x,
                                                       double cursor_y, double radius) {
    std::vector<std::uint64_t> result;
    if (tree.nodes.empty()) return result;
    std::vector<std::uint32_t> stack{0};
    while (!stack.empty()) {
        const SpatialNode& node = tree.nodes[stack.back()];
        stack.pop_back();
        if (!project_segment_to_screen(node.box.min, node.box.max, view_projection, viewport_width, viewport_height,
                                       cursor_x, cursor_y, radius))
            continue;
        if (node.count > 0) {
            for (std::uint32_t i = node.start; i < node.start + node.count; ++i) result.push_back(tree.items[i]);
        } else {
            stack.push_back(node.left);
            stack.push_back(node.right);
        }
    }
    return result;
}

}  // namespace vantric::app
