// The IEEE 754 total order of doubles as an integer key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Sorting by this key is a strict weak order even with NaN present, so stable sorts stay well defined.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vantric {

constexpr std::uint64_t total_order_key(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x8000'0000'0000'0000ull) ? ~bits : bits | 0x8000'0000'0000'0000ull;
}

constexpr bool total_order_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

// The lesser and the greater of two values as fmin and fmax take them (a NaN is passed over), with -0 below
// +0: a minimum or maximum merged in any order, as threads join, then comes out the same.
inline double ordered_fmin(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a < b || (a == b && std::signbit(a)) ? a : b;
}
inline double ordered_fmax(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return a > b || (a == b && !std::signbit(a)) ? a : b;
}

}  // namespace vantric
