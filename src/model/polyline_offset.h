// Offsets of flattened polylines: a plan offset with mitred or bevelled joins, the choice of side from a
// reference point, and the two height modes of the offset tool with the optional stop at the first visible
// triangulation. A positive distance moves to the left of the direction of travel, seen from above.
// Pure apart from reading the surfaces; any thread.
#pragma once

#include <span>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "model/ids.h"
#include "model/item_refs.h"
#include "model/spatial/triangulation_index.h"
#include "model/vector_math.h"

namespace vantric::model {

struct OffsetHeightMode {
    // A fixed horizontal distance (its absolute value) and a value added to every height.
    struct Relative {
        double distance = 0.0;
        double height_change = 0.0;
    };
    // Down or up a gradient (vertical change per unit of horizontal distance) to one target elevation.
    struct AbsoluteRl {
        double gradient = 0.0;
        double target_elevation = 0.0;
    };

    std::variant<Relative, AbsoluteRl> value;
};

// "Relative (+/-)" or "Absolute RL".
std::string_view offset_height_mode_caption(const OffsetHeightMode& mode);
inline constexpr std::string_view collide_with_triangulation_caption = "Collide with Triangulation";

// A loaded triangulation as the collision sees it.
struct OffsetCollisionSurface {
    TriangulationId id;
    bool visible = true;
    const spatial::TriangulationMesh* mesh = nullptr;
    const spatial::TriangulationIndex* index = nullptr;
};

// The plan offset of a point chain by a signed distance, every height raised by `height_change`. Joins
// take the miter point unless it lies farther than 4 × |distance| from the vertex (a hairpin) or the
// directions are parallel, when they take the bevel midpoint.
std::vector<Vec3> offset_polyline_points(std::span<const Vec3> points, bool closed, double distance, double height_change);

// +1 or -1: the side on which an offset by `distance` moves toward the reference point (inward for a
// reference point inside or on a closed ring).
double offset_side_probe(std::span<const Vec3> points, bool closed, Vec2 reference, double distance);

// The offset tool's result for one flattened source polyline.
std::vector<Vec3> compute_offset_geometry(std::span<const Vec3> points, bool closed, Vec2 reference,
                                          const OffsetHeightMode& mode, bool collide_with_triangulation,
                                          std::span<const OffsetCollisionSurface> surfaces,
                                          const std::unordered_set<ItemKey>& hidden_items);

}  // namespace vantric::model
