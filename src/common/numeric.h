// Small numeric helpers shared by every area.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace vantric {

// Float to integer conversion that saturates at the target's range and maps NaN to zero.
template <std::integral To, std::floating_point From>
constexpr To saturating_cast(From value) {
    if (std::isnan(value)) return To{0};
    if (value <= static_cast<From>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (value >= static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(value);
}

}  // namespace vantric
