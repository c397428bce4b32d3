// Which events are written: a list of directives, each a level alone (every target), "target=level" (every
// target that begins with that text) or a target alone (every level of it). The most specific matching
// directive (longest target; a bare level is the least specific) decides; an event no directive matches is
// not written. Level names: trace, debug, info, warn, error, off, in any letter case.
//
// Immutable once built; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.h"

namespace vantric::logging {

// The level a directive lets through; Off lets nothing through.
enum class FilterLevel : std::uint8_t { Trace = 0, Debug, Info, Warn, Error, Off };

struct Directive {
    std::optional<std::string> target;  // absent: every target
    FilterLevel level = FilterLevel::Trace;
};

std::optional<FilterLevel> parse_filter_level(std::string_view name);
// One directive, or nothing when the text is not one.
std::optional<Directive> parse_directive(std::string_view text);

class LogFilter {
public:
    explicit LogFilter(std::vector<Directive> directives);

    bool enabled(Level level, std::string_view target) const;
    // The most verbose level any directive lets through; nothing when every directive is off.
    std::optional<Level> max_level() const { return max_level_; }
    const std::vector<Directive>& directives() const { return directives_; }

private:
    std::vector<Directive> directives_;  // most specific first
    std::optional<Level> max_level_;
};

struct ParsedFilter {
    std::vector<Directive> directives;
    std::vector<std::string> invalid_items;  // items that were not directives, in order
};

// A comma-separated list of directives; empty items are skipped, invalid ones collected. When no valid
// directive remains, the single directive "info" applies.
ParsedFilter parse_filter_spec(std::string_view spec);

// The filter from the environment: `VANTRIC_LOG` (unset or not valid UTF-8 counts as empty), then
// "vantric::include=debug" when `VANTRIC_INCLUDE_DIAG` is present with any value. Invalid items are
// reported on standard error.
LogFilter filter_from_environment();

}  // namespace vantric::logging
