#pragma once

#include <array>
#include <cstdint>

namespace vantric::app {

inline constexpr const char* kProductName = "Vantric";
inline constexpr const char* kVersion = "0.3.0";
// The same version as numbers (major, minor, patch), for the GPU driver.
inline constexpr std::array<std::uint32_t, 3> kVersionNumbers = {0, 3, 0};

}  // namespace vantric::app
