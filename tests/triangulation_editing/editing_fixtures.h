// Surfaces and solids the triangulation-editing tests cut, and the checks they share: plan coverage by
// shapely, the integral of height over plan area, and cracks left in a triangle soup.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/spatial/triangulation_index.h"
#include "model/triangulation/triangulation_mesh.h"
#include "triangulation_editing/cuts/cut_support.h"

namespace vantric::triangulation_editing::test {

using model::Vec2;
using model::Vec3;
using model::spatial::TriangulationIndex;
using model::triangulation::Face;
using model::triangulation::TriangulationMesh;

std::shared_ptr<const TriangulationMesh> make_mesh(std::vector<Vec3> vertices, std::vector<Face> faces);
std::shared_ptr<const TriangulationIndex> make_index(const TriangulationMesh& mesh);

// A regular grid of (nx + 1) × (ny + 1) vertices from (x0, y0) with the given step, two faces per cell
// (counter-clockwise), heights from `height(x, y)`.
std::shared_ptr<const TriangulationMesh> grid_surface(double x0, double y0, double step, int nx, int ny,
                                                      const std::function<double(double, double)>& height);

// A closed square frustum centred at (cx, cy): the bottom square of half-width `bottom_half` at `z_bottom`,
// the top square of half-width `top_half` at `z_top`, each cap two faces, each side two faces (12 faces).
std::shared_ptr<const TriangulationMesh> square_frustum(double cx, double cy, double bottom_half, double z_bottom,
                                                        double top_half, double z_top);

// The triangles of a triangle soup as the shapely scripts read them: "n" then n lines of six numbers.
std::string plan_triangles_text(const std::vector<Vec3>& vertices, const std::vector<Face>& faces);

struct PlanCoverage {
    double union_area = 0.0;        // area of the union of the triangles in plan
    double triangle_area_sum = 0.0; // sum of their plan areas (equals the union when none overlap)
    double difference_area = 0.0;   // area of the symmetric difference between the union and the expected shape
};

// Compares the plan union of the triangles with a shape given as WKT; nothing when shapely is missing or
// the script failed (the failure is recorded).
std::optional<PlanCoverage> shapely_plan_coverage(const std::vector<Vec3>& vertices, const std::vector<Face>& faces,
                                                  const std::string& expected_wkt);

// The sum of plan area × mean corner height over the faces: the volume under a surface that is single
// valued in plan, relative to z = 0.
double plan_height_integral(const std::vector<Vec3>& vertices, const std::vector<Face>& faces);

// The cracks of a surface that is single valued in plan: edges used by one face only (positions welded at
// 1e-6) beside whose midpoint one side is not covered by any face at the edge's height, unless
// `on_outer_boundary` accepts the midpoint. T-junctions and slight overlaps seal; gaps and steps do not.
std::vector<std::array<Vec3, 2>> unsealed_edges(const std::vector<Vec3>& vertices, const std::vector<Face>& faces,
                                                const std::function<bool(const Vec3&)>& on_outer_boundary);

}  // namespace vantric::triangulation_editing::test
