#include "formats/point_cloud/text_scan.h"

#include <charconv>
#include <cstring>
#include <cmath>
#include <string>

namespace vantric::formats::point_cloud {

Result<uint64_t> parse_unsigned(std::string_view token) {
    if (token.empty()) return fail("cannot parse integer from empty string");
    if (token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return fail("invalid digit found in string");
    uint64_t value = 0;
    for (char c : token)
        if (c < '0' || c > '9') return fail("invalid digit found in string");
    for (char c : token) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return fail("number too large to fit in target type");
        value = value * 10 + digit;
    }
    return value;
}

std::optional<uint32_t> parse_u32(std::string_view token) {
    auto value = parse_unsigned(token);
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

size_t unicode_space_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
    const auto b = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::string_view trim_unicode(std::string_view text) {
    while (size_t n = unicode_space_length(text)) text.remove_prefix(n);
    // Trailing: step back over whole characters.
    while (!text.empty()) {
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (unicode_space_length(text.substr(start)) != text.size() - start) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace vantric::formats::point_cloud
