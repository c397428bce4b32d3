/*
 * Checks cutting by horizontal planes at two levels. clip_triangle_by_z_plane is tested alone on
 * chosen triangles, for piece count, winding and the side of the plane its corners lie on.
 * slice_triangulation_by_z_range is then run on grid meshes, where the result must stay inside the
 * band, lie on the source and use three vertices of its own per face. Limits are inclusive at both
 * levels, and an empty band or a set cancel flag gives an error with its own message.
 */
#include "triangulation_editing/cuts/z_slice.h"

#include <cmath>
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "editing_fixtures.h"

namespace vantric::triangulation_editing::cuts {
namespace {

using test::grid_surface;

// Twice the signed plan area: positive for corners that run counterclockwise seen from above, zero
// for a vertical triangle.
double normal_z(const Triangle& t) { return model::cross(t[1] - t[0], t[2] - t[0]).z; }

TEST(ClipTriangleByZPlane, CasesKeepWindingAndPutNewCornersOnThePlane) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Triangle triangle;
        bool keep_above;
        double z;
        int pieces;
    };
    // The count follows from the corners on the kept side: three or one give one triangle, two
    // leave a quadrilateral that is split in two. For two corners above z = 2, the cuts fall at
    // (0.5, 0) and (0.5, 0.5).
    const Case cases[] = {
        {"all inside", {{{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}}, true, 0.5, 1},
        {"none inside", {{{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}}, true, 4.0, 0},
        {"one corner above", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 4}}}, true, 2.0, 1},
        {"two corners above", {{{0, 0, 4}, {1, 0, 0}, {0, 1, 4}}}, true, 2.0, 2},
        {"two corners below, keep below", {{{0, 0, 4}, {1, 0, 0}, {0, 1, 0}}}, false, 2.0, 2},
        {"flat on the plane, keep above", {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}}, true, 2.0, 1},
        {"flat on the plane, keep below", {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}}, false, 2.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZClipPieces pieces = clip_triangle_by_z_plane(c.triangle, c.keep_above, c.z);
        ASSERT_EQ(pieces.count, c.pieces);
        for (int i = 0; i < pieces.count; ++i) {
            const Triangle& t = pieces.triangles[i];
            EXPECT_GT(normal_z(t) * normal_z(c.triangle), 0.0);  // same winding as the source
            for (const Vec3& p : t) {
                // There is no tolerance here: a new corner must not lie even one rounding step on
                // the wrong side of the plane.
                if (c.keep_above) {
                    EXPECT_GE(p.z, c.z);
                } else {
                    EXPECT_LE(p.z, c.z);
                }
            }
        }
    }
    // A corner whose height is not a number counts as outside on both sides.
    const Triangle unknown{{{0, 0, nan}, {1, 0, 3}, {0, 1, 3}}};
    // NaN fails both >= and <=, so in each call the two corners at 3 stay and leave a
    // quadrilateral.
    EXPECT_EQ(clip_triangle_by_z_plane(unknown, true, 2.0).count, 2);
    EXPECT_EQ(clip_triangle_by_z_plane(unknown, false, 4.0).count, 2);
}

TEST(ClipTriangleByZPlane, NearlyLevelStraddlingEdgeGivesItsCornerInsteadOfACrossing) {
    // Corners 0 and 1 straddle z = 1 but differ by less than 1e-12: the crossing on that edge is corner 0.
    const Triangle t{{{0, 0, 1 - 4e-13}, {5, 0, 1 + 4e-13}, {0, 5, 3}}};
    // Interpolation would put the cut at 4e-13 / 8e-13, halfway along the edge near (2.5, 0), so
    // an exact match with corner 0 shows that it was not used. Corners 1 and 2 are above the
    // plane, hence two pieces.
    const ZClipPieces pieces = clip_triangle_by_z_plane(t, true, 1.0);
    ASSERT_EQ(pieces.count, 2);
    bool corner_used = false;
    for (int i = 0; i < 2; ++i)
        for (const Vec3& p : pieces.triangles[i]) corner_used = corner_used || p == t[0];
    EXPECT_TRUE(corner_used);
}

TEST(SliceTriangulationByZRange, KeepsTheBandWithFreshVerticesAndReportsIt) {
    // z = x over [0, 10]²: the band [2, 5] is the strip 2 <= x <= 5.
    auto mesh = grid_surface(0, 0, 1, 10, 10, [](double x, double) { return x; });
    std::atomic<bool> cancel{false};
    std::mutex progress_mutex;
    std::vector<std::uint64_t> reported;
    const ProgressSink progress = [&](std::uint64_t m) {
        // The lock lets the sink be called from several threads without a race on the vector.
        std::lock_guard lock(progress_mutex);
        reported.push_back(m);
    };
    auto result = slice_triangulation_by_z_range({"band", "terrain", mesh, 2.0, 5.0}, cancel, progress);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->build.name, "band");
    EXPECT_EQ(result->summary, "Cut triangulation 'terrain' by Z band [2.000, 5.000]");
    EXPECT_EQ(result->build.mesh->vertices().size(), 3 * result->build.mesh->faces().size());
    for (const Vec3& v : result->build.mesh->vertices()) {
        EXPECT_GE(v.z, 2.0);
        EXPECT_LE(v.z, 5.0);
        EXPECT_DOUBLE_EQ(v.z, v.x);  // every point stays on the source surface
    }
    EXPECT_EQ(reported, std::vector<std::uint64_t>{0});  // one face block: read once, before the first face

    auto coverage = test::shapely_plan_coverage(result->build.mesh->vertices(), result->build.mesh->faces(), "POLYGON((2 0, 5 0, 5 10, 2 10, 2 0))");
    if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
    EXPECT_NEAR(coverage->union_area, 30.0, 1e-9);
    EXPECT_NEAR(coverage->triangle_area_sum, 30.0, 1e-9);  // no overlaps
    EXPECT_LT(coverage->difference_area, 1e-9);
}

TEST(SliceTriangulationByZRange, WholeSurfacesComeBackInOrderAndEmptyBandsFail) {
    auto flat = grid_surface(0, 0, 1, 3, 2, [](double, double) { return 7.0; });
    std::atomic<bool> cancel{false};
    for (auto [low, high] : {std::pair{7.0, 9.0}, std::pair{5.0, 7.0}}) {  // flat at exactly z_min, then z_max
        auto whole = slice_triangulation_by_z_range({"s", "flat", flat, low, high}, cancel, {});
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->build.mesh->faces().size(), flat->faces().size());
        for (std::size_t f = 0; f < flat->faces().size(); ++f)
            for (int k = 0; k < 3; ++k) {
                // Face f uses vertices 3f to 3f + 2, so the output follows the source's face
                // order.
                EXPECT_EQ(whole->build.mesh->faces()[f][k], 3 * f + k);
                EXPECT_EQ(whole->build.mesh->vertices()[3 * f + k], flat->vertices()[flat->faces()[f][k]]);
            }
    }
    auto empty = slice_triangulation_by_z_range({"s", "flat", flat, 7.5, 9.0}, cancel, {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message(), "No triangulation geometry lies within the specified Z range");

    // The summary gives the requested limits to three decimals, not the heights found: this
    // surface lies at 7 throughout.
    auto rounded = slice_triangulation_by_z_range({"s", "flat", flat, 1.0, 7.25}, cancel, {});
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->summary, "Cut triangulation 'flat' by Z band [1.000, 7.250]");

    cancel = true;
    // The surface at 7 lies within [5, 9], so without the flag this call would succeed.
    auto cancelled = slice_triangulation_by_z_range({"s", "flat", flat, 5.0, 9.0}, cancel, {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "Cancelled");
}

}  // namespace
}  // namespace vantric::triangulation_editing::cuts
