// Splitting text at runs of Unicode white space, beside the checks of common/utf8_text.h, and ASCII letter
// case: file extensions, format keys and names that compare without case fold the ASCII letters alone and
// leave every other byte, UTF-8 included, as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantric {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The pieces between runs of Unicode white space, in order; none for a blank text. Bytes that do not
// decode count as ordinary characters.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace vantric
