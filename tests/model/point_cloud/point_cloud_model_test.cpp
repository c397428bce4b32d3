#include "model/point_cloud/point_cloud_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <tbb/task_arena.h>

#include "support/test_support.h"

namespace vantric::model::point_cloud {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<KeyedPoint> keyed_from(std::initializer_list<uint64_t> keys) {
    std::vector<KeyedPoint> out;
    for (uint64_t k : keys) out.push_back({k, out.size()});
    return out;
}

uint32_t ceil_level(size_t n, int j) { return static_cast<uint32_t>((n + (size_t{1} << j) - 1) >> j); }

template <typename Point>
const std::vector<Point>& stored(const PointCloudChunk& chunk) {
    return std::get<std::vector<Point>>(chunk.points);
}

// Checks what every consumer relies on: level counts, blocks that tile the points within their level bands,
// and boxes that enclose the stored positions.
template <typename Point>
void expect_chunk_invariants(const PointCloudChunk& chunk) {
    const auto& points = stored<Point>(chunk);
    const size_t n = points.size();
    for (int j = 0; j < static_cast<int>(kLevelCount); ++j) EXPECT_EQ(chunk.level_counts[j], ceil_level(n, j)) << j;
    uint32_t next = 0;
    std::set<uint32_t> boundaries(chunk.level_counts.begin(), chunk.level_counts.end());
    for (const ChunkBlock& block : chunk.blocks) {
        ASSERT_EQ(block.start, next);
        ASSERT_GT(block.end, block.start);
        ASSERT_LE(block.end - block.start, kBlockPoints);
        // No block crosses a level boundary.
        auto inside = boundaries.upper_bound(block.start);
        if (inside != boundaries.end()) {
            EXPECT_GE(*inside, block.end);
        }
        for (uint32_t i = block.start; i < block.end; ++i) {
            const float v[3] = {points[i].x, points[i].y, points[i].z};
            for (int a = 0; a < 3; ++a) {
                EXPECT_LE(block.min[a], v[a]);
                EXPECT_GE(block.max[a], v[a]);
                EXPECT_LE(chunk.min[a], v[a]);
                EXPECT_GE(chunk.max[a], v[a]);
            }
        }
        next = block.end;
    }
    EXPECT_EQ(next, n);
}

TEST(PointCloudBounds, CoverOnlyFinitePoints) {
    const std::vector<PointXyz> points = {{1, 2, 3}, {kNaN, 100, 100}, {-1, 5, 0}, {0, kInf, -50}, {4, -2, 1}};
    const auto bounds = compute_point_cloud_bounds(points);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(*bounds, (PointCloudBounds{{-1, -2, 0}, {4, 5, 3}}));
    const std::vector<PointXyz> none = {{kNaN, 0, 0}, {0, -kInf, 0}};
    EXPECT_FALSE(compute_point_cloud_bounds(none));
    EXPECT_FALSE(compute_point_cloud_bounds({}));
}

TEST(PointCloudChunks, SinglePointMakesOneTrivialChunk) {
    const std::vector<PointXyz> points = {{10, 20, 30}};
    const auto chunks = build_point_cloud_chunks(points, std::nullopt, *compute_point_cloud_bounds(points));
    ASSERT_EQ(chunks.chunks.size(), 1u);
    const PointCloudChunk& chunk = chunks.chunks[0];
    EXPECT_EQ(chunks.centre, (PointXyz{10, 20, 30}));
    EXPECT_FALSE(chunks.has_colors);
    for (uint32_t count : chunk.level_counts) EXPECT_EQ(count, 1u);
    ASSERT_EQ(chunk.blocks.size(), 1u);
    EXPECT_EQ(chunk.blocks[0].start, 0u);
    EXPECT_EQ(chunk.blocks[0].end, 1u);
    EXPECT_EQ(chunk.spacing, 0.0f);
    EXPECT_EQ(chunk.min, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(chunk.max, (std::array<float, 3>{0, 0, 0}));
}

TEST(PointCloudChunks, NonFinitePointsAreLeftOutOfEveryChunk) {
    std::vector<PointXyz> points = {{kNaN, kNaN, kNaN}, {0, kInf, 0}};
    EXPECT_TRUE(build_point_cloud_chunks(points, std::nullopt, {{0, 0, 0}, {1, 1, 1}}).chunks.empty());
    points = {{0, 0, 0}, {kNaN, 1, 1}, {1, 1, 1}, {2, 2, kInf}, {3, 0, 1}};
    const auto chunks = build_point_cloud_chunks(points, std::nullopt, *compute_point_cloud_bounds(points));
    ASSERT_EQ(chunks.chunks.size(), 1u);
    std::multiset<std::array<float, 3>> got;
    for (const ChunkPoint& p : stored<ChunkPoint>(chunks.chunks[0])) got.insert({p.x, p.y, p.z});
    const std::multiset<std::array<float, 3>> want = {{-1.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {1.5f, -0.5f, 0.5f}};
    EXPECT_EQ(got, want);
}

TEST(PointCloudChunks, ChunksHoldAtMostTwoToTheEighteenPoints) {
    for (size_t n : {size_t{kMaxChunkPoints}, size_t{kMaxChunkPoints} + 1}) {
        std::vector<PointXyz> points(n);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> u(0, 1000);
        for (auto& p : points) p = {u(random), u(random), u(random) / 10};
        const auto chunks = build_point_cloud_chunks(points, std::nullopt, *compute_point_cloud_bounds(points));
        ASSERT_EQ(chunks.chunks.size(), n == kMaxChunkPoints ? 1u : 2u);
        EXPECT_EQ(chunks.chunks[0].size(), kMaxChunkPoints);
        if (n > kMaxChunkPoints) {
            EXPECT_EQ(chunks.chunks[1].size(), 1u);
        }
        for (const auto& chunk : chunks.chunks) expect_chunk_invariants<ChunkPoint>(chunk);
    }
}

TEST(PointCloudChunks, LevelOfDetailOrderSubdividesTheKeyRangeLargestCellsFirst) {
    // Worked by hand: the first pick is nearest the middle key, then each split range gives the half that
    // lacks a chosen point the point nearest its own middle.
    const auto spread = keyed_from({0, 1, 2, 3, 4, 5, 6, 7});
    const LodOrder lod = chunk_lod_order(spread);
    EXPECT_EQ(lod.order, (std::vector<uint32_t>{3, 5, 0, 6, 1, 2, 4, 7}));
    EXPECT_EQ(lod.level_counts[3], 1u);
    EXPECT_EQ(lod.level_counts[2], 2u);
    EXPECT_EQ(lod.level_counts[1], 4u);
    EXPECT_EQ(lod.level_counts[0], 8u);
    // Coincident points are never split; after the first they come through the stride list.
    const auto same = keyed_from({9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(chunk_lod_order(same).order, (std::vector<uint32_t>{0, 4, 2, 6, 1, 3, 5, 7}));
}

TEST(PointCloudChunks, CoincidentAndFlatCloudsStillGiveEveryLevel) {
    const std::vector<PointXyz> coincident(3000, PointXyz{5, 5, 5});
    auto chunks = build_point_cloud_chunks(coincident, std::nullopt, *compute_point_cloud_bounds(coincident));
    ASSERT_EQ(chunks.chunks.size(), 1u);
    expect_chunk_invariants<ChunkPoint>(chunks.chunks[0]);
    EXPECT_EQ(chunks.chunks[0].spacing, 0.0f);

    std::vector<PointXyz> flat;
    for (int i = 0; i < 50; ++i)
        for (int k = 0; k < 50; ++k) flat.push_back({i * 2.0, k * 2.0, 7.5});
    chunks = build_point_cloud_chunks(flat, std::nullopt, *compute_point_cloud_bounds(flat));
    ASSERT_EQ(chunks.chunks.size(), 1u);
    expect_chunk_invariants<ChunkPoint>(chunks.chunks[0]);
    for (const ChunkPoint& p : stored<ChunkPoint>(chunks.chunks[0])) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        ASSERT_EQ(p.z, 0.0f);
    }
    EXPECT_FLOAT_EQ(chunks.chunks[0].spacing, 2.0f);
}

TEST(PointCloudChunks, SpacingIsTheNinetiethPercentileOfNeighbourDistances) {
    // Seven points on a line give six neighbour gaps; rank round(5 x 0.9) = 5 picks the largest.
    std::vector<PointXyz> points;
    double x = 0;
    for (double gap : {0.0, 1.0, 0.5, 3.0, 0.25, 2.0, 0.75}) points.push_back({x += gap, 0, 0});
    const auto chunks = build_point_cloud_chunks(points, std::nullopt, *compute_point_cloud_bounds(points));
    EXPECT_FLOAT_EQ(chunks.chunks[0].spacing, 3.0f);
}

// On a chunk's worth of offsets, with repeated points (distance 0) and many equal distances, the spacing is
// exactly the value a partial sort of the neighbour distances puts at the 90th percentile.
TEST(PointCloudChunks, SpacingIsExactlyTheValueAtItsRankAmongManyDistances) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> cell(0, 60);
    std::normal_distribution<float> g(0, 40);
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::array<float, 3>> offsets(kMaxChunkPoints - 7 * kind);
        for (auto& o : offsets) {
            if (kind == 0) o = {g(random), g(random), g(random) / 10};
            if (kind == 1) o = {float(cell(random)), float(cell(random)), 0.5f * float(cell(random) % 4)};
            if (kind == 2) o = {float(cell(random) % 3), 0, 0};
        }
        std::vector<float> distances;
        for (size_t i = 0; i + 1 < offsets.size(); ++i) {
            float best = std::numeric_limits<float>::infinity();
            for (size_t k = i + 1; k <= std::min(offsets.size() - 1, i + 8); ++k) {
                const float dx = offsets[i][0] - offsets[k][0], dy = offsets[i][1] - offsets[k][1],
                            dz = offsets[i][2] - offsets[k][2];
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            }
            distances.push_back(std::sqrt(best));
        }
        const auto r = static_cast<size_t>(std::round(static_cast<float>(distances.size() - 1) * 0.9f));
        std::nth_element(distances.begin(), distances.begin() + static_cast<long>(r), distances.end());
        const float spacing = chunk_point_spacing(offsets);
        EXPECT_EQ(std::memcmp(&spacing, &distances[r], sizeof(float)), 0) << kind << ": " << spacing << " vs " << distances[r];
    }
}

// The spacing is meant to be a typical distance between neighbouring points, and it decides how many points
// the view draws of a chunk. A tile far wider than it is deep, a survey strip and a slab of vegetation must
// all give about the nearest-neighbour distance that a k-d tree finds. Walked along the chunk key, whose axes
// are scaled to the cloud's extents, they came out 3.5 to 33 times that distance.
TEST(PointCloudChunks, SpacingIsCloseToTheNearestNeighbourDistancesOfScipysKdTree) {
    VANTRIC_REQUIRE_PYTHON_MODULES("numpy, scipy.spatial");
    struct Shape {
        const char* name;
        double x, y, z;
    };
    const Shape shapes[] = {{"square tile", 100, 100, 0.5}, {"strip", 1600, 18, 3}, {"slab", 40, 40, 4}};
    for (const Shape& shape : shapes) {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> unit(0, 1);
        std::vector<PointXyz> points(30000);
        for (PointXyz& p : points)
            p = {500000 + unit(random) * shape.x, 7000000 + unit(random) * shape.y, 300 + unit(random) * shape.z};
        const auto chunks = build_point_cloud_chunks(points, std::nullopt, *compute_point_cloud_bounds(points));
        ASSERT_EQ(chunks.chunks.size(), 1u);
        std::ostringstream input;
        input.precision(17);
        for (const PointXyz& p : points) input << p.x << ' ' << p.y << ' ' << p.z << '\n';
        const auto out = vantric::testing::python_output(R"(import sys, numpy
from scipy.spatial import cKDTree
pts = numpy.loadtxt(sys.stdin)
d, _ = cKDTree(pts).query(pts, k=2)
print(repr(float(numpy.percentile(d[:, 1], 90))))
)", input.str());
        ASSERT_TRUE(out) << shape.name;
        const double theirs = std::stod(*out);
        const double ratio = chunks.chunks[0].spacing / theirs;
        // The nearest of eight points along a curve is often not the true nearest point: ours is about twice
        // the k-d tree's.
        EXPECT_GE(ratio, 0.9) << shape.name << ": ours " << chunks.chunks[0].spacing << ", k-d tree " << theirs;
        EXPECT_LE(ratio, 2.2) << shape.name << ": ours " << chunks.chunks[0].spacing << ", k-d tree " << theirs;
    }
}

TEST(PointCloudChunks, ColorsFollowTheirPointsAndMissingOnesAreWhite) {
    const std::vector<PointXyz> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const std::vector<uint32_t> colors = {0xFF0000FFu, 0xFF00FF00u};
    const auto chunks = build_point_cloud_chunks(points, std::span<const uint32_t>(colors),
                                                 *compute_point_cloud_bounds(points));
    EXPECT_TRUE(chunks.has_colors);
    for (const ColoredChunkPoint& p : stored<ColoredChunkPoint>(chunks.chunks[0])) {
        const int index = static_cast<int>(std::lround(p.x + 1.5));
        EXPECT_EQ(p.rgba, index < 2 ? colors[index] : 0xFFFFFFFFu) << index;
    }
}

TEST(PointCloudChunks, PointsOutsideTheBoundsKeepTheirTrueOffsets) {
    const std::vector<PointXyz> points = {{0, 0, 0}, {1, 1, 1}, {5, -3, 2}};
    const PointCloudBounds header{{0, 0, 0}, {1, 1, 1}};
    const auto chunks = build_point_cloud_chunks(points, std::nullopt, header);
    const PointCloudChunk& chunk = chunks.chunks[0];
    EXPECT_EQ(chunk.max[0], 4.5f);
    EXPECT_EQ(chunk.min[1], -3.5f);
    expect_chunk_invariants<ChunkPoint>(chunk);
}

// A damaged file can hold coordinates near the largest double. The centre must not overflow where the
// points themselves fit (a lone point is stored at offset 0), and points whose offsets no single-precision
// value holds still get a key and a place in the chunk.
TEST(PointCloudChunks, CoordinatesNearTheLargestDoubleKeepAFiniteCentre) {
    struct Case {
        const char* label;
        std::vector<PointXyz> points;
        PointXyz centre;
    };
    const Case cases[] = {
        {"a lone point far below zero", {{-1.5e308, 2, -1.7e308}}, {-1.5e308, 2, -1.7e308}},
        {"a lone point far above zero", {{1.7e308, 1.6e308, 0}}, {1.7e308, 1.6e308, 0}},
        {"two points whose extent overflows", {{-1.7e308, 0, 0}, {1.7e308, 0, 0}}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto chunks = build_point_cloud_chunks(c.points, std::nullopt, *compute_point_cloud_bounds(c.points));
        EXPECT_EQ(chunks.centre, c.centre);
        ASSERT_EQ(chunks.chunks.size(), 1u);
        const auto& points = stored<ChunkPoint>(chunks.chunks[0]);
        ASSERT_EQ(points.size(), c.points.size());
        if (c.points.size() == 1) {
            EXPECT_EQ(points[0].x, 0.0f);
            EXPECT_EQ(points[0].y, 0.0f);
            EXPECT_EQ(points[0].z, 0.0f);
        }
    }
}

TEST(PointCloudChunks, KeysComeFromTheStoredSinglePrecisionPositions) {
    // Three points a key cell boundary separates in double precision, but which store as one and the same
    // single-precision offset: keyed as stored they tie, and ties come in stride order 0, 2, 1.
    const std::vector<PointXyz> points = {{0.899999570845353, 0, 0}, {0.8999995708473529, 0, 0},
                                          {0.8999995708483529, 0, 0}};
    const std::vector<uint32_t> colors = {1, 2, 3};
    const auto chunks = build_point_cloud_chunks(points, std::span<const uint32_t>(colors), {{0, 0, 0}, {1, 0, 0}});
    const auto& stored_points = stored<ColoredChunkPoint>(chunks.chunks[0]);
    ASSERT_EQ(stored_points.size(), 3u);
    EXPECT_EQ(stored_points[0].rgba, 1u);
    EXPECT_EQ(stored_points[1].rgba, 3u);
    EXPECT_EQ(stored_points[2].rgba, 2u);
}

TEST(PointCloudChunks, SameResultWhateverTheThreadCount) {
    std::vector<PointXyz> points(600000);
    std::vector<uint32_t> colors(points.size());
    std::mt19937 random(11);
    std::normal_distribution<double> g(0, 50);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = {g(random) + 400000, g(random) + 7000000, g(random) / 5 + 300};
        colors[i] = static_cast<uint32_t>(random());
    }
    // Many duplicates, to exercise the index tie-break of the sort.
    for (size_t i = 0; i < points.size(); i += 3) points[i] = points[i / 2];
    auto build = [&](int threads) {
        tbb::task_arena arena(threads);
        PointCloudChunks out;
        arena.execute([&] {
            out = build_point_cloud_chunks(points, std::span<const uint32_t>(colors), *compute_point_cloud_bounds(points));
        });
        return out;
    };
    const PointCloudChunks one = build(1);
    const PointCloudChunks many = build(4);
    ASSERT_EQ(one.chunks.size(), 3u);
    ASSERT_EQ(one.chunks.size(), many.chunks.size());
    for (size_t c = 0; c < one.chunks.size(); ++c) {
        const auto& a = stored<ColoredChunkPoint>(one.chunks[c]);
        const auto& b = stored<ColoredChunkPoint>(many.chunks[c]);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(ColoredChunkPoint)), 0);
        EXPECT_EQ(one.chunks[c].spacing, many.chunks[c].spacing);
        ASSERT_EQ(one.chunks[c].blocks.size(), many.chunks[c].blocks.size());
        EXPECT_EQ(std::memcmp(one.chunks[c].blocks.data(), many.chunks[c].blocks.data(),
                              one.chunks[c].blocks.size() * sizeof(ChunkBlock)),
                  0);
        expect_chunk_invariants<ColoredChunkPoint>(one.chunks[c]);
    }
}

}  // namespace
}  // namespace vantric::model::point_cloud
