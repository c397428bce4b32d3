#include "triangulation_editing/cuts/pit_shell_cut.h"

#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

#include "editing_fixtures.h"

namespace vantric::triangulation_editing::cuts {
namespace {

using test::grid_surface;
using test::make_mesh;
using test::square_frustum;

// An open inverted square pyramid: apex at (50, 50, apex_z), rim the square of half-width 20 at rim_z.
std::shared_ptr<const TriangulationMesh> pyramid_pit(double apex_z, double rim_z) {
    return make_mesh({{50, 50, apex_z}, {30, 30, rim_z}, {70, 30, rim_z}, {70, 70, rim_z}, {30, 70, rim_z}},
                     {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}});
}

TEST(CutTopologyWithPitShell, RemovesWhatRisesAboveTheLowerEnvelopePerShapely) {
    auto topology = grid_surface(0, 0, 5, 20, 20, [](double, double) { return 0.0; });
    std::atomic<bool> cancel{false};
    struct Case {
        const char* name;
        std::shared_ptr<const TriangulationMesh> shell;
        const char* expected;
    };
    const Case cases[] = {
        // The pyramid rises through z = 0 where max(|dx|, |dy|) = 10: inside that square the topology is above it.
        {"open pyramid", pyramid_pit(-10, 10),
         "POLYGON((0 0, 100 0, 100 100, 0 100, 0 0), (40 40, 60 40, 60 60, 40 60, 40 40))"},
        // A closed shell whose top and bottom overlap in plan: the bottom decides, and all of it lies below.
        {"closed frustum", square_frustum(50, 50, 12.5, -20, 22.5, 5),
         "POLYGON((0 0, 100 0, 100 100, 0 100, 0 0), (29.5 29.5, 70.5 29.5, 70.5 70.5, 29.5 70.5, 29.5 29.5))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        std::vector<std::uint64_t> progress;
        const ProgressSink sink = [&](std::uint64_t v) {
            std::lock_guard lock(m);
            progress.push_back(v);
        };
        auto result = cut_topology_with_pit_shell({"cut", "dtm", c.shell, topology}, cancel, sink);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->summary, "Cut topology 'dtm' to pit shell");
        ASSERT_GE(progress.size(), 3u);
        EXPECT_EQ(progress[0], 200000u);
        EXPECT_EQ(progress[1], 500000u);
        EXPECT_EQ(progress.back(), 900000u);
        for (const Vec3& v : result->build.mesh->vertices()) EXPECT_EQ(v.z, 0.0);

        auto coverage = test::shapely_plan_coverage(result->build.mesh->vertices(), result->build.mesh->faces(), c.expected);
        if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
        EXPECT_LT(coverage->difference_area, 1e-6);
        // Pieces of one face over neighbouring envelope triangles may overlap in strips up to 1e-4 wide (the
        // overlap test widens each envelope triangle by that much), never more.
        EXPECT_NEAR(coverage->triangle_area_sum, coverage->union_area, 1e-3);
    }
}

TEST(CutTopologyWithPitShell, FacesAtOrBelowTheEnvelopeOrOutsideTheFootprintStayWhole) {
    // A flat shell floor at z = 0 under [0, 10]²: a face 1e-9 above it stays, one 1e-8 above it goes.
    auto floor = make_mesh({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {{0, 1, 2}, {0, 2, 3}});
    std::atomic<bool> cancel{false};
    auto just_on = grid_surface(2, 2, 2, 2, 2, [](double, double) { return 1e-9; });
    auto kept = cut_topology_with_pit_shell({"c", "t", floor, just_on}, cancel, {});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->build.mesh->faces().size(), just_on->faces().size());

    auto above = grid_surface(2, 2, 2, 2, 2, [](double, double) { return 1e-8; });
    auto removed = cut_topology_with_pit_shell({"c", "t", floor, above}, cancel, {});
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().message(), "No topology geometry falls outside the pit shell");

    auto away = grid_surface(50, 50, 3, 3, 2, [](double x, double y) { return x + y; });
    auto same = cut_topology_with_pit_shell({"c", "t", floor, away}, cancel, {});
    ASSERT_TRUE(same);
    ASSERT_EQ(same->build.mesh->faces().size(), away->faces().size());
    for (std::size_t f = 0; f < away->faces().size(); ++f)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(same->build.mesh->faces()[f][k], 3 * f + k);
            EXPECT_EQ(same->build.mesh->vertices()[3 * f + k], away->vertices()[away->faces()[f][k]]);
        }
}

TEST(CutTopologyWithPitShell, RefusesShellsWithoutAFootprintAndHonoursCancel) {
    auto topology = grid_surface(0, 0, 1, 2, 2, [](double, double) { return 0.0; });
    auto walls = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 5}, {1, 0, 5}, {1, 1, 0}, {1, 1, 5}},
                           {{0, 1, 2}, {1, 3, 2}, {1, 4, 5}, {1, 5, 3}});
    auto slivers = make_mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    auto shell = pyramid_pit(-10, 10);
    std::atomic<bool> cancel{false};
    struct Case {
        const char* name;
        std::shared_ptr<const TriangulationMesh> shell;
        bool cancelled;
        const char* error;
    };
    const Case cases[] = {
        {"vertical walls only", walls, false, "Pit shell has no XY footprint to build a lower envelope from"},
        {"degenerate faces only", slivers, false, "Pit shell contains no usable (non-degenerate) faces"},
        {"cancelled", shell, true, "Cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancel = c.cancelled;
        auto result = cut_topology_with_pit_shell({"c", "t", c.shell, topology}, cancel, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.error);
    }
}

TEST(LowerEnvelopeFace, TakesTheLowestCoveringFacesPlane) {
    // Two stacked sloped faces over the same plan triangle: the lower one's plane, extrapolated to the corners.
    const std::vector<Triangle> faces{{{{0, 0, 10}, {10, 0, 10}, {0, 10, 10}}}, {{{0, 0, 0}, {10, 0, 1}, {0, 10, 2}}}};
    std::vector<Vec3> vertices;
    std::vector<Face> list;
    for (const Triangle& t : faces) {
        const auto v = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), t.begin(), t.end());
        list.push_back({v, v + 1, v + 2});
    }
    auto mesh = make_mesh(vertices, list);
    auto index = test::make_index(*mesh);
    auto envelope = lower_envelope_face({Vec2{1, 1}, Vec2{3, 1}, Vec2{1, 3}}, faces, *index);
    ASSERT_TRUE(envelope);
    EXPECT_TRUE(envelope->covered);
    EXPECT_NEAR(envelope->corners[1].z, 0.5, 1e-12);  // z = 0.1 x + 0.2 y
    EXPECT_NEAR(envelope->corners[2].z, 0.7, 1e-12);

    auto outside = lower_envelope_face({Vec2{20, 20}, Vec2{22, 20}, Vec2{20, 22}}, faces, *index);
    ASSERT_TRUE(outside);
    EXPECT_FALSE(outside->covered);
    EXPECT_FALSE(lower_envelope_face({Vec2{0, 0}, Vec2{1, 0}, Vec2{2, 0}}, faces, *index));  // no plan area
}

}  // namespace
}  // namespace vantric::triangulation_editing::cuts
