#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

#include "common/text.h"

namespace vantric {
namespace {

// Digits with an optional fraction ("1252.5", "0.1234", "17"), the bulk of the numbers exchange files hold,
// read without from_chars when their digits make at most 2^53 and the fraction has at most 22 of them:
// then the digits and the power of ten are exact doubles, and their one quotient is the correctly rounded
// value, which from_chars gives as well. Nothing for any other text, which the caller reads in full.
std::optional<double> plain_decimal(std::string_view text) {
    static constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t digits = 0;
    std::size_t count = 0, fraction = 0;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (++count > 19) return std::nullopt;
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            fraction += point ? 1 : 0;
        } else if (c == '.' && !point && count > 0) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0 || (point && fraction == 0) || digits > (std::uint64_t{1} << 53) || fraction > 22) return std::nullopt;
    return static_cast<double>(digits) / powers_of_ten[fraction];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "nan(" followed by letters, digits and underscores and a closing ")", in any letter case.
bool is_nan_with_payload(std::string_view text) {
    if (text.size() < 5 || !equals_ignoring_ascii_case(text.substr(0, 4), "nan(") || text.back() != ')') return false;
    return std::all_of(text.begin() + 4, text.end() - 1, [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    });
}

// Whether decimal text that lies beyond the double range is too large rather than too small: the power of ten
// of its first significant digit is positive. Only such text comes here, so that power is far from zero.
bool beyond_range_is_large(std::string_view text) {
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    long long power = first < point ? static_cast<long long>(point - first - 1) : -static_cast<long long>(first - point);
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        long long exponent = 0;
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
        power += negative ? -exponent : exponent;
    }
    return power > 0;
}

template <typename T>
std::optional<T> parse_decimal(std::string_view text, const DecimalForms& forms) {
    using Signs = DecimalForms::Signs;
    bool negative = false;
    if (!text.empty() && ((text.front() == '-' && forms.signs != Signs::none) ||
                          (text.front() == '+' && forms.signs == Signs::plus_or_minus))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if (!is_digit(first) && first != '.') {
        // from_chars would take "nan(...)" too; only the plain words count unless the payload form is asked for.
        if (!forms.special_words) return std::nullopt;
        T special;
        if (equals_ignoring_ascii_case(text, "inf") || equals_ignoring_ascii_case(text, "infinity"))
            special = std::numeric_limits<T>::infinity();
        else if (equals_ignoring_ascii_case(text, "nan") || (forms.nan_payload && is_nan_with_payload(text)))
            special = std::numeric_limits<T>::quiet_NaN();
        else
            return std::nullopt;
        return negative ? -special : special;
    }
    if constexpr (std::is_same_v<T, double>) {
        if (const auto plain = plain_decimal(text)) return negative ? -*plain : *plain;
    }
    T value = 0;
    const auto format = forms.exponent ? std::chars_format::general : std::chars_format::fixed;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        if (!forms.out_of_range_rounds) return std::nullopt;
        if constexpr (std::is_same_v<T, float>) {
            // Beyond the float range but perhaps not the double one: the double, correctly rounded, then
            // rounded to float, which gives infinity or zero (or the nearest subnormal) as a direct reading would.
            value = static_cast<float>(*parse_decimal<double>(text, forms));
        } else {
            value = beyond_range_is_large(text) ? std::numeric_limits<double>::infinity() : 0.0;
        }
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> parse_decimal_number(std::string_view text, DecimalForms forms) {
    return parse_decimal<double>(text, forms);
}

std::optional<float> parse_decimal_float(std::string_view text, DecimalForms forms) {
    return parse_decimal<float>(text, forms);
}

void append_plain_shortest(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // The fixed format without a precision is the shortest round trip in positional form; the widest value
    // (the smallest subnormal) needs about 330 characters.
    std::array<char, 400> buffer;
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    out.append(buffer.data(), ec == std::errc() ? end : buffer.data());
}

std::string format_plain_shortest(double value) {
    std::string out;
    append_plain_shortest(out, value);
    return out;
}

}  // namespace vantric
