/*
 * Checks how failures are built, passed up and worded, and how floating values are narrowed to
 * integers. Two helpers form a small call chain: parse_positive refuses a value, and doubled
 * either uses the parsed number or hands the failure on under a context of its own. Rendered texts
 * run from the outermost context to the root cause.
 */
#include "common/error.h"
#include "common/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vantric {
namespace {

Result<int> parse_positive(int value) {
    if (value <= 0) return fail("value {} is not positive", value);
    return value;
}

Result<int> doubled(int value) {
    // On failure the macro returns from doubled here with the context added; on success it yields
    // the plain int.
    int parsed = VANTRIC_TRY_CONTEXT(parse_positive(value), "Could not double {}", value);
    return parsed * 2;
}

TEST(ErrorTest, RenderingsOfAChain) {
    struct Case {
        std::vector<std::string> layers;  // innermost first
        std::string chain, detailed;
    };
    const Case cases[] = {
        {{"a"}, "a", "a"},
        {{"b", "a"}, "a: b", "a\n\nCaused by:\n    b"},
        {{"c", "b", "a"}, "a: b: c", "a\n\nCaused by:\n    0: b\n    1: c"},
    };
    for (const auto& c : cases) {
        Error e(c.layers.front());
        // Each context becomes the new outermost layer, so "c", then "b", then "a" renders as "a:
        // b: c". The detailed form numbers the causes, from 0, only when there are two or more.
        for (std::size_t i = 1; i < c.layers.size(); ++i) e = std::move(e).context(c.layers[i]);
        EXPECT_EQ(e.chain(), c.chain);
        EXPECT_EQ(e.detailed(), c.detailed);
    }
}

TEST(ErrorTest, ResultPropagatesAndWraps) {
    EXPECT_EQ(doubled(4).value(), 8);
    auto failed = doubled(-1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().chain(), "Could not double -1: value -1 is not positive");

    Result<int> wrapped = parse_positive(0).context("Reading {}", "file.omf");
    EXPECT_EQ(wrapped.error().chain(), "Reading file.omf: value 0 is not positive");
    Result<int> ok = parse_positive(3).context("unused");
    EXPECT_EQ(*ok, 3);
}

TEST(ErrorTest, InvariantFailureThrows) {
    EXPECT_THROW(invariant_failure("broken {}", 1), InvariantFailure);
}

// Values out of range stop at the nearest limit, NaN becomes 0 and fractions are cut towards zero.
// A plain static_cast would be undefined behaviour for the values out of range and for NaN.
TEST(NumericTest, SaturatingCast) {
    EXPECT_EQ(saturating_cast<std::int32_t>(1e20), INT32_MAX);
    EXPECT_EQ(saturating_cast<std::int32_t>(-1e20), INT32_MIN);
    EXPECT_EQ(saturating_cast<std::uint8_t>(-3.0), 0);
    EXPECT_EQ(saturating_cast<std::uint32_t>(std::nan("")), 0u);
    EXPECT_EQ(saturating_cast<std::int64_t>(-2.7), -2);
}

}  // namespace
}  // namespace vantric
