/*
 * Turns DXF input, either text line pairs or binary fields, into a flat stream of tags with their
 * numbers already converted. Both readers take the group code first, let value_kind derive the
 * storage kind from it, and then read the value in that form; type_of folds the kind into the
 * coarser TagType. A successful next() leaves pos_ at the start of the following tag and notes
 * where its own tag began, which where() reports. Strings and binary chunks are views into the
 * input buffer, so that buffer must outlive them.
 */
#include "platform/dxf/detail/tag_reader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "common/byte_order.h"
#include "common/number_text.h"

namespace vantric::platform::dxf::detail {
namespace {

// Used on codes and numbers only; string values bypass it and keep their leading and trailing
// spaces. Input of nothing but blanks comes back empty.
std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

// A short, printable excerpt of offending input for a message.
std::string excerpt(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 40)) out.push_back((c >= 0x20 && c < 0x7F) ? c : '?');
    if (s.size() > 40) out.append("...");
    return out;
}

// Reals as the C library reads them, after one optional "+" (so "+-1" reads -1): a "-", the words inf,
// infinity and nan in any case, nan with a payload; beyond the double range infinite or zero, sign kept.
std::optional<double> parse_real(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    return parse_decimal_number(token, {.signs = DecimalForms::Signs::minus, .nan_payload = true});
}

// Saturates instead of wrapping: 40000 under an Int16 code becomes 32767. Bool shares the 16-bit
// range, so a text value of 2 stays 2 and is not folded to 1.
std::int64_t clamp_to_kind(std::int64_t value, ValueKind kind) {
    auto clamp = [&](std::int64_t lo, std::int64_t hi) { return value < lo ? lo : (value > hi ? hi : value); };
    switch (kind) {
        case ValueKind::Int16:
        case ValueKind::Bool: return clamp(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
        case ValueKind::Int32: return clamp(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        default: return value;
    }
}

// Integers are read leniently: some writers put "1.95059E+06" into integer codes. Rounded, then clamped.
std::optional<std::int64_t> parse_integer(std::string_view token, ValueKind kind) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Both checks are needed: "1.95059E+06" yields 1 without an error but stops at the dot, while
    // 99999999999999999999 is consumed whole but overflows. Either token is then retried as a
    // real, giving 1950590 and a saturated value.
    if (ec == std::errc() && ptr == token.data() + token.size()) return clamp_to_kind(value, kind);
    auto real = parse_real(token);
    // NaN is refused here, unlike in real_to_integer, so next() names the line instead of storing
    // 0. Infinity passes and saturates below.
    if (!real || std::isnan(*real)) return std::nullopt;
    double rounded = std::round(*real);
    // The bounds lie just inside the 64-bit range (about 9.223e18), because casting a double from
    // outside it is undefined. The kind's clamp follows, so 1e20 under an Int32 code ends as
    // 2147483647.
    if (rounded >= 9.2e18) return clamp_to_kind(std::numeric_limits<std::int64_t>::max(), kind);
    if (rounded <= -9.2e18) return clamp_to_kind(std::numeric_limits<std::int64_t>::min(), kind);
    return clamp_to_kind(static_cast<std::int64_t>(rounded), kind);
}

// Width matters only while a value is being read. tag_type in drawing.cpp repeats this mapping and
// has to change with it.
TagType type_of(ValueKind kind) {
    switch (kind) {
        case ValueKind::String: return TagType::String;
        case ValueKind::Real: return TagType::Real;
        case ValueKind::Binary: return TagType::Binary;
        default: return TagType::Integer;
    }
}

}  // namespace

std::int64_t real_to_integer(double value) {
    // NaN compares false with both bounds and would otherwise reach the cast, which is undefined
    // for it.
    if (std::isnan(value)) return 0;
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    double rounded = std::round(value);
    if (rounded >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Each test relies on the ones above having returned, so their order matters: 62 fails <= 59 and
// is caught by <= 79 as Int16. In binary DXF the kind also sets how many bytes the value takes, so
// a wrong entry here puts every later tag at a wrong offset.
ValueKind value_kind(int code) {
    if (code < 0) return ValueKind::String;
    if (code <= 9) return ValueKind::String;
    if (code <= 59) return ValueKind::Real;
    if (code <= 79) return ValueKind::Int16;
    if (code <= 89) return ValueKind::String;
    if (code <= 99) return ValueKind::Int32;
    if (code <= 109) return ValueKind::String;
    if (code <= 149) return ValueKind::Real;
    if (code <= 159) return ValueKind::String;
    if (code <= 169) return ValueKind::Int64;
    if (code <= 179) return ValueKind::Int16;
    if (code <= 209) return ValueKind::String;
    if (code <= 239) return ValueKind::Real;
    if (code <= 269) return ValueKind::String;
    if (code <= 289) return ValueKind::Int16;
    if (code <= 299) return ValueKind::Bool;
    if (code <= 309) return ValueKind::String;
    if (code <= 319) return ValueKind::Binary;
    if (code <= 369) return ValueKind::String;
    if (code <= 389) return ValueKind::Int16;
    if (code <= 399) return ValueKind::String;
    if (code <= 409) return ValueKind::Int16;
    if (code <= 419) return ValueKind::String;
    if (code <= 429) return ValueKind::Int32;
    if (code <= 439) return ValueKind::String;
    if (code <= 459) return ValueKind::Int32;
    if (code <= 469) return ValueKind::Real;
    if (code <= 1003) return ValueKind::String;
    // Has to come before the <= 1009 test, which would make it a String.
    if (code == 1004) return ValueKind::Binary;
    if (code <= 1009) return ValueKind::String;
    if (code <= 1059) return ValueKind::Real;
    if (code <= 1070) return ValueKind::Int16;
    if (code == 1071) return ValueKind::Int32;
    return ValueKind::String;
}

// A last line without a line end is still returned. Input that does end with one yields no extra
// empty line, since pos_ then equals the size.
bool TextTagSource::next_line(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    const char* p = begin;
    while (p != end && *p != '\n' && *p != '\r') ++p;
    line = std::string_view(begin, static_cast<std::size_t>(p - begin));
    if (p != end) {
        // CR LF is stepped over as one line end; a leftover LF would count as an empty line and
        // put codes and values out of step.
        if (*p == '\r' && p + 1 != end && p[1] == '\n') ++p;
        ++p;
    }
    pos_ = static_cast<std::size_t>(p - text_.data());
    ++line_;
    return true;
}

// Returns false only when the input ends where a code is due; an end between a code and its value
// is an error.
Result<bool> TextTagSource::next(RawTag& tag) {
    for (;;) {
        std::string_view code_line;
        if (!next_line(code_line)) return false;
        std::string_view token = trim(code_line);
        if (token.empty()) continue;  // a stray blank line where a code belongs: skip it
        tag_line_ = line_;
        int code = 0;
        auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), code);
        if (ec != std::errc() || ptr != token.data() + token.size())
            return fail("line {}: invalid group code '{}'", tag_line_, excerpt(token));
        std::string_view value;
        // An empty line is a valid value, as blank lines are skipped only in front of a code.
        if (!next_line(value))
            return fail("line {}: group code {} has no value (the file is truncated)", tag_line_, code);
        // Dropped only now that its value line is consumed; skipping earlier would make the
        // comment's text the next group code.
        if (code == 999) continue;  // comment
        ValueKind kind = value_kind(code);
        tag.code = code;
        tag.type = type_of(kind);
        tag.raw_is_bytes = false;
        switch (kind) {
            case ValueKind::String:
            case ValueKind::Binary:
                tag.raw = value;
                tag.real = 0.0;
                tag.integer = 0;
                break;
            case ValueKind::Real: {
                auto real = parse_real(trim(value));
                // The value sits on the line after its code, hence tag_line_ + 1 in the message.
                if (!real)
                    return fail("line {}: group code {} expects a number, found '{}'", tag_line_ + 1, code,
                                excerpt(value));
                tag.real = *real;
                tag.integer = real_to_integer(*real);
                tag.raw = {};
                break;
            }
            default: {
                auto integer = parse_integer(trim(value), kind);
                if (!integer)
                    return fail("line {}: group code {} expects an integer, found '{}'", tag_line_ + 1, code,
                                excerpt(value));
                tag.integer = *integer;
                tag.real = static_cast<double>(*integer);
                tag.raw = {};
                break;
            }
        }
        return true;
    }
}

std::string TextTagSource::where() const { return fmt::format("line {}", tag_line_); }

Result<bool> BinaryTagSource::next(RawTag& tag) {
    // Set before the end check, so at the end of the input where() names the end itself.
    tag_pos_ = pos_;
    const std::size_t size = data_.size();
    if (pos_ >= size) return false;
    auto truncated = [&](int code) {
        return fail("byte offset {}: group code {} is cut off (the file is truncated)", tag_pos_, code);
    };
    int code = 0;
    if (one_byte_codes_) {
        auto byte = static_cast<unsigned char>(data_[pos_++]);
        // The bytes FF E8 03 give code 1000, low byte first.
        if (byte == 0xFF) {
            if (pos_ + 2 > size) return truncated(255);
            code = load_le<std::uint16_t>(data_.data() + pos_);
            pos_ += 2;
        } else {
            code = byte;
        }
    } else {
        // No code is known yet, so the message carries -1.
        if (pos_ + 2 > size) return truncated(-1);
        // Signed, unlike the escaped form above: FF FF is -1, which value_kind treats as a String.
        code = load_le<std::int16_t>(data_.data() + pos_);
        pos_ += 2;
    }
    ValueKind kind = value_kind(code);
    tag.code = code;
    tag.type = type_of(kind);
    tag.raw_is_bytes = false;
    // Callers may pass the same RawTag again, so whatever the previous tag left is cleared before
    // the kind fills its own fields.
    tag.raw = {};
    tag.real = 0.0;
    tag.integer = 0;
    auto need = [&](std::size_t n) { return pos_ + n <= size; };
    const char* p = data_.data() + pos_;
    switch (kind) {
        case ValueKind::String: {
            // The search is bounded by the remaining input; with no bytes left it finds nothing
            // and the tag is reported as truncated.
            const void* nul = std::memchr(p, 0, size - pos_);
            if (!nul)
                return fail("byte offset {}: the string of group code {} has no end (the file is truncated)",
                            tag_pos_, code);
            std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - p);
            tag.raw = std::string_view(p, length);
            pos_ += length + 1;
            break;
        }
        case ValueKind::Binary: {
            if (!need(1)) return truncated(code);
            // The cast keeps lengths above 127 positive where char is signed. A length of 0 gives
            // an empty chunk.
            std::size_t length = static_cast<unsigned char>(*p);
            if (!need(1 + length)) return truncated(code);
            tag.raw = std::string_view(p + 1, length);
            // Tells the consumer to convert to hex, which a text DXF chunk already is.
            tag.raw_is_bytes = true;
            pos_ += 1 + length;
            break;
        }
        case ValueKind::Real: {
            if (!need(8)) return truncated(code);
            tag.real = load_le<double>(p);
            tag.integer = real_to_integer(tag.real);
            pos_ += 8;
            break;
        }
        case ValueKind::Int16: {
            if (!need(2)) return truncated(code);
            tag.integer = load_le<std::int16_t>(p);
            pos_ += 2;
            break;
        }
        case ValueKind::Int32: {
            if (!need(4)) return truncated(code);
            tag.integer = load_le<std::int32_t>(p);
            pos_ += 4;
            break;
        }
        case ValueKind::Int64: {
            if (!need(8)) return truncated(code);
            tag.integer = load_le<std::int64_t>(p);
            pos_ += 8;
            break;
        }
        case ValueKind::Bool: {
            if (!need(1)) return truncated(code);
            tag.integer = static_cast<unsigned char>(*p);
            pos_ += 1;
            break;
        }
    }
    // Mirrors what the Real case does the other way round, so either field can be read. Int64
    // values beyond 2^53 may lose low digits in the double.
    if (tag.type == TagType::Integer) tag.real = static_cast<double>(tag.integer);
    return true;
}

std::string BinaryTagSource::where() const { return fmt::format("byte offset {}", tag_pos_); }

}  // namespace vantric::platform::dxf::detail
