#include <gtest/gtest.h>

namespace {

struct Position {
    double x, y, z;
};

// Kept out of line so the compiler sees only the struct initialisation, the shape it once miscompiled.
[[gnu::noinline]] Position stored_in_single_precision(const Position& p) {
    const Position s{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    return s;
}

TEST(FloatRounding, EveryCoordinateOfAStructRoundsThroughFloat) {
    const Position s = stored_in_single_precision({0.1, 0.2, 0.3});
    EXPECT_EQ(s.x, static_cast<double>(0.1f));
    EXPECT_EQ(s.y, static_cast<double>(0.2f));
    EXPECT_EQ(s.z, static_cast<double>(0.3f));
}

}  // namespace
