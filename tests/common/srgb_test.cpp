#include "common/srgb.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace vantric {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// FNV-1a over the bit patterns of the 256 linear values of one precision: the 8-bit colours written to files
// and the renderer's uniforms depend on these exact values, not merely on values near them.
template <typename Linear>
std::uint64_t fingerprint(Linear linear) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (int b = 0; b < 256; ++b) {
        h ^= std::bit_cast<std::uint32_t>(linear(static_cast<std::uint8_t>(b)));
        h *= 0x100000001B3ull;
    }
    return h;
}

TEST(Srgb, TransferValuesAtTheEndsTheKneeAndBetween) {
    struct Case {
        double encoded, linear;
    } cases[] = {{0.0, 0.0},
                 {1.0, 1.0},
                 {0.02, 0.02 / 12.92},                    // the straight piece
                 {65.0 / 255.0, 0.052860647023180246},  // DXF colour 8's grey
                 {0.5, 0.21404114048223255},
                 {0.7353569830524495, 0.5}};
    for (const Case& c : cases) {
        EXPECT_NEAR(srgb_to_linear(c.encoded), c.linear, 1e-12) << c.encoded;
        EXPECT_NEAR(linear_to_srgb(c.linear), c.encoded, 1e-12) << c.linear;
        EXPECT_NEAR(srgb_to_linear(static_cast<float>(c.encoded)), c.linear, 2e-7) << c.encoded;
        EXPECT_NEAR(linear_to_srgb(static_cast<float>(c.linear)), c.encoded, 2e-7) << c.linear;
    }
    // The knee belongs to the straight piece; just above it the power piece lies within the few 1e-9 by which
    // the standard's two pieces miss each other.
    EXPECT_EQ(srgb_to_linear(0.04045), 0.04045 / 12.92);
    EXPECT_NEAR(srgb_to_linear(0.0404501), 0.003130815155192346, 1e-15);
    EXPECT_NEAR(srgb_to_linear(0.0404501), 0.0404501 / 12.92, 5e-9);
    EXPECT_EQ(linear_to_srgb(0.0031308), 12.92 * 0.0031308);
    EXPECT_TRUE(std::isnan(srgb_to_linear(std::nan(""))));
    EXPECT_TRUE(std::isnan(linear_to_srgb(nan_f)));
}

TEST(Srgb, EightBitChannelsClampRoundAndReadNanAsZero) {
    struct Case {
        float linear;
        int byte;
    } cases[] = {{nan_f, 0},     {-nan_f, 0},  {-1.0f, 0},    {-inf_f, 0},  {0.0f, 0},   {inf_f, 255},
                 {2.0f, 255},    {1.0f, 255},  {0.5f, 188},   {0.2158605f, 128}, {0.0003035f, 1},
                 {0.0001f, 0},   {0.999f, 255}};
    for (const Case& c : cases) EXPECT_EQ(linear_to_srgb8(c.linear), c.byte) << c.linear;
    EXPECT_EQ(srgb8_to_linear(0), 0.0f);
    EXPECT_EQ(srgb8_to_linear(255), 1.0f);
}

TEST(Srgb, EveryByteRoundTripsInBothPrecisionsAndKeepsItsExactValue) {
    float previous_float = -1.0f;
    double previous_double = -1.0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const float lf = srgb8_to_linear(byte);
        const double ld = srgb_to_linear(b / 255.0);
        EXPECT_EQ(linear_to_srgb8(lf), b);
        EXPECT_EQ(std::lround(linear_to_srgb(ld) * 255.0), b);
        EXPECT_GT(lf, previous_float) << b;
        EXPECT_GT(ld, previous_double) << b;
        EXPECT_NEAR(lf, ld, 3e-7) << b;
        previous_float = lf;
        previous_double = ld;
    }
    // Computing either precision in the other's arithmetic changes many of these values by an ulp.
    EXPECT_EQ(fingerprint([](std::uint8_t b) { return srgb8_to_linear(b); }), 4649116073474472732u);
    EXPECT_EQ(fingerprint([](std::uint8_t b) { return static_cast<float>(srgb_to_linear(b / 255.0)); }), 2089510805844735862u);
}

}  // namespace
}  // namespace vantric
