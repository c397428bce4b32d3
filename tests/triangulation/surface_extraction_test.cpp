/*
 * Compares the ways of picking the faces of a constrained triangulation that lie inside a ring,
 * and of giving its vertices heights. A helper turns a ring into constraints, and the selectors
 * then run on that triangulation. The faster single-ring selector is held to the result of the
 * plain test, on random rings and on one made to sit at the boundary tolerance.
 */
#include "triangulation/surface_extraction.h"

#include <random>

#include <gtest/gtest.h>

namespace vantric::triangulation {
namespace {

using model::Vec3;
using model::triangulation::Face;

// Inserts the ring's points in plan and ties neighbours together, closing the ring through the
// modulo. If asked, it records heights by vertex number; points that share a number overwrite each
// other, so the last z stays.
model::ConstrainedTriangulation ring_triangulation(const std::vector<Vec3>& ring, ElevationMap* elevations = nullptr) {
    model::ConstrainedTriangulation cdt;
    std::vector<std::uint32_t> numbers;
    for (const Vec3& p : ring) {
        numbers.push_back(*cdt.insert({p.x, p.y}));
        if (elevations) {
            if (elevations->size() <= numbers.back()) elevations->resize(numbers.back() + 1);
            (*elevations)[numbers.back()] = p.z;
        }
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // Neighbours that got the same vertex number are skipped, since a constraint needs two
        // different ends.
        if (numbers[i] != numbers[(i + 1) % ring.size()]) {
            EXPECT_TRUE(cdt.insert_constraint(numbers[i], numbers[(i + 1) % ring.size()]));
        }
    }
    return cdt;
}

TEST(SurfaceExtraction, RingTestAndFlip) {
    const std::vector<Vec3> square{{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}};
    EXPECT_TRUE(point_in_or_on_ring({2, 2}, square));
    EXPECT_TRUE(point_in_or_on_ring({4.00005, 2}, square));  // 0.00005 outside the edge
    EXPECT_FALSE(point_in_or_on_ring({4.001, 2}, square));
    // The first edge has no length and must not produce a hit; the point itself lies about 0.71
    // from the line through (0, 0) and (3, 3).
    const std::vector<Vec3> two_same{{0, 0, 0}, {0, 0, 0}, {3, 3, 0}};
    EXPECT_FALSE(point_in_or_on_ring({1, 2}, two_same));

    model::ConstrainedTriangulation cdt = ring_triangulation(square);
    const auto faces = cdt.faces();
    const auto plain = collect_ring_faces(faces, cdt, square, false);
    const auto flipped = collect_ring_faces(faces, cdt, square, true);
    ASSERT_EQ(plain.size(), 2u);
    // Flipping swaps the last two corners, which reverses the winding but keeps the first corner
    // and the order of the faces.
    for (std::size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(flipped[k], (Face{plain[k][0], plain[k][2], plain[k][1]}));
    EXPECT_TRUE(collect_ring_faces(faces, cdt, {}, false).empty());
}

TEST(SurfaceExtraction, VerticesWithoutElevation) {
    // Two crossing constraints make a vertex that no input point placed.
    model::ConstrainedTriangulation cdt;
    // The segments a-b and c-d are the diagonals of a 2 by 2 square, so they cross at (1, 1) and
    // that crossing becomes vertex 4.
    const auto a = *cdt.insert({0, 0}), b = *cdt.insert({2, 2}), c = *cdt.insert({0, 2}), d = *cdt.insert({2, 0});
    ASSERT_TRUE(cdt.insert_constraint(a, b));
    ASSERT_TRUE(cdt.insert_constraint(c, d));
    ASSERT_EQ(cdt.vertex_count(), 5u);
    // Heights exist for vertices 0 to 3 only, which leaves the crossing without one; both strict
    // functions must refuse it with the same text.
    ElevationMap elevations{7.0, 7.0, 7.0, 7.0};
    auto strict = breakline_vertex_records(cdt, elevations);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().chain(), "CDT introduced an elevation-less vertex while resolving breaklines");
    const auto positions = cdt.positions();
    auto vertices = breakline_vertices(positions, elevations);
    ASSERT_FALSE(vertices);
    EXPECT_EQ(vertices.error().chain(), strict.error().chain());
    ElevationMap complete = elevations;
    complete.push_back(5.0);
    vertices = breakline_vertices(positions, complete);
    ASSERT_TRUE(vertices);
    EXPECT_EQ(vertices->at(4), (Vec3{positions[4].x, positions[4].y, 5.0}));
    const std::vector<Vec3> points{{0, 0, 3.5}};
    // The lenient variant fills the gap from the points passed in; with a single point there, 3.5
    // is the only height it can take.
    const auto lenient = collect_surface_vertices(cdt, elevations, points);
    ASSERT_EQ(lenient.size(), 5u);
    EXPECT_EQ(lenient[4].vertex, 4u);
    EXPECT_EQ(lenient[4].z, 3.5);
    EXPECT_DOUBLE_EQ(lenient[4].x, 1.0);
}

// The parity shortcut selects exactly the faces of the plain ring test, also for rings that touch, cross
// or run back over themselves.
TEST(SurfaceExtraction, SingleRingSelectionEqualsThePlainRingTest) {
    // The fixed seed makes a failing trial repeatable with the same standard library; the small
    // integer grid makes repeated points and collinear edges likely.
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int> coordinate(0, 12);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Vec3> ring;
        const int n = 3 + trial % 9;
        for (int i = 0; i < n; ++i) ring.push_back({double(coordinate(random)), double(coordinate(random)), 0});
        if (trial % 5 == 0) ring.push_back(ring[1]);  // back over an earlier vertex
        model::ConstrainedTriangulation cdt = ring_triangulation(ring);
        const auto faces = cdt.faces();
        // Comparing whole vectors also checks face order and winding, and the alternating flag
        // covers both windings.
        EXPECT_EQ(collect_single_ring_faces(cdt, ring, trial % 2 == 1), collect_ring_faces(faces, cdt, ring, trial % 2 == 1))
            << "trial " << trial;
    }
    // A notch so shallow that the face outside it has its centroid within the boundary tolerance: kept, as
    // the plain test keeps it, though its parity puts it outside.
    const std::vector<Vec3> notched{{0, 0, 0}, {2, 0.0001, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    model::ConstrainedTriangulation cdt = ring_triangulation(notched);
    const auto faces = cdt.faces();
    const auto selected = collect_single_ring_faces(cdt, notched, false);
    EXPECT_EQ(selected, collect_ring_faces(faces, cdt, notched, false));
    // The face across the notch has its centroid at y = 0.0001 / 3, about 0.000067 from the ring,
    // so no face of the triangulation is left out.
    EXPECT_EQ(selected.size(), faces.size());
}

}  // namespace
}  // namespace vantric::triangulation
