// Trimming of Unicode white space (the White_Space property) from both ends of UTF-8 text.
#pragma once

#include <string_view>

namespace vantric {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The text without leading and trailing white space; a view into `text`. Bytes that are not valid UTF-8
// count as non-space.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace vantric
