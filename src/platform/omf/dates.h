// Dates and date-times of OMF index values: dates as "YYYY-MM-DD" (years beyond 0000..9999 with a sign and
// more digits), date-times as RFC 3339 text. In memory: days and microseconds since 1970-01-01 UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantric::platform::omf {

[[nodiscard]] Result<std::int64_t> parse_date(std::string_view text);
std::string format_date(std::int64_t days);

// Accepts 'T' or a space between date and time, 0 to 9 fraction digits (kept to the microsecond, cut toward
// the past) and 'Z' or a numeric offset, converted to UTC.
[[nodiscard]] Result<std::int64_t> parse_date_time(std::string_view text);
// UTC with 'Z' and 0, 3 or 6 fraction digits as needed.
std::string format_date_time(std::int64_t micros);
// The current time in that form.
std::string current_date_time();

}  // namespace vantric::platform::omf
