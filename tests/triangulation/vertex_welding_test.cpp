#include "triangulation/vertex_welding.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vantric::triangulation {
namespace {

using model::Vec3;

TEST(VertexWelding, SnapsWithinPlanAndElevationTolerances) {
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        double tolerance;
        std::uint64_t moved;
        std::vector<Vec3> after;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        {"close in plan, 4 cm apart in height", {{0, 0, 100.0}, {0.00005, 0, 100.04}}, 1e-4, 1,
         {{0, 0, 100.0}, {0, 0, 100.0}}},
        {"6 cm apart in height stay apart", {{0, 0, 100.0}, {0.00005, 0, 100.06}}, 1e-4, 0,
         {{0, 0, 100.0}, {0.00005, 0, 100.06}}},
        {"identical points match without counting", {{1, 2, 3}, {1, 2, 3}}, 1e-4, 0, {{1, 2, 3}, {1, 2, 3}}},
        {"representatives never move", {{0, 0, 0}, {0.04, 0, 0}, {0.08, 0, 0}}, 0.05, 1,
         {{0, 0, 0}, {0, 0, 0}, {0.08, 0, 0}}},
        {"neighbouring cells are searched", {{0.0499, 0, 0}, {0.0501, 0, 0}}, 0.05, 1, {{0.0499, 0, 0}, {0.0499, 0, 0}}},
        {"negative coordinates", {{-0.00001, -0.00001, 5}, {0.00002, 0.00001, 5}}, 1e-4, 1,
         {{-0.00001, -0.00001, 5}, {-0.00001, -0.00001, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<TriangulationPolyline> lines{{c.points, false}};
        EXPECT_EQ(weld_vertices(lines, c.tolerance), c.moved) << c.what;
        EXPECT_EQ(lines[0].points, c.after) << c.what;
    }
    std::vector<TriangulationPolyline> with_nan{{{{nan, 0, 0}, {0, 0, 0}, {0, 0, 0.01}}, true}};
    EXPECT_EQ(weld_vertices(with_nan, 1e-4), 1u);
    EXPECT_TRUE(std::isnan(with_nan[0].points[0].x));
    std::vector<TriangulationPolyline> none;
    EXPECT_EQ(weld_vertices(none, 0.05), 0u);
}

// Among ten thousand points a metre apart (a quarter of a cell off the cell lines), the one that comes
// within the tolerance of another is found in whichever neighbouring cell it lies; a copy of a point stays
// as it is, and a negative zero takes the representative's positive zero although the two compare equal.
TEST(VertexWelding, FindsTheOnePairToWeldAmongMany) {
    const Vec3 target{37.0125, 61.0125, 0};
    struct Case {
        const char* what;
        Vec3 offset;  // of the point added last, from `target`
        std::uint64_t moved;
    };
    const Case cases[] = {
        {"in the same cell", {0.03, 0, 0}, 1},
        {"in the column of cells before", {-0.03, 0, 0}, 1},
        {"in the row of cells before", {0, -0.03, 0}, 1},
        {"diagonally across a cell corner", {-0.02, -0.02, 0.01}, 1},
        {"diagonally across the other corner", {-0.02, 0.04, 0}, 1},
        {"in the row of cells after", {0, 0.04, 0}, 1},
        {"too high above it", {0.03, 0, 0.2}, 0},
        {"a copy", {0, 0, 0}, 0},
    };
    // Each also with a point so far off that the cells no longer fit one 64-bit key each.
    for (const bool far : {false, true}) {
        for (const Case& c : cases) {
            std::vector<TriangulationPolyline> lines(1);
            for (int j = 0; j < 100; ++j)
                for (int i = 0; i < 100; ++i) lines[0].points.push_back({i + 0.0125, j + 0.0125, 0});
            const Vec3 extra = target + c.offset;
            lines.push_back({{extra}, false});
            if (far) lines.push_back({{{1e300, 1e300, 0}}, false});
            EXPECT_EQ(weld_vertices(lines, 0.05), c.moved) << c.what << (far ? ", with a far point" : "");
            EXPECT_EQ(lines[1].points[0], c.moved ? target : extra) << c.what << (far ? ", with a far point" : "");
        }
    }
    std::vector<TriangulationPolyline> zeros{{{{0.0, 5, 1}, {-0.0, 5, 1}}, false}};
    EXPECT_EQ(weld_vertices(zeros, 1e-4), 0u);
    EXPECT_FALSE(std::signbit(zeros[0].points[1].x));
}

TEST(VertexWelding, JoinsAcrossPolylinesInVisitingOrder) {
    std::vector<TriangulationPolyline> lines{{{{0, 0, 1}, {10, 0, 1}}, false}, {{{10.03, 0.01, 1.02}, {20, 0, 1}}, false}};
    EXPECT_EQ(weld_vertices(lines, 1e-4), 0u);
    EXPECT_EQ(weld_vertices(lines, 0.05), 1u);
    EXPECT_EQ(lines[1].points[0], (Vec3{10, 0, 1}));
    // Huge coordinates saturate their cell keys without wrapping around.
    std::vector<TriangulationPolyline> far{{{{1e300, -1e300, 0}, {1e300, -1e300, 0.01}}, false}};
    EXPECT_EQ(weld_vertices(far, 1e-4), 1u);
}

}  // namespace
}  // namespace vantric::triangulation
