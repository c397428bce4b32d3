// UTF-8 encoding and decoding of Unicode scalar values, lenient on bad input.
#pragma once

#include <string>
#include <string_view>

namespace vantric {

// Appends the UTF-8 form of a scalar value; U+FFFD for a surrogate or anything above U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

// Decodes the code point at `pos` and advances past it. A byte that does not start a valid, shortest-form
// sequence gives U+FFFD and advances by one.
char32_t next_utf8_code_point(std::string_view text, std::size_t& pos);

std::u32string utf8_to_u32(std::string_view text);
std::string u32_to_utf8(std::u32string_view text);

}  // namespace vantric

namespace vantric {

// Characters with the Unicode White_Space property.
constexpr bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text without White_Space characters at either end, as a view into it. Bytes that do not decode are
// not white space, so invalid text is trimmed only of valid white space around it.
std::string_view trim_unicode_white_space(std::string_view text);

// True when the bytes are valid UTF-8 (shortest forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace vantric
