/*
 * Decides whether bytes are well-formed UTF-8 and builds repair and trimming on that decision.
 * decode_utf8 judges a single sequence; validation stops at its first refusal, repair puts a
 * replacement character there and skips the length that ill_formed_length measures, and trimming
 * treats a refusal as text to keep. The view from trim_unicode_whitespace points into the caller's
 * text.
 */
#include "common/utf8_text.h"

#include "common/byte_order.h"

namespace vantric {

std::optional<DecodedScalar> decode_utf8(std::string_view text, std::size_t position) {
    if (position >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return DecodedScalar{lead, 1};
    std::size_t length;
    char32_t value;
    // The smallest value that needs this length, used below to refuse overlong forms: C0 80
    // decodes to 0, which is under 0x80.
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is not read past
    // it.
    if (position + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return DecodedScalar{value, length};
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII are the common case in large files; check eight bytes at a time.
        while (text.size() - i >= 8 && (load_le64(text.data() + i) & 0x8080808080808080ull) == 0) i += 8;
        // The eight-byte steps may have consumed the whole text, so the index is tested again
        // before a single byte is read.
        if (i >= text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        auto scalar = decode_utf8(text, i);
        if (!scalar) return false;
        i += scalar->length;
    }
    return true;
}

namespace {

// The length of the ill-formed sequence at `position`: its lead byte and the continuation bytes that could
// still have begun a well-formed sequence with it (the "maximal subpart"), at least one byte.
std::size_t ill_formed_length(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    std::size_t continuations;
    // The second byte's range is narrower after some leads, which rules out overlong forms (E0,
    // F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return 1;
    }
    std::size_t length = 1;
    while (length <= continuations && position + length < text.size()) {
        const auto next = static_cast<unsigned char>(text[position + length]);
        // E2 82 41 gives 2, because 41 is no continuation; E0 80 gives 1, because 80 lies below
        // A0, and the 80 is then replaced separately.
        const bool fits = length == 1 ? (next >= second_low && next <= second_high) : (next & 0xC0) == 0x80;
        if (!fits) break;
        ++length;
    }
    return length;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (auto scalar = decode_utf8(bytes, i)) {
            out.append(bytes.substr(i, scalar->length));
            i += scalar->length;
        } else {
            append_utf8(out, replacement_character);
            i += ill_formed_length(bytes, i);
        }
    }
    return out;
}

bool is_unicode_whitespace(char32_t c) {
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
    while (begin < text.size()) {
        auto scalar = decode_utf8(text, begin);
        if (!scalar || !is_unicode_whitespace(scalar->value)) break;
        begin += scalar->length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last scalar.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto scalar = decode_utf8(text, start);
        // The length test catches stray continuation bytes: in 41 20 80 the step back lands on the
        // space, whose single byte does not reach the end, so the space and the stray byte both
        // stay.
        if (!scalar || start + scalar->length != end || !is_unicode_whitespace(scalar->value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string trimmed(std::string_view text, IllFormedUtf8 bytes) {
    // The repaired string is a temporary that lives to the end of this statement, so the view into
    // it is copied in time.
    if (bytes == IllFormedUtf8::repair) return std::string(trim_unicode_whitespace(to_valid_utf8(text)));
    return std::string(trim_unicode_whitespace(text));
}

}  // namespace vantric
