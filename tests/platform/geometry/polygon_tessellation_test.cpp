/*
 * Checks that contours are cut into counter-clockwise triangles that cover the right area, with
 * expected results from hand-computed cases, from shapely and from closed formulas. Tessellation
 * returns indices into the points of the contours laid end to end, and the two area helpers turn
 * these back into signed areas that the tests sum and compare. Contours that overlap first go
 * through the non-zero outline, and the indices then refer to that outline's points. The last test
 * also bounds the running time on rings with thousands of corners.
 */
#include "platform/geometry/polygon_tessellation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace vantric::platform::geometry {
namespace {

// Twice the area of each triangle of the tessellation, over the concatenated contour points.
std::vector<double> triangle_areas(std::span<const Contour> contours, const std::vector<std::uint32_t>& indices) {
    // An index counts through the contours in order: after an outline of 4 points, index 5 is the
    // second point of the hole. Passing contours other than those tessellated would pick the wrong
    // points.
    std::vector<Point2> points;
    for (const auto& contour : contours) points.insert(points.end(), contour.begin(), contour.end());
    std::vector<double> out;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const Point2& a = points[indices[t]];
        const Point2& b = points[indices[t + 1]];
        const Point2& c = points[indices[t + 2]];
        // The cross product is positive for a counter-clockwise triangle: (0,0), (2,0), (0,2)
        // gives 4, twice its area of 2.
        out.push_back((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    }
    return out;
}

Contour square(double x0, double y0, double size, bool ccw) {
    Contour c = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    if (!ccw) std::reverse(c.begin(), c.end());
    return c;
}

// The area the triangles cover, each of them checked to turn counter-clockwise.
double covered_area(std::span<const Contour> contours, const std::vector<std::uint32_t>& indices) {
    // A gap lowers the sum and an overlap raises it, so one of each could cancel here; the shapely
    // comparison measures them apart.
    double area = 0;
    for (double twice : triangle_areas(contours, indices)) {
        EXPECT_GT(twice, 0);
        area += twice / 2;
    }
    return area;
}

// The cases in which the three ear clippers once answered differently (the mesh faces', which kept a
// clockwise ring's turn and knew no holes; the solid caps', which knew no holes; the glyphs', which decided
// turns in plain floating point): every triangle now turns counter-clockwise, holes and rings that touch
// themselves are filled exactly, and degenerate corners cost no triangle.
TEST(PolygonTessellation, OneRuleForEveryRing) {
    // A simple ring of n corners gives n - 2 triangles, and collinear corners count: the run of 7
    // gives 5. Repeated corners do not, so 7 points with 4 distinct corners give 2. A separate
    // hole adds its corners plus 2 (4 + 4 - 2 + 2 = 8). The touching hole meets the outline at
    // (0,2), which makes one ring of 8 corners and 6 triangles. Far from the origin, doubles near
    // 7e6 are about 1e-9 apart, so the area is computed from the rounded height and not from 1e-6.
    const struct Case {
        const char* name;
        std::vector<Contour> contours;
        double area;
        std::size_t triangles;
    } cases[] = {
        {"counter-clockwise square", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, 4, 2},
        {"clockwise square", {{{0, 0}, {0, 2}, {2, 2}, {2, 0}}}, 4, 2},
        {"concave L", {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}, 3, 4},
        {"repeated corners", {{{0, 0}, {0, 0}, {2, 0}, {2, 2}, {2, 2}, {0, 2}, {0, 0}}}, 4, 2},
        {"collinear runs", {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}, {0, 1}}}, 4, 5},
        {"a hole", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {1, 3}, {3, 3}, {3, 1}}}, 12, 8},
        {"a hole touching the outline", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 2}, {2, 3}, {2, 1}}}, 14, 6},
        {"two loops meeting in one corner", {{{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}}}, 8, 4},
        {"far from the origin", {{{5e6, 7e6}, {5e6 + 3, 7e6}, {5e6 + 3, 7e6 + 1e-6}, {5e6, 7e6 + 1e-6}}}, 3 * ((7e6 + 1e-6) - 7e6), 2},
        {"a sliver", {{{0, 0}, {1e9, 1}, {2e9, 0}, {1e9, 2}}}, 1e9, 2},
        {"no area", {{{0, 0}, {1, 1}, {2, 2}}}, 0, 0},
        {"two points", {{{0, 0}, {1, 1}}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto indices = tessellate_contours(c.contours);
        ASSERT_EQ(indices.size() % 3, 0u);
        EXPECT_EQ(indices.size() / 3, c.triangles);
        // The tolerance is relative, so the cases without area must come out at exactly 0.
        EXPECT_NEAR(covered_area(c.contours, indices), c.area, c.area * 1e-9);
    }
}

// Star-shaped rings with holes, some far from the origin and some with corners in line: the triangles are
// counter-clockwise, and their union is the polygon shapely sees, without overlap.
TEST(PolygonTessellation, RandomPolygonsWithHolesAreTheirShapelyPolygons) {
    if (!testing::python_imports("shapely"))
        GTEST_SKIP() << "python3-shapely is not installed for /usr/bin/python3; skipping the comparison";
    // The fixed seed makes a failure repeatable with the same polygons.
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream input;
    // 17 significant digits bring each double back unchanged; with fewer, shapely would judge
    // slightly different points.
    input.precision(17);
    std::vector<std::vector<Contour>> polygons;
    for (int k = 0; k < 40; ++k) {
        const double cx = k % 3 == 0 ? 500000.0 + unit(random) : 0.0, cy = k % 3 == 0 ? 7000000.0 : 0.0;
        const int n = 5 + static_cast<int>(unit(random) * 40);
        Contour outer;
        for (int i = 0; i < n; ++i) {
            // The angle only grows and the radius stays between 10 and 15, so the ring turns
            // counter-clockwise about the centre and cannot cross itself.
            const double angle = 2 * M_PI * i / n;
            const double r = 10 + 5 * unit(random);
            outer.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
            if (k % 4 == 1 && i % 3 == 0) {  // a corner in line with its neighbours
                const Point2& a = outer.back();
                // Half a unit along the tangent at radius 10 or more is at most 0.05 rad, less
                // than the smallest step between corners (2π/44, about 0.14), so the angles still
                // rise in order.
                outer.push_back({a[0] + 0.5 * std::cos(angle + M_PI / 2), a[1] + 0.5 * std::sin(angle + M_PI / 2)});
            }
        }
        std::vector<Contour> polygon{outer};
        // Even k never meets k % 4 == 1, so a ring has a hole or extra corners, not both. The
        // hole's radius of 3 stays clear of the outline, whose edges come no nearer the centre
        // than about 8 (10·cos 36° with 5 corners).
        if (k % 2 == 0) {  // a small hole near the centre, clockwise
            Contour hole;
            for (int i = 0; i < 6; ++i) {
                const double angle = -2 * M_PI * i / 6;
                hole.push_back({cx + 3 * std::cos(angle), cy + 3 * std::sin(angle)});
            }
            polygon.push_back(hole);
        }
        polygons.push_back(polygon);
    }
    for (const auto& polygon : polygons) {
        const auto indices = tessellate_contours(polygon);
        std::vector<Point2> points;
        for (const auto& contour : polygon) points.insert(points.end(), contour.begin(), contour.end());
        // One line per polygon: the ring count, each ring as its point count and coordinates, the
        // triangle count, then six numbers per triangle. The script's take() calls read in this
        // order, so both have to change together.
        input << polygon.size();
        for (const auto& contour : polygon) {
            input << ' ' << contour.size();
            for (const Point2& p : contour) input << ' ' << p[0] << ' ' << p[1];
        }
        input << ' ' << indices.size() / 3;
        for (std::uint32_t i : indices) input << ' ' << points[i][0] << ' ' << points[i][1];
        input << '\n';
        // The turn is checked here because the areas shapely reports carry no sign.
        for (double twice : triangle_areas(polygon, indices)) EXPECT_GT(twice, 0);
    }
    testing::TempDir dir;
    testing::write_file(dir / "input.txt", input.str());
    // The symmetric difference shows gaps and spill outside the polygon. Triangles lying on each
    // other leave the union unchanged but raise the sum of their areas, which is the overlap.
    const auto out = testing::run_python_script(R"(import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
for line in open(sys.argv[1]):
    v = line.split(); i = 0
    def take(n):
        global i
        out = [float(x) for x in v[i:i + n]]; i += n
        return out
    rings = []
    for _ in range(int(take(1)[0])):
        n = int(take(1)[0]); c = take(2 * n)
        rings.append(list(zip(c[0::2], c[1::2])))
    polygon = Polygon(rings[0], rings[1:])
    t = int(take(1)[0]); c = take(6 * t)
    triangles = [Polygon(list(zip(c[6 * k:6 * k + 6:2], c[6 * k + 1:6 * k + 6:2]))) for k in range(t)]
    union = unary_union(triangles)
    overlap = sum(x.area for x in triangles) - union.area
    print(polygon.is_valid, polygon.area, polygon.symmetric_difference(union).area, overlap)
)",
        {.arguments = {(dir / "input.txt").string()}, .errors = testing::PythonErrors::Left});
    ASSERT_EQ(out.status, 0) << out.out;
    std::istringstream lines(out.out);
    std::size_t checked = 0;
    for (std::string valid; lines >> valid; ++checked) {
        double area = 0, difference = 0, overlap = 0;
        lines >> area >> difference >> overlap;
        SCOPED_TRACE(checked);
        EXPECT_EQ(valid, "True");
        EXPECT_LT(difference, area * 1e-9);
        EXPECT_LT(overlap, area * 1e-9);
    }
    // The loop ends when the output does, so this count catches a script that printed too few
    // lines.
    EXPECT_EQ(checked, polygons.size());
}

// Nesting makes the hole here, not turn: two clockwise squares, one inside the other, give 100 - 9
// = 91, where a non-zero fill would give 100. An island in a hole is filled again: 100 - 64 + 4 =
// 40.
TEST(PolygonTessellation, NestedHolesIslandsAndDegeneratePoints) {
    struct Case {
        std::string name;
        std::vector<Contour> contours;
        double area;
    };
    Contour with_repeats = {{0, 0}, {0, 0}, {2, 0}, {4, 0}, {4, 4}, {4, 4}, {0, 4}};
    std::vector<Case> cases = {
        {"square with a hole", {square(0, 0, 10, true), square(2, 2, 3, false)}, 91},
        {"hole of the same orientation", {square(0, 0, 10, false), square(2, 2, 3, false)}, 91},
        {"two holes", {square(0, 0, 10, true), square(1, 1, 3, false), square(6, 6, 3, false)}, 82},
        {"island in a hole", {square(0, 0, 10, true), square(1, 1, 8, false), square(3, 3, 2, true)}, 40},
        {"two separate outlines", {square(0, 0, 1, true), square(5, 0, 2, true)}, 5},
        {"repeated and collinear points", {with_repeats}, 16},
        {"degenerate contours dropped", {square(0, 0, 2, true), {{0, 0}, {1, 1}}, {{0, 0}, {1, 0}, {2, 0}}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(covered_area(c.contours, tessellate_contours(c.contours)), c.area);
    }
}

// Area covered twice counts once: the two squares give 4 + 4 - 1 = 7, and the cross 3 + 3 - 1 = 5.
TEST(PolygonTessellation, OverlappingContoursBecomeTheirNonZeroFill) {
    struct Case {
        std::string name;
        std::vector<Contour> contours;
        double area;
    };
    std::vector<Case> cases = {
        {"two overlapping squares", {square(0, 0, 2, true), square(1, 1, 2, true)}, 7},
        {"clockwise squares", {square(0, 0, 2, false), square(1, 1, 2, false)}, 7},
        // 16 − 4 for the ring, plus the part of the square inside the ring's hole (0.5 × 1.5) and outside it (0.5 × 2).
        {"square over a ring", {square(0, 0, 4, false), square(1, 1, 2, true), square(2.5, 1.5, 2, false)}, 13.75},
        {"cross of two bars", {{{0, 1}, {3, 1}, {3, 2}, {0, 2}}, {{1, 0}, {2, 0}, {2, 3}, {1, 3}}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes sure the case really overlaps; otherwise the check on the outline below would
        // prove nothing.
        ASSERT_TRUE(contours_overlap(c.contours));
        auto outline = nonzero_outline(c.contours);
        EXPECT_FALSE(contours_overlap(outline));
        // The outline is passed to both calls because the indices count its points, not those of
        // c.contours.
        EXPECT_NEAR(covered_area(outline, tessellate_contours(outline)), c.area, 1e-12);
    }
}


// Large faces of mesh files: a convex ring of 160,000 corners, a spiral band of 12,000 and a star of 3,000
// with a hole are cut into counter-clockwise triangles that cover exactly their area, in about linear time
// (the whole-ring ear test took 18 s for 40,000 convex corners).
TEST(PolygonTessellation, LargePolygonsTakeNearLinearTime) {
    struct Case {
        const char* name;
        std::vector<Contour> contours;
    };
    std::vector<Case> cases;
    {
        Contour circle;
        const int n = 160'000;
        for (int i = 0; i < n; ++i) circle.push_back({1000 * std::cos(2 * M_PI * i / n), 1000 * std::sin(2 * M_PI * i / n)});
        cases.push_back({"convex", {circle}});
    }
    {
        // Out along r = 10 + 3t and back 8 further in, which closes the band. One turn moves the
        // arm out by 3·2π, about 18.8, so a gap of nearly 11 remains between windings and the ring
        // never touches itself. Dividing by half - 1 makes both passes end at the same angles.
        Contour spiral;
        const int half = 6'000;
        const double turns = 12 * 2 * M_PI;
        for (int i = 0; i < half; ++i) {
            const double t = turns * i / (half - 1);
            spiral.push_back({(10 + 3 * t) * std::cos(t), (10 + 3 * t) * std::sin(t)});
        }
        for (int i = half - 1; i >= 0; --i) {
            const double t = turns * i / (half - 1);
            spiral.push_back({(10 + 3 * t - 8) * std::cos(t), (10 + 3 * t - 8) * std::sin(t)});
        }
        cases.push_back({"spiral", {spiral}});
    }
    {
        // The radii alternate between 100 and 80, so every second corner is reflex and cannot be
        // an ear at the start.
        Contour star, hole;
        const int n = 3'000;
        for (int i = 0; i < n; ++i) {
            const double r = i % 2 == 0 ? 100 : 80;
            star.push_back({r * std::cos(2 * M_PI * i / n), r * std::sin(2 * M_PI * i / n)});
        }
        for (int i = 0; i < 200; ++i) hole.push_back({20 * std::cos(-2 * M_PI * i / 200), 20 * std::sin(-2 * M_PI * i / 200)});
        cases.push_back({"star with a hole", {star, hole}});
    }
    // The clock covers all three polygons together, with the area checks included.
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto indices = tessellate_contours(c.contours);
        double expected = 0;
        std::size_t corners = 0;
        for (const Contour& contour : c.contours) {
            // The first contour counts as the outline and the others as holes, whatever their
            // turn. The address comparison needs the loop variable to be a reference; a copy would
            // never match.
            expected += std::abs(twice_signed_area(contour)) / 2 * (&contour == &c.contours.front() ? 1 : -1);
            corners += contour.size();
        }
        // n - 2 triangles for a ring, two more per hole bridged in.
        EXPECT_EQ(indices.size() / 3, corners - 2 + 2 * (c.contours.size() - 1));
        EXPECT_NEAR(covered_area(c.contours, indices), expected, expected * 1e-9);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 15.0);
}

}  // namespace
}  // namespace vantric::platform::geometry
