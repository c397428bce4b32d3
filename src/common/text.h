// Small text helpers shared by the file readers: UTF-8 validation and Unicode white space.
#pragma once

#include <string_view>
#include <vector>

namespace vantric {

// True when the bytes are well-formed UTF-8 (shortest forms only, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Unicode White_Space: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool is_unicode_whitespace(char32_t c);

// The text without leading and trailing Unicode white space. Bytes that do not decode are kept.
std::string_view trim_whitespace(std::string_view text);

// The pieces between runs of Unicode white space, in order; none for a blank text.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace vantric
