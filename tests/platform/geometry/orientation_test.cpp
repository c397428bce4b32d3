#include "platform/geometry/orientation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantric::platform::geometry {
namespace {

// Points a few units in the last place off the line y = x: plain floating point gets many of these signs
// wrong; the filter hands them to exact arithmetic.
TEST(Orientation, SignsNearTheLineAreExact) {
    const double u = std::ldexp(1.0, -53);
    const Point2 q{12, 12}, r{24, 24};
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            const Point2 p{0.5 + i * u, 0.5 + j * u};
            // p lies above the line exactly when its y exceeds its x; the turn p, q, r is then counter-clockwise.
            const int expected = j > i ? 1 : (j < i ? -1 : 0);
            ASSERT_EQ(orient2d_sign(p, q, r), expected) << i << " " << j;
            const double value = orient2d(p, q, r);
            ASSERT_EQ((value > 0) - (value < 0), expected) << i << " " << j;
        }
    }
    EXPECT_EQ(orient2d_sign({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(orient2d({0, 0}, {1, 0}, {0, 1}), 1.0);
}

}  // namespace
}  // namespace vantric::platform::geometry
