#include "model/vector_math.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vantric::model {
namespace {

// The one box of meshes, drill holes, design objects and the scene's draw ranges: growing it moves a side
// out and never in, an inverted start box (the empty box) takes the first point whole, and NaN is passed by.
TEST(Box3, GrowsOutwardOnlyAndPassesNanBy) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Box3 unit{{0, 0, 0}, {1, 1, 1}};
    const Box3 empty{{inf, inf, inf}, {-inf, -inf, -inf}};
    struct Case {
        const char* what;
        Box3 start;
        Box3 other;
        Box3 grown;
    } cases[] = {
        {"a point inside", unit, {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, unit},
        {"a point beyond one corner", unit, {{2, -1, 0.5}, {2, -1, 0.5}}, {{0, -1, 0}, {2, 1, 1}}},
        {"a box around it", unit, {{-1, -1, -1}, {3, 3, 3}}, {{-1, -1, -1}, {3, 3, 3}}},
        {"the empty box takes a point whole", empty, {{5, 6, 7}, {5, 6, 7}}, {{5, 6, 7}, {5, 6, 7}}},
        {"survey coordinates", unit, {{512345.5, 7012345.25, -300}, {512345.5, 7012345.25, -300}},
         {{0, 0, -300}, {512345.5, 7012345.25, 1}}},
        {"an infinite side", unit, {{-inf, 0, 0}, {0, 0, inf}}, {{-inf, 0, 0}, {1, 1, inf}}},
        {"NaN leaves its sides", unit, {{nan, -2, nan}, {nan, nan, 4}}, {{0, -2, 0}, {1, 1, 4}}},
    };
    for (const Case& c : cases) {
        Box3 box = c.start;
        include(box, c.other);
        EXPECT_EQ(box, c.grown) << c.what;
        if (c.other.min == c.other.max) {
            Box3 by_point = c.start;
            include(by_point, c.other.min);
            EXPECT_EQ(by_point, c.grown) << c.what << ", as a point";
        }
    }
}

}  // namespace
}  // namespace vantric::model
