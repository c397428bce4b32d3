/*
 * Builds terrain surfaces from outline rings and breaklines and checks the vertices, the covered
 * plan area, the error texts and the logged warnings. The boolean argument picks how conflicts are
 * handled: false refuses the input with an error, true leaves out the lower segments, logs how
 * many and goes on. Most tests share one square ring and measure the result with vertex_at() and
 * plan_area().
 */
#include "triangulation/breakline_terrain.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vantric::triangulation {
namespace {

using model::Vec3;
using Lines = std::vector<std::vector<Vec3>>;

// Collects the messages a build sends, in order, with their level; the middle argument of the sink
// is ignored.
struct Logged {
    std::vector<std::pair<MessageLevel, std::string>> lines;
    MessageSink sink() {
        // The closure holds this object's address, so the Logged must stay alive and in place for
        // as long as the sink is in use.
        return [this](MessageLevel level, std::string_view, const std::string& text) { lines.emplace_back(level, text); };
    }
};

// Ten by ten at height 0, hence the area of 100 expected below. The first point is not repeated at
// the end.
const Lines square_ring{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}};

// The vertex at a plan position, or nothing.
std::optional<Vec3> vertex_at(const TerrainSurface& s, double x, double y) {
    // Compares x and y only and returns the first match, so the height found is the one the
    // surface settled on.
    for (const Vec3& v : s.vertices)
        if (std::abs(v.x - x) < 1e-9 && std::abs(v.y - y) < 1e-9) return v;
    return std::nullopt;
}

// The areas are signed: a counter-clockwise face such as (0,0), (1,0), (0,1) adds 0.5, a clockwise
// one subtracts. A flipped face therefore shows up as a wrong total.
double plan_area(const TerrainSurface& s) {
    double area = 0.0;
    for (const auto& f : s.faces) {
        const Vec3 &a = s.vertices[f[0]], &b = s.vertices[f[1]], &c = s.vertices[f[2]];
        area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
    }
    return area;
}

TEST(BreaklineTerrain, CrossingWithinToleranceTakesTheLaterSegmentsElevation) {
    // The diagonals cross at (5, 5), a point in neither list, 4 cm apart in height.
    const Lines breaklines{{{2, 2, 1.0}, {8, 8, 1.0}}, {{2, 8, 1.04}, {8, 2, 1.04}}};
    auto s = build_breakline_terrain(square_ring, breaklines, false, {});
    ASSERT_TRUE(s) << s.error().chain();
    const auto crossing = vertex_at(*s, 5, 5);
    ASSERT_TRUE(crossing);
    // The vertex made by the split takes 1.04 from the second breakline, not 1.0 and not a mean.
    EXPECT_DOUBLE_EQ(crossing->z, 1.04);
    EXPECT_NEAR(plan_area(*s), 100.0, 1e-9);
    for (const auto& f : s->faces) {  // counter-clockwise and not degenerate
        const Vec3 &a = s->vertices[f[0]], &b = s->vertices[f[1]], &c = s->vertices[f[2]];
        // This product is twice the face's signed area, so it must be positive for each face, not
        // just in the sum.
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 1e-12);
    }
}

TEST(BreaklineTerrain, CrossingAtDifferentElevationsIsReportedOrResolvedUpward) {
    // The same crossing as in the test before, but 10 cm apart, which is over the tolerance.
    const Lines breaklines{{{2, 2, 1.0}, {8, 8, 1.0}}, {{2, 8, 1.1}, {8, 2, 1.1}}};
    auto refused = build_breakline_terrain(square_ring, breaklines, false, {});
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().conflict);
    EXPECT_EQ(refused.error().conflict->kind, BreaklineConflictKind::ConflictingElevation);
    // The ring is counted as breakline 0, so the two breaklines appear as 1 and 2.
    EXPECT_EQ(refused.error().chain(),
              "Selected breakline edges intersect in XY at conflicting elevations and cannot form a single-valued terrain "
              "surface (breakline 1 edge 0 ([2.000, 2.000, 1.000]->[8.000, 8.000, 1.000]) vs breakline 2 edge 0 ([2.000, "
              "8.000, 1.100]->[8.000, 2.000, 1.100]): cross in XY at (5.000, 5.000); edge A's Z there is 1.000, edge B's "
              "Z there is 1.100 (different elevations: not representable by a single-valued terrain surface))");

    Logged log;
    auto upper = build_breakline_terrain(square_ring, breaklines, true, log.sink());
    ASSERT_TRUE(upper) << upper.error().chain();
    // One summary line is expected for the whole build; the check also guards the index into lines
    // below.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, MessageLevel::Warning);
    EXPECT_EQ(log.lines[0].second,
              "Generate upper surface: ignored 1 lower conflicting breakline segment(s); source objects are unchanged");
    EXPECT_FALSE(vertex_at(*upper, 5, 5));  // the lower breakline is no constraint, so nothing is split there
    EXPECT_EQ(vertex_at(*upper, 2, 2)->z, 1.0);  // but its points are still vertices with their own heights
    EXPECT_EQ(vertex_at(*upper, 8, 2)->z, 1.1);
}

// Thousands of breaklines, three of them crossed by a later one at another elevation: the conflict reported
// is the first in breakline order, however the checks were shared out.
TEST(BreaklineTerrain, TheFirstOfManyConflictsIsReported) {
    const Lines ring{{{0, 0, 0}, {20, 0, 0}, {20, 3000, 0}, {0, 3000, 0}}};
    Lines breaklines;
    for (int m = 1; m < 2990; ++m) {
        // Every m gets a level line from x = 1 to 2 at height 0 and a short upright one through
        // the same y.
        breaklines.push_back({{1, double(m), 0}, {2, double(m), 0}});
        const bool crossing = m == 2700 || m == 900 || m == 1800;
        // At x = 1.5 the upright line cuts the level one, a whole unit higher; at x = 5 it passes
        // clear of it.
        const double x = crossing ? 1.5 : 5.0;
        breaklines.push_back({{x, m - 0.25, crossing ? 1.0 : 0.0}, {x, m + 0.25, crossing ? 1.0 : 0.0}});
    }
    auto refused = build_breakline_terrain(ring, breaklines, false, {});
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().conflict);
    // Of the conflicts at 900, 1800 and 2700 the one at 900 must win. Its level line is at index 2
    // * 899 = 1798, and the ring in front makes it breakline 1799; its partner is 1800.
    EXPECT_EQ(refused.error().chain(),
              "Selected breakline edges intersect in XY at conflicting elevations and cannot form a single-valued terrain "
              "surface (breakline 1799 edge 0 ([1.000, 900.000, 0.000]->[2.000, 900.000, 0.000]) vs breakline 1800 edge 0 "
              "([1.500, 899.750, 1.000]->[1.500, 900.250, 1.000]): cross in XY at (1.500, 900.000); edge A's Z there is "
              "0.000, edge B's Z there is 1.000 (different elevations: not representable by a single-valued terrain "
              "surface))");
}

TEST(BreaklineTerrain, UpperSurfaceDropsTheLowerOfOverlappingBreaklines) {
    struct Case {
        const char* what;
        Lines breaklines;
        const char* warning;
    };
    // In the second case one line climbs from 1 to 3 while the other falls from 3 to 1. Each is
    // the lower one on half of the overlap, so both are dropped.
    const std::vector<Case> cases = {
        {"one above the other", {{{2, 5, 2}, {8, 5, 2}}, {{3, 5, 1}, {7, 5, 1}}}, "ignored 1 lower"},
        {"swapping above and below", {{{2, 5, 1}, {8, 5, 3}}, {{2, 5, 3}, {8, 5, 1}}}, "ignored 2 lower"},
        {"no conflict at all", {{{2, 5, 2}, {8, 5, 2}}}, "ignored 0 lower"},
    };
    for (const Case& c : cases) {
        Logged log;
        auto s = build_breakline_terrain(square_ring, c.breaklines, true, log.sink());
        ASSERT_TRUE(s) << c.what << ": " << s.error().chain();
        // The summary is logged even when nothing was ignored, with a count of 0.
        ASSERT_EQ(log.lines.size(), 1u) << c.what;
        EXPECT_NE(log.lines[0].second.find(c.warning), std::string::npos) << c.what << ": " << log.lines[0].second;
    }
}

TEST(BreaklineTerrain, PointsAtOnePlanPosition) {
    // Two breaklines start at (5, 5) with heights 3 cm apart, within the tolerance.
    const Lines close{{{5, 5, 5.00}, {6, 6, 5.00}}, {{5, 5, 5.03}, {4, 6, 5.03}}};
    auto kept = build_breakline_terrain(square_ring, close, false, {});
    ASSERT_TRUE(kept) << kept.error().chain();
    // At a shared point the earlier height stays, while a crossing takes the later segment's.
    EXPECT_EQ(vertex_at(*kept, 5, 5)->z, 5.00);

    // Points of one breakline are all placed before its segments are checked.
    const Lines revisit{{{5, 5, 5.00}, {6, 6, 5.00}, {5, 5, 5.10}}};
    auto refused = build_breakline_terrain(square_ring, revisit, false, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(),
              "Selected breaklines contain the same XY point at conflicting elevations (5.000 and 5.100)");
    // Across breaklines the touching segments are reported first.
    const Lines apart{{{5, 5, 5.00}, {6, 6, 5.00}}, {{5, 5, 5.10}, {4, 6, 5.10}}};
    auto touching = build_breakline_terrain(square_ring, apart, false, {});
    ASSERT_FALSE(touching);
    EXPECT_TRUE(touching.error().conflict);
    auto upper = build_breakline_terrain(square_ring, apart, true, {});
    ASSERT_TRUE(upper) << upper.error().chain();
    // In upper mode the higher of the two heights remains at the shared point.
    EXPECT_EQ(vertex_at(*upper, 5, 5)->z, 5.10);
}

TEST(BreaklineTerrain, RingsAndOutsideBreaklines) {
    // Two separate unit squares, so the area must be 1 + 1 = 2; a bridge between them would add to
    // it.
    const Lines two_rings{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{5, 5, 1}, {6, 5, 1}, {6, 6, 1}, {5, 6, 1}}};
    const Lines outside{{{20, 20, 3}, {21, 25, 3}}};
    auto s = build_breakline_terrain(two_rings, outside, false, {});
    ASSERT_TRUE(s) << s.error().chain();
    EXPECT_NEAR(plan_area(*s), 2.0, 1e-12);  // two patches, nothing between them or around the breakline
    EXPECT_TRUE(vertex_at(*s, 21, 25));      // whose points stay in the vertex list

    // The inner ring encloses 2 by 2. Were it cut out, the area would be 96 instead of 100.
    const Lines nested{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{4, 4, 1}, {6, 4, 1}, {6, 6, 1}, {4, 6, 1}}};
    auto inner = build_breakline_terrain(nested, {}, false, {});
    ASSERT_TRUE(inner) << inner.error().chain();
    EXPECT_NEAR(plan_area(*inner), 100.0, 1e-9);  // an inner ring is no hole

    // A ring whose last point repeats its first has a closing segment on one vertex, skipped silently.
    const Lines repeated{{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 0, 0}}};
    EXPECT_TRUE(build_breakline_terrain(repeated, {}, false, {}));
}

// Many short parallel breaklines inside one ring: the conflict checks end with "Cancelled" in both modes
// once the flag is set, and build the surface when it is not.
TEST(BreaklineTerrain, ConflictChecksStopWhenCancelled) {
    // The ring is 202 by 202, leaving a margin of 1 beyond x = 0 and y = 0.
    Lines ring{{{-1, -1, 0}, {201, -1, 0}, {201, 201, 0}, {-1, 201, 0}}};
    Lines breaklines;
    // Makes 200 * 20 = 4000 breaklines, none touching another: each spans half a unit in x and 5
    // in y, while the columns are 1 apart and the rows 10.
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 20; ++j) breaklines.push_back({{double(i), j * 10.0, 1.0}, {i + 0.5, j * 10.0 + 5.0, 1.0}});
    for (const bool upper : {false, true}) {
        // Set before the call, so the stop does not depend on timing.
        std::atomic<bool> cancel{true};
        auto stopped = build_breakline_terrain(ring, breaklines, upper, {}, &cancel);
        ASSERT_FALSE(stopped) << upper;
        EXPECT_EQ(stopped.error().chain(), "Cancelled");
        // The same flag and input are used again, which shows that the flag alone made the
        // difference.
        cancel = false;
        auto built = build_breakline_terrain(ring, breaklines, upper, {}, &cancel);
        ASSERT_TRUE(built) << built.error().chain();
        EXPECT_NEAR(plan_area(*built), 202.0 * 202.0, 1e-6);
    }
}

TEST(BreaklineTerrain, RefusesBadInput) {
    struct Case {
        const char* what;
        Lines breaklines;
        const char* message;
    };
    // The last two cases are finite and have enough points; only the size of one coordinate is out
    // of range, and the message comes from the insertion step.
    const std::vector<Case> cases = {
        {"one point", {{{1, 1, 0}}}, "A selected breakline has too few vertices"},
        {"infinite height", {{{1, 1, INFINITY}, {2, 2, 0}}}, "A selected breakline contains non-finite coordinates"},
        {"tiny coordinate", {{{1e-50, 1, 0}, {2, 2, 0}}}, "CDT insert failed: TooSmall"},
        {"huge coordinate", {{{1, 1e61, 0}, {2, 2, 0}}}, "CDT insert failed: TooLarge"},
    };
    for (const Case& c : cases) {
        auto s = build_breakline_terrain(square_ring, c.breaklines, false, {});
        ASSERT_FALSE(s) << c.what;
        EXPECT_EQ(s.error().chain(), c.message) << c.what;
    }
    // Zero is accepted although 1e-50 is too small. The breakline also starts on the ring's left
    // side, at the ring's own height, and that is no conflict.
    EXPECT_TRUE(build_breakline_terrain(square_ring, Lines{{{0, 5, 0}, {5, 5, 0}}}, false, {}));  // x = 0 is fine
    // Three points on one line form a ring without area, so there is no face to make and the build
    // reports an error instead of returning an empty surface.
    const Lines line_ring{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    auto flat = build_breakline_terrain(line_ring, {}, false, {});
    ASSERT_FALSE(flat);
    EXPECT_EQ(flat.error().chain(), "Constrained surface triangulation produced no faces");
}

}  // namespace
}  // namespace vantric::triangulation
