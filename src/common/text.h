// Splitting text at runs of Unicode white space, beside the checks of common/utf8_text.h.
#pragma once

#include <string_view>
#include <vector>

namespace vantric {

// The pieces between runs of Unicode white space, in order; none for a blank text. Bytes that do not
// decode count as ordinary characters.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace vantric
