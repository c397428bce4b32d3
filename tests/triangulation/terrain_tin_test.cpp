/*
 * Exercises terrain meshing stage by stage and then as a whole. The sampling tests bin points into
 * plan cells, look for a cell size that suits a budget and thin the cells out. The quadtree test
 * turns such a cell map into leaves, sorts them by Morton code, builds the tree and selects nodes
 * from it. The remaining tests run triangulation and full reconstruction on whole clouds and judge
 * the mesh, the log and the error texts.
 */
#include "triangulation/terrain_tin.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "model/spatial/triangulation_index.h"
#include "triangulation/tin_quadtree.h"

namespace vantric::triangulation {
namespace {

using model::Vec3;
const double nan = std::nan("");

// Shared by the tests that must run to the end, so no test may set it; those that check
// cancellation use a local flag.
std::atomic<bool> not_cancelled{false};

TEST(TinSampling, BoundsStrataAndCellMeans) {
    std::vector<Vec3> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({double(i), 0, 0});
    // Ten indices in three strata split at 10 * k / 3, giving 0 to 2, 3 to 5 and 6 to 9, with one
    // point taken from each.
    const auto strata = sample_index_strata(ten, 3);
    ASSERT_EQ(strata.size(), 3u);
    EXPECT_LE(strata[0].x, 2);
    EXPECT_TRUE(strata[1].x >= 3 && strata[1].x <= 5);
    EXPECT_TRUE(strata[2].x >= 6 && strata[2].x <= 9);
    // The pick within a stratum comes from a hash of its number, not from a random generator, so
    // repeated runs choose the same points.
    EXPECT_EQ(strata[0].x, double(tin_mix(0) % 3));

    // One NaN or infinite coordinate rules out the whole point, which leaves two of the four.
    const std::vector<Vec3> two_finite{{0, 0, 0}, {nan, 1, 1}, {1, INFINITY, 1}, {2, 2, 2}};
    auto bounds = finite_point_bounds(two_finite, not_cancelled);
    ASSERT_FALSE(bounds);
    EXPECT_EQ(bounds.error().chain(), "The point cloud has fewer than 3 finite points");
    std::atomic<bool> cancel{true};
    EXPECT_EQ(finite_point_bounds(ten, cancel).error().chain(), "Terrain TIN reconstruction cancelled");

    // The four finite points share cell (0, 0) and have z values that add up to 12, hence a mean
    // of 3; the NaN point must enter neither the sums nor the count.
    const std::vector<Vec3> cell{{0.1, 0.1, 1}, {0.3, 0.1, 2}, {0.1, 0.3, 3}, {0.3, 0.3, 6}, {nan, 0.2, 0}};
    auto cells = accumulate_tin_cells(cell, {0, 0, 0}, 1.0, not_cancelled);
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 1u);
    const TinCellSums* sums = cells->find({0, 0});
    ASSERT_TRUE(sums);
    EXPECT_EQ(sums->count, 4u);
    const Vec3 mean = tin_cell_mean(*sums);
    EXPECT_DOUBLE_EQ(mean.x, 0.2);
    EXPECT_DOUBLE_EQ(mean.y, 0.2);
    EXPECT_DOUBLE_EQ(mean.z, 3.0);
    EXPECT_EQ(collect_finite_points(cell).size(), 4u);
}

TEST(TinSampling, CellSizeCoverageRadiusAndUniformSelection) {
    std::vector<Vec3> grid;
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i) grid.push_back({i + 0.5, j + 0.5, double(i % 7)});
    // No cell size can yield more occupied cells than there are points, so a target of 10^15
    // drives the size down to its lower limit of 1e-9.
    auto tiny = choose_tin_cell_size(grid, {0.5, 0.5, 0}, 1'000'000'000'000'000ull, grid.size(), 99.0 * 99.0, not_cancelled);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(*tiny, 1e-9);
    // An area of 9801 shared among 2500 cells gives 3.92 each, so a side of about 1.98 is
    // expected; the bounds leave room for the search.
    auto size = choose_tin_cell_size(grid, {0.5, 0.5, 0}, 2500, grid.size(), 99.0 * 99.0, not_cancelled);
    ASSERT_TRUE(size);
    EXPECT_GT(*size, 1.5);
    EXPECT_LT(*size, 2.5);

    auto cells = accumulate_tin_cells(grid, {0.5, 0.5, 0}, *size, not_cancelled);
    ASSERT_TRUE(cells);
    // With a budget above the number of cells, each cell gives one point and nothing is thinned
    // out.
    EXPECT_EQ(select_uniform_grid_points(*cells, 1'000'000).size(), cells->size());
    const auto picked = select_uniform_grid_points(*cells, 100);
    EXPECT_EQ(picked.size(), 100u);
    // The cells are accumulated afresh, so the comparison covers the map and the selection
    // together and not just a second call on the same map.
    auto again = accumulate_tin_cells(grid, {0.5, 0.5, 0}, *size, not_cancelled);
    EXPECT_EQ(select_uniform_grid_points(*again, 100), picked);  // the same points in the same order

    struct RadiusCase {
        double fill_holes;
        std::int64_t radius;
    };
    // Zero, negative and infinite distances fall back to a radius of one cell, and 2.5 cells give
    // 2. The finite but huge 1e300 saturates at the largest integer instead of overflowing in the
    // conversion.
    for (const RadiusCase& c : {RadiusCase{0, 1}, RadiusCase{-3, 1}, RadiusCase{2.5 * *size, 2},
                                RadiusCase{1e300, std::numeric_limits<std::int64_t>::max()}, RadiusCase{INFINITY, 1}}) {
        const TinCoverageGrid coverage = build_tin_coverage_grid(*cells, {0.5, 0.5, 0}, *size, c.fill_holes);
        EXPECT_EQ(coverage.radius, c.radius) << c.fill_holes;
        EXPECT_TRUE(coverage.covers(50, 50));
        // With the saturated radius even a point 10^12 away counts as covered, so the range check
        // must not wrap around. Otherwise x = 500 is some 400 units past the last cell, far beyond
        // two cells.
        if (c.radius == std::numeric_limits<std::int64_t>::max()) EXPECT_TRUE(coverage.covers(-1e12, 1e12));
        else EXPECT_FALSE(coverage.covers(500, 50));
    }
}

TEST(TinQuadtree, MortonCodesBoundariesAndSelection) {
    EXPECT_EQ(tin_morton_code(0, 0), 0u);
    EXPECT_EQ(tin_morton_code(1, 0), 1u);
    EXPECT_EQ(tin_morton_code(0, 1), 2u);
    EXPECT_EQ(tin_morton_code(1, 1), 3u);
    // Column bits go to the even positions and row bits to the odd ones, so column 2, binary 10,
    // becomes binary 100.
    EXPECT_EQ(tin_morton_code(2, 0), 4u);
    // A negative column is treated as 0, which leaves only the row bit.
    EXPECT_EQ(tin_morton_code(-5, 1), 2u);

    TinCellMap cells;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) cells[{c, r}] = {tin_micro_units(c + 0.5), tin_micro_units(r + 0.5), 0, 1};
    const TinCoverageGrid coverage = build_tin_coverage_grid(cells, {0, 0, 0}, 1.0, 0.0);
    auto leaves = make_tin_leaf_records(cells, coverage.occupied, {0, 0, 0});
    ASSERT_TRUE(leaves);
    // Of the 16 cells only the inner 2 by 2 block has neighbours on all sides, so 12 lie on the
    // boundary.
    EXPECT_EQ(std::count_if(leaves->begin(), leaves->end(), [](const auto& l) { return l.boundary; }), 12);
    // Morton order puts the cells of one 2 by 2 block next to each other, and the tree is built
    // from leaves in that order.
    sort_leaves_by_morton(*leaves);
    const TinQuadtree tree = build_tin_quadtree(*leaves);
    EXPECT_EQ(tree.nodes.size(), 16u + 4u + 1u);
    EXPECT_EQ(tree.nodes[tree.root].leaf_count, 16u);
    // Budget 3 cannot split a root of four children: the root alone.
    EXPECT_EQ(select_tin_quadtree_nodes(tree, 3), (std::vector<std::uint32_t>{tree.root}));
    // A flat grid: after the boundary refinement no split removes any error, so selection stops early.
    EXPECT_EQ(select_tin_quadtree_nodes(tree, 13).size(), 13u);

    TinCellMap corners;
    corners[{0, 0}] = {0, 0, 0, 1};
    corners[{3, 3}] = {tin_micro_units(3), tin_micro_units(3), 0, 1};
    const TinCoverageGrid two = build_tin_coverage_grid(corners, {0, 0, 0}, 1.0, 0.0);
    auto sparse = make_tin_leaf_records(corners, two.occupied, {0, 0, 0});
    sort_leaves_by_morton(*sparse);
    const TinQuadtree chain = build_tin_quadtree(*sparse);
    ASSERT_EQ(chain.nodes.size(), 5u);  // two leaves, two single-child nodes, the root
    // Cells (0, 0) and (3, 3) lie in different 2 by 2 blocks, so each gets a parent of its own and
    // the two branches meet only at the root.
    EXPECT_EQ(chain.nodes[2].child_count(), 1u);
    EXPECT_EQ(chain.nodes[chain.root].child_count(), 2u);

    // Columns past 32 bits would share Morton codes: refused rather than merged.
    TinCellMap wide;
    wide[{0, 0}] = {0, 0, 0, 1};
    // The low 32 bits of 2^32 are all zero, so a code made from them would equal that of column 0.
    wide[{std::int64_t{1} << 32, 0}] = {0, 0, 0, 1};
    const TinCoverageGrid wide_cover = build_tin_coverage_grid(wide, {0, 0, 0}, 1.0, 0.0);
    auto refused = make_tin_leaf_records(wide, wide_cover.occupied, {0, 0, 0});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().chain().find("too wide for adaptive sampling"), std::string::npos);

    // Nine points on z = 2x - y + 1 leave no residual beyond rounding, since the moments of the
    // points are enough to fit the plane.
    TinMoments plane;
    for (double x : {0.0, 1.0, 2.0})
        for (double y : {0.0, 1.0, 3.0}) plane += TinMoments::of_point(x, y, 2 * x - y + 1);
    EXPECT_NEAR(plane_fit_residual(plane), 0.0, 1e-9);
    TinMoments bump = plane;
    // The plane has z = 2 at (1, 1), so this point stands 9 above it. The refitted plane absorbs a
    // little of the 81, leaving a sum of squares of about 72.
    bump += TinMoments::of_point(1, 1, 11);
    EXPECT_GT(plane_fit_residual(bump), 50.0);
    // A single point does not determine a plane; the result must be exactly zero and not a
    // quotient of vanishing terms.
    EXPECT_EQ(plane_fit_residual(TinMoments::of_point(1, 2, 3)), 0.0);
}

TEST(TerrainTinTriangulation, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<Vec3> points;
        const char* message;
    };
    // Points are counted twice, first as given and then as distinct finite plan positions. Three
    // points of which two share x and y therefore pass the first count and fail the second, while
    // collinear points pass both and fail only for want of a face.
    const std::vector<Case> cases = {
        {"two points", {{0, 0, 0}, {1, 0, 0}}, "The point cloud has too few points to triangulate a terrain surface"},
        {"two share a plan position", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, "The point cloud has fewer than 3 unique XY points"},
        {"one is not finite", {{0, 0, 0}, {nan, 0, 1}, {1, 0, 0}}, "The point cloud has fewer than 3 unique XY points"},
        {"collinear", {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 1}},
         "Terrain TIN produced no faces - increase Max edge or use more input points"},
    };
    for (const Case& c : cases) {
        auto build = triangulate_terrain_points(c.points, nullptr, "t", not_cancelled, 0.0, {});
        ASSERT_FALSE(build) << c.what;
        EXPECT_EQ(build.error().chain(), c.message) << c.what;
    }
    std::atomic<bool> cancel{true};
    EXPECT_EQ(triangulate_terrain_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, nullptr, "t", cancel, 0, {}).error().chain(),
              "Terrain TIN reconstruction cancelled");

    std::vector<std::string> log;
    const MessageSink sink = [&](MessageLevel, std::string_view, const std::string& text) { log.push_back(text); };
    // Four points stand at (3, 3) with heights 1, 2, 3 and 6. They must merge into one vertex at
    // their mean of 3; their median would be 2.5.
    auto stacked = triangulate_terrain_points({{3, 3, 1}, {3, 3, 2}, {3, 3, 3}, {3, 3, 6}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
                                              nullptr, "t", not_cancelled, 0.0, sink);
    ASSERT_TRUE(stacked) << stacked.error().chain();
    bool found = false;
    for (const Vec3& v : stacked->mesh->vertices()) found = found || (v.x == 3 && v.y == 3 && v.z == 3);
    EXPECT_TRUE(found);
    ASSERT_EQ(log.size(), 1u);
    // The merged point lies inside the triangle of the other three, so it splits that triangle
    // into three faces.
    EXPECT_EQ(log[0], "Terrain TIN: triangulated 4 unique XY points into 3 faces (max edge disabled)");

    // A small triangle whose longest edge is exactly the limit beside a long one: only the long one goes.
    log.clear();
    // The sides 2 and 1.5 give a longest edge of exactly 2.5, which all three coordinates
    // represent without rounding, so this checks that an edge equal to the limit is kept.
    auto limited = triangulate_terrain_points({{0, 0, 0}, {2, 0, 0}, {0, 1.5, 0}, {30, 0.5, 0}}, nullptr, "t",
                                              not_cancelled, 2.5, sink);
    ASSERT_TRUE(limited) << limited.error().chain();
    EXPECT_EQ(limited->mesh->faces().size(), 1u);
    EXPECT_EQ(log[0], "Terrain TIN: triangulated 4 unique XY points into 1 faces (max edge 2.500)");
}

// A smooth random terrain sampled densely (so that every fine cell holds points): the TIN built from 3% of the
// points stays within a small height error of the true surface, and each sampler honours its budget.
TEST(TerrainTinReconstruction, HeightErrorStaysWithinTolerance) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> u(0.0, 200.0);
    auto height = [](double x, double y) { return 300.0 + 8.0 * std::sin(x / 23.0) * std::cos(y / 31.0) + 0.02 * x; };
    auto positions = std::make_shared<std::vector<Vec3>>();
    for (int i = 0; i < 200'000; ++i) {
        const double x = u(random), y = u(random);
        positions->push_back({x, y, height(x, y)});
    }
    // The NaN point is counted in the logged total of 200001 but can never become a vertex.
    positions->push_back({nan, 1, 1});
    for (const TinSamplingMethod method : {TinSamplingMethod::UniformGrid, TinSamplingMethod::AdaptiveQuadtree}) {
        TerrainTinSettings settings;
        settings.budget_mode = TinBudgetMode::VertexCount;
        settings.vertex_count = 6'000;
        settings.sampling = method;
        settings.candidate_detail = 2;
        settings.output_name = "Ground";
        settings.fill_holes_distance = 10.0;
        JobProgress progress;
        std::vector<std::string> log;
        auto build = reconstruct_terrain_tin(settings, positions, not_cancelled, &progress,
                                             [&](MessageLevel, std::string_view, const std::string& t) { log.push_back(t); });
        ASSERT_TRUE(build) << build.error().chain();
        EXPECT_LE(build->mesh->vertices().size(), 6'000u);
        // The lower bound catches a sampler that honours the budget only by returning far too few
        // points.
        EXPECT_GT(build->mesh->vertices().size(), 3'000u);
        EXPECT_EQ(progress.fraction_millionths.load(), 1'000'000u);
        ASSERT_FALSE(log.empty());
        // A search with rfind from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(log[0].rfind("Terrain TIN: spatially subsampled ", 0), 0u);
        EXPECT_NE(log[0].find("of 200001 points"), std::string::npos);

        // The reference holds plain pointers into the build, which therefore has to outlive the
        // probes.
        const model::spatial::SurfaceRef ref{build->mesh.get(), build->index.get()};
        double worst = 0.0;
        int probes = 0;
        // Probes keep 20 units away from the rim, where the sampled surface may end short of the
        // cloud; inside that margin a missing height means a hole and fails the test.
        std::uniform_real_distribution<double> inner(20.0, 180.0);
        for (int i = 0; i < 2000; ++i) {
            const double x = inner(random), y = inner(random);
            const auto z = model::spatial::drape_point_onto_triangulation(std::span(&ref, 1), x, y);
            ASSERT_TRUE(z) << x << " " << y << " method " << static_cast<int>(method) << " faces "
                           << build->mesh->faces().size();
            worst = std::max(worst, std::abs(*z - height(x, y)));
            ++probes;
        }
        // Vertices about 2.6 m apart on a surface whose curvature is below 8 / 23^2: the linear error bound.
        EXPECT_LT(worst, 0.15) << static_cast<int>(method);
        // The cross product is twice the signed area in plan, so each face must run
        // counterclockwise and must not be a degenerate sliver.
        for (const auto& f : build->mesh->faces()) {
            const Vec3 &a = build->mesh->vertices()[f[0]], &b = build->mesh->vertices()[f[1]], &c = build->mesh->vertices()[f[2]];
            ASSERT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 1e-12);
        }
    }
}

// A budget of three vertices (asked for directly, or as a tiny share of a large cloud) cannot split the
// quadtree's root; the surface still gets three vertices and one face instead of collapsing to one point.
TEST(TerrainTinReconstruction, TinyAdaptiveBudgetsKeepThreeVertices) {
    auto positions = std::make_shared<std::vector<Vec3>>();
    for (int i = 0; i < 40'000; ++i) {
        // The integer division is wanted: it gives whole row numbers, and so a 200 by 200 grid
        // with a spacing of one.
        const double x = i % 200, y = i / 200;
        positions->push_back({x, y, 5.0 * std::sin(x / 17.0) + 0.1 * y});
    }
    struct Case {
        TinBudgetMode mode;
        double percentage;
        std::uint64_t count;
        std::uint32_t detail;
    };
    // 0.001 percent of 40,000 points is 0.4, which the minimum raises to three vertices.
    for (const Case& c : {Case{TinBudgetMode::VertexCount, 0, 3, 1}, Case{TinBudgetMode::VertexCount, 0, 3, 8},
                          Case{TinBudgetMode::Percentage, 0.001, 0, 2}, Case{TinBudgetMode::VertexCount, 0, 4, 1}}) {
        TerrainTinSettings settings;
        settings.budget_mode = c.mode;
        settings.percentage = c.percentage;
        settings.vertex_count = c.count;
        settings.candidate_detail = c.detail;
        settings.sampling = TinSamplingMethod::AdaptiveQuadtree;
        settings.fill_holes_distance = 1000.0;
        // Neither a progress object nor a message sink is required; null and an empty function are
        // accepted.
        auto build = reconstruct_terrain_tin(settings, positions, not_cancelled, nullptr, {});
        ASSERT_TRUE(build) << build.error().chain() << " count " << c.count << " detail " << c.detail;
        EXPECT_GE(build->mesh->vertices().size(), 3u);
        // The percentage case leaves the count at 0, so the limit falls back to the minimum of
        // three.
        EXPECT_LE(build->mesh->vertices().size(), std::max<std::uint64_t>(c.count, 3));
        EXPECT_GE(build->mesh->faces().size(), 1u);
    }
}

TEST(TerrainTinReconstruction, BudgetsAndPaths) {
    struct Case {
        TinBudgetMode mode;
        double percentage;
        std::uint64_t count;
        std::uint64_t n;
        std::uint64_t target;
    };
    // Halves round up: 50 percent of 7 is 3.5 and gives 4, of 5 is 2.5 and gives 3, where rounding
    // to even would give 2. The result is then held between 3 and the number of points, which also
    // settles infinity at 9 and NaN at 3.
    for (const Case& c : {Case{TinBudgetMode::Percentage, 50, 0, 7, 4}, Case{TinBudgetMode::Percentage, 50, 0, 5, 3},
                          Case{TinBudgetMode::Percentage, 0.001, 0, 1'000'000, 10}, Case{TinBudgetMode::Percentage, 0, 0, 9, 3},
                          Case{TinBudgetMode::Percentage, INFINITY, 0, 9, 9}, Case{TinBudgetMode::Percentage, nan, 0, 9, 3},
                          Case{TinBudgetMode::VertexCount, 0, 1, 9, 3}, Case{TinBudgetMode::VertexCount, 0, 20, 9, 9},
                          Case{TinBudgetMode::VertexCount, 0, 5, 3, 3}}) {
        TerrainTinSettings s;
        s.budget_mode = c.mode;
        s.percentage = c.percentage;
        s.vertex_count = c.count;
        EXPECT_EQ(terrain_tin_target(s, c.n), c.target) << c.percentage << " " << c.count << " of " << c.n;
    }
    TerrainTinSettings all;
    all.percentage = 100;
    auto two = std::make_shared<std::vector<Vec3>>(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(reconstruct_terrain_tin(all, two, not_cancelled, nullptr, {}).error().chain(),
              "The point cloud has too few points to triangulate a terrain surface");
    // One shared x: the no-plan-extent path picks by index strata; the triangulation then has no face.
    auto line = std::make_shared<std::vector<Vec3>>();
    for (int i = 0; i < 50; ++i) line->push_back({3.0, double(i), 0});
    TerrainTinSettings half;
    half.percentage = 50;
    EXPECT_EQ(reconstruct_terrain_tin(half, line, not_cancelled, nullptr, {}).error().chain(),
              "Terrain TIN produced no faces - increase Max edge or use more input points");
    std::atomic<bool> cancel{true};
    auto square = std::make_shared<std::vector<Vec3>>();
    // A plain 10 by 10 grid would mesh without trouble, so the flag set beforehand is the only
    // reason for the failure.
    for (int i = 0; i < 100; ++i) square->push_back({double(i % 10), double(i / 10), 0});
    EXPECT_EQ(reconstruct_terrain_tin(half, square, cancel, nullptr, {}).error().chain(),
              "Terrain TIN reconstruction cancelled");
}

}  // namespace
}  // namespace vantric::triangulation
