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
