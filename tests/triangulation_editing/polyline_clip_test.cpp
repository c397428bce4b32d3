/*
 * Checks clipping a surface mesh by a closed plan outline, and the small functions that supply
 * edit requests. The clip tests run a mesh through clip_surface_by_polyline with a mode and a
 * cancel flag, then compare the result with the same region written as WKT for shapely, or corner
 * by corner with the source mesh. Refusals are mostly told apart by their exact messages. The
 * remaining tests cover turning a drawn object into boundary points, and the range check and label
 * text of a slice.
 */
#include "triangulation_editing/cuts/polyline_clip.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>

#include "editing_fixtures.h"
#include "triangulation_editing/cuts/edit_requests.h"

namespace vantric::triangulation_editing::cuts {
namespace {

using test::grid_surface;
using test::shapely_plan_coverage;

// A linear height, so interpolation inside any triangle gives the same formula and every cut
// corner can be checked against it. At (10, 10) it is 3 - 2 + 50 = 51, while the outline's own z
// there is 0.
double plane(double x, double y) { return 0.3 * x - 0.2 * y + 50.0; }

// The ring needs at least one point, because the first is repeated at the end to close it as WKT
// requires. With 17 significant digits each double reads back unchanged, so the text adds no
// rounding to the area comparison.
std::string wkt_polygon(const std::vector<Vec3>& ring) {
    std::ostringstream out;
    out.precision(17);
    out << "POLYGON((";
    for (const Vec3& p : ring) out << p.x << " " << p.y << ", ";
    out << ring[0].x << " " << ring[0].y << "))";
    return out.str();
}

// A concave outline whose corners include grid vertices and whose edges run along grid lines in places.
std::vector<Vec3> notched_outline() {
    return {{10, 10, 0}, {60, 10, 3}, {60, 40, 0}, {35.5, 22.25, 9}, {20, 50, 0}, {10, 50, 0}};
}

TEST(ClipSurfaceByPolyline, KeepInsideAndKeepOutsidePartitionTheSurfacePerShapely) {
    auto mesh = grid_surface(0, 0, 5, 16, 14, plane);  // [0, 80] × [0, 70]
    std::atomic<bool> cancel{false};
    const std::vector<Vec3> outline = notched_outline();
    std::vector<Vec3> reversed(outline.rbegin(), outline.rend());

    const std::string inside_wkt = wkt_polygon(outline);
    // The leading 9 characters, up to the second parenthesis, and the very last one are cut off.
    // What remains is the ring's coordinates with one closing parenthesis, which becomes the hole
    // of the rectangle.
    const std::string outside_wkt =
        "POLYGON((0 0, 80 0, 80 70, 0 70, 0 0), (" + inside_wkt.substr(9, inside_wkt.size() - 10) + ")";
    struct Case {
        const char* name;
        std::vector<Vec3> boundary;
        PolylineClipMode mode;
        const std::string& expected;
        const char* summary;
    };
    const Case cases[] = {
        {"inside", outline, PolylineClipMode::KeepInside, inside_wkt, "Clipped surface 'dtm' by polyline (keep inside)"},
        {"inside, clockwise outline", reversed, PolylineClipMode::KeepInside, inside_wkt,
         "Clipped surface 'dtm' by polyline (keep inside)"},
        {"outside", outline, PolylineClipMode::KeepOutside, outside_wkt, "Clipped surface 'dtm' by polyline (keep outside)"},
        {"outside, clockwise outline", reversed, PolylineClipMode::KeepOutside, outside_wkt,
         "Clipped surface 'dtm' by polyline (keep outside)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = clip_surface_by_polyline({c.boundary, "clipped", "dtm", mesh, c.mode}, cancel, {});
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->summary, c.summary);
        for (const Vec3& v : result->build.mesh->vertices()) EXPECT_NEAR(v.z, plane(v.x, v.y), 1e-9);  // heights of the surface

        auto coverage = shapely_plan_coverage(result->build.mesh->vertices(), result->build.mesh->faces(), c.expected);
        if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
        EXPECT_LT(coverage->difference_area, 1e-6);
        EXPECT_NEAR(coverage->triangle_area_sum, coverage->union_area, 1e-6);  // pieces do not overlap
    }
}

TEST(ClipSurfaceByPolyline, FacesAwayFromTheOutlineAreKeptWholeOrDropped) {
    auto mesh = grid_surface(0, 0, 1, 4, 3, plane);
    std::atomic<bool> cancel{false};
    const std::vector<Vec3> far_away{{100, 100, 0}, {110, 100, 0}, {105, 108, 0}};

    auto kept = clip_surface_by_polyline({far_away, "c", "dtm", mesh, PolylineClipMode::KeepOutside}, cancel, {});
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->build.mesh->faces().size(), mesh->faces().size());
    // Exact positions are compared through both index lists, so faces must keep their order and
    // corner order, while the indices themselves may differ.
    for (std::size_t f = 0; f < mesh->faces().size(); ++f)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(kept->build.mesh->vertices()[kept->build.mesh->faces()[f][k]], mesh->vertices()[mesh->faces()[f][k]]);
    EXPECT_EQ(kept->build.mesh->vertices().size(), 3 * mesh->faces().size());

    auto none = clip_surface_by_polyline({far_away, "c", "dtm", mesh, PolylineClipMode::KeepInside}, cancel, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "No surface geometry falls inside the selected polyline");

    const std::vector<Vec3> around{{-1, -1, 0}, {10, -1, 0}, {10, 10, 0}, {-1, 10, 0}};
    auto hole_only = clip_surface_by_polyline({around, "c", "dtm", mesh, PolylineClipMode::KeepOutside}, cancel, {});
    ASSERT_FALSE(hole_only);
    EXPECT_EQ(hole_only.error().message(), "No surface geometry falls outside the selected polyline");

    // An outline of collinear points has nothing to clip against, whatever the mode.
    const std::vector<Vec3> line{{0, 0, 0}, {1, 1, 0}, {3, 3, 0}};
    for (PolylineClipMode mode : {PolylineClipMode::KeepInside, PolylineClipMode::KeepOutside}) {
        auto flat = clip_surface_by_polyline({line, "c", "dtm", mesh, mode}, cancel, {});
        ASSERT_FALSE(flat);
    }

    // The outline encloses the whole mesh, [0, 4] × [0, 3], so KeepInside would keep all of it and
    // the failure can only come from the flag.
    cancel = true;
    auto cancelled = clip_surface_by_polyline({around, "c", "dtm", mesh, PolylineClipMode::KeepInside}, cancel, {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "Cancelled");
}

TEST(ClipSurfaceByPolyline, HoleInsideOneLargeFaceFollowsAFlattenedArc) {
    // One face; a circle drawn as two arc vertices is flattened into many points.
    auto mesh = test::make_mesh({{0, 0, 1}, {100, 0, 2}, {0, 100, 3}}, {{0, 1, 2}});
    model::DesignObject::Polyline circle;
    circle.closed = true;
    // The 1.0 at each vertex turns its segment into a half circle. Together they give radius 10
    // around (30, 30), wholly inside the face: x + y reaches about 74 there and the slanted edge
    // lies at 100.
    circle.verts = {{{20, 30, 0}, 1.0}, {{40, 30, 0}, 1.0}};
    const model::DesignObject object(circle);
    auto boundary = clip_boundary_points(&object);
    ASSERT_TRUE(boundary);
    ASSERT_GT(boundary->size(), 16u);

    std::atomic<bool> cancel{false};
    // A triangle with one hole of n corners needs at least n + 3 triangles, so the limit of 4n
    // below leaves room for extra cuts but not for a count that grows with n squared.
    auto holed = clip_surface_by_polyline({*boundary, "c", "face", mesh, PolylineClipMode::KeepOutside}, cancel, {});
    ASSERT_TRUE(holed);
    // The face is cut along the cells around the hole, not split again along every nearby edge line.
    EXPECT_LT(holed->build.mesh->faces().size(), 4 * boundary->size());
    const std::string outline = wkt_polygon(*boundary);
    auto coverage = shapely_plan_coverage(holed->build.mesh->vertices(), holed->build.mesh->faces(),
                                          "POLYGON((0 0, 100 0, 0 100, 0 0), (" + outline.substr(9, outline.size() - 10) + ")");
    if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
    EXPECT_LT(coverage->difference_area, 1e-6);
    // The triangle's 5000 less the circle's 314.16 gives about 4685.84. Chords enclose slightly
    // less than the circle, so the remaining area may be a little larger.
    EXPECT_NEAR(coverage->union_area, 5000.0 - 100.0 * std::numbers::pi, 0.5);  // the polygon, not the true arc
}

TEST(ClipBoundaryPoints, RefusesWhatIsNotAClosedOutline) {
    auto polyline = [](std::vector<model::PolyVertex> verts, bool closed) {
        model::DesignObject::Polyline p;
        p.verts = std::move(verts);
        p.closed = closed;
        return model::DesignObject(p);
    };
    const model::DesignObject open = polyline({{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{1, 1, 0}, 0}}, false);
    // Closed, but without arcs it flattens to two points, which enclose no area. The circle above
    // also has two vertices and passes, so the count applies after flattening.
    const model::DesignObject two_straight = polyline({{{0, 0, 0}, 0}, {{1, 0, 0}, 0}}, true);
    const model::DesignObject point = model::DesignObject::Point{};
    const model::DesignObject triangle = polyline({{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{1, 1, 0}, 0}}, true);
    struct Case {
        const char* name;
        const model::DesignObject* object;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {"missing", nullptr, "Selected object is not a closed polyline"},
        {"point", &point, "Selected object is not a closed polyline"},
        {"open polyline", &open, "Selected object is not a closed polyline"},
        {"two straight vertices", &two_straight, "Selected polyline has fewer than 3 boundary points"},
        {"closed triangle", &triangle, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto points = clip_boundary_points(c.object);
        if (c.error == nullptr) {
            ASSERT_TRUE(points);
            // Straight segments add no points, and the first point is not repeated at the end.
            EXPECT_EQ(points->size(), 3u);
        } else {
            ASSERT_FALSE(points);
            EXPECT_EQ(points.error().message(), c.error);
        }
    }
}

TEST(EditRequests, SliceRangeAndActivityDetail) {
    EXPECT_TRUE(check_slice_range(1.0, 2.0));
    // The limits must satisfy low < high strictly. Equal limits are refused, and so is NaN, for
    // which every ordered comparison is false.
    for (auto [low, high] : {std::pair{2.0, 2.0}, std::pair{3.0, 2.0}, std::pair{std::nan(""), 2.0}}) {
        auto refused = check_slice_range(low, high);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Z min must be less than Z max");
    }
    EXPECT_EQ(slice_activity_detail("Sliced", 100.0, 250.5), "Sliced · 100 to 250.5");
    // Numbers appear in plain decimal without trailing zeros, and 1e-7 is written out instead of
    // using an exponent.
    EXPECT_EQ(slice_activity_detail("s", -0.1, 1e-7), "s · -0.1 to 0.0000001");
}

}  // namespace
}  // namespace vantric::triangulation_editing::cuts
