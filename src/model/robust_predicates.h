// Plan orientation with an exact sign on the model's plan vectors (the predicate itself is the geometry
// layer's: platform/geometry/orientation.h).
#pragma once

#include "model/vector_math.h"
#include "platform/geometry/orientation.h"

namespace vantric::model {

using platform::geometry::orient2d_error_bound;

// The orientation value; its sign is exact, its magnitude accurate to rounding.
inline double orient2d(Vec2 p, Vec2 q, Vec2 r) { return platform::geometry::orient2d({p.x, p.y}, {q.x, q.y}, {r.x, r.y}); }

// -1, 0 or +1: the exact sign of orient2d.
inline int orient2d_sign(Vec2 p, Vec2 q, Vec2 r) {
    return platform::geometry::orient2d_sign({p.x, p.y}, {q.x, q.y}, {r.x, r.y});
}

}  // namespace vantric::model
