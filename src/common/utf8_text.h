// Strict UTF-8 checks beside the lenient decoding of common/utf8.h: whether outside bytes (paths,
// environment values, server answers) are valid text, their lossy repair, and Unicode white space.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace vantric {

inline constexpr char32_t replacement_character = U'\uFFFD';

// The scalar value at `position` and the number of bytes it takes, or nothing for a byte that does not
// start a well-formed sequence (overlong forms, surrogates and values above U+10FFFF are ill-formed).
struct DecodedScalar {
    char32_t value = 0;
    std::size_t length = 0;
};
std::optional<DecodedScalar> decode_utf8(std::string_view text, std::size_t position);

bool is_valid_utf8(std::string_view text);

// The text with each ill-formed sequence replaced by one U+FFFD: a byte that cannot start a character, or a
// truncated sequence with the continuation bytes it has (the usual "maximal subpart" rule).
std::string to_valid_utf8(std::string_view bytes);

// Unicode White_Space.
bool is_unicode_whitespace(char32_t value);

// The text without Unicode white space at either end. Trimming stops at a byte that does not decode.
std::string_view trim_unicode_whitespace(std::string_view text);

// What `trimmed` does with ill-formed UTF-8: keep the bytes, or first repair them as `to_valid_utf8` does.
enum class IllFormedUtf8 { keep, repair };

// The text without Unicode white space at either end, as a string of its own.
std::string trimmed(std::string_view text, IllFormedUtf8 bytes);

}  // namespace vantric
