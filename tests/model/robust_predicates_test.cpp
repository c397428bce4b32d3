#include "model/robust_predicates.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

// Coordinates that are integer multiples of 2^-40 below 2^12 make the determinant an exact 128-bit integer.
constexpr double unit = 0x1p-40;

int exact_sign(Vec2 p, Vec2 q, Vec2 r) {
    auto m = [](double v) { return static_cast<__int128>(std::llround(v / unit)); };
    const __int128 det = (m(p.x) - m(r.x)) * (m(q.y) - m(r.y)) - (m(p.y) - m(r.y)) * (m(q.x) - m(r.x));
    return (det > 0) - (det < 0);
}

// Points within a few units of the last place of the line through two far-apart points: the plain
// floating-point determinant gets many of these wrong.
TEST(RobustPredicates, NearlyCollinearPointsGetTheExactSign) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<long long> coordinate(-(1ll << 50), 1ll << 50);
    std::uniform_int_distribution<int> nudge(-3, 3);
    int plain_disagreements = 0;
    for (int i = 0; i < 20000; ++i) {
        const Vec2 a{coordinate(rng) * unit, coordinate(rng) * unit};
        const Vec2 b{coordinate(rng) * unit, coordinate(rng) * unit};
        const double f = std::uniform_real_distribution<double>(0, 1)(rng);
        Vec2 c{std::round((a.x + (b.x - a.x) * f) / unit) * unit, std::round((a.y + (b.y - a.y) * f) / unit) * unit};
        c.x += nudge(rng) * unit;
        c.y += nudge(rng) * unit;
        const int expected = exact_sign(a, b, c);
        ASSERT_EQ(orient2d_sign(a, b, c), expected) << i;
        const double value = orient2d(a, b, c);
        ASSERT_EQ((value > 0) - (value < 0), expected) << i;
        const double plain = (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
        plain_disagreements += ((plain > 0) - (plain < 0)) != expected;
    }
    EXPECT_GT(plain_disagreements, 0) << "the cases should include ones that plain arithmetic gets wrong";
}

TEST(RobustPredicates, OrientationIsConsistentUnderPermutation) {
    const Vec2 a{0.5, 0.5}, b{12.0, 12.0}, c{24.0, 24.0};
    for (int i = 0; i < 64; ++i) {
        const Vec2 p{0.5 + i * 0x1p-53, 0.5};
        const int s = orient2d_sign(p, b, c);
        EXPECT_EQ(orient2d_sign(b, c, p), s);
        EXPECT_EQ(orient2d_sign(c, p, b), s);
        EXPECT_EQ(orient2d_sign(b, p, c), -s);
    }
    EXPECT_EQ(orient2d_sign(a, b, c), 0);
}

}  // namespace
}  // namespace vantric::model
