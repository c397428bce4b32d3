/*
 * Strips the markup of drawing texts down to readable characters. The work is done on UTF-32, so
 * that one index step is one character, with conversion from and to UTF-8 only at the public
 * functions. For MTEXT, a single scan resolves backslash codes, then the percent codes are
 * decoded, and the lines are trimmed last, because both earlier steps can leave spaces at their
 * ends.
 */
#include "formats/dxf/dxf_text.h"

#include <vector>

#include "common/utf8.h"

namespace vantric::formats::dxf {
namespace {

using Chars = std::u32string;

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Text of nothing but white space gives an empty string. Line breaks count as white space too.
Chars trim(const Chars& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && is_unicode_space(s[begin])) ++begin;
    while (end > begin && is_unicode_space(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// One pass from left to right whose output is not scanned again: "%%%%d" gives "%%d", not a degree
// sign, because the decoded percent cannot start another code.
Chars decode_percent(const Chars& s) {
    Chars out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != U'%' || i + 1 >= s.size() || s[i + 1] != U'%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size()) {  // "%%" at the very end
            out.append(U"%%");
            break;
        }
        char32_t y = s[i + 2];
        switch (y) {
            case U'%': out.push_back(U'%'); break;
            case U'c': case U'C': out.push_back(U'\u00D8'); break;
            case U'd': case U'D': out.push_back(U'\u00B0'); break;
            case U'p': case U'P': out.push_back(U'\u00B1'); break;
            case U'o': case U'O': case U'u': case U'U': break;
            default:
                out.append(U"%%");
                out.push_back(y);
        }
        // Together with the loop's own step this passes all three characters of the code.
        i += 2;
    }
    return out;
}

// Takes characters from `pos` up to and including the next ";" (or to the end); returns those before it.
Chars take_until_semicolon(const Chars& s, std::size_t& pos) {
    std::size_t end = s.find(U';', pos);
    Chars taken = s.substr(pos, end == Chars::npos ? Chars::npos : end - pos);
    pos = end == Chars::npos ? s.size() : end + 1;
    return taken;
}

// Replaces every occurrence of the two-character sequence `code` by `with`.
Chars replace_code_with_char(const Chars& s, const char32_t (&code)[3], char32_t with) {
    Chars out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i + 1 < s.size() && s[i] == code[0] && s[i + 1] == code[1]) {
            out.push_back(with);
            ++i;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The next piece of `s` split at `separator` that is not empty after trimming, from `pos` on.
bool next_trimmed_piece(const Chars& s, char32_t separator, std::size_t& pos, Chars& piece) {
    // The bound includes the size itself, so an empty last piece after a trailing separator is
    // looked at as well; the position then moves past the size and ends the next call.
    while (pos <= s.size()) {
        std::size_t end = s.find(separator, pos);
        if (end == Chars::npos) end = s.size();
        piece = trim(s.substr(pos, end - pos));
        pos = end + 1;
        if (!piece.empty()) return true;
    }
    return false;
}

// Reduces the three stacking separators to a slash and joins the non-empty parts: "1#2" gives
// "1/2", and "+0.1^ -0.2" gives "+0.1/-0.2". A superscript such as "2^" has one part only and
// gives "2" without a slash.
Chars stacked_text(const Chars& argument) {
    Chars s = argument;
    for (char32_t& c : s) {
        if (c == U'#' || c == U'^') c = U'/';
    }
    s = replace_code_with_char(s, U"\\P", U'\n');
    s = replace_code_with_char(s, U"\\~", U' ');
    // Without a separator the text is returned untrimmed, spaces included.
    if (s.find(U'/') == Chars::npos) return s;
    Chars out, piece;
    std::size_t pos = 0;
    while (next_trimmed_piece(s, U'/', pos, piece)) {
        if (!out.empty()) out.push_back(U'/');
        out += piece;
    }
    return out;
}

int hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

}  // namespace

std::string decode_text_percent_codes(std::string_view text) { return u32_to_utf8(decode_percent(utf8_to_u32(text))); }

std::string trim_unicode(std::string_view text) { return u32_to_utf8(trim(utf8_to_u32(text))); }

std::string clean_mtext_content(std::string_view text) {
    const Chars s = utf8_to_u32(text);
    Chars out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t c = s[i++];
        // Only bare braces end up here; escaped ones are consumed together with their backslash
        // further down and kept.
        if (c == U'\r' || c == U'{' || c == U'}') continue;
        if (c != U'\\') {
            out.push_back(c);
            continue;
        }
        if (i >= s.size()) break;  // a backslash at the very end
        char32_t x = s[i++];
        switch (x) {
            // These codes carry an argument that ends at a semicolon, which goes with them:
            // "\H2.5;A" leaves "A". Case matters for one letter: "\p" takes an argument, while
            // "\P" is a line break.
            case U'A': case U'a': case U'C': case U'c': case U'F': case U'f': case U'H': case U'h':
            case U'Q': case U'q': case U'T': case U't': case U'W': case U'w': case U'p':
                take_until_semicolon(s, i);
                break;
            case U'K': case U'k': case U'L': case U'l': case U'O': case U'o':
                break;
            case U'P': case U'X':
                out.push_back(U'\n');
                break;
            case U'~': out.push_back(U' '); break;
            case U'\\': case U'{': case U'}': out.push_back(x); break;
            case U'U': {
                if (i >= s.size() || s[i] != U'+') {
                    out.push_back(U'U');
                    break;
                }
                ++i;
                std::uint32_t value = 0;
                bool valid = i < s.size();
                // Takes up to four characters, hexadecimal or not, so that a malformed code
                // disappears as a whole. "\U+00B0" gives 176, the degree sign.
                for (int k = 0; k < 4 && i < s.size(); ++k, ++i) {
                    int digit = hex_digit(s[i]);
                    if (digit < 0) valid = false;
                    else value = value * 16 + static_cast<std::uint32_t>(digit);
                }
                // Surrogate values are not characters and have no UTF-8 form, so they are dropped,
                // as is zero.
                if (valid && value != 0 && !(value >= 0xD800 && value <= 0xDFFF)) out.push_back(value);
                break;
            }
            case U'S': out += stacked_text(take_until_semicolon(s, i)); break;
            default: out.push_back(x);
        }
    }
    // Decoded only now, so that a percent code interrupted by formatting, such as "%%{d}", is
    // whole again. Decoding adds no line breaks, so the lines stay as they were.
    Chars decoded = decode_percent(out);
    Chars joined;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = decoded.find(U'\n', start);
        joined += trim(decoded.substr(start, end == Chars::npos ? Chars::npos : end - start));
        if (end == Chars::npos) break;
        joined.push_back(U'\n');
        start = end + 1;
    }
    // The last trim removes blank lines at the start and end; those between paragraphs stay.
    return u32_to_utf8(trim(joined));
}

}  // namespace vantric::formats::dxf
