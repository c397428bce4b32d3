/*
 * Checks the hatch lines laid over a triangulated polygon: their number, direction, spacing and
 * ends, and what comes back for unusable input. The hatch tests turn a ring into points and
 * triangles with fill_of, then pass both to polygon_hatch_runs, whose runs are measured directly
 * or stroked into vertices. The last test reduces the runs to sorted (line, start, end) rows with
 * pieces_of and compares them with rows computed independently by a Python script. That comparison
 * works only while pieces_of and the script number lines and measure along them in the same way.
 * Dropping collinear points is tested separately on plain point lists.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "model/area_triangulation.h"
#include "model/plane_geometry.h"
#include "rendering/scene/hatch.h"
#include "support/test_support.h"

namespace vantric::rendering::scene {
namespace {

using model::PolyVertex;
using model::Vec3;

constexpr Vec4 white{1, 1, 1, 1};

// A failed triangulation is recorded as a test failure and then replaced by an empty fill, so the
// caller carries on without reading an empty optional.
model::AreaTriangulation fill_of(const std::vector<Vec3>& ring) {
    std::vector<PolyVertex> vertices;
    for (const auto& p : ring) vertices.push_back({p, 0.0});
    auto fill = model::triangulate_closed_polyline(vertices);
    EXPECT_TRUE(fill.has_value());
    return fill.value_or(model::AreaTriangulation{});
}

// A zero vector gives NaN components, which EXPECT_NEAR rejects, so a run whose two ends coincide
// fails the direction checks.
Vec3 unit(const Vec3& v) { return v * (1.0 / model::length(v)); }

TEST(PolygonHatch, HorizontalSquareIsHatchedAlongTheDiagonalsInSingleRuns) {
    const auto fill = fill_of({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    const double spacing = hatch_spacing(fill.points);
    EXPECT_DOUBLE_EQ(spacing, 10.0 / 15.0);
    struct Case {
        float angle;
        Vec3 direction;
    };
    for (const auto& c : {Case{45.0f, {1, 1, 0}}, Case{135.0f, {-1, 1, 0}}}) {
        SCOPED_TRACE(c.angle);
        // With t the offset across the lines, the square spans about 14.142 and the spacing is
        // 0.667, a ratio of 21.2. Line k is inside while k + 0.5 < 21.2, so k goes from 0 to 20.
        const auto runs = polygon_hatch_runs(fill.points, fill.triangles, c.angle, spacing);
        // The diagonal spans 10√2 across the lines: lines at spacing / 2, then every spacing, while inside.
        EXPECT_EQ(runs.size(), 21u);
        for (const auto& run : runs) {
            ASSERT_EQ(run.size(), 2u);  // one straight run per line, the crossings of both triangles merged
            const Vec3 d = unit(run[1] - run[0]);
            // The absolute value accepts a run listed from either end.
            EXPECT_NEAR(std::abs(model::dot(d, unit(c.direction))), 1.0, 1e-12);
            for (const auto& p : run) {  // both ends on the square's outline
                const bool on_edge = std::abs(p.x) < 1e-9 || std::abs(p.x - 10) < 1e-9 || std::abs(p.y) < 1e-9 ||
                                     std::abs(p.y - 10) < 1e-9;
                EXPECT_TRUE(on_edge) << p.x << " " << p.y;
            }
        }
        // Neighbouring lines lie one spacing apart.
        const Vec3 across{-c.direction.y, c.direction.x, 0};
        // The difference is signed, so runs[0] and runs[1] must be neighbouring lines in order of
        // growing offset along `across`. Which end a run starts from does not matter, because the
        // part along the line vanishes in the dot product.
        EXPECT_NEAR(model::dot(runs[1][0] - runs[0][0], unit(across)), spacing, 1e-12);
    }
    // Stroked: one segment each, no joins on straight runs.
    std::vector<StrokeVertex> vertices;
    std::vector<std::uint32_t> indices;
    // The batch writes into the two vectors above, so the result is read from `vertices` after the
    // call. A straight run costs the four vertices of one quad; a join would raise the count above
    // 21 * 4.
    StrokeBatch batch{vertices, indices, {}, 1.0f, {}};
    build_polygon_hatch(batch, fill.points, fill.triangles, white, 45.0f, spacing, 1.0f);
    EXPECT_EQ(vertices.size(), 21u * 4u);
}

TEST(PolygonHatch, VerticalRectangleIsHatchedInItsOwnPlane) {
    const auto fill = fill_of({{0, 3, 0}, {8, 3, 0}, {8, 3, 5}, {0, 3, 5}});
    const auto basis = model::polygon_plane_basis(fill.points);
    EXPECT_NEAR(basis.u.z, 0.0, 1e-12);            // u horizontal
    EXPECT_NEAR(std::abs(basis.v.z), 1.0, 1e-12);  // v vertical
    const auto runs = polygon_hatch_runs(fill.points, fill.triangles, 45.0f, hatch_spacing(fill.points));
    ASSERT_FALSE(runs.empty());
    for (const auto& run : runs) {
        for (const auto& p : run) EXPECT_NEAR(p.y, 3.0, 1e-12);
        const Vec3 d = unit(run.back() - run.front());
        // The angle is measured from the horizontal u axis within the face, so a unit direction
        // rises by sin 45°, about 0.7071. The sign depends on the run's order and on which way the
        // basis points.
        EXPECT_NEAR(std::abs(d.z), std::sqrt(0.5), 1e-12);  // climbing at 45° on the face
    }
}

TEST(PolygonHatch, ALineThroughAVertexIsNotDoubled) {
    // The one line at t = 0 passes exactly through the side vertex (4, 1) shared by two triangles.
    const auto fill = fill_of({{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {0, 2, 0}});
    // At angle 0 the offset is y minus the centre's y, which is 1, so it ranges from -1 to 1. The
    // first line lies at -1 + 2 / 2 = 0 and the next would be at 2, outside.
    const auto runs = polygon_hatch_runs(fill.points, fill.triangles, 0.0f, 2.0);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 2u);
    EXPECT_NEAR(std::abs(runs[0][1].x - runs[0][0].x), 4.0, 1e-12);
    EXPECT_NEAR(runs[0][0].y, 1.0, 1e-12);
}

TEST(PolygonHatch, DegenerateInputDrawsNothing) {
    const auto fill = fill_of({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // 1e-300 is positive and finite, yet would ask for about 1e301 lines, far beyond what an
    // integer can count; a plain test for spacing > 0 would let it through.
    for (double spacing : {0.0, -1.0, std::nan(""), HUGE_VAL, 1e-300}) {
        SCOPED_TRACE(spacing);
        EXPECT_TRUE(polygon_hatch_runs(fill.points, fill.triangles, 45.0f, spacing).empty());
    }
    // The indices are in range here, but two points span no plane and the triangle has no area.
    const std::vector<Vec3> two{{0, 0, 0}, {1, 1, 0}};
    const std::vector<std::uint32_t> triangle{0, 1, 1};
    EXPECT_TRUE(polygon_hatch_runs(two, triangle, 45.0f, 0.1).empty());
    // A triangle naming a vertex that does not exist is skipped; the others are still hatched.
    std::vector<std::uint32_t> broken = fill.triangles;
    // The bad triangle goes first, so an implementation that stopped at it instead of skipping it
    // would lose the remaining runs and fail the comparison.
    broken.insert(broken.begin(), {0, 1, 99});
    EXPECT_EQ(polygon_hatch_runs(fill.points, broken, 45.0f, 1.0).size(),
              polygon_hatch_runs(fill.points, fill.triangles, 45.0f, 1.0).size());
}

// Only a point passed straight through in the same direction may go. In the turning-back case,
// dropping (2, 0, 0) would shorten the drawn path from reaching x = 2 to ending at x = 1. A
// repeated point gives a zero-length step with no direction to compare, so it stays.
TEST(PolygonHatch, CollinearPointsAreDroppedButReversalsAndDuplicatesStay) {
    struct Case {
        std::string name;
        std::vector<Vec3> in, out;
    };
    const Case cases[] = {
        {"straight run of three", {{0, 0, 0}, {1, 1, 1}, {3, 3, 3}}, {{0, 0, 0}, {3, 3, 3}}},
        {"many on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2.5, 0, 0}, {7, 0, 0}}, {{0, 0, 0}, {7, 0, 0}}},
        {"a bend stays", {{0, 0, 0}, {1, 0, 0}, {2, 0.01, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 0.01, 0}}},
        {"turning back stays", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}},
        {"a repeated point stays", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drop_collinear_points(c.in), c.out);
    }
}

// One row per hatch piece: line number, start and end along the line.
using Piece = std::tuple<int, double, double>;

// Recovers each run's line number by inverting t = t_min + spacing / 2 + k * spacing. With t_min =
// -1, spacing 2 and t = 0, k = (0 + 1 - 1) / 2 = 0. `ring` must be the same non-empty point list
// the runs were made from, since its mean is the origin of every offset.
std::vector<Piece> pieces_of(const std::vector<Vec3>& ring, const std::vector<std::vector<Vec3>>& runs,
                             double angle_degrees, double spacing) {
    Vec3 centre;
    for (const auto& p : ring) centre = centre + p;
    centre = centre * (1.0 / static_cast<double>(ring.size()));
    const double theta = angle_degrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    double t_min = INFINITY;
    for (const auto& p : ring) t_min = std::min(t_min, (p.y - centre.y) * c - (p.x - centre.x) * s);
    std::vector<Piece> out;
    for (const auto& run : runs) {
        const Vec3 a = run.front() - centre, b = run.back() - centre;
        const double t = a.y * c - a.x * s;
        // Rounding to the nearest integer absorbs floating-point error in t; truncation could put
        // a run on the line before.
        const int line = static_cast<int>(std::lround((t - t_min - spacing / 2) / spacing));
        const double s0 = a.x * c + a.y * s, s1 = b.x * c + b.y * s;
        out.emplace_back(line, std::min(s0, s1), std::max(s0, s1));
    }
    // Sorting by line and then by start matches the script's sorted(rows), so the two lists can be
    // compared index by index.
    std::sort(out.begin(), out.end());
    return out;
}

// Reads the point count, the points, the angle and the spacing from standard input. Each hatch
// line is extended to ten times the largest centre offset, so it passes right through the polygon
// before being cut. Intersections that are mere touching points are dropped, and repr prints
// floats so that they read back exactly.
const char* const shapely_hatch = R"(
import math, sys
from shapely.geometry import Polygon, LineString
data = sys.stdin.read().split()
n = int(data[0])
pts = [(float(data[1 + 2 * i]), float(data[2 + 2 * i])) for i in range(n)]
theta = math.radians(float(data[1 + 2 * n])); spacing = float(data[2 + 2 * n])
cx = sum(p[0] for p in pts) / n; cy = sum(p[1] for p in pts) / n
c, s = math.cos(theta), math.sin(theta)
ts = [(y - cy) * c - (x - cx) * s for x, y in pts]
t_min, t_max = min(ts), max(ts)
poly = Polygon(pts)
reach = 10 * max(max(abs(x - cx), abs(y - cy)) for x, y in pts)
rows = []
k = 0
while True:
    t = t_min + spacing * 0.5 + spacing * k
    if not t < t_max:
        break
    bx, by = cx - t * s, cy + t * c
    line = LineString([(bx - reach * c, by - reach * s), (bx + reach * c, by + reach * s)])
    cut = poly.intersection(line)
    for g in getattr(cut, 'geoms', [cut]):
        if g.geom_type != 'LineString' or g.length <= 0:
            continue
        along = [(x - cx) * c + (y - cy) * s for x, y in g.coords]
        rows.append((k, min(along), max(along)))
    k += 1
for r in sorted(rows):
    print(r[0], repr(r[1]), repr(r[2]))
)";

TEST(PolygonHatch, PiecesMatchShapelysIntersectionOfEachLineWithThePolygon) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    std::mt19937 random(11);
    std::uniform_real_distribution<double> radius(3.0, 10.0);
    std::vector<Vec3> star;
    for (int i = 0; i < 30; ++i) {
        // The angle grows by 12° a step and the radius stays positive, so the outline never
        // crosses itself whatever radii are drawn. The large centre coordinates also exercise
        // precision far from the origin.
        const double phi = 2.0 * std::numbers::pi * (i + 0.37) / 30.0;
        const double r = radius(random);
        star.push_back({1000.123 + r * std::cos(phi), 2000.456 + r * std::sin(phi), 50.0});
    }
    struct Case {
        std::string name;
        std::vector<Vec3> ring;
        double angle;
    };
    const std::vector<Vec3> l_shape{{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}};
    // Three teeth stand on a base two units high, so a level line between y = 2 and y = 7 must
    // yield three separate pieces.
    const std::vector<Vec3> comb{{0, 0, 0}, {9, 0, 0}, {9, 7, 0},   {7, 7, 0},   {7, 2, 0},
                                 {5, 2, 0}, {5, 7, 0}, {3.2, 7, 0}, {3.2, 2, 0}, {1.1, 2, 0}, {1.1, 7, 0}, {0, 7, 0}};
    const Case cases[] = {
        {"L shape at 45°", l_shape, 45.0},   {"L shape at 135°", l_shape, 135.0}, {"comb, level lines", comb, 0.0},
        {"comb at 100°", comb, 100.0},       {"star at 45°", star, 45.0},       {"star at 135°", star, 135.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = fill_of(c.ring);
        const double spacing = hatch_spacing(fill.points);
        const auto ours = pieces_of(fill.points, polygon_hatch_runs(fill.points, fill.triangles,
                                                                    static_cast<float>(c.angle), spacing),
                                    static_cast<float>(c.angle), spacing);
        std::ostringstream input;
        // Seventeen significant digits carry a double through text unchanged, so both sides work
        // on identical input.
        input.precision(17);
        input << fill.points.size() << "\n";
        for (const auto& p : fill.points) input << p.x << " " << p.y << "\n";
        input << static_cast<float>(c.angle) << " " << spacing << "\n";
        auto output = vantric::testing::python_output(shapely_hatch, input.str());
        ASSERT_TRUE(output);
        std::istringstream rows(*output);
        std::vector<Piece> theirs;
        int line = 0;
        double s0 = 0, s1 = 0;
        while (rows >> line >> s0 >> s1) theirs.emplace_back(line, s0, s1);
        // Stops here on a mismatch, because the loop below indexes both lists by the same i. The
        // next check keeps two empty lists from passing as agreement.
        ASSERT_EQ(ours.size(), theirs.size());
        ASSERT_FALSE(ours.empty());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(std::get<0>(ours[i]), std::get<0>(theirs[i]));
            EXPECT_NEAR(std::get<1>(ours[i]), std::get<1>(theirs[i]), 1e-7);
            EXPECT_NEAR(std::get<2>(ours[i]), std::get<2>(theirs[i]), 1e-7);
        }
        // The line x + y = 12, for example, is inside from (10, 2) to (8, 4) and again from (4, 8)
        // to (2, 10). Pieces of one line are neighbours after sorting, so comparing adjacent rows
        // finds them.
        if (c.name == "L shape at 135°") {  // lines across the notch are cut in two
            std::size_t lines_with_two = 0;
            for (std::size_t i = 0; i + 1 < ours.size(); ++i)
                lines_with_two += std::get<0>(ours[i]) == std::get<0>(ours[i + 1]) ? 1 : 0;
            EXPECT_GT(lines_with_two, 0u);
        }
    }
}

}  // namespace
}  // namespace vantric::rendering::scene
