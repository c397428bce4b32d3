/*
 * Checks how chosen blocks become the surface around them, first as quads and then as a welded
 * triangle mesh. Small helpers build block lists and measure quads, so the quad tests can compare
 * counts, areas and normals worked out by hand. The triangulation tests start from ore_input,
 * which pairs one value with each block, then adjust the filter, the thresholds or the model
 * before the call. Quad normals point into the blocks while the finished triangles face out, so
 * the two groups of tests expect opposite windings. A cancel flag goes into each triangulation
 * call, and errors are compared by their exact text.
 */
#include "model/block_model/ore_shell.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "model/block_model/ore_triangulation.h"

namespace vantric::model::block_model {
namespace {

BlockGeometry boxes(std::vector<BlockBox> list) { return BlockGeometry{FreeFormBlocks{std::move(list)}}; }

// Takes the lowest corner and the side, so cube(2, 0, 0) spans x from 2 to 3 and touches cube(0,
// 0, 0, 2) at x = 2.
BlockBox cube(double x, double y, double z, double s = 1) { return {{x, y, z}, {x + s, y + s, z + s}}; }

Xyz cross3(const Xyz& a, const Xyz& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
Xyz sub(const Xyz& a, const Xyz& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

double area(const OreShellQuad& q) {
    // Two consecutive sides of a rectangle are perpendicular, so the length of their cross product
    // is the full area with no halving: sides 2 and 1 give 2. The fourth corner is not read.
    const Xyz n = cross3(sub(q.corners[1], q.corners[0]), sub(q.corners[2], q.corners[1]));
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

double total_area(const std::vector<OreShellQuad>& quads) {
    double sum = 0;
    for (const auto& q : quads) sum += area(q);
    return sum;
}

// Every quad's normal points into the union: a point just behind the face (along the normal) lies in a box.
bool normals_point_inside(const std::vector<OreShellQuad>& quads, const std::vector<BlockBox>& blocks) {
    for (const auto& q : quads) {
        const Xyz n = cross3(sub(q.corners[1], q.corners[0]), sub(q.corners[2], q.corners[1]));
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        Xyz p{};
        // Corners 0 and 2 are opposite, so their midpoint is the quad's centre. Dividing by the
        // length makes the step 0.001 whatever the quad's size. For the -X face of the unit cube
        // at the origin, the centre (0, 0.5, 0.5) moves to (0.001, 0.5, 0.5), which is inside; a
        // reversed winding would give x = -0.001, outside.
        for (int a = 0; a < 3; ++a) p[a] = (q.corners[0][a] + q.corners[2][a]) / 2 + n[a] / len * 1e-3;
        const bool inside = std::any_of(blocks.begin(), blocks.end(), [&](const BlockBox& b) {
            for (int a = 0; a < 3; ++a)
                if (p[a] < b.min[a] || p[a] > b.max[a]) return false;
            return true;
        });
        if (!inside) return false;
    }
    return true;
}

TEST(OreShell, BuildsTheOuterSurfaceOfTheChosenBlocks) {
    struct Case {
        const char* label;
        std::vector<BlockBox> blocks;
        std::vector<std::uint64_t> chosen;
        std::size_t quads;
        double area;
    };
    // Each expected count follows from faces that cancel and planes that are cut. Two stacked
    // cubes lose the two faces between them, 12 - 2 = 10. In the small-against-big case the big
    // cube's +X face is cut in four and loses one cell, leaving 3, and its -Y and -Z faces are
    // each cut in two by the small cube's edges. The big cube thus has 3 + 2 + 2 + 3 = 10 quads
    // and the small one 5, 15 in all.
    const Case cases[] = {
        {"nothing chosen", {cube(0, 0, 0)}, {}, 0, 0},
        {"one block", {cube(0, 0, 0)}, {0}, 6, 6},
        {"a block listed twice", {cube(0, 0, 0)}, {0, 0}, 6, 6},
        {"stacked cubes", {cube(0, 0, 0), cube(0, 0, 1)}, {0, 1}, 10, 10},
        {"a small cube against half a big face", {cube(0, 0, 0, 2), cube(2, 0, 0)}, {0, 1}, 6 + 5 + 4, 24 - 1 + 5},
        {"edge contact hides nothing", {cube(0, 0, 0), cube(1, 1, 0)}, {0, 1}, 12, 12},
        {"an unchosen neighbour hides nothing", {cube(0, 0, 0), cube(1, 0, 0)}, {0}, 6, 6},
        {"two blocks with the same box", {cube(0, 0, 0), cube(0, 0, 0)}, {0, 1}, 6, 6},
        {"rounding noise below a millionth", {cube(0, 0, 0), {{1.0000000004, 0, 0}, {2, 1, 1}}}, {0, 1}, 10, 10},
        // Faces of one direction in one plane do not hide each other; the plane is cut at every edge.
        {"overlapping blocks keep inner faces", {cube(0, 0, 0, 2), cube(1, 0.5, 0.5)}, {0, 1}, 9 + 5 + 5, 4 + 20 + 5},
    };
    for (const Case& c : cases) {
        const auto quads = build_ore_block_shell(boxes(c.blocks), c.chosen);
        // Stops here on failure, because the lines below dereference the result. The streamed text
        // is evaluated only when the assertion fails, so error() is not called on a success.
        ASSERT_TRUE(quads.has_value()) << c.label << ": " << quads.error().chain();
        EXPECT_EQ(quads->size(), c.quads) << c.label;
        // The tolerance leaves room for the rounding-noise case, whose second cube is shorter by
        // 0.0000000004.
        EXPECT_NEAR(total_area(*quads), c.area, 1e-6) << c.label;
        if (std::string_view(c.label) != "overlapping blocks keep inner faces") {
            EXPECT_TRUE(normals_point_inside(*quads, c.blocks)) << c.label;
        }
    }
}

TEST(OreShell, CornerOrderAndFaceDirections) {
    const auto quads = *build_ore_block_shell(boxes({cube(0, 0, 0)}), {0});
    // -X, +X, -Y, +Y, -Z, +Z in order, each normal pointing into the block.
    const Xyz inward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int d = 0; d < 6; ++d) {
        // All coordinates are 0 or 1, so the cross products are exact unit vectors and can be
        // compared with EXPECT_EQ. A component of -0.0 still equals 0.
        const Xyz n = cross3(sub(quads[d].corners[1], quads[d].corners[0]), sub(quads[d].corners[2], quads[d].corners[1]));
        EXPECT_EQ(n, inward[d]) << d;
    }
    // Going round from the lowest corner along y and then z gives (0, 1, 0) x (0, 0, 1) = (1, 0,
    // 0), the inward normal of the -X face. Starting at another corner would keep the normal but
    // fail this check.
    EXPECT_EQ(quads[0].corners, (std::array<Xyz, 4>{Xyz{0, 0, 0}, Xyz{0, 1, 0}, Xyz{0, 1, 1}, Xyz{0, 0, 1}}));
}

TEST(OreShell, ConformsAlongEveryEdgeOfAPlane) {
    // A 2x2 cube of side 2 next to four cubes of side 1 under its +X face: nothing left of that face, and on
    // the shared -Y plane the cells of both sizes meet edge to edge.
    std::vector<BlockBox> blocks{cube(0, 0, 0, 2), cube(2, 0, 0), cube(2, 1, 0), cube(2, 0, 1), cube(2, 1, 1)};
    const auto quads = *build_ore_block_shell(boxes(blocks), {0, 1, 2, 3, 4});
    // The box has area 2 * (3 * 2 + 3 * 2 + 2 * 2) = 32, the same as two 2 x 2 ends plus four 3 x
    // 2 sides.
    EXPECT_NEAR(total_area(quads), 2 * 4 + 4 * 6, 1e-9);  // the union is a 3 x 2 x 2 box
    // Within one plane no corner of a quad lies inside an edge of another quad of that plane.
    for (const auto& q : quads) {
        // A quad is also paired with itself, which is harmless: its own corners are either off the
        // edge's line or at the edge's ends.
        for (const auto& other : quads) {
            for (int k = 0; k < 4; ++k) {
                const Xyz& a = other.corners[k];
                const Xyz& b = other.corners[(k + 1) % 4];
                for (const Xyz& c : q.corners) {
                    const Xyz ab = sub(b, a), ac = sub(c, a);
                    // The cross product is zero only when c is on the line through a and b. The
                    // exact comparison with 0 works because the corners here are small whole
                    // numbers.
                    const Xyz n = cross3(ab, ac);
                    if (n[0] != 0 || n[1] != 0 || n[2] != 0) continue;  // not on the edge's line
                    // Position of c along the edge, 0 at a and 1 at b. For a = (0, 0, 0), b = (2,
                    // 0, 0) and c = (1, 0, 0) it is 2 / 4 = 0.5, inside the edge. Values of
                    // exactly 0 or 1 are shared corners and are allowed.
                    const double t = (ab[0] * ac[0] + ab[1] * ac[1] + ab[2] * ac[2]) /
                                     (ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2]);
                    const bool same_plane = cross3(sub(q.corners[1], q.corners[0]), sub(q.corners[2], q.corners[1])) ==
                                            cross3(sub(other.corners[1], other.corners[0]), sub(other.corners[2], other.corners[1]));
                    if (same_plane) {
                        EXPECT_FALSE(t > 0 && t < 1) << "T-junction at " << c[0] << "," << c[1] << "," << c[2];
                    }
                }
            }
        }
    }
}

TEST(OreShell, ReportsTheFirstBadIndex) {
    // Block 1 has no extent in x and block 2 has NaN as its upper y, so both count as invalid
    // bounds.
    const auto geometry = boxes({cube(0, 0, 0), {{0, 0, 0}, {0, 1, 1}}, {{0, 0, 0}, {1, std::nan(""), 1}}});
    // The first bad entry in the order of the chosen list is reported, not the lowest index: here
    // 7 comes before 1, and in the next call 1 comes before 7.
    EXPECT_EQ(build_ore_block_shell(geometry, {0, 7, 1}).error().message(), "Ore block index 7 is out of range");
    EXPECT_EQ(build_ore_block_shell(geometry, {0, 1, 7}).error().message(), "Ore block 1 has invalid bounds");
    EXPECT_EQ(build_ore_block_shell(geometry, {2}).error().message(), "Ore block 2 has invalid bounds");
}

TEST(OreShell, RectTreeFindsOnlyRealOverlaps) {
    std::vector<FaceRect> rects;
    // Forty unit squares side by side, each carrying its place in the row as its block number.
    for (int i = 0; i < 40; ++i) rects.push_back({{double(i), double(i) + 1, 0, 1}, std::uint64_t(i)});
    const FaceRectTree tree = build_face_rect_tree(rects);
    std::vector<FaceRect> found;
    // The range 10 to 12 overlaps squares 10 and 11, while squares 9 and 12 only touch its ends
    // and must not be found.
    query_face_rect_tree(tree, {10, 12, 0.5, 0.6}, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].block, 10u);
    EXPECT_EQ(found[1].block, 11u);
    // Emptied so that the last check sees only what the next query finds.
    found.clear();
    query_face_rect_tree(tree, {40, 41, 0, 1}, found);  // touches the last one along an edge only
    EXPECT_TRUE(found.empty());
}

// Builds a job over free-form blocks with one numeric variable, "Au", whose values match the
// blocks by position. The filter and thresholds keep their defaults, and several tests rely on the
// default filter accepting values at or above first_threshold.
OreJobInput ore_input(std::vector<double> values, std::vector<BlockBox> blocks) {
    OreJobInput input;
    std::vector<BlockModelResource> r;
    r.push_back({ResourceKind::Numeric, "Au", std::make_shared<const ValueArray>(std::move(values)), {}, {}});
    // The block count must be read here, before the next statement moves the list away.
    input.model = *create_in_memory_block_model(blocks.size(), {0, 0, 0}, {100, 100, 100}, std::move(r));
    input.geometry = std::make_shared<const BlockGeometry>(boxes(std::move(blocks)));
    input.model_name = "Pit model";
    input.variable_name = "Au";
    input.output_name = "Pit model Ore";
    return input;
}

// Neighbours share a full face, so a run of k selected cubes has a shell of area 4k + 2: 6 for
// one, 10 for two.
std::vector<BlockBox> row_of(std::size_t n) {
    std::vector<BlockBox> b;
    for (std::size_t i = 0; i < n; ++i) b.push_back(cube(double(i), 0, 0));
    return b;
}

TEST(OreTriangulation, SelectsBlocksByTheFilter) {
    struct Case {
        OreFilter filter;
        double t1, t2;
        double area;  // of the shell around the selected unit cubes of the row
    };
    // Stands both for a missing block value and for a threshold that is not set.
    const double nan = std::nan("");
    // Values of the row at x = 0..5: 1, 2, NaN, -99, 3, 2.5
    const Case cases[] = {
        {OreFilter::AtLeast, 1.5, 0, 16},   // 2 | 3, 2.5
        {OreFilter::AtLeast, 2.5, 0, 10},   // 3, 2.5 (inclusive)
        {OreFilter::AtMost, 2.5, 0, 16},    // 1, 2 | 2.5
        {OreFilter::Between, 5, 2, 16},     // 2 | 3, 2.5
        {OreFilter::Between, 2, 5, 16},
        {OreFilter::Between, 2.5, nan, 6},  // equality with 2.5
    };
    // Areas add up over separate runs. AtLeast 1.5 picks the cube at x = 1 (6) and the pair at x =
    // 4 and 5 (10), giving 16. With AtMost 2.5 the value -99 is below the limit yet its block is
    // left out as empty; selecting it would add a lone cube and give 22.
    for (const Case& c : cases) {
        OreJobInput input = ore_input({1, 2, nan, -99, 3, 2.5}, row_of(6));
        input.filter = c.filter;
        input.first_threshold = c.t1;
        input.second_threshold = c.t2;
        std::atomic<bool> cancel{false};
        const auto ore = build_ore_triangulation(input, cancel);
        ASSERT_TRUE(ore.has_value()) << ore.error().chain();
        double area = 0;
        for (const auto& t : ore->triangles) {
            // Half the cross product of two sides is a triangle's area, so the sum can be compared
            // with the quad areas whatever diagonal splits each quad.
            const Vec3 n = cross(ore->vertices[t[1]] - ore->vertices[t[0]], ore->vertices[t[2]] - ore->vertices[t[0]]);
            area += length(n) / 2;
        }
        EXPECT_NEAR(area, c.area, 1e-9) << int(c.filter) << " " << c.t1 << " " << c.t2;
        EXPECT_EQ(ore->name, "Pit model Ore");
        EXPECT_EQ(ore->report_line, "Generated ore mesh from block model 'Pit model'");
        EXPECT_TRUE(ore->solid);
    }
    OreJobInput none = ore_input({1, 2}, row_of(2));
    // A NaN first threshold matches no block, which is reported as an error rather than returned
    // as an empty mesh.
    none.first_threshold = nan;
    std::atomic<bool> cancel{false};
    EXPECT_EQ(build_ore_triangulation(none, cancel).error().message(), "No blocks match the ore filter");
    OreJobInput declared = ore_input({5, 5.000000001}, row_of(2));
    // The variable's own empty value is given as text. Both blocks are dropped, so 5.000000001
    // counts as equal to 5; otherwise the threshold of 0 would select them.
    declared.model.variables[0].empty_value_text = "5";
    declared.first_threshold = 0;
    EXPECT_EQ(build_ore_triangulation(declared, cancel).error().message(), "No blocks match the ore filter");
}

TEST(OreTriangulation, WeldsSharedCornersIntoAClosedShell) {
    OreJobInput input = ore_input({2, 2}, row_of(2));
    // Blocks are placed relative to the model's origin, so the vertices must come out shifted; the
    // last check on v.x depends on this.
    input.model.origin = {1000, 2000, 0};
    input.first_threshold = 1;
    std::atomic<bool> cancel{false};
    const auto ore = *build_ore_triangulation(input, cancel);
    EXPECT_EQ(ore.vertices.size(), 12u);  // a 2x1x1 box: 12 distinct corners on its conforming faces
    EXPECT_EQ(ore.triangles.size(), 20u);
    // Closed: every undirected edge is used by exactly two triangles, in opposite directions.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& t : ore.triangles)
        for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
    for (const auto& [edge, uses] : directed) {
        EXPECT_EQ(uses, 1);
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u);
    }
    for (const Vec3& v : ore.vertices) EXPECT_GE(v.x, 1000.0);

    // Corners weld when all three coordinates round to the same millionths.
    OreJobInput near = ore_input({2, 2}, {cube(0, 0, 0), {{1.0000004 - 1e-12, 0, 0}, {2, 1, 1}}});
    near.first_threshold = 1;
    EXPECT_EQ(build_ore_triangulation(near, cancel)->vertices.size(), 12u);
    // Here 1000000.6 millionths rounds to 1000001, so the facing corners stay separate.
    OreJobInput apart = ore_input({2, 2}, {cube(0, 0, 0), {{1.0000006, 0, 0}, {2, 1, 1}}});
    apart.first_threshold = 1;
    EXPECT_GT(build_ore_triangulation(apart, cancel)->vertices.size(), 12u);
}

TEST(OreTriangulation, RefusesWrongVariablesAndStopsWhenCancelled) {
    std::atomic<bool> cancel{false};
    OreJobInput input = ore_input({1}, row_of(1));
    input.variable_name = "Cu";
    EXPECT_EQ(build_ore_triangulation(input, cancel).error().message(), "unknown block variable 'Cu'");
    // Each fault is undone before the next is set up, so that the following call gets past the
    // earlier check and reaches its own.
    input.variable_name = "Au";
    input.model.variables[0].type_name = "namedbyte";
    EXPECT_EQ(build_ore_triangulation(input, cancel).error().message(), "variable 'Au' is not numeric (namedbyte)");
    input.model.variables[0].type_name = "double";
    // Removes the value columns but keeps the variable's declaration, which makes this a different
    // error from an unknown name.
    input.model.values.clear();
    EXPECT_EQ(build_ore_triangulation(input, cancel).error().message(), "block variable 'Au' has no value column");

    // 2500 separate cubes give 15000 quads; the flag is seen at the next multiple of 4096.
    std::vector<BlockBox> spread;
    // A spacing of 2 leaves a gap of 1 between cubes, so no faces cancel and all 2500 * 6 quads
    // remain.
    for (int i = 0; i < 2500; ++i) spread.push_back(cube(2.0 * i, 0, 0));
    OreJobInput big = ore_input(std::vector<double>(2500, 3.0), spread);
    std::vector<std::uint64_t> reported;
    std::atomic<bool> stop{false};
    const auto cancelled = build_ore_triangulation(big, stop, [&](std::uint64_t m) {
        reported.push_back(m);
        // Raises the flag from inside the second report. The count of exactly two reports checked
        // below shows that the work stops before a third.
        if (reported.size() == 2) stop = true;
    });
    EXPECT_EQ(cancelled.error().message(), "Cancelled");
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], 0u);
    // The fraction is cut off by the cast: 4096 / 15000 * 0.8 * 1e6 is 218453.33, so 218453 is
    // expected.
    EXPECT_EQ(reported[1], static_cast<std::uint64_t>(4096.0 / 15000.0 * 0.8 * 1e6));
    // With the flag set before the call, the job must end as cancelled even without a progress
    // callback.
    stop = true;
    EXPECT_EQ(build_ore_triangulation(big, stop).error().message(), "Cancelled");
}

}  // namespace
}  // namespace vantric::model::block_model

namespace vantric::model::block_model {
namespace {

// Closed and consistently oriented over mixed block sizes: every directed edge of the welded shell has its
// reverse exactly once (so no corner of one plane's face sits inside the edge of another plane's face), the
// shell is one sphere-like surface (V - E + F = 2) and it encloses exactly the volume of the chosen blocks, its
// triangles facing out.
TEST(OreTriangulation, MixedBlockSizesGiveAClosedShell) {
    struct Case {
        const char* name;
        std::vector<BlockBox> blocks;
    };
    const std::vector<Case> cases = {
        {"small cube on a big one's top", {cube(0, 0, 0, 2), cube(0, 0, 2)}},
        {"small cube against a big one's side, off its corner", {cube(0, 0, 0, 4), cube(4, 1, 1)}},
        {"two small cubes under a big one", {cube(0, 0, 1, 2), cube(0, 0, 0), cube(1, 0, 0)}},
        {"staircase of three sizes", {cube(0, 0, 0, 4), cube(4, 0, 0, 2), cube(6, 0, 0), cube(0, 0, 4, 1)}},
        {"a 2 x 2 x 2 stack of equal blocks", {cube(0, 0, 0, 10), cube(10, 0, 0, 10), cube(0, 10, 0, 10), cube(10, 10, 0, 10),
                                                cube(0, 0, 10, 10), cube(10, 0, 10, 10), cube(0, 10, 10, 10), cube(10, 10, 10, 10)}},
        {"ring of sub-blocks round a parent", {cube(0, 0, 0, 3), cube(3, 0, 0), cube(3, 1, 0), cube(3, 2, 0),
                                                cube(0, 3, 0), cube(1, 3, 0), cube(2, 3, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values(c.blocks.size(), 1.0);
        double volume = 0;
        // Adding the box volumes gives the solid's volume only because the boxes in these cases do
        // not overlap; keep that so when adding one.
        for (const BlockBox& b : c.blocks) volume += (b.max[0] - b.min[0]) * (b.max[1] - b.min[1]) * (b.max[2] - b.min[2]);
        OreJobInput input = ore_input(values, c.blocks);
        input.first_threshold = 1;
        std::atomic<bool> cancel{false};
        const auto ore = build_ore_triangulation(input, cancel);
        ASSERT_TRUE(ore.has_value()) << ore.error().chain();
        std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
        double signed_volume = 0;
        for (const auto& t : ore->triangles) {
            for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
            const Vec3 &a = ore->vertices[t[0]], &b = ore->vertices[t[1]], &p = ore->vertices[t[2]];
            // Sums the signed volumes of the tetrahedra from the origin to each triangle. Parts
            // outside the solid cancel when the surface is closed, and the total is positive only
            // if the triangles face out, so one comparison checks both size and orientation.
            signed_volume += dot(a, cross(b, p)) / 6.0;
            EXPECT_GT(length(cross(b - a, p - a)), 1e-12) << "degenerate triangle";
        }
        // Counted first and checked once, so a broken shell gives one failure per case instead of
        // one per edge.
        std::size_t unpaired = 0;
        for (const auto& [edge, uses] : directed)
            if (uses != 1 || directed.count({edge.second, edge.first}) != 1) ++unpaired;
        EXPECT_EQ(unpaired, 0u);
        EXPECT_TRUE(ore->solid);
        // Halving gives the number of undirected edges only when every edge is paired, as checked
        // just above.
        const auto edges = static_cast<long>(directed.size() / 2);
        // The casts to signed matter because vertices minus edges is negative on the way: a 2 x 1
        // x 1 box has 12 - 30 + 20 = 2.
        EXPECT_EQ(static_cast<long>(ore->vertices.size()) - edges + static_cast<long>(ore->triangles.size()), 2);
        EXPECT_NEAR(signed_volume, volume, 1e-9) << "the triangles face out of the solid";
    }

    // A regular grid's blocks give the same closed shell.
    OreJobInput grid = ore_input(std::vector<double>(8, 1.0), std::vector<BlockBox>(8, cube(0, 0, 0)));
    RegularBlocks regular;
    regular.cell_size = {10, 10, 10};
    regular.dims = {2, 2, 2};
    regular.count = 8;
    grid.geometry = std::make_shared<const BlockGeometry>(BlockGeometry{regular});
    grid.first_threshold = 1;
    std::atomic<bool> cancel{false};
    const auto ore = build_ore_triangulation(grid, cancel);
    ASSERT_TRUE(ore.has_value()) << ore.error().chain();
    EXPECT_TRUE(ore->solid) << ore->report_line;
    // Each of the 6 sides shows 2 x 2 cells of two triangles, 6 * 4 * 2 = 48.
    EXPECT_EQ(ore->triangles.size(), 48u);

    // Blocks that meet along an edge only leave an edge of four faces: the shell is said not to be closed.
    OreJobInput edge = ore_input({1, 1}, {cube(0, 0, 0), cube(1, 1, 0)});
    edge.first_threshold = 1;
    const auto open = build_ore_triangulation(edge, cancel);
    ASSERT_TRUE(open.has_value());
    EXPECT_FALSE(open->solid);
    EXPECT_EQ(open->report_line, "Generated ore mesh from block model 'Pit model'; the shell is not closed (2 edges are "
                                 "not shared by exactly two faces), so it was kept as a surface");
}

}  // namespace
}  // namespace vantric::model::block_model
