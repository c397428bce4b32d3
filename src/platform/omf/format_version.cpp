/*
 * Reads the OMF version out of a zip archive comment and decides whether that version can be
 * opened. Parsing and judging are separate steps, so that a well-formed but unsupported version
 * gets a message naming it.
 */
#include "platform/omf/format_version.h"

#include <charconv>

namespace vantric::platform::omf {
namespace {

// The digit loop refuses signs and blanks; `from_chars` then refuses a number too large for 32
// bits.
bool parse_number(std::string_view text, std::uint32_t& out) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Result<FormatVersion> parse_archive_comment(std::string_view comment) {
    constexpr std::string_view prefix = "Open Mining Format ";
    auto refuse = [&] { return fail("the zip comment does not identify this as an OMF file: '{}'", comment); };
    if (!comment.starts_with(prefix)) return refuse();
    std::string_view rest = comment.substr(prefix.size());
    FormatVersion version;
    // The tag is cut off before the dot is looked for, since "beta.1" has a dot too: "2.0-beta.1"
    // leaves "2.0" to split.
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        std::string_view tag = rest.substr(dash + 1);
        tag = tag.substr(0, tag.find('-'));
        version.prerelease = std::string(tag);
        rest = rest.substr(0, dash);
    }
    const auto dot = rest.find('.');
    // Everything after the first dot must be digits, so "2.0.1" is refused.
    if (dot == std::string_view::npos || !parse_number(rest.substr(0, dot), version.major) ||
        !parse_number(rest.substr(dot + 1), version.minor))
        return refuse();
    return version;
}

// The tag is judged first, so an unknown pre-release is named as such whatever its number. Major
// versions below 2 pass with any minor; 2.1 does not.
Status check_format_version(const FormatVersion& version) {
    if (version.prerelease && *version.prerelease != "beta.1")
        return fail("the file uses pre-release OMF v{}.{}-{} and can't be loaded", version.major, version.minor,
                    *version.prerelease);
    if (version.major > 2 || (version.major == 2 && version.minor > 0))
        return fail("the file uses OMF v{}.{} but this reader can only read 2.0", version.major, version.minor);
    return {};
}

}  // namespace vantric::platform::omf
