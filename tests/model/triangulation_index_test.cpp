/*
 * Checks the bounding-box tree over a triangle mesh by comparing its answers with slower, plainer
 * calculations. Meshes come from fixed points or seeded random_mesh calls,
 * build_triangulation_index turns each into an index, and box queries, ray casts and drapes are
 * then held against loops over the faces. expect_valid_tree checks the stored layout itself, apart
 * from any query. An index refers to faces by number, so a ray cast takes the mesh as well, and
 * the two must belong together.
 */
#include "model/spatial/triangulation_index.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "model/diagnostics.h"
#include "random_meshes.h"

namespace vantric::model::spatial {
namespace {

using triangulation::build_triangulation_mesh;
using triangulation::Face;
using test::make_mesh;
using test::random_mesh;

// Gives min x, min y, max x, max y in double precision, straight from the corners. The infinities
// let the first corner set all four values.
std::array<double, 4> true_plan_box(const TriangulationMesh& mesh, std::size_t face) {
    std::array<double, 4> box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (auto c : mesh.faces()[face]) {
        const Vec3& p = mesh.vertices()[c];
        box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x), std::max(box[3], p.y)};
    }
    return box;
}

// Möller–Trumbore over every face: the oracle of the ray cast.
std::optional<Vec3> brute_raycast(const TriangulationMesh& mesh, const Vec3& origin, const Vec3& direction) {
    // best counts in lengths of direction, which need not be a unit vector: from z = 0 with
    // direction (0, 0, 2), a face at z = 1 gives 0.5.
    double best = INFINITY;
    for (const auto& f : mesh.faces()) {
        const Vec3 p0 = mesh.vertices()[f[0]], e1 = mesh.vertices()[f[1]] - p0, e2 = mesh.vertices()[f[2]] - p0;
        const Vec3 p = cross(direction, e2);
        const double det = dot(e1, p);
        // A determinant near zero means that the ray runs parallel to the face or that the face
        // has no area; dividing by it would give meaningless coordinates.
        if (std::abs(det) < 1e-12) continue;
        const Vec3 s = origin - p0;
        const double u = dot(s, p) / det;
        // u and w are the shares of the second and third corner. Exactly 0 and exactly 1 pass, so
        // a ray through an edge or a vertex counts as a hit.
        if (u < 0 || u > 1) continue;
        const Vec3 q = cross(s, e1);
        const double w = dot(direction, q) / det;
        if (w < 0 || u + w > 1) continue;
        const double t = dot(e2, q) / det;
        if (t >= 0 && t < best) best = t;
    }
    if (!std::isfinite(best)) return std::nullopt;
    // The ray cast tests compare this point for exact equality, so rearranging the arithmetic here
    // or above can change the last bit and fail them.
    return origin + direction * best;
}

// Checks the layout of the tree: nodes in pre-order, an inner node's left child directly after it
// and its right child at link, a leaf's faces in items from link to link + count. A fatal
// assertion leaves only this helper, so the calling test carries on after it.
void expect_valid_tree(const TriangulationIndex& index, const TriangulationMesh& mesh) {
    const std::size_t faces = mesh.faces().size();
    ASSERT_EQ(index.face_boxes.size(), faces);
    ASSERT_EQ(index.leaf_boxes.size(), faces);
    ASSERT_EQ(index.leaf_corners.size(), faces);
    std::vector<int> seen(faces, 0);
    // Walk in pre-order and check that the implicit left child and the right link partition the subtree.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0, static_cast<std::uint32_t>(index.nodes.size())}};
    // Each entry is the half-open range of nodes of one subtree. With nine faces the root covers 0
    // to 3 and links to 2, so its children get 1 to 2 and 2 to 3.
    while (!stack.empty()) {
        auto [at, end] = stack.back();
        stack.pop_back();
        ASSERT_LT(at, end);
        const IndexNode& node = index.nodes[at];
        if (node.is_leaf()) {
            ASSERT_EQ(end, at + 1);
            ASSERT_LE(node.count, max_faces_per_leaf);
            // Nodes are halved only above eight faces, so the smallest split, nine into four and
            // five, leaves no leaf below four. A lone root may hold fewer.
            if (index.nodes.size() > 1) {
                ASSERT_GE(node.count, 4u);
            }
            for (std::uint32_t i = node.link; i < node.link + node.count; ++i) {
                const std::uint32_t face = index.items[i];
                seen[face] += 1;
                ASSERT_EQ(index.leaf_corners[i], mesh.faces()[face]);
                auto box = true_plan_box(mesh, face);
                for (int axis = 0; axis < 2; ++axis) {  // boxes never smaller than their faces
                    // Stored boxes are relative to the index's centre, which is added back here. A
                    // box may be larger than its face, but a smaller one would make queries miss
                    // the face.
                    ASSERT_LE(node.min[axis] + (axis ? index.centre.y : index.centre.x), box[axis]);
                    ASSERT_GE(node.max[axis] + (axis ? index.centre.y : index.centre.x), box[axis + 2]);
                    ASSERT_LE(index.face_boxes[face][axis] + (axis ? index.centre.y : index.centre.x), box[axis]);
                    ASSERT_GE(index.face_boxes[face][axis + 2] + (axis ? index.centre.y : index.centre.x), box[axis + 2]);
                    // The box kept in steps of the leaf holds the face's box and is at most about a step wider.
                    const double lo = node.min[axis], step = (double{node.max[axis]} - lo) / 255.0;
                    // Each side is kept as a number from 0 to 255, counted from the leaf's
                    // minimum. In a leaf from 0 to 51 the step is 0.2, and a face starting at 2.1
                    // may keep 10 or 9 but not 8, since 8 + 2 steps reach only 2.0.
                    const auto& kept = index.leaf_boxes[i];
                    // 255 stands for the leaf's maximum itself, because lo + 255 * step can round
                    // to a slightly different value. This at hides the node number of the same
                    // name.
                    const auto at = [&](int q) { return q == 255 ? double{node.max[axis]} : lo + q * step; };
                    if (step > 0.0) {
                        ASSERT_LE(at(kept[axis]), index.face_boxes[face][axis]);
                        ASSERT_GE(at(kept[axis + 2]), index.face_boxes[face][axis + 2]);
                        ASSERT_GT(lo + (kept[axis] + 2) * step, index.face_boxes[face][axis]);
                        ASSERT_LT(lo + (kept[axis + 2] - 2) * step, index.face_boxes[face][axis + 2]);
                    } else {
                        // A leaf without extent on this axis has a step of 0, so no position can
                        // be told apart and the full range is expected.
                        ASSERT_EQ(kept[axis], 0);
                        ASSERT_EQ(kept[axis + 2], 255);
                    }
                }
            }
        } else {
            ASSERT_GT(node.link, at + 1);
            ASSERT_LT(node.link, end);
            stack.push_back({at + 1, node.link});
            stack.push_back({node.link, end});
        }
    }
    for (std::size_t face = 0; face < faces; ++face) ASSERT_EQ(seen[face], 1) << face;
}

// Pins the point at which a single leaf becomes a tree: eight faces stay in the root, nine are
// halved into four and five.
TEST(TriangulationIndex, LeafSizesFollowTheMedianSplit) {
    std::vector<Vec3> v;
    std::vector<Face> f;
    for (std::uint32_t i = 0; i < 9; ++i) {
        v.push_back({double(i), 0, 0});
        v.push_back({double(i) + 1, 0, 0});
        v.push_back({double(i), 1, 0});
        f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    auto eight = build_triangulation_index(make_mesh(v, {f.begin(), f.begin() + 8}));
    ASSERT_EQ(eight.nodes.size(), 1u);
    EXPECT_EQ(eight.nodes[0].count, 8u);

    auto nine_mesh = make_mesh(v, f);
    auto nine = build_triangulation_index(nine_mesh);
    ASSERT_EQ(nine.nodes.size(), 3u);
    EXPECT_EQ(nine.nodes[0].count, 0u);
    EXPECT_EQ(nine.nodes[0].link, 2u);
    EXPECT_EQ(nine.nodes[1].count, 4u);
    EXPECT_EQ(nine.nodes[2].count, 5u);
    expect_valid_tree(nine, nine_mesh);
}

TEST(TriangulationIndex, TheRootSplitsAlongTheWidestSpreadOfCentroids) {
    // 17 small faces strung out along one axis (an odd count, so that no scan of the records pairs them
    // all); the halves of the root must then lie on either side of a plane across that axis.
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        std::vector<Vec3> v;
        std::vector<Face> f;
        for (std::uint32_t i = 0; i < 17; ++i) {
            double at[3] = {0.0, 0.0, 0.0};
            // Neighbours stand 10 apart and each face is flat across the axis, so the halves are
            // clearly separated: with faces 0 to 7 on the left, left ends at 70 and right starts
            // at 80.
            at[axis] = 10.0 * i;
            const Vec3 o{at[0], at[1], at[2]};
            v.push_back(o);
            v.push_back(o + (axis == 0 ? Vec3{0, 1, 0} : Vec3{1, 0, 0}));
            v.push_back(o + (axis == 2 ? Vec3{0, 1, 0} : Vec3{0, 0, 1}));
            f.push_back({3 * i, 3 * i + 1, 3 * i + 2});
        }
        auto mesh = make_mesh(v, f);
        auto index = build_triangulation_index(mesh);
        expect_valid_tree(index, mesh);
        ASSERT_EQ(index.nodes[0].count, 0u);
        const IndexNode& left = index.nodes[1];
        const IndexNode& right = index.nodes[index.nodes[0].link];
        EXPECT_LT(left.max[axis], right.min[axis]);
    }
}

TEST(TriangulationIndex, TreesAreWellFormedIncludingParallelBuilds) {
    for (auto [seed, cells] : {std::pair{1u, 3}, {2u, 10}, {3u, 60}}) {  // 60 cells: 7,380 faces, parallel halves
        SCOPED_TRACE(seed);
        auto mesh = random_mesh(seed, cells);
        expect_valid_tree(build_triangulation_index(mesh), mesh);
    }
}

// Holds each answer to two references. stored tests the index's own face boxes one by one and must
// match exactly; exact uses the true boxes and need only be contained, because outward rounding
// may add a face but must not lose one.
TEST(TriangulationIndex, BoxQueriesMatchBruteForce) {
    for (unsigned seed : {4u, 5u, 6u, 7u}) {
        SCOPED_TRACE(seed);
        auto mesh = random_mesh(seed, 12);
        auto index = build_triangulation_index(mesh);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> x(499990, 500070), y(6999990, 7000070), size(0, 15);
        for (int q = 0; q < 300; ++q) {
            double x0 = x(rng), y0 = y(rng);
            double w = q % 3 == 0 ? 0.0 : size(rng), h = q % 5 == 0 ? 0.0 : size(rng);  // points and lines too
            // With x1 = x0 - 1e-4, widening by 1e-4 on each side leaves the strip from x0 - 1e-4
            // to x0, so such a query can still find faces.
            if (q % 7 == 0) w = -1e-4;  // inverted within the widening
            auto found = query_triangles_in_box(index, x0, y0, x0 + w, y0 + h);
            std::set<std::uint64_t> got(found.begin(), found.end());
            ASSERT_EQ(got.size(), found.size()) << "a face was listed twice";
            std::set<std::uint64_t> stored, exact;
            const double lo_x = x0 - 1e-4, lo_y = y0 - 1e-4, hi_x = x0 + w + 1e-4, hi_y = y0 + h + 1e-4;
            for (std::size_t face = 0; face < mesh.faces().size(); ++face) {
                const auto& b = index.face_boxes[face];
                const double cx = index.centre.x, cy = index.centre.y;
                if (!(double(b[0]) > hi_x - cx || double(b[2]) < lo_x - cx || double(b[1]) > hi_y - cy ||
                      double(b[3]) < lo_y - cy))
                    stored.insert(face);
                auto t = true_plan_box(mesh, face);
                if (!(t[0] > hi_x || t[2] < lo_x || t[1] > hi_y || t[3] < lo_y)) exact.insert(face);
            }
            ASSERT_EQ(got, stored);
            ASSERT_TRUE(std::includes(got.begin(), got.end(), exact.begin(), exact.end()));
        }
    }
}

TEST(TriangulationIndex, BoxQueriesReachOneTenthOfAMillimetreBeyondAFace) {
    // Queries answer for plan boxes, not for the triangles inside them: at y = 7000000.2 this face
    // ends at x = 500000.8, yet the first case is found, as 500001.00009 - 0.0001 lies within the
    // box that ends at 500001.
    auto mesh = make_mesh({{500000, 7000000, 0}, {500001, 7000000, 0}, {500000, 7000001, 5}}, {{0, 1, 2}});
    auto index = build_triangulation_index(mesh);
    struct Case {
        double min_x, min_y, max_x, max_y;
        bool found;
    } cases[] = {
        {500001.00009, 7000000.2, 500002, 7000000.3, true},    // 9e-5 to the right of the face
        {500001.0002, 7000000.2, 500002, 7000000.3, false},    // 2e-4 to the right
        {499999, 7000001.00009, 500000.5, 7000002, true},      // just above, a flat rectangle beyond it
        {499999, 6999999, 499999.9998, 6999999.9998, false},  // below and left, 2e-4 away on both axes
        {500000.5, 7000000.5, 500000.5, 7000000.5, true},      // a point inside the box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.min_x << " " << c.min_y);
        EXPECT_EQ(query_triangles_in_box(index, c.min_x, c.min_y, c.max_x, c.max_y).size(), c.found ? 1u : 0u);
    }
}

TEST(TriangulationIndex, RayCastsMatchBruteForce) {
    // The larger mesh gives a deeper tree, where the walk's order and pruning decide more.
    for (const auto& [seed, cells] : {std::pair{8u, 10}, {9u, 10}, {10u, 10}, {15u, 40}}) {
        SCOPED_TRACE(seed);
        auto mesh = random_mesh(seed, cells);
        auto index = build_triangulation_index(mesh);
        std::mt19937 rng(seed);
        const double span = cells * 5.0;
        std::uniform_real_distribution<double> x(499995, 500005 + span), y(6999995, 7000005 + span), z(80, 150), d(-1, 1);
        int hits = 0;
        for (int q = 0; q < 400; ++q) {
            Vec3 origin{x(rng), y(rng), z(rng)};
            Vec3 direction{d(rng), d(rng), d(rng)};
            switch (q % 7) {
                case 0: direction = {0, 0, -1}; break;                     // vertical
                case 1: direction = {d(rng), d(rng), 0}; origin.z = 100.0; break;  // in the plane of flat faces
                case 2: direction = {1, 0, 0}; break;                      // along an axis
                case 3: {  // vertical, exactly through a vertex: on the edges of the boxes around it
                    // The multiplier scatters the picks instead of taking neighbouring vertices
                    // one after another.
                    const Vec3& v = mesh.vertices()[(q * 7919) % mesh.vertices().size()];
                    origin = {v.x, v.y, 200.0};
                    direction = {0, 0, -3};
                    break;
                }
                case 4: direction = {d(rng), 1e-17, d(rng)}; break;  // a component below the parallel threshold
                case 5: direction = {d(rng), d(rng), d(rng) * 1e-3}; break;  // nearly level: long plan sweeps
                default: break;
            }
            auto hit = raycast_triangulation(index, mesh, origin, direction);
            auto expected = brute_raycast(mesh, origin, direction);
            ASSERT_EQ(hit.has_value(), expected.has_value()) << q;
            if (hit) {
                hits += 1;
                ASSERT_EQ(hit->x, expected->x) << q;
                ASSERT_EQ(hit->y, expected->y) << q;
                ASSERT_EQ(hit->z, expected->z) << q;
            }
        }
        // With too few hits the loop would mostly compare one empty result with another.
        EXPECT_GT(hits, 100);
    }
}

TEST(TriangulationIndex, RaysMeetAWallInOneVerticalPlane) {
    // Every leaf lies in the plane x = 500000, so its box has no extent across it.
    std::vector<Vec3> v;
    std::vector<Face> f;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i) v.push_back({500000.0, 7000000.0 + i * 3.0, 100.0 + j * 2.0});
    for (std::uint32_t j = 0; j < 4; ++j)
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::uint32_t a = j * 5 + i;
            // The wall has 5 by 5 vertices in rows of five. Cell i = 2, j = 1 starts at a = 7 and
            // gives the faces 7, 8, 13 and 7, 13, 12, which share a diagonal.
            f.push_back({a, a + 1, a + 6});
            f.push_back({a, a + 6, a + 5});
        }
    auto mesh = make_mesh(v, f);
    auto index = build_triangulation_index(mesh);
    expect_valid_tree(index, mesh);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> y(6999998, 7000014), z(98, 110), d(-1, 1);
    int hits = 0;
    for (int q = 0; q < 200; ++q) {
        const Vec3 origin{499990.0, y(rng), z(rng)};
        // When q is odd and not a multiple of 3, both side components are 0 and the ray runs
        // exactly along x.
        const Vec3 direction{1.0, q % 2 ? 0.0 : d(rng), q % 3 ? 0.0 : d(rng)};
        auto hit = raycast_triangulation(index, mesh, origin, direction);
        auto expected = brute_raycast(mesh, origin, direction);
        ASSERT_EQ(hit, expected) << q;
        hits += hit.has_value();
    }
    EXPECT_GT(hits, 50);
}

TEST(TriangulationIndex, RayHitsTheNearestFaceInFrontOnly) {
    // A closed box around the origin: from inside, the ray hits the wall ahead, never the one behind.
    std::vector<Vec3> v = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    std::vector<Face> f = {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 5, 1}, {0, 4, 5},
                           {1, 6, 2}, {1, 5, 6}, {2, 7, 3}, {2, 6, 7}, {3, 4, 0}, {3, 7, 4}};
    auto mesh = make_mesh(v, f);
    auto index = build_triangulation_index(mesh);
    // The wall at z = 1 is met at t = 0.5, the one at z = -1 only at t = -0.5. The start lies off
    // x = y, so the ray misses the diagonal shared by the two faces of the wall ahead.
    auto hit = raycast_triangulation(index, mesh, {0.2, 0.1, 0}, {0, 0, 2});
    ASSERT_TRUE(hit.has_value());
    EXPECT_DOUBLE_EQ(hit->z, 1.0);
    EXPECT_FALSE(raycast_triangulation(index, mesh, {0.2, 0.1, 3}, {0, 0, 1}).has_value());
}

TEST(TriangulationIndex, DrapeTakesTheHighestSurface) {
    std::vector<Vec3> v = {{500010, 7000010, 200}, {500030, 7000010, 210}, {500010, 7000030, 220}};
    auto high = make_mesh(v, {{0, 1, 2}});
    auto high_index = build_triangulation_index(high);
    for (unsigned seed : {11u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        auto low = random_mesh(seed, 8);
        auto low_index = build_triangulation_index(low);
        // SurfaceRef points at a mesh and its index, which therefore have to outlive the array.
        // The higher surface comes last, so a drape that stopped at its first hit would fail where
        // both surfaces cover the point.
        const SurfaceRef surfaces[] = {{&low, &low_index}, {&high, &high_index}};
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> x(499990, 500050), y(6999990, 7000050);
        for (int q = 0; q < 300; ++q) {
            double px = x(rng), py = y(rng);
            if (q % 6 == 0) {  // exactly on a vertex of the lower surface
                const Vec3& at = low.vertices()[(q * 7919) % low.vertices().size()];
                px = at.x;
                py = at.y;
            }
            auto draped = drape_point_onto_triangulation(surfaces, px, py);
            std::optional<double> expected;
            for (const auto& s : surfaces) {
                const auto& b = s.mesh->bounds();
                if (px < b.min.x || px > b.max.x || py < b.min.y || py > b.max.y) continue;
                // The ray starts above the surface's top by a millionth of its height, but by at
                // least 1.0: a surface 50 high gives 5e-5, so 1.0 applies.
                auto h = brute_raycast(*s.mesh, {px, py, b.max.z + std::max(std::abs(b.max.z - b.min.z) * 1e-6, 1.0)}, {0, 0, -1});
                if (h && (!expected || h->z > *expected)) expected = h->z;
            }
            ASSERT_EQ(draped, expected) << px << " " << py;
        }
        EXPECT_FALSE(drape_point_onto_triangulation(surfaces, 0, 0).has_value());
    }
}

std::vector<std::string> captured;
void capture(DiagnosticLevel level, std::string_view target, std::string_view message) {
    if (level == DiagnosticLevel::Error && target == spatial_log_target) captured.emplace_back(message);
}

// Pairs an index of many faces with a mesh of one. The ray goes down through the larger mesh's
// plan, so the walk meets face numbers that the small mesh lacks; it has to log an error and
// return no hit.
TEST(TriangulationIndex, AnIndexOfAnotherMeshIsReportedNotTrusted) {
    auto big = random_mesh(12, 4);
    auto index = build_triangulation_index(big);
    std::vector<Vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto small = make_mesh(v, {{0, 1, 2}});
    captured.clear();
    auto previous = set_diagnostic_sink(&capture);
    auto hit = raycast_triangulation(index, small, {500010, 7000010, 1000}, {0, 0, -1});
    // The former sink goes back before the assertions, since a failing ASSERT leaves the function
    // at once.
    set_diagnostic_sink(previous);
    EXPECT_FALSE(hit.has_value());
    ASSERT_FALSE(captured.empty());
    EXPECT_NE(captured[0].find("out of range for mesh; substituting degenerate triangle"), std::string::npos);
    EXPECT_EQ(captured[0].rfind("BVH face index ", 0), 0u);
}

}  // namespace
}  // namespace vantric::model::spatial
