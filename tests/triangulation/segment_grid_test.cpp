#include "triangulation/segment_grid.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "model/segment_intersection.h"

namespace vantric::triangulation {
namespace {

using model::Vec3;

// Every pair the plan intersection does not call disjoint must be among the candidates, whatever the mix of
// short, long and touching segments.
TEST(SegmentGrid, CandidatesHoldEveryPairThatMeets) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(0.0, 100.0), small(-0.5, 0.5), tiny(-2e-4, 2e-4);
    std::vector<std::vector<Vec3>> lines;
    for (int i = 0; i < 300; ++i) {
        const double x = u(random), y = u(random);
        lines.push_back({{x, y, 0}, {x + small(random), y + small(random), 0}});
    }
    for (int i = 0; i < 5; ++i) lines.push_back({{u(random), u(random), 0}, {u(random), u(random), 0}});  // long ones
    for (int i = 0; i < 100; ++i) {  // ends within the tolerance of another segment's end
        const Vec3 end = lines[i][1];
        lines.push_back({{end.x + tiny(random), end.y + tiny(random), 0}, {end.x + 1, end.y - 1, 0}});
    }
    std::vector<BreaklineEntry> entries;
    for (const auto& l : lines) entries.push_back({l, false});
    const auto segments = breakline_segments(entries);
    SegmentGrid grid(segments);
    std::vector<std::uint32_t> found;
    int meeting = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        grid.candidates(i, found);
        ASSERT_TRUE(std::is_sorted(found.begin(), found.end()));
        for (std::size_t j = 0; j < segments.size(); ++j) {
            const auto r = model::intersect_segments_xy(model::plan(segments[i].start), model::plan(segments[i].end),
                                                        model::plan(segments[j].start), model::plan(segments[j].end));
            if (r.get_if<model::SegmentIntersection::Disjoint>()) continue;
            ++meeting;
            EXPECT_TRUE(std::binary_search(found.begin(), found.end(), static_cast<std::uint32_t>(j))) << i << " " << j;
        }
    }
    EXPECT_GT(meeting, static_cast<int>(segments.size()) + 100);  // more than each segment with itself
}

// Occupied cells far apart, with long empty stretches of columns and rows between them: a random walk at
// each corner of a 10 km square. Every segment finds every segment it meets, and none of another corner.
TEST(SegmentGrid, SparseCellsFarApartFindTheirOwnNeighboursOnly) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586), step(0.01, 2.0);
    std::vector<std::vector<Vec3>> walks;
    for (const double x : {-5000.0, 5000.0})
        for (const double y : {-5000.0, 5000.0}) {
            std::vector<Vec3> walk{{x, y, 0}};
            for (int i = 0; i < 500; ++i) {
                const double a = angle(random), d = step(random);
                walk.push_back({walk.back().x + d * std::cos(a), walk.back().y + d * std::sin(a), 0});
            }
            walks.push_back(std::move(walk));
        }
    std::vector<BreaklineEntry> entries;
    for (const auto& w : walks) entries.push_back({w, false});
    const auto segments = breakline_segments(entries);
    const SegmentGrid grid(segments);
    std::vector<std::uint32_t> found;
    std::size_t missing = 0, foreign = 0;
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        grid.candidates(i, found);
        for (const std::uint32_t j : found) foreign += segments[j].polyline != segments[i].polyline;
        for (std::uint32_t j = 0; j < segments.size(); ++j) {
            const auto r = model::intersect_segments_xy(model::plan(segments[i].start), model::plan(segments[i].end),
                                                        model::plan(segments[j].start), model::plan(segments[j].end));
            if (!r.get_if<model::SegmentIntersection::Disjoint>())
                missing += !std::binary_search(found.begin(), found.end(), j);
        }
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(foreign, 0u);
    grid.candidates_near({0, 0}, found);  // the empty middle
    EXPECT_TRUE(found.empty());
    grid.candidates_near({5000, -5000}, found);  // the start of the third walk
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(segments[found.front()].polyline, 2u);
    EXPECT_EQ(segments[found.front()].segment, 0u);
}

// A grid large enough to be built in many pieces on many threads: along a random walk of 200,000 steps of
// mixed lengths, each segment meets the one before and the one after it at their shared ends, so each must
// find both, whichever thread filed its cells.
TEST(SegmentGrid, ALargeGridFindsEveryNeighbourAlongAWalk) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> angle(0.0, 6.283185307179586), step(0.01, 3.0);
    std::vector<Vec3> walk{{0, 0, 0}};
    for (int i = 0; i < 200000; ++i) {
        const double a = angle(random), d = step(random);
        walk.push_back({walk.back().x + d * std::cos(a), walk.back().y + d * std::sin(a), 0});
    }
    const std::vector<BreaklineEntry> entries{{walk, false}};
    const auto segments = breakline_segments(entries);
    ASSERT_EQ(segments.size(), walk.size() - 1);
    const SegmentGrid grid(segments);
    std::vector<std::uint32_t> found;
    std::size_t missing = 0;
    for (std::uint32_t i = 0; i < segments.size(); ++i) {
        grid.candidates(i, found);
        for (const std::uint32_t j : {i == 0 ? i : i - 1, i, i + 1 < segments.size() ? i + 1 : i})
            missing += !std::binary_search(found.begin(), found.end(), j);
    }
    EXPECT_EQ(missing, 0u);
}

// Two crossings near the ends of the range of doubles, a billion cells apart on each axis, as far as the
// grid's cells reach: each segment finds the one it crosses and not the pair at the other end.
TEST(SegmentGrid, CrossingsABillionCellsApartFindEachOther) {
    const double far = 4e307;
    const std::vector<std::vector<Vec3>> lines{{{-far, -far, 0}, {-far + 1e293, -far + 1e293, 0}},
                                               {{-far + 1e293, -far, 0}, {-far, -far + 1e293, 0}},
                                               {{far, far, 0}, {far - 1e293, far - 1e293, 0}},
                                               {{far - 1e293, far, 0}, {far, far - 1e293, 0}}};
    std::vector<BreaklineEntry> entries;
    for (const auto& l : lines) entries.push_back({l, false});
    const auto segments = breakline_segments(entries);
    ASSERT_EQ(segments.size(), 4u);
    const SegmentGrid grid(segments);
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = 0; i < 4; ++i) {
        grid.candidates(i, found);
        EXPECT_EQ(found, (std::vector<std::uint32_t>{i & ~1u, i | 1u})) << i;
    }
}

}  // namespace
}  // namespace vantric::triangulation
