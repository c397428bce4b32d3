// Natural order of names: letters without regard to case and digit runs by value ("Bench 9" before
// "Bench 10"); names equal in that sense are ordered by their bytes, so the order is total.
// Pure functions; any thread.
#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

namespace vantric::model {

std::strong_ordering natural_cmp(std::string_view a, std::string_view b);

// The maximal run of ASCII digits starting at `position` (which must be at a digit); `position` is left at
// the first character after the run, or at the end.
std::string_view natural_cmp_digit_run(std::string_view text, std::size_t& position);

// For sorting: natural_cmp(a, b) < 0.
struct NaturalLess {
    bool operator()(std::string_view a, std::string_view b) const { return natural_cmp(a, b) < 0; }
};

}  // namespace vantric::model
