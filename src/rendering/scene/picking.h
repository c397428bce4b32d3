// Picking the loaded triangulations along a world ray: the surface part of every cursor pick, and the
// occlusion test of snapping. Pure; reads the surfaces' meshes and triangle indexes and changes nothing.
//
// Interface thread (any thread for the pure routines).
#pragma once

#include <optional>
#include <span>

#include "model/ids.h"
#include "model/vector_math.h"
#include "rendering/scene/scene_state.h"

namespace vantric::model::triangulation {
struct LoadedTriangulation;
}

namespace vantric::rendering::scene {

// The ray parameter t ≥ 0 where the ray meets the triangle (both faces; Möller–Trumbore, |det| < 1e-12 a
// miss), or none.
std::optional<double> ray_triangle_hit(const model::Vec3& origin, const model::Vec3& direction, const model::Vec3& p,
                                       const model::Vec3& q, const model::Vec3& r);

struct SurfaceHit {
    model::TriangulationId id;
    model::Vec3 point;  // world
};

// The shown triangulation (visible flag set, key in neither exclusion set; the second set only when given)
// that the ray meets first: the smallest (point − origin) · direction, the earlier one on a tie.
std::optional<SurfaceHit> pick_nearest_object(std::span<const model::triangulation::LoadedTriangulation> triangulations,
                                              const ItemKeySet& excluded, const ItemKeySet* also_excluded,
                                              const model::Vec3& origin, const model::Vec3& direction);

}  // namespace vantric::rendering::scene
