/*
 * Checks how polylines are shifted sideways in plan and given new heights. The first tests call
 * offset_polyline_points with a signed distance, positive meaning left of travel, and
 * offset_side_probe, which turns a reference point into that sign. Later tests go through
 * compute_offset_geometry, which adds the height modes and the stop at collision surfaces, and
 * compare it with points worked out by hand or, on a level chain, one mode with the other.
 */
#include "model/polyline_offset.h"

#include <cmath>
#include <numbers>
#include <utility>

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

using spatial::build_triangulation_index;

// The size check comes first because the loop indexes both lists by the length of actual. A failed
// ASSERT_EQ leaves only this helper, so the calling test carries on.
void expect_points(const std::vector<Vec3>& actual, const std::vector<Vec3>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-12) << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1e-12) << i;
    }
}

// Runs counterclockwise, so left of travel is the inside and a positive distance shrinks the ring.
const std::vector<Vec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

TEST(PolylineOffset, ShiftsToTheLeftOfTravel) {
    const std::vector<Vec3> line = {{0, 0, 0}, {10, 0, 0}};
    expect_points(offset_polyline_points(line, false, 1, 0), {{0, 1, 0}, {10, 1, 0}});
    expect_points(offset_polyline_points(line, false, -1, 2), {{0, -1, 2}, {10, -1, 2}});
    expect_points(offset_polyline_points(square, true, 1, 0), {{1, 1, 0}, {9, 1, 0}, {9, 9, 0}, {1, 9, 0}});
    expect_points(offset_polyline_points(square, true, -1, 0), {{-1, -1, 0}, {11, -1, 0}, {11, 11, 0}, {-1, 11, 0}});
    const std::vector<Vec3> collinear = {{0, 0, 0}, {5, 0, 1}, {10, 0, 2}};
    expect_points(offset_polyline_points(collinear, false, 2, 0), {{0, 2, 0}, {5, 2, 1}, {10, 2, 2}});
    const std::vector<Vec3> single = {{3, 4, 5}};
    // One vertex has no direction of travel, so it comes back unchanged; even the height change of
    // 7 is not applied.
    expect_points(offset_polyline_points(single, false, 2, 7), single);
}

TEST(PolylineOffset, HairpinsAndReversalsAreBevelled) {
    // The corner at (10, 0) turns back by all but 0.2 m: its miter point would lie about 100 m away.
    const std::vector<Vec3> hairpin = {{0, 0, 0}, {10, 0, 0}, {0, 0.2, 0}};
    auto out = offset_polyline_points(hairpin, false, -1, 0);
    EXPECT_LE(std::hypot(out[1].x - 10, out[1].y), 4.0);
    // The left normals of the two segments, (0, 1) and (0, -1), cancel and leave no bisector to
    // place a miter on.
    const std::vector<Vec3> reversal = {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}};
    auto back = offset_polyline_points(reversal, false, 1, 0);
    EXPECT_NEAR(back[1].x, 10, 1e-12);  // midpoint of (10, 1) and (10, -1)
    EXPECT_NEAR(back[1].y, 0, 1e-12);
}

// The result is the sign to give the distance: 1.0 offsets to the left of travel, -1.0 to the
// right, whichever side the reference point lies on.
TEST(PolylineOffset, SideFollowsTheReferencePoint) {
    const std::vector<Vec3> clockwise(square.rbegin(), square.rend());
    EXPECT_EQ(offset_side_probe(square, true, {5, 5}, 1), 1.0);
    EXPECT_EQ(offset_side_probe(square, true, {50, 5}, 1), -1.0);
    EXPECT_EQ(offset_side_probe(square, true, {5, 0}, 1), 1.0);  // on the ring counts as inside
    EXPECT_EQ(offset_side_probe(clockwise, true, {5, 5}, 1), -1.0);
    EXPECT_EQ(offset_side_probe(clockwise, true, {50, 5}, 1), 1.0);
    const std::vector<Vec3> line = {{0, 0, 0}, {10, 0, 0}};
    EXPECT_EQ(offset_side_probe(line, false, {5, -3}, 1), -1.0);
    EXPECT_EQ(offset_side_probe(line, false, {5, 3}, 1), 1.0);
    EXPECT_EQ(offset_side_probe(line, false, {5, 0}, 1), 1.0);  // a tie
    // With a distance of 0 the two sides coincide, so the reference at y = -3 no longer decides
    // and the tie value is returned.
    EXPECT_EQ(offset_side_probe(line, false, {5, -3}, 0), 1.0);
}

TEST(PolylineOffset, AbsoluteModeRunsDownTheGradientToTheTarget) {
    const std::vector<Vec3> chain = {{0, 0, 90}, {10, 0, 100}, {20, 0, 90}};
    const std::unordered_set<ItemKey> none;
    // Gradient 0.5 towards height 100: the ends at z = 90 must climb 10, so they go 10 / 0.5 = 20
    // sideways, while the middle vertex is already at 100 and stays put.
    auto out = compute_offset_geometry(chain, false, {10, 50}, {OffsetHeightMode::AbsoluteRl{0.5, 100}}, false, {}, none);
    ASSERT_EQ(out.size(), 3u);
    expect_points({out[0], out[1]}, {{0, 20, 100}, {10, 0, 100}});
    EXPECT_EQ(out[2].z, 100.0);

    // Dividing the drop of 20 at the ends by 1e-10 would throw them out by 2e11, so a gradient
    // this near zero leaves x and y alone and sets only the height.
    auto level = compute_offset_geometry(chain, false, {10, 50}, {OffsetHeightMode::AbsoluteRl{1e-10, 70}}, false, {}, none);
    expect_points(level, {{0, 0, 70}, {10, 0, 70}, {20, 0, 70}});

    const std::vector<Vec3> single = {{1, 2, 3}};
    expect_points(compute_offset_geometry(single, false, {}, {OffsetHeightMode::AbsoluteRl{0.5, 100}}, false, {}, none), single);
    expect_points(compute_offset_geometry(single, false, {}, {OffsetHeightMode::Relative{5, 7}}, false, {}, none), single);
    // The reference inside the ring picks the inward side, so the sign of -1 makes no difference:
    // the first corner goes to (1, 1), not (-1, -1).
    auto relative = compute_offset_geometry(square, true, {5, 5}, {OffsetHeightMode::Relative{-1, 2}}, false, {}, none);
    expect_points(relative, {{1, 1, 2}, {9, 1, 2}, {9, 9, 2}, {1, 9, 2}});
}

// In absolute mode a near-reversal corner used to take an unlimited miter and land far from its vertex;
// it now gets the same bevel limit as relative mode.
TEST(PolylineOffset, AbsoluteModeBevelsNearReversalCorners) {
    const std::vector<Vec3> hairpin = {{0, 0, 90}, {10, 0, 90}, {0, 0.2, 90}};
    const std::unordered_set<ItemKey> none;
    auto out = compute_offset_geometry(hairpin, false, {0, -50}, {OffsetHeightMode::AbsoluteRl{0.5, 100}}, false, {}, none);
    ASSERT_EQ(out.size(), 3u);
    // The distance is 10 / 0.5 = 20, so the cap is 80; the full miter of this corner would reach
    // about 2000. The lower bound rules out a vertex left where it was.
    const double reach = std::hypot(out[1].x - 10, out[1].y);
    EXPECT_LE(reach, 4 * 20.0);
    EXPECT_GT(reach, 0.0);
    // An ordinary corner keeps its miter: a right angle at distance 20 reaches 20·√2.
    const std::vector<Vec3> corner = {{0, 0, 90}, {10, 0, 90}, {10, 10, 90}};
    auto mitred = compute_offset_geometry(corner, false, {5, -50}, {OffsetHeightMode::AbsoluteRl{0.5, 100}}, false, {}, none);
    EXPECT_NEAR(std::hypot(mitred[1].x - 10, mitred[1].y), 20 * std::sqrt(2.0), 1e-9);
}

// On a level chain every point of an absolute offset has the same distance, so its joins must be exactly
// those of a relative offset by that distance: mitred corners alike, and near-reversals bevelled by the
// same limit instead of reaching out along the bisector.
TEST(PolylineOffset, AbsoluteJoinsMatchRelativeJoinsOnALevelChain) {
    const std::unordered_set<ItemKey> none;
    const OffsetHeightMode absolute{OffsetHeightMode::AbsoluteRl{0.5, 100}};  // from z = 90: 20 sideways
    const OffsetHeightMode relative{OffsetHeightMode::Relative{20, 10}};
    // A miter reaches 1 / cos(turn / 2) times the distance: 3.86 at 150 degrees and 5.76 at 160,
    // so the list has turns on both sides of the limit of 4.
    for (double turn : {0.0, 45.0, 90.0, 140.0, 150.0, 160.0, 170.0, 179.0, 179.9, -90.0, -170.0, -179.5}) {
        const double a = turn * std::numbers::pi / 180;
        const std::vector<Vec3> chain = {{0, 0, 90}, {10, 0, 90}, {10 + 10 * std::cos(a), 10 * std::sin(a), 90}};
        std::vector<Vec3> ring = chain;
        ring.push_back({-5, -8, 90});
        // as_const makes both pairs hold a pointer to a const vector; with two different pair
        // types the braced list would have no single element type.
        for (const auto& [points, closed] : {std::pair{&chain, false}, std::pair{&std::as_const(ring), true}}) {
            for (Vec2 reference : {Vec2{5, -50}, Vec2{5, 50}, Vec2{6, -1}}) {
                SCOPED_TRACE(::testing::Message() << "turn " << turn << (closed ? " closed" : " open") << " towards "
                                                  << reference.x << ", " << reference.y);
                auto got = compute_offset_geometry(*points, closed, reference, absolute, false, {}, none);
                auto expected = compute_offset_geometry(*points, closed, reference, relative, false, {}, none);
                ASSERT_EQ(got.size(), expected.size());
                for (std::size_t i = 0; i < got.size(); ++i) {
                    EXPECT_NEAR(got[i].x, expected[i].x, 1e-9) << i;
                    EXPECT_NEAR(got[i].y, expected[i].y, 1e-9) << i;
                    EXPECT_EQ(got[i].z, 100.0) << i;
                    EXPECT_LE(std::hypot(got[i].x - (*points)[i].x, got[i].y - (*points)[i].y), 4 * 20.0 + 1e-9) << i;
                }
            }
        }
    }
}

TEST(PolylineOffset, CollisionStopsAtTheFirstVisibleUnhiddenSurface) {
    // A wall across x = 5 between the source line and its offset.
    std::vector<Vec3> v = {{5, -10, -10}, {5, 10, -10}, {5, 10, 10}, {5, -10, 10}};
    auto wall = triangulation::build_triangulation_mesh(v, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(wall.has_value());
    auto index = build_triangulation_index(*wall);
    // Travel is along +y and the reference lies at +x, so the offset goes right, from x = 0
    // towards x = 8, and meets the wall at 5.
    const std::vector<Vec3> line = {{0, 0, 0}, {0, 5, 0}};
    const OffsetHeightMode mode{OffsetHeightMode::Relative{8, 0}};
    std::unordered_set<ItemKey> hidden;

    const OffsetCollisionSurface visible[] = {{TriangulationId{3}, true, &*wall, &index}};
    auto stopped = compute_offset_geometry(line, false, {20, 0}, mode, true, visible, hidden);
    expect_points(stopped, {{5, 0, 0}, {5, 5, 0}});
    auto free = compute_offset_geometry(line, false, {20, 0}, mode, false, visible, hidden);
    EXPECT_NEAR(free[0].x, 8, 1e-12);

    const OffsetCollisionSurface switched_off[] = {{TriangulationId{3}, false, &*wall, &index}};
    EXPECT_NEAR(compute_offset_geometry(line, false, {20, 0}, mode, true, switched_off, hidden)[0].x, 8, 1e-12);
    // The hidden set overrules the entry's own visible flag, which is still true here.
    hidden.insert(item_key(TriangulationId{3}));
    EXPECT_NEAR(compute_offset_geometry(line, false, {20, 0}, mode, true, visible, hidden)[0].x, 8, 1e-12);
}

}  // namespace
}  // namespace vantric::model
