// Tokenizers: the flat tag stream of text and binary DXF, before records and strings are interpreted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/dxf/drawing.h"

namespace vantric::platform::dxf::detail {

// The storage width of a group code's value (binary DXF sizes follow it).
enum class ValueKind : std::uint8_t { String, Real, Int16, Int32, Int64, Bool, Binary };
ValueKind value_kind(int code);

// The integer view of a real value, as every reader gives it: rounded, NaN as 0, and clamped to the 64-bit
// range, as a damaged or hostile file can hold any double where an integer is asked of it.
std::int64_t real_to_integer(double value);

// One tag with its number converted; strings and binary chunks still raw bytes of the input buffer.
struct RawTag {
    int code = 0;
    TagType type = TagType::String;
    double real = 0.0;
    std::int64_t integer = 0;
    std::string_view raw;       // String: undecoded bytes; Binary: hex text (text DXF) or bytes (binary DXF)
    bool raw_is_bytes = false;  // Binary chunk given as bytes
};

class TagSource {
public:
    virtual ~TagSource() = default;
    // The next tag; false at the end of the input.
    virtual Result<bool> next(RawTag& tag) = 0;
    // Where the last tag started, for messages ("line 12", "byte offset 345").
    virtual std::string where() const = 0;
    // The byte offset of the next tag in the whole input, and a jump there (after which line numbers in
    // messages no longer count from the start).
    virtual std::size_t offset() const = 0;
    virtual void seek(std::size_t offset) = 0;
};

// Text DXF: pairs of lines, CR LF, LF or CR line ends; 999 comments skipped; blank code lines skipped.
class TextTagSource final : public TagSource {
public:
    explicit TextTagSource(std::string_view text) : text_(text) {}
    // The tags of text[begin, end) alone.
    TextTagSource(std::string_view text, std::size_t begin, std::size_t end) : text_(text.substr(0, end)), pos_(begin) {}
    Result<bool> next(RawTag& tag) override;
    std::string where() const override;
    std::size_t offset() const override { return pos_; }
    void seek(std::size_t offset) override { pos_ = offset; }

private:
    bool next_line(std::string_view& line);
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 0;       // lines consumed so far
    std::size_t tag_line_ = 0;   // line of the last code
};

// Binary DXF after its 22-byte sentinel; `one_byte_codes` for the R12 layout (0xFF escapes 2-byte codes).
class BinaryTagSource final : public TagSource {
public:
    BinaryTagSource(std::string_view data, std::size_t start, bool one_byte_codes)
        : data_(data), pos_(start), one_byte_codes_(one_byte_codes) {}
    Result<bool> next(RawTag& tag) override;
    std::string where() const override;
    std::size_t offset() const override { return pos_; }
    void seek(std::size_t offset) override { pos_ = offset; }

private:
    std::string_view data_;
    std::size_t pos_;
    std::size_t tag_pos_ = 0;
    bool one_byte_codes_;
};

}  // namespace vantric::platform::dxf::detail
