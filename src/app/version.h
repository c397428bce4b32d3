#pragma once

namespace vantric::app {

inline constexpr const char* kProductName = "Vantric";
inline constexpr const char* kVersion = "0.3.0";

}  // namespace vantric::app
