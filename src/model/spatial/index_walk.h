// The walk over a face index that every query shares: an explicit stack from the root, a node test that
// may drop a subtree, the right child pushed before the left so that the left subtree is visited first,
// and the faces of each passing leaf in range order. For the queries of this module only.
#pragma once

#include <cstdint>
#include <vector>

#include "model/spatial/triangulation_index.h"
#include "model/vector_math.h"

namespace vantric::model::spatial::detail {

// `passes(node)` decides whether a node's subtree is entered; `visit(face)` sees every face of the
// entered leaves. `stack` is cleared first, so one stack serves many walks.
template <typename Stack, typename Passes, typename Visit>
void walk_index(const TriangulationIndex& index, Stack& stack, Passes passes, Visit visit) {
    stack.clear();
    if (index.nodes.empty()) return;
    stack.push_back(0);
    while (!stack.empty()) {
        const auto at = static_cast<std::uint32_t>(stack.back());
        stack.pop_back();
        const IndexNode& node = index.nodes[at];
        if (!passes(node)) continue;
        if (!node.is_leaf()) {
            stack.push_back(node.link);
            stack.push_back(at + 1);
            continue;
        }
        for (std::uint32_t i = node.link; i < node.link + node.count; ++i) visit(index.items[i]);
    }
}

// A plan rectangle relative to the index's centre, widened by 1e-4 on every side (in f64).
struct PlanRectangle {
    Vec2 lo, hi;

    PlanRectangle(const TriangulationIndex& index, Vec2 min, Vec2 max)
        : lo{min.x - index.centre.x - 1e-4, min.y - index.centre.y - 1e-4},
          hi{max.x - index.centre.x + 1e-4, max.y - index.centre.y + 1e-4} {}

    // False when the box (f32 values compared as f64) lies entirely outside.
    bool meets(float min_x, float min_y, float max_x, float max_y) const {
        return !(double(min_x) > hi.x || double(max_x) < lo.x || double(min_y) > hi.y || double(max_y) < lo.y);
    }
};

// Visits every face whose plan box meets the widened rectangle (world coordinates), in walk order.
template <typename Stack, typename Visit>
void walk_plan_rectangle(const TriangulationIndex& index, Vec2 min, Vec2 max, Stack& stack, Visit visit) {
    const PlanRectangle rect(index, min, max);
    walk_index(
        index, stack, [&](const IndexNode& n) { return rect.meets(n.min[0], n.min[1], n.max[0], n.max[1]); },
        [&](std::uint32_t face) {
            const PlanBox& b = index.face_boxes[face];
            if (rect.meets(b[0], b[1], b[2], b[3])) visit(face);
        });
}

}  // namespace vantric::model::spatial::detail
