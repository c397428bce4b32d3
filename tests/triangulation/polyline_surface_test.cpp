/*
 * Feeds strings and rings to build_surface_from_polylines and checks the mesh, the logged summary
 * or the exact error text. Open strings are first joined end to end into boundary rings, and what
 * cannot be part of a ring either stays as a constraint or stops the build. Later tests cover
 * winding, crossings at different heights, closed solids and the searches for outer and inner
 * rings. The last one has shapely confirm that the triangles tile the polygon.
 */
#include "triangulation/polyline_surface.h"

#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::triangulation {
namespace {

using model::Vec3;

// Collects the messages of a build. The sink holds a pointer to this object, so the object must
// stay in place and outlive every use of the sink.
struct Logged {
    std::vector<std::string> lines;
    MessageSink sink() {
        return [this](MessageLevel, std::string_view, const std::string& text) { lines.push_back(text); };
    }
    bool has(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The flag tells whether the last point joins back to the first. A closed line therefore does not
// repeat its first point, whereas an open one has to in order to form a ring.
TriangulationPolyline open_line(std::vector<Vec3> points) { return {std::move(points), false}; }
TriangulationPolyline closed_line(std::vector<Vec3> points) { return {std::move(points), true}; }

// Four strings around a 10 m square at height h; the last one may stop short of the first corner.
std::vector<TriangulationPolyline> square_strings(double gap = 0.0, double h = 0.0) {
    // Each corner is stored twice, as the end of one string and the start of the next, and joining
    // relies on these matching. A gap moves the end of the last string to (0, gap) and leaves two
    // ends without a partner.
    return {open_line({{0, 0, h}, {10, 0, h}}), open_line({{10, 0, h}, {10, 10, h}}),
            open_line({{10, 10, h}, {0, 10, h}}), open_line({{0, 10, h}, {0, gap, h}})};
}

// Sums the signed tetrahedra between the origin and each face. For a closed, consistently wound
// mesh the parts outside cancel and the total is the volume, with a sign that depends on which way
// the faces point.
double signed_volume(const TriangulationMesh& mesh) {
    double v = 0.0;
    for (const auto& f : mesh.faces()) {
        const Vec3 &a = mesh.vertices()[f[0]], &b = mesh.vertices()[f[1]], &c = mesh.vertices()[f[2]];
        v += dot(a, model::cross(b, c)) / 6.0;
    }
    return v;
}

// Every directed edge once and its reverse once: a closed, consistently oriented surface.
bool closed_and_oriented(const TriangulationMesh& mesh) {
    // Two neighbours with the same winding run along their shared edge in opposite directions:
    // faces {0, 1, 2} and {2, 1, 3} give 1 to 2 and 2 to 1. A count above one means a flipped or
    // surplus face, and a missing reverse means an open border.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& f : mesh.faces())
        for (int k = 0; k < 3; ++k) ++directed[{f[k], f[(k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        if (count != 1) return false;
        auto reverse = directed.find({edge.second, edge.first});
        if (reverse == directed.end() || reverse->second != 1) return false;
    }
    return true;
}

TEST(PolylineSurface, OpenStringsAssembleIntoABoundary) {
    Logged log;
    auto build = build_surface_from_polylines(square_strings(), "Pad", SurfaceType::Surface, false, false, log.sink());
    ASSERT_TRUE(build) << build.error().chain();
    EXPECT_TRUE(log.has("Assembled 1 closed boundary ring(s) from fragmented open strings"));
    EXPECT_TRUE(log.has("Created triangulation from 1 boundary ring(s) and 0 open constraint(s), surface type Surface"));
    // The four strings hold eight points, but the shared corners merge into a ring of four, which
    // takes two triangles.
    EXPECT_EQ(build->mesh->faces().size(), 2u);

    // A gap of 0.03 is not closed silently; both ends around it are reported as unmatched.
    auto short_gap = build_surface_from_polylines(square_strings(0.03), "Pad", SurfaceType::Surface, false, false, {});
    ASSERT_FALSE(short_gap);
    EXPECT_EQ(short_gap.error().chain(),
              "Selected open strings do not define an unambiguous closed boundary (2 unmatched endpoint(s), 0 branching "
              "junction(s))");

    Logged welded;
    // The first flag turns on welding. The gap of 0.03 is within the 0.05 m limit, so moving one
    // vertex closes the ring.
    auto retried = build_surface_from_polylines(square_strings(0.03), "Pad", SurfaceType::Surface, true, false,
                                                welded.sink());
    ASSERT_TRUE(retried) << retried.error().chain();
    EXPECT_TRUE(welded.has("Weld & retry: moved 1 vertex/vertices onto shared positions (up to 0.05 m); source objects "
                           "are unchanged"));
}

TEST(PolylineSurface, EndpointGraphCases) {
    struct Case {
        const char* what;
        std::vector<TriangulationPolyline> lines;
        std::string outcome;  // an error text, or the closing summary line
    };
    // The extra string makes three ends meet at (10, 10). Its other end at (5, 5) is free, so
    // removing it brings the corner back to two ends and the square still closes.
    std::vector<TriangulationPolyline> dangling = square_strings();
    dangling.push_back(open_line({{10, 10, 0}, {5, 5, 0}}));
    // In the branching case (10, 0) and (5, 5) each join three string ends while (0, 0) and (10,
    // 5) join two. That makes two junctions and no free end, and nothing tells which way round the
    // boundary should go.
    const std::vector<Case> cases = {
        {"a hanging string is peeled and stays a constraint", dangling,
         "Created triangulation from 1 boundary ring(s) and 1 open constraint(s), surface type Surface"},
        {"branching junctions block assembly",
         {open_line({{0, 0, 0}, {10, 0, 0}}), open_line({{10, 0, 0}, {5, 5, 0}}), open_line({{5, 5, 0}, {0, 0, 0}}),
          open_line({{10, 0, 0}, {10, 5, 0}}), open_line({{10, 5, 0}, {5, 5, 0}})},
         "Selected open strings do not define an unambiguous closed boundary (0 unmatched endpoint(s), 2 branching "
         "junction(s))"},
        {"an open polyline closing on itself is a ring", {open_line({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0}})},
         "Created triangulation from 1 boundary ring(s) and 0 open constraint(s), surface type Surface"},
        {"a collinear loop", {open_line({{0, 0, 0}, {1, 0, 0}}), open_line({{1, 0, 0}, {2, 0, 0}, {0, 0, 0}})},
         "Open strings form a closed boundary, but that boundary is degenerate or collinear"},
        {"nothing at all closes", {open_line({{0, 0, 0}, {1, 0, 0}})},
         "Selected open strings do not define an unambiguous closed boundary (2 unmatched endpoint(s), 0 branching "
         "junction(s))"},
        {"no strings and no rings", {}, "Triangulation has no closed boundary"},
        {"a string without points", {open_line({})}, "A selected breakline has too few vertices"},
    };
    for (const Case& c : cases) {
        Logged log;
        auto build = build_surface_from_polylines(c.lines, "S", SurfaceType::Surface, false, false, log.sink());
        // One outcome text serves both ways: a successful build must have logged it, and a failed
        // one must return it as its error.
        if (build) EXPECT_TRUE(log.has(c.outcome)) << c.what;
        else EXPECT_EQ(build.error().chain(), c.outcome) << c.what;
    }
    // Index 3 is the collinear loop, so a case inserted before it would shift this lookup.
    auto collinear = build_surface_from_polylines(cases[3].lines, "S", SurfaceType::Surface, false, false, {});
    ASSERT_TRUE(collinear.error().degenerate_boundary);
    // The error carries the ring that was assembled. Its two strings have five points, of which
    // two pairs coincide, leaving three.
    EXPECT_EQ(collinear.error().degenerate_boundary->ring.size(), 3u);
}

TEST(PolylineSurface, SinglePolygonFollowsTheRingAndReportsSelfCrossings) {
    auto cw = build_surface_from_polylines({closed_line({{0, 0, 1}, {0, 5, 1}, {5, 5, 2}, {5, 0, 2}})}, "cw",
                                           SurfaceType::Surface, false, false, {});
    ASSERT_TRUE(cw) << cw.error().chain();
    for (const auto& f : cw->mesh->faces()) {
        const Vec3 &a = cw->mesh->vertices()[f[0]], &b = cw->mesh->vertices()[f[1]], &c = cw->mesh->vertices()[f[2]];
        // Twice the signed plan area of the triangle, which is negative when its corners run
        // clockwise.
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0);  // clockwise like its ring
    }
    // Edge 0 runs along the diagonal at height 0 and edge 2 along the other at height 1. They meet
    // in plan at (2, 2), where one surface cannot have both heights, so the build fails and
    // reports the conflict.
    auto bowtie = build_surface_from_polylines({closed_line({{0, 0, 0}, {4, 4, 0}, {4, 0, 1}, {0, 4, 1}})}, "b",
                                               SurfaceType::Surface, false, false, {});
    ASSERT_FALSE(bowtie);
    ASSERT_TRUE(bowtie.error().conflict);
    EXPECT_EQ(bowtie.error().chain(),
              "Selected polyline edges cross in XY at conflicting elevations (edge 0 vs edge 2: cross in XY at (2.000, "
              "2.000); edge A's Z there is 0.000, edge B's Z there is 1.000 (different elevations: not representable by "
              "a single-valued terrain surface))");
    auto two_points = build_surface_from_polylines({closed_line({{0, 0, 0}, {1, 1, 0}})}, "t", SurfaceType::Surface,
                                                   false, false, {});
    EXPECT_EQ(two_points.error().chain(), "A selected polyline has fewer than 3 vertices");

    Logged log;  // the upper-surface command takes the breakline road even for one ring
    ASSERT_TRUE(build_surface_from_polylines({closed_line({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}})}, "u", SurfaceType::Surface,
                                             false, true, log.sink()));
    EXPECT_TRUE(log.has("Generate upper surface: ignored 0 lower"));
}

TEST(PolylineSurface, PitsAndStockpilesCloseIntoSolids) {
    // The inner ring lies 5 m below the outer one for a pit and 5 m above it for a stockpile; both
    // must give a watertight solid of the same size.
    for (const double floor : {-5.0, 5.0}) {
        std::vector<TriangulationPolyline> lines{closed_line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}),
                                                 closed_line({{3, 3, floor}, {7, 3, floor}, {7, 7, floor}, {3, 7, floor}})};
        auto build = build_surface_from_polylines(lines, "Solid", SurfaceType::SolidClosed, false, false, {});
        ASSERT_TRUE(build) << build.error().chain();
        EXPECT_TRUE(closed_and_oriented(*build->mesh)) << floor;
        // A frustum from 10 x 10 to 4 x 4 over 5 m: 5 / 3 (100 + 16 + 40).
        EXPECT_NEAR(std::abs(signed_volume(*build->mesh)), 260.0, 1e-9) << floor;
    }
    struct Case {
        std::vector<TriangulationPolyline> lines;
        const char* message;
    };
    // The rejected designs are an outer ring that is 1 mm off level at one corner, an inner ring
    // at the outer ring's own height, and inner rings on both sides of that height.
    const std::vector<Case> cases = {
        {{closed_line({{0, 0, 0}, {10, 0, 0.001}, {10, 10, 0}, {0, 10, 0}}),
          closed_line({{3, 3, -5}, {7, 3, -5}, {7, 7, -5}})},
         "A closed solid requires each outer boundary to have one constant elevation"},
        {{closed_line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), closed_line({{3, 3, 0}, {7, 3, 0}, {7, 7, 0}})},
         "Each closed solid group requires breaklines at more than one elevation"},
        {{closed_line({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}), closed_line({{2, 2, -3}, {4, 2, -3}, {4, 4, -3}}),
          closed_line({{6, 6, 3}, {8, 6, 3}, {8, 8, 3}})},
         "A solid design cannot extend both above and below its outer boundary elevation"},
    };
    for (const Case& c : cases) {
        auto build = build_surface_from_polylines(c.lines, "Solid", SurfaceType::SolidClosed, false, false, {});
        ASSERT_FALSE(build) << c.message;
        EXPECT_EQ(build.error().chain(), c.message);
    }
}

TEST(PolylineSurface, OuterBoundariesAreRingsNotInsideLargerOnes) {
    const std::vector<Ring3> rings{{{2, 2, 0}, {3, 2, 0}, {3, 3, 0}},
                                   {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                                   {{20, 0, 0}, {21, 0, 0}, {21, 1, 0}}};
    // The search starts at the given index and returns the first match at or after it. Ring 0 lies
    // inside ring 1 and is passed over; a start past the end finds nothing.
    EXPECT_EQ(next_outer_boundary(rings, 0), 1u);
    EXPECT_EQ(next_outer_boundary(rings, 2), 2u);
    EXPECT_EQ(next_outer_boundary(rings, 3), std::nullopt);
    EXPECT_EQ(next_inner_ring(rings, 1, 0), 0u);
    // The outer ring counts as lying within itself, so a search from its own index returns it.
    // Ring 2 is far away and is not found.
    EXPECT_EQ(next_inner_ring(rings, 1, 1), 1u);
    EXPECT_EQ(next_inner_ring(rings, 1, 2), std::nullopt);
    const std::vector<Ring3> strings{{{30, 30, 0}, {31, 31, 0}}, {{-5, 5, 0}, {0, 5, 0}}};
    EXPECT_EQ(next_open_string_inside(strings, rings[1], 0), 1u);  // touching the ring counts
}

// Random star-shaped rings with spikes, with and without interior breaklines: shapely checks that the union of
// the triangles is the ring's polygon and that the triangles do not overlap.
TEST(PolylineSurface, TrianglesTileThePolygonAsShapelySeesIt) {
    VANTRIC_REQUIRE_PYTHON_MODULES("shapely");
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::ostringstream input;
    int cases = 0;
    for (int trial = 0; trial < 12; ++trial) {
        // Ring sizes grow from 8 to 85 points over the twelve trials.
        const int n = 8 + trial * 7;
        std::vector<Vec3> ring;
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * M_PI * i / n;
            // The radius stays between 17.5 and 50 while the angle increases steadily, so however
            // spiky the ring is, it cannot cross itself.
            const double radius = 50.0 * (0.35 + 0.65 * unit(random));
            ring.push_back({1000.0 + radius * std::cos(angle), 5000.0 + radius * std::sin(angle), 100.0 + 0.01 * i});
        }
        // Every third ring runs clockwise, so the tiling is checked for both directions.
        if (trial % 3 == 2) std::reverse(ring.begin(), ring.end());
        std::vector<TriangulationPolyline> lines{closed_line(ring)};
        // These strings reach 10 from the centre, well within the smallest radius, and share the
        // height 100, so their crossing is no elevation conflict.
        if (trial % 2 == 1) {  // breaklines inside the star's core, crossing each other at one height
            lines.push_back(open_line({{990, 5000, 100}, {1010, 5000, 100}}));
            lines.push_back(open_line({{1000, 4990, 100}, {1000, 5010, 100}}));
        }
        auto build = build_surface_from_polylines(lines, "Star", SurfaceType::Surface, false, false, {});
        ASSERT_TRUE(build) << trial << ": " << build.error().chain();
        // Each case is an R line with the ring, a T line per triangle and an E line, on which the
        // script prints its result.
        input << "R";
        for (const Vec3& p : ring) input << fmt::format(" {:.17g} {:.17g}", p.x, p.y);
        input << "\n";
        for (const auto& f : build->mesh->faces()) {
            input << "T";
            for (auto i : f) input << fmt::format(" {:.17g} {:.17g}", build->mesh->vertices()[i].x, build->mesh->vertices()[i].y);
            input << "\n";
        }
        input << "E\n";
        ++cases;
    }
    // Both measures are needed: the symmetric difference shows gaps and spill over the ring, but a
    // triangle covered twice leaves the union unchanged and appears only as triangle area in
    // excess of the union's.
    const std::string script = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
ring, tris = None, []
for line in sys.stdin:
    parts = line.split()
    if parts[0] == 'R':
        v = list(map(float, parts[1:])); ring = Polygon(list(zip(v[0::2], v[1::2]))); tris = []
    elif parts[0] == 'T':
        v = list(map(float, parts[1:])); tris.append(Polygon(list(zip(v[0::2], v[1::2]))))
    else:
        union = unary_union(tris)
        diff = union.symmetric_difference(ring).area
        overlap = sum(t.area for t in tris) - union.area
        print(f"{ring.area:.6f} {diff:.3e} {overlap:.3e}")
)";
    auto out = vantric::testing::python_output(script, input.str());
    ASSERT_TRUE(out);
    std::istringstream lines(*out);
    int seen = 0;
    for (double area, diff, overlap; lines >> area >> diff >> overlap; ++seen) {
        // The limits scale with the polygon: an area of 4000 allows an error of 0.000004.
        EXPECT_LT(diff, 1e-9 * area) << "case " << seen;
        EXPECT_LT(std::abs(overlap), 1e-9 * area) << "case " << seen;
    }
    // Reading stops at the first row that does not parse, so the count proves that shapely
    // answered for each case.
    EXPECT_EQ(seen, cases);
}

}  // namespace
}  // namespace vantric::triangulation
