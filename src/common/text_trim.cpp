#include "common/text_trim.h"

#include "common/utf8.h"

namespace vantric {

bool is_unicode_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
        case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last non-space code point seen
    bool seen = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t c = next_utf8_code_point(text, pos);
        // U+FFFD from a bad byte is not white space, so bad bytes are kept like any other character.
        if (!is_unicode_white_space(c)) {
            if (!seen) begin = start;
            seen = true;
            end = pos;
        }
    }
    return seen ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace vantric
