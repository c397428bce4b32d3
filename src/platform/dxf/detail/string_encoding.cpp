/*
 * Converts DXF string bytes to UTF-8 in two stages, and writes UTF-8 back as ASCII. The first
 * stage maps bytes to characters, directly for UTF-8 and windows-1252 or through iconv for other
 * code pages; the second resolves escapes in the result. The order matters, since in some
 * double-byte code pages the second byte of a character can equal a backslash and would look like
 * an escape in the raw bytes. Bytes that iconv cannot convert become replacement characters, and
 * malformed escapes stay as text.
 */
#include "platform/dxf/detail/string_encoding.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "common/utf8.h"

namespace vantric::platform::dxf::detail {
namespace {

constexpr char32_t replacement_char = 0xFFFD;

// windows-1252 bytes 0x80..0x9F; the five undefined ones map to U+FFFD.
constexpr std::array<char32_t, 32> cp1252_high = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// The iconv name of a $DWGCODEPAGE value; "" for windows-1252, nothing for names we do not know.
std::optional<std::string_view> iconv_name(std::string_view code_page) {
    struct Entry {
        std::string_view dxf;
        std::string_view iconv;
    };
    // An empty iconv name is a hit, distinct from no result: the constructor then needs no
    // descriptor, while no result sends it to the fallback name.
    static constexpr Entry table[] = {
        {"ANSI_1252", ""},          {"ANSI_874", "CP874"},     {"ANSI_932", "CP932"},
        {"ANSI_936", "GBK"},        {"ANSI_949", "CP949"},     {"ANSI_950", "BIG5"},
        {"ANSI_1250", "CP1250"},    {"ANSI_1251", "CP1251"},   {"ANSI_1253", "CP1253"},
        {"ANSI_1254", "CP1254"},    {"ANSI_1255", "CP1255"},   {"ANSI_1256", "CP1256"},
        {"ANSI_1257", "CP1257"},    {"ANSI_1258", "CP1258"},   {"ANSI_1361", "JOHAB"},
        {"dos437", "CP437"},        {"dos850", "CP850"},       {"dos852", "CP852"},
        {"dos855", "CP855"},        {"dos857", "CP857"},       {"dos860", "CP860"},
        {"dos861", "CP861"},        {"dos863", "CP863"},       {"dos864", "CP864"},
        {"dos865", "CP865"},        {"dos869", "CP869"},       {"dos866", "CP866"},
        {"dos932", "CP932"},        {"mac-roman", "MACINTOSH"}, {"big5", "BIG5"},
        {"ksc5601", "EUC-KR"},      {"johab", "JOHAB"},        {"gb2312", "GB2312"},
        {"iso8859_1", "ISO-8859-1"}, {"iso8859_2", "ISO-8859-2"}, {"iso8859_3", "ISO-8859-3"},
        {"iso8859_4", "ISO-8859-4"}, {"iso8859_5", "ISO-8859-5"}, {"iso8859_6", "ISO-8859-6"},
        {"iso8859_7", "ISO-8859-7"}, {"iso8859_8", "ISO-8859-8"}, {"iso8859_9", "ISO-8859-9"},
    };
    for (const auto& entry : table) {
        if (equals_ignoring_case(entry.dxf, code_page)) return entry.iconv;
    }
    return std::nullopt;
}

bool is_ascii(std::string_view raw) {
    // The unsigned loop variable matters: where char is signed, a byte such as 0xE9 would be
    // negative and pass as ASCII.
    for (unsigned char c : raw) {
        if (c >= 0x80) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `count` hex digits at `pos`; nothing when any is missing.
std::optional<std::uint32_t> read_hex(std::string_view text, std::size_t pos, std::size_t count) {
    // The length check comes first, so callers may pass a position near the end without checking.
    // Every character must be a digit: 00E9 gives 233, 00G9 gives nothing.
    if (pos + count > text.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int digit = hex_value(text[pos + i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Converts `bytes` from an iconv code page to UTF-8 on `cd`; undecodable bytes become U+FFFD.
void iconv_append(iconv_t cd, std::string_view bytes, std::string& out) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::array<char, 512> buffer;
    while (in_left > 0) {
        char* dst = buffer.data();
        std::size_t dst_left = buffer.size();
        // iconv advances in and in_left past what it converted, so each round resumes there.
        // Output made before an error is appended before the error is looked at.
        std::size_t rc = ::iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer.data(), buffer.size() - dst_left);
        if (rc == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            // Invalid or incomplete sequence: replace one byte and go on.
            append_utf8(out, replacement_char);
            // Skipping one byte guarantees progress and lets decoding pick up again at the very
            // next byte.
            ++in;
            --in_left;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

// `\M+nXXXX`: n selects one of five double-byte code pages, XXXX the two bytes, lead byte first.
std::optional<std::string> decode_mif(std::uint32_t page, std::uint32_t bytes) {
    static constexpr std::string_view pages[] = {"", "CP932", "BIG5", "CP949", "JOHAB", "GB2312"};
    if (page < 1 || page > 5) return std::nullopt;
    iconv_t cd = ::iconv_open("UTF-8", std::string(pages[page]).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // For \M+182A0 the page is CP932 and the pair is 0x82, 0xA0, which converts to U+3042.
    const char pair[2] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
    std::string out;
    // A value below 0x100 is a single byte of that code page.
    iconv_append(cd, std::string_view(pair + (bytes < 0x100 ? 1 : 0), bytes < 0x100 ? 1 : 2), out);
    ::iconv_close(cd);
    return out;
}

}  // namespace

TextDecoder::TextDecoder(std::string_view code_page, std::string_view fallback_code_page, bool utf8) {
    if (utf8) {
        kind_ = Kind::Utf8;
        return;
    }
    auto name = iconv_name(code_page);
    if (!name) name = iconv_name(fallback_code_page);
    if (!name || name->empty()) {
        kind_ = Kind::Windows1252;
        return;
    }
    iconv_t cd = ::iconv_open("UTF-8", std::string(*name).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        kind_ = Kind::Windows1252;  // the C library lacks that code page: best effort
        return;
    }
    kind_ = Kind::Iconv;
    iconv_ = cd;
}

TextDecoder::~TextDecoder() {
    if (iconv_) ::iconv_close(static_cast<iconv_t>(iconv_));
}

// Replaces out, whose storage must not back raw, since it is cleared before raw is read. Pure
// ASCII is copied without a conversion, whatever the kind.
void TextDecoder::decode_bytes(std::string_view raw, std::string& out) {
    out.clear();
    if (is_ascii(raw)) {
        out.assign(raw);
        return;
    }
    switch (kind_) {
        case Kind::Utf8:
            for (std::size_t pos = 0; pos < raw.size();) append_utf8(out, next_utf8_code_point(raw, pos));
            return;
        case Kind::Windows1252:
            // Bytes 0x80 to 0x9F go through the table, while 0xA0 to 0xFF equal their code points:
            // 0x80 gives U+20AC and 0xE9 gives U+00E9.
            for (unsigned char c : raw) {
                if (c < 0x80) out.push_back(static_cast<char>(c));
                else if (c < 0xA0) append_utf8(out, cp1252_high[c - 0x80]);
                else append_utf8(out, c);
            }
            return;
        case Kind::Iconv:
            iconv_append(static_cast<iconv_t>(iconv_), raw, out);
            return;
    }
}

void TextDecoder::decode(std::string_view raw, std::string& out) {
    decode_bytes(raw, out);
    // Text without a backslash or caret holds no escape and skips the second pass. decode_escapes
    // builds a new string, so out is fully read before it is assigned.
    if (out.find_first_of("\\^") != std::string::npos) out = decode_escapes(out);
}

// Scans once from the left; each branch handles one form and continues, and whatever matches none
// is copied. Output is not scanned again, so a caret or backslash produced by an escape starts no
// new one.
std::string decode_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '^' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == ' ') {
                out.push_back('^');
                i += 2;
                continue;
            }
            // J is 0x4A and @ is 0x40, so ^J gives 0x0A. A caret before a character outside this
            // range, such as a lower-case letter, stays as it is.
            if (next >= '@' && next <= '_') {
                out.push_back(static_cast<char>(next - '@'));
                i += 2;
                continue;
            }
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out.append("\\\\");  // an escaped backslash; the one after it starts nothing
            i += 2;
            continue;
        }
        if (i + 2 < text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') && text[i + 2] == '+') {
            if (auto unit = read_hex(text, i + 3, 4)) {
                // Backslash, U, plus and four digits make 7 characters; a surrogate pair takes 14.
                std::size_t consumed = 7;
                char32_t cp = *unit;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate pairs with a following `\U+DC00`..`\U+DFFF`.
                    std::optional<std::uint32_t> low;
                    if (i + 14 <= text.size() && text[i + 7] == '\\' &&
                        (text[i + 8] == 'U' || text[i + 8] == 'u') && text[i + 9] == '+')
                        low = read_hex(text, i + 10, 4);
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        consumed = 14;
                    } else {
                        // Only the first escape is consumed here, so what follows is decoded on
                        // its own.
                        cp = replacement_char;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = replacement_char;
                }
                // A zero code would put a NUL in the text, so \U+0000 is consumed without output.
                if (cp != 0) append_utf8(out, cp);
                i += consumed;
                continue;
            }
        }
        if (i + 3 < text.size() && (text[i + 1] == 'M' || text[i + 1] == 'm') && text[i + 2] == '+') {
            auto page = read_hex(text, i + 3, 1);
            auto bytes = read_hex(text, i + 4, 4);
            if (page && bytes) {
                // An unknown page digit, or a page iconv lacks, falls through and leaves the
                // escape as literal text.
                if (auto decoded = decode_mif(*page, *bytes)) {
                    out.append(*decoded);
                    i += 8;
                    continue;
                }
            }
        }
        // Backslashes that open none of these escapes are kept, so formatting codes such as \P
        // reach the caller intact.
        out.push_back('\\');
        ++i;
    }
    return out;
}

// Backslashes are not escaped here; they pass through like other printable ASCII, so formatting
// codes already in the text survive.
std::string encode_ascii_dxf(std::string_view utf8) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    auto append_unit = [&](std::uint32_t unit) {
        out.append("\\U+");
        for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex_digits[(unit >> shift) & 0xF]);
    };
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t cp = next_utf8_code_point(utf8, pos);
        if (cp == '^') {
            out.append("^ ");
        } else if (cp < 0x20) {
            out.push_back('^');
            out.push_back(static_cast<char>(cp + '@'));
        } else if (cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x10000) {
            // U+00E9 becomes \U+00E9; DEL, 0x7F, also takes this branch.
            append_unit(cp);
        } else {
            // U+1F600 leaves v at 0xF600; its upper ten bits give D83D and its lower ten give
            // DE00.
            char32_t v = cp - 0x10000;
            append_unit(0xD800 + (v >> 10));
            append_unit(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

}  // namespace vantric::platform::dxf::detail
