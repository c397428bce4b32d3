// Semantic versions by the Semantic Versioning 2.0.0 grammar: MAJOR.MINOR.PATCH without leading zeros,
// optional "-" pre-release identifiers, optional "+" build metadata, nothing around them. Pure.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace vantric::app {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // major.minor.patch, then "-" and the pre-release identifiers, then "+" and the build metadata.
    std::string text() const;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Precedence order: numbers, then a pre-release below the release, then pre-release identifiers
// (numeric below alphanumeric, numbers by value, others by ASCII, a shorter list below a longer one), then
// build metadata as the last tie-break: with metadata above without, identifiers compared alike.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace vantric::app
