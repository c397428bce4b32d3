#include "triangulation_editing/cuts/topology_trim.h"

#include <gtest/gtest.h>

#include "editing_fixtures.h"
#include "model/line_capture.h"

namespace vantric::triangulation_editing::cuts {
namespace {

using test::grid_surface;
using test::make_mesh;

TEST(TrimSurfaceToTopology, KeepsTheSideOfTheReferenceWithinItsCoveragePerShapely) {
    // Target z = x over [0, 20]²; reference flat at z = 5 over [4, 16]²: below it lies 4 <= x <= 5 of the
    // reference square, above it 5 <= x <= 16.
    auto target = grid_surface(0, 0, 2, 10, 10, [](double x, double) { return x; });
    auto reference = grid_surface(4, 4, 3, 4, 4, [](double, double) { return 5.0; });
    std::atomic<bool> cancel{false};
    struct Case {
        TrimSide side;
        const char* expected;
        const char* summary;
    };
    const Case cases[] = {
        {TrimSide::AtOrBelow, "POLYGON((4 4, 5 4, 5 16, 4 16, 4 4))", "Trimmed surface 'pit' to topology 'dtm' (trim below)"},
        {TrimSide::AtOrAbove, "POLYGON((5 4, 16 4, 16 16, 5 16, 5 4))", "Trimmed surface 'pit' to topology 'dtm' (trim above)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        auto result = trim_surface_to_topology({"trimmed", "pit", "dtm", target, reference, c.side}, cancel, {});
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->summary, c.summary);
        for (const Vec3& v : result->build.mesh->vertices()) {
            EXPECT_NEAR(v.z, v.x, 1e-9);  // on the target
            if (c.side == TrimSide::AtOrBelow) {
                EXPECT_LE(v.z, 5.0 + 1e-9);
            } else {
                EXPECT_GE(v.z, 5.0 - 1e-9);
            }
        }
        auto coverage = test::shapely_plan_coverage(result->build.mesh->vertices(), result->build.mesh->faces(), c.expected);
        if (!coverage) GTEST_SKIP() << "python3-shapely is not available; plan coverage not compared";
        EXPECT_LT(coverage->difference_area, 1e-6);
        EXPECT_NEAR(coverage->triangle_area_sum, coverage->union_area, 1e-6);
    }
}

TEST(TrimSurfaceToTopology, RefusesReferencesThatAreNotSingleValuedOrMissTheTarget) {
    auto target = grid_surface(0, 0, 1, 4, 4, [](double, double) { return 1.0; });
    // Two faces over the same plan triangle, 3 m apart.
    auto folded = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {{0, 1, 2}, {3, 4, 5}});
    auto walls = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 5}, {1, 0, 5}}, {{0, 1, 2}, {1, 3, 2}});
    auto away = grid_surface(50, 50, 1, 2, 2, [](double, double) { return 0.0; });
    auto high = grid_surface(0, 0, 2, 2, 2, [](double, double) { return 10.0; });
    std::atomic<bool> cancel{false};
    struct Case {
        const char* name;
        std::shared_ptr<const TriangulationMesh> reference;
        TrimSide side;
        const char* error;
    };
    const Case cases[] = {
        {"fold-over", folded, TrimSide::AtOrBelow,
         "Reference topology overlaps itself in XY and is not single-valued (triangles 0 and 1 overlap by 0.500000 "
         "square units with up to 3.000000 Z difference)"},
        {"vertical walls only", walls, TrimSide::AtOrBelow,
         "Reference topology must contain at least one non-vertical 2.5D face"},
        {"outside the coverage, below", away, TrimSide::AtOrBelow,
         "No surface geometry lies at or below the topology within its XY coverage"},
        {"outside the coverage, above", away, TrimSide::AtOrAbove,
         "No surface geometry lies at or above the topology within its XY coverage"},
        {"wholly on the other side", high, TrimSide::AtOrAbove,
         "No surface geometry lies at or above the topology within its XY coverage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = trim_surface_to_topology({"t", "target", "reference", target, c.reference, c.side}, cancel, {});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.error);
    }
}

TEST(TrimSurfaceToTopology, TakesAReferenceWithSliversBesideTheirNeighboursAsSingleValued) {
    // A square of four faces, one of them a sliver 5e-5 thin along the diagonal, as cuts and merges leave
    // them: faces that only share edges, so the reference is single valued.
    auto reference = make_mesh({{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}, {5.00005, 4.99995, 2}},
                               {{0, 1, 4}, {1, 2, 4}, {0, 4, 2}, {0, 2, 3}});
    auto target = grid_surface(0, 0, 2, 5, 5, [](double, double) { return 1.0; });
    std::atomic<bool> cancel{false};
    auto result = trim_surface_to_topology({"t", "target", "reference", target, reference, TrimSide::AtOrBelow}, cancel, {});
    ASSERT_TRUE(result) << result.error().message();
    double area = 0.0;
    const auto& v = result->build.mesh->vertices();
    for (const auto& f : result->build.mesh->faces())
        area += std::abs((v[f[1]].x - v[f[0]].x) * (v[f[2]].y - v[f[0]].y) - (v[f[1]].y - v[f[0]].y) * (v[f[2]].x - v[f[0]].x)) / 2;
    EXPECT_NEAR(area, 100.0, 1e-3);  // the target over the square; the pieces may overlap by the widening

    // Two faces of a merged terrain at mine coordinates, one's edge along part of the other's (a third face
    // 800 m away gives the terrain its extent): their overlap is a sliver of about 1e-9 m², below the
    // threshold, which the shoelace at these coordinates once read as 0.000244 m².
    auto merged = make_mesh({{500260, 7000110, 332.013241815}, {500270, 7000110, 331.409855093},
                             {500270, 7000120, 329.956943759}, {500260.000000000058, 7000119.321372383274, 330.678627616389},
                             {500264.660785950371, 7000114.660785949789, 331.05484530608},
                             {501060, 7000110, 300}, {501070, 7000110, 300}, {501070, 7000120, 300}},
                            {{0, 1, 2}, {3, 0, 4}, {5, 6, 7}});
    auto over_merged = grid_surface(500261, 7000111, 1, 4, 4, [](double, double) { return 300.0; });
    auto trimmed = trim_surface_to_topology({"t", "target", "reference", over_merged, merged, TrimSide::AtOrBelow}, cancel, {});
    EXPECT_TRUE(trimmed) << trimmed.error().message();
}

TEST(TrimSurfaceToTopology, IgnoresVerticalReferenceFacesWithAWarning) {
    // A flat reference over [0, 2]² whose two faces share an edge, plus one vertical face standing on it.
    auto reference = make_mesh({{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 2, 3}, {0, 0, 9}},
                               {{0, 1, 2}, {0, 2, 3}, {0, 1, 4}});
    auto target = grid_surface(0, 0, 1, 2, 2, [](double, double) { return 1.0; });
    std::atomic<bool> cancel{false};
    model::test::LineCapture log;
    auto result = trim_surface_to_topology({"t", "target", "reference", target, reference, TrimSide::AtOrBelow}, cancel, {});
    ASSERT_TRUE(result) << result.error().message();
    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Ignored 1 vertical or degenerate reference topology face(s) with no XY area");
    EXPECT_EQ(messages[0].level, MessageLevel::Warning);
    EXPECT_EQ(messages[0].target, cuts_log_target);

    cancel = true;
    auto cancelled = trim_surface_to_topology({"t", "target", "reference", target, reference, TrimSide::AtOrBelow}, cancel, {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "Cancelled");
}

}  // namespace
}  // namespace vantric::triangulation_editing::cuts
