/*
 * Builds small meshes with known geometry and measures triangle soups that come out of a cut. The
 * surface and solid builders all end in make_mesh, which turns a refused mesh into a test failure
 * and a null pointer. The checks work on plain vertex and face lists: one sends them to a Python
 * script for plan unions, one integrates height over plan area, and one looks for edges with a gap
 * or step beside them.
 */
#include "editing_fixtures.h"

#include <cmath>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "model/python_check.h"
#include "support/test_support.h"

namespace vantric::triangulation_editing::test {

std::shared_ptr<const TriangulationMesh> make_mesh(std::vector<Vec3> vertices, std::vector<Face> faces) {
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    if (!mesh) {
        // ADD_FAILURE does not stop the test, so the caller runs on with a null pointer and must
        // not dereference it, for instance to call make_index.
        ADD_FAILURE() << "test mesh refused: " << mesh.error().message();
        return nullptr;
    }
    return std::make_shared<const TriangulationMesh>(std::move(*mesh));
}

std::shared_ptr<const TriangulationIndex> make_index(const TriangulationMesh& mesh) {
    return std::make_shared<const TriangulationIndex>(model::spatial::build_triangulation_index(mesh));
}

std::shared_ptr<const TriangulationMesh> grid_surface(double x0, double y0, double step, int nx, int ny,
                                                      const std::function<double(double, double)>& height) {
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    // x runs fastest, and `at` below relies on this order: with nx = 2 a row has 3 vertices, so
    // at(1, 2) is 2 * 3 + 1 = 7.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double x = x0 + step * i, y = y0 + step * j;
            vertices.push_back({x, y, height(x, y)});
        }
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Both faces of a cell share the diagonal from its lower left to its upper right
            // corner.
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return make_mesh(std::move(vertices), std::move(faces));
}

std::shared_ptr<const TriangulationMesh> square_frustum(double cx, double cy, double bottom_half, double z_bottom,
                                                        double top_half, double z_top) {
    std::vector<Vec3> v;
    // The bottom square must be pushed first, and both squares in the same corner order, because
    // the faces below reach the vertex above k as k + 4.
    for (auto [h, z] : {std::pair{bottom_half, z_bottom}, std::pair{top_half, z_top}}) {
        v.push_back({cx - h, cy - h, z});
        v.push_back({cx + h, cy - h, z});
        v.push_back({cx + h, cy + h, z});
        v.push_back({cx - h, cy + h, z});
    }
    // Bottom 0-3, top 4-7; outward faces.
    std::vector<Face> f{{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}};
    for (std::uint32_t k = 0; k < 4; ++k) {
        // The modulo closes the ring of sides: for k = 3, n is 0 and the side is made of {3, 0, 4}
        // and {3, 4, 7}.
        const std::uint32_t n = (k + 1) % 4;
        f.push_back({k, n, n + 4});
        f.push_back({k, n + 4, k + 4});
    }
    return make_mesh(std::move(v), std::move(f));
}

std::string plan_triangles_text(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    std::ostringstream out;
    // 17 significant digits let a double survive the trip through text unchanged.
    out.precision(17);
    out << faces.size() << "\n";
    for (const Face& f : faces) {
        for (std::uint32_t c : f) out << vertices[c].x << " " << vertices[c].y << " ";
        out << "\n";
    }
    return out.str();
}

std::optional<PlanCoverage> shapely_plan_coverage(const std::vector<Vec3>& vertices, const std::vector<Face>& faces,
                                                  const std::string& expected_wkt) {
    if (!model::test::have_shapely()) return std::nullopt;
    // Triangles of area up to 1e-12 still add to the total but stay out of the union. With none
    // left the union is empty, and the difference equals the whole expected area.
    const std::string script = R"(
import sys
from shapely import wkt
from shapely.geometry import Polygon
from shapely.ops import unary_union
data = sys.stdin.read().split('\n', 2)
expected = wkt.loads(data[0])
count = int(data[1])
numbers = [float(v) for v in data[2].split()]
tris = []
total = 0.0
for k in range(count):
    p = numbers[6 * k: 6 * k + 6]
    t = Polygon([(p[0], p[1]), (p[2], p[3]), (p[4], p[5])])
    total += t.area
    if t.area > 1e-12:
        tris.append(t.buffer(0))
union = unary_union(tris) if tris else Polygon()
print(repr(union.area), repr(total), repr(union.symmetric_difference(expected).area))
)";
    // The script splits its input at the first two line breaks into shape, count and numbers, so
    // the WKT has to be a single line.
    auto out = vantric::testing::python_output(script, expected_wkt + "\n" + plan_triangles_text(vertices, faces));
    if (!out) return std::nullopt;
    std::istringstream in(*out);
    PlanCoverage coverage;
    in >> coverage.union_area >> coverage.triangle_area_sum >> coverage.difference_area;
    if (!in) {
        ADD_FAILURE() << "unreadable shapely answer: " << *out;
        return std::nullopt;
    }
    return coverage;
}

double plan_height_integral(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    double sum = 0.0;
    for (const Face& f : faces) {
        const Vec3 &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
        // The absolute value makes the winding irrelevant, and a vertical face adds nothing.
        // Corners (0, 0, 1), (10, 0, 1) and (0, 10, 4) give area 50 times mean height 2, so 100.
        const double area = 0.5 * std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        sum += area * (a.z + b.z + c.z) / 3.0;
    }
    return sum;
}

std::vector<std::array<Vec3, 2>> unsealed_edges(const std::vector<Vec3>& vertices, const std::vector<Face>& faces,
                                                const std::function<bool(const Vec3&)>& on_outer_boundary) {
    auto key = [](const Vec3& p) {
        // This rounds to a grid instead of comparing distances: 0.4e-6 and 0.6e-6 get different
        // keys. Edges parted that way count as used once each and are left to the coverage test
        // below.
        return std::array<long long, 3>{std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
    };
    std::map<std::array<std::array<long long, 3>, 2>, std::pair<int, std::array<Vec3, 2>>> uses;
    for (const Face& f : faces)
        for (int k = 0; k < 3; ++k) {
            const Vec3 &a = vertices[f[k]], &b = vertices[f[(k + 1) % 3]];
            auto ka = key(a), kb = key(b);
            if (ka == kb) continue;
            // Ordering the two keys lets neighbours that walk an edge in opposite directions meet
            // in one entry.
            auto& entry = uses[ka < kb ? std::array{ka, kb} : std::array{kb, ka}];
            ++entry.first;
            entry.second = {a, b};
        }
    std::vector<std::array<Vec3, 2>> open;
    for (const auto& [k, entry] : uses)
        if (entry.first == 1) open.push_back(entry.second);
    // Beside a sealed edge both sides are covered in plan by some face at the edge's own height: a piece
    // that reaches slightly over its neighbour (the overlap tests' 1e-4 widening) seals too, a gap does not.
    auto covered_at = [&](double x, double y, double z) {
        for (const Face& f : faces) {
            const Vec3 &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
            const double det = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            // det is twice the signed plan area. Vertical and degenerate faces would divide by
            // almost zero; for the rest, dividing by det makes the weights l1 of b and l2 of c
            // independent of winding.
            if (std::abs(det) < 1e-12) continue;
            const double l1 = ((x - a.x) * (c.y - a.y) - (y - a.y) * (c.x - a.x)) / det;
            const double l2 = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / det;
            if (l1 < -1e-12 || l2 < -1e-12 || l1 + l2 > 1 + 1e-12) continue;
            if (std::abs(a.z + l1 * (b.z - a.z) + l2 * (c.z - a.z) - z) < 1e-3) return true;
        }
        return false;
    };
    std::vector<std::array<Vec3, 2>> unsealed;
    for (const auto& e : open) {
        const Vec3 mid = (e[0] + e[1]) * 0.5;
        if (on_outer_boundary(mid)) continue;
        const double dx = e[1].x - e[0].x, dy = e[1].y - e[0].y, l = std::hypot(dx, dy);
        if (l < 1e-9) continue;  // a vertical edge: its sides are the faces that stand on it
        // This is a step of 1e-6 at right angles to the edge: from (0, 0) to (10, 0) the probes
        // are (5, 1e-6) and (5, -1e-6). A gap narrower than the step is not seen, since the probe
        // lands on the neighbour.
        const double nx = -dy / l * 1e-6, ny = dx / l * 1e-6;
        // The edge's own face normally covers one probe, so the other decides. Heights at the
        // probes are compared with the midpoint's, and the 1e-3 allowed in covered_at absorbs the
        // slope over the step.
        if (!covered_at(mid.x + nx, mid.y + ny, mid.z) || !covered_at(mid.x - nx, mid.y - ny, mid.z)) unsealed.push_back(e);
    }
    return unsealed;
}

}  // namespace vantric::triangulation_editing::test
