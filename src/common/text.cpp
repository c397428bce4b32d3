/*
 * Compares and folds text byte by byte for ASCII letters, and cuts text at white space using the
 * strict decoder for anything beyond ASCII. The split pieces are views, so the caller's text must
 * outlive them.
 */
#include "common/text.h"

#include "common/utf8_text.h"

namespace vantric {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    std::size_t start = std::string_view::npos;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;  // bytes of white space at i, 0 when none
        if (c < 0x80) {
            width = (c == 0x20 || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
        } else if (auto scalar = decode_utf8(text, i); scalar && is_unicode_whitespace(scalar->value)) {
            width = scalar->length;
        }
        if (width > 0) {
            if (start != std::string_view::npos) pieces.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
            i += width;
        } else {
            if (start == std::string_view::npos) start = i;
            // One byte is enough even inside a longer character: its continuation bytes do not
            // decode on their own, so they join the same piece.
            ++i;
        }
    }
    if (start != std::string_view::npos) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace vantric
