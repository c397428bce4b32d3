// Text decoding and encoding of DXF strings: code pages, UTF-8, and the escapes DXF layers on top of them.
#pragma once

#include <string>
#include <string_view>

namespace vantric::platform::dxf::detail {

// Turns the raw bytes of a DXF string into UTF-8. Owns an iconv descriptor for code pages other than
// windows-1252; one decoder per reader, not shared between threads.
class TextDecoder {
public:
    // `utf8` is set for files of R2007 and later, whose strings are UTF-8 whatever code page they name.
    // Otherwise `code_page` is a $DWGCODEPAGE name; unknown names fall back to `fallback_code_page`, and
    // that to windows-1252.
    TextDecoder(std::string_view code_page, std::string_view fallback_code_page, bool utf8);
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    // Bytes to UTF-8, then `\U+XXXX`, `\M+nXXXX` and caret escapes decoded.
    void decode(std::string_view raw, std::string& out);

private:
    enum class Kind { Utf8, Windows1252, Iconv };
    void decode_bytes(std::string_view raw, std::string& out);

    Kind kind_ = Kind::Windows1252;
    void* iconv_ = nullptr;
};

// Decodes `\U+XXXX` (UTF-16 code units, surrogate pairs combined), `\M+nXXXX` (double-byte characters of five
// East Asian code pages) and caret notation (`^J`, `^ `) in UTF-8 text. A backslash that is itself escaped
// ("\\") does not start an escape.
std::string decode_escapes(std::string_view text);

// The form of a UTF-8 string in an ASCII DXF file: printable ASCII as is, "^" as "^ ", control characters in
// caret notation, everything else as `\U+XXXX` (upper-case hex; characters beyond the BMP as a surrogate
// pair). Invalid UTF-8 bytes are written as U+FFFD.
std::string encode_ascii_dxf(std::string_view utf8);

}  // namespace vantric::platform::dxf::detail
