/*
 * Turns version text into numbers and identifier lists, writes them back as text, and orders two
 * versions. Parsing is one left-to-right walk: parse_semantic_version owns a position that
 * parse_number and parse_identifiers advance by reference, each stopping at the first character it
 * cannot take, and the caller then checks the separator found there. An error ends the walk
 * through VANTRIC_TRY, so no half-filled version is returned. Ordering works on the parsed fields
 * and decides again from the characters whether an identifier is numeric.
 */
#include "app/semver.h"

#include <algorithm>

#include <fmt/format.h>

namespace vantric::app {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// std::all_of is true for an empty range, so the explicit empty test keeps an empty string from
// counting as a number.
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string shown_char(char c) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could turn negative and miss
    // the hex form.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return fmt::format("'{}'", c);
    return fmt::format("byte 0x{:02X}", byte);
}

// Reads the longest run of digits at position and leaves position just behind it. Whatever follows
// is left for the caller to judge, so "1x" yields 1 here and fails at the next separator check.
Result<std::uint64_t> parse_number(std::string_view text, std::size_t& position, std::string_view what) {
    const std::size_t start = position;
    while (position < text.size() && is_digit(text[position])) ++position;
    if (position == start) {
        if (start == text.size()) return fail("unexpected end of input while parsing {}", what);
        return fail("unexpected character {} while parsing {}", shown_char(text[start]), what);
    }
    const std::string_view digits = text.substr(start, position - start);
    if (digits.size() > 1 && digits.front() == '0') return fail("invalid leading zero in {}", what);
    std::uint64_t value = 0;
    for (char c : digits) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With value
        // 1844674407370955161 a next digit of 5 still fits and gives UINT64_MAX, while 6 lowers
        // the limit to 1844674407370955160 and fails.
        if (value > (UINT64_MAX - digit) / 10) return fail("value of {} exceeds the largest number", what);
        value = value * 10 + digit;
    }
    return value;
}

// Reads one or more identifiers joined by dots, starting behind the "-" or "+". It stops at the
// first character that is neither an identifier character nor a dot, which is how a "+" ends the
// pre-release list.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, std::size_t& position,
                                                   std::string_view what, bool numeric_leading_zero_allowed) {
    std::vector<std::string> identifiers;
    for (;;) {
        const std::size_t start = position;
        while (position < text.size() && is_identifier_char(text[position])) ++position;
        const std::string_view identifier = text.substr(start, position - start);
        // An empty run means a missing identifier: "1.0.0-a." ends in an empty segment, while
        // "1.0.0-a..b" reports the second dot as unexpected.
        if (identifier.empty()) {
            if (position == text.size()) return fail("empty identifier segment in {}", what);
            return fail("unexpected character {} in {}", shown_char(text[position]), what);
        }
        // Applies to purely numeric identifiers: "0" and "01a" pass, "01" fails.
        if (!numeric_leading_zero_allowed && all_digits(identifier) && identifier.size() > 1 && identifier[0] == '0')
            return fail("invalid leading zero in {} identifier", what);
        identifiers.emplace_back(identifier);
        if (position < text.size() && text[position] == '.') {
            ++position;
            continue;
        }
        return identifiers;
    }
}

// Numeric identifiers by value (longer digit strings are larger: no leading zeros), numeric below
// alphanumeric, alphanumeric by ASCII; a prefix ranks below the longer list.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool na = all_digits(a[i]), nb = all_digits(b[i]);
        if (na && nb) {
            // Strip leading zeros (possible in build metadata) before comparing by length and digits.
            std::string_view x = a[i], y = b[i];
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            // Comparing lengths first orders numbers of any size without converting them, so long
            // identifiers cannot overflow: "10" beats "9" by length, although '1' sorts below '9'.
            if (x.size() != y.size()) return x.size() <=> y.size();
            if (auto c = x.compare(y); c != 0) return c <=> 0;
            // Same value but different zeros, as in "01" and "1": the raw text decides, so two
            // lists rank equal only when their strings are identical.
            if (auto c = a[i].compare(b[i]); c != 0) return c <=> 0;
            continue;
        }
        if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
        if (auto c = a[i].compare(b[i]); c != 0) return c <=> 0;
    }
    // All shared positions were equal, so the longer list ranks higher.
    return a.size() <=> b.size();
}

}  // namespace

std::string SemanticVersion::text() const {
    std::string out = fmt::format("{}.{}.{}", major, minor, patch);
    const auto join = [](const std::vector<std::string>& parts) {
        std::string joined;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) joined += '.';
            joined += parts[i];
        }
        return joined;
    };
    if (!pre_release.empty()) out += "-" + join(pre_release);
    if (!build.empty()) out += "+" + join(build);
    return out;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    if (text.empty()) return fail("empty string, expected a semantic version");
    SemanticVersion version;
    std::size_t position = 0;
    version.major = VANTRIC_TRY(parse_number(text, position, "major version number"));
    if (position >= text.size() || text[position] != '.')
        return position >= text.size() ? fail("unexpected end of input after major version number")
                                       : fail("unexpected character {} after major version number", shown_char(text[position]));
    ++position;
    version.minor = VANTRIC_TRY(parse_number(text, position, "minor version number"));
    if (position >= text.size() || text[position] != '.')
        return position >= text.size() ? fail("unexpected end of input after minor version number")
                                       : fail("unexpected character {} after minor version number", shown_char(text[position]));
    ++position;
    version.patch = VANTRIC_TRY(parse_number(text, position, "patch version number"));
    // The "-" must be tried before the "+". In "1.0.0+a-b" the hyphen comes after the plus and is
    // therefore an ordinary identifier character of the build metadata.
    if (position < text.size() && text[position] == '-') {
        ++position;
        version.pre_release = VANTRIC_TRY(parse_identifiers(text, position, "pre-release", false));
    }
    if (position < text.size() && text[position] == '+') {
        ++position;
        version.build = VANTRIC_TRY(parse_identifiers(text, position, "build metadata", true));
    }
    if (position < text.size())
        return fail("unexpected character {} after the version", shown_char(text[position]));
    return version;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // Exactly one side has a pre-release here. This must be settled before compare_identifiers,
    // which would rank the empty list lowest and so put 1.0.0 below 1.0.0-rc.
    if (a.pre_release.empty() != b.pre_release.empty())
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
    // The opposite of the pre-release rule: the side without build metadata ranks lower, so 1.0.0
    // comes before 1.0.0+1.
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_identifiers(a.build, b.build);
}

}  // namespace vantric::app
