/*
 * Tests a world ray against a single triangle, or against a list of surfaces to find the nearest
 * hit. Surfaces that are unloaded, hidden, excluded or without a mesh or index are skipped before
 * the raycast, and the hits of the rest are compared by their distance along the ray.
 */
#include "rendering/scene/picking.h"

#include <cmath>
#include <compare>

#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"

namespace vantric::rendering::scene {

using model::Vec3;

std::optional<double> ray_triangle_hit(const Vec3& o, const Vec3& d, const Vec3& p, const Vec3& q, const Vec3& r) {
    const Vec3 e1 = q - p, e2 = r - p;
    const Vec3 pv = cross(d, e2);
    const double det = dot(e1, pv);
    // Written as a negated ≥ so that a NaN determinant is a miss too; the divisions below rely on
    // a divisor that is not near zero.
    if (!(std::fabs(det) >= 1e-12)) return std::nullopt;
    const Vec3 s = o - p;
    const double u = dot(s, pv) / det;
    if (!(u >= 0.0 && u <= 1.0)) return std::nullopt;
    const Vec3 qv = cross(s, e1);
    const double v = dot(d, qv) / det;
    if (!(v >= 0.0) || !(u + v <= 1.0)) return std::nullopt;
    const double t = dot(e2, qv) / det;
    if (!(t >= 0.0)) return std::nullopt;
    return t;
}

std::optional<SurfaceHit> pick_nearest_object(std::span<const model::triangulation::LoadedTriangulation> triangulations,
                                              const ItemKeySet& excluded, const ItemKeySet* also_excluded,
                                              const Vec3& origin, const Vec3& direction) {
    std::optional<SurfaceHit> best;
    double best_distance = 0.0;
    for (const auto& t : triangulations) {
        if (!t.header.loaded || !t.visible || !t.mesh || !t.index) continue;
        const model::ItemKey key = model::item_key(t.id);
        if (excluded.contains(key) || (also_excluded && also_excluded->contains(key))) continue;
        const auto hit = model::spatial::raycast_triangulation(*t.index, *t.mesh, origin, direction);
        if (!hit) continue;
        // Scaled by the direction's length, which is the same for every surface, so the order also
        // holds for a direction that is not of unit length.
        const double distance = dot(*hit - origin, direction);
        if (!best || std::strong_order(distance, best_distance) < 0) {
            best = SurfaceHit{t.id, *hit};
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace vantric::rendering::scene
