// The OMF format version as the zip archive comment declares it ("Open Mining Format 2.0", optionally with a
// pre-release tag as in "Open Mining Format 2.0-beta.1"), and the rule for which versions this reader opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantric::platform::omf {

struct FormatVersion {
    std::uint32_t major = 2, minor = 0;
    std::optional<std::string> prerelease;  // the text between the first and the second '-'
    bool operator==(const FormatVersion&) const = default;
};

// The comment this writer puts on its archives: the release form, which every OMF 2 reader accepts.
inline constexpr std::string_view archive_comment = "Open Mining Format 2.0";

// Parses an archive comment; anything but "Open Mining Format MAJOR.MINOR[-TAG]" exactly is an error.
[[nodiscard]] Result<FormatVersion> parse_archive_comment(std::string_view comment);

// Accepts 2.0 and older, with no pre-release tag or the tag "beta.1" (whose content equals the release).
[[nodiscard]] Status check_format_version(const FormatVersion& version);

}  // namespace vantric::platform::omf
