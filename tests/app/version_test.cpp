// The version in its two spellings: the text the program shows and the numbers it gives the GPU driver.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/version.h"

namespace vantric::app {
namespace {

TEST(Version, TheNumbersSpellTheVersionText) {
    EXPECT_EQ(fmt::format("{}.{}.{}", kVersionNumbers[0], kVersionNumbers[1], kVersionNumbers[2]), kVersion);
}

}  // namespace
}  // namespace vantric::app
