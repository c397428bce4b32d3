// The IEEE 754 total order of doubles as an integer key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Sorting by this key is a strict weak order even with NaN present, so stable sorts stay well defined.
#pragma once

#include <bit>
#include <cstdint>

namespace vantric {

constexpr std::uint64_t total_order_key(double value) {
    auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x8000'0000'0000'0000ull) ? ~bits : bits | 0x8000'0000'0000'0000ull;
}

constexpr bool total_order_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

}  // namespace vantric
