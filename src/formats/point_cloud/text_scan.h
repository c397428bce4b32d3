// Small text helpers of the text point-cloud readers: whitespace, and integer parsing with the messages those
// readers report (decimal numbers are common/number_text.h's, UTF-8 checks common/utf8_text.h's).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/utf8_text.h"

namespace vantric::formats::point_cloud {

// Decimal unsigned integer with an optional leading '+'. Errors: "cannot parse integer from empty string",
// "invalid digit found in string", "number too large to fit in target type".
Result<uint64_t> parse_unsigned(std::string_view token);
std::optional<uint32_t> parse_u32(std::string_view token);

// Splits at ASCII whitespace (space, tab, line feed, form feed, carriage return), dropping empty tokens.
template <typename F>
void for_each_ascii_token(std::string_view text, F&& f) {
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (i < text.size()) {
        while (i < text.size() && space(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !space(text[i])) ++i;
        if (i > start && !f(text.substr(start, i - start))) return;
    }
}

// Length in bytes of the Unicode white-space character at the start of `text` (valid UTF-8), or 0.
size_t unicode_space_length(std::string_view text);

// `text` without Unicode white space at either end.
std::string_view trim_unicode(std::string_view text);

}  // namespace vantric::formats::point_cloud
