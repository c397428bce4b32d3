/*
 * Runs a table of segment pairs through the classifier and checks the parameters and points it
 * returns, then swaps the arguments on almost collinear pairs. The table has rows on both sides of
 * the distance tolerance: gaps of 5e-5 still touch, while 2e-4 and 1e-3 give disjoint segments.
 * The result is a variant, and its active alternative decides which fields are compared.
 */
#include "model/segment_intersection.h"

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

using SI = SegmentIntersection;

TEST(SegmentIntersection, ClassifiesEveryKindOfMeeting) {
    struct Case {
        const char* name;
        Vec2 p, p2, q, q2;
        // Compared with the variant's index directly, so reordering its alternatives means
        // renumbering these rows.
        int kind;  // variant index: 0 disjoint, 1 crossing, 2 touching, 3 overlap
        double a, b;  // t, u (or t_start, t_end)
        Vec2 point;
    } cases[] = {
        {"an X", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 0.5, 0.5, {1, 1}},
        {"end to end", {0, 0}, {1, 0}, {1, 0}, {1, 1}, 2, 1.0, 0.0, {1, 0}},
        {"T short by 5e-5", {0, 0}, {2, 0}, {1, 1}, {1, 0.00005}, 2, 0.5, 1.0, {1, 0}},
        {"T short by 1e-3", {0, 0}, {2, 0}, {1, 1}, {1, 0.001}, 0, 0, 0, {}},
        {"overlap from A's middle", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 3, 0.5, 1.0, {}},
        {"collinear, sharing an end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 2, 1.0, 0.0, {1, 0}},
        {"A of zero length on B", {1, 0}, {1, 0}, {0, 0}, {2, 0}, 2, 0.0, 0.5, {1, 0}},
        {"parallel 2e-4 apart", {0, 0}, {2, 0}, {0, 0.0002}, {2, 0.0002}, 0, 0, 0, {}},
        {"crossing near an end touches", {0, 0}, {2, 0}, {0.00005, -1}, {0.00005, 1}, 2, 0.000025, 0.5, {0.00005, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SI r = intersect_segments_xy(c.p, c.p2, c.q, c.q2);
        ASSERT_EQ(static_cast<int>(r.value.index()), c.kind);
        if (const auto* x = r.get_if<SI::Crossing>()) {
            EXPECT_DOUBLE_EQ(x->t, c.a);
            EXPECT_DOUBLE_EQ(x->u, c.b);
            EXPECT_EQ(x->point, c.point);
        } else if (const auto* t = r.get_if<SI::Touching>()) {
            EXPECT_NEAR(t->t, c.a, 1e-12);
            EXPECT_NEAR(t->u, c.b, 1e-12);
            EXPECT_NEAR(t->point.x, c.point.x, 1e-12);
            EXPECT_NEAR(t->point.y, c.point.y, 1e-12);
        } else if (const auto* o = r.get_if<SI::CollinearOverlap>()) {
            // Both parameters run along A: the shared part from x = 1 to x = 2 on A's 0..2 gives
            // 0.5 and 1.0.
            EXPECT_DOUBLE_EQ(o->t_start, c.a);
            EXPECT_DOUBLE_EQ(o->t_end, c.b);
        }
    }
}

// Nearly collinear segments: the decision must not depend on which segment is called A.
TEST(SegmentIntersection, NearlyCollinearCrossingsAreDecidedConsistently) {
    for (int k = -4; k <= 4; ++k) {
        const Vec2 p{0.1, 0.1}, p2{1e3 + 0.1, 1e3 + 0.1};
        // The offsets have opposite signs, so for nonzero k the ends of B lie a tiny distance on
        // opposite sides of the line y = x; k = 0 puts all four points on it.
        const Vec2 q{0.3, 0.3 + k * 0x1p-52}, q2{2e3, 2e3 - k * 0x1p-40};
        const SI ab = intersect_segments_xy(p, p2, q, q2);
        const SI ba = intersect_segments_xy(q, q2, p, p2);
        EXPECT_EQ(ab.value.index() == 0, ba.value.index() == 0) << k;
        EXPECT_EQ(ab.get_if<SI::Crossing>() != nullptr, ba.get_if<SI::Crossing>() != nullptr) << k;
    }
}

}  // namespace
}  // namespace vantric::model
