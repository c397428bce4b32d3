#include "model/plane_geometry.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

void expect_vec(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

TEST(PlaneBasis, FollowsThePolygonsPlane) {
    const std::vector<Vec3> horizontal = {{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}};
    PlaneBasis h = polygon_plane_basis(horizontal);
    expect_vec(h.origin, {5, 5, 5});
    expect_vec(h.u, {1, 0, 0});
    expect_vec(h.v, {0, 1, 0});

    const std::vector<Vec3> vertical = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};  // the x-z plane
    PlaneBasis w = polygon_plane_basis(vertical);
    EXPECT_NEAR(std::abs(w.u.x), 1.0, 1e-12);  // u horizontal
    EXPECT_NEAR(std::abs(w.v.z), 1.0, 1e-12);  // v vertical
    EXPECT_NEAR(dot(w.u, w.v), 0.0, 1e-12);

    const std::vector<Vec3> collinear = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    PlaneBasis c = polygon_plane_basis(collinear);
    expect_vec(c.u, {1, 0, 0});  // zero normal: the horizontal plane
    expect_vec(c.v, {0, 1, 0});

    PlaneBasis empty = polygon_plane_basis({});
    expect_vec(empty.origin, {0, 0, 0});
    expect_vec(empty.u, {1, 0, 0});
}

TEST(TextLabelBox, CoversEveryLineWithItsMargin) {
    // Three lines of height 2: block 6.4 high, box 6.4 + 0.6.
    auto box = text_label_box({10, 20, 3}, "a\nb\nc", 2.0, 0.0, 5.0);
    expect_vec(box[0], {9.7, 20.3, 3});
    expect_vec(box[1], {15.3, 20.3, 3});
    expect_vec(box[2], {15.3, 13.3, 3});
    expect_vec(box[3], {9.7, 13.3, 3});

    // Turned a quarter: lines run up the y axis and stack towards +x.
    auto turned = text_label_box({0, 0, 0}, "x", -1.0, std::numbers::pi / 2, 0.0);
    expect_vec(turned[0], {-0.15, -0.15, 0});       // width raised to 0.58 × height
    expect_vec(turned[1], {-0.15, 0.73, 0});
    expect_vec(turned[2], {1.15, 0.73, 0});
    auto tiny = text_label_box({0, 0, 0}, "", 0.0, 0.0, 0.0);
    EXPECT_NEAR(tiny[0].y - tiny[3].y, 0.001 * 1.3, 1e-15);  // height floored at 0.001
}

TEST(TextLabelBox, CountsLinesAsLineFeedsSeparateThem) {
    // Box height for text height 1: ((lines - 1) * 1.1 + 1) + 2 * 0.15.
    struct Case {
        const char* text;
        int lines;
    } cases[] = {
        {"", 1}, {"a", 1}, {"a\n", 1}, {"\n", 1}, {"a\nb", 2}, {"a\nb\n", 2}, {"a\n\n", 2}, {"\n\nc", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto box = text_label_box({0, 0, 0}, c.text, 1.0, 0.0, 2.0);
        EXPECT_NEAR(box[0].y - box[3].y, (c.lines - 1) * 1.1 + 1.0 + 0.3, 1e-12);
    }
}

}  // namespace
}  // namespace vantric::model
