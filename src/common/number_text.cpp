#include "common/number_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <system_error>

namespace vantric {
namespace {

bool equals_ignoring_case(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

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

}  // namespace

std::optional<double> parse_decimal_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if (!(first >= '0' && first <= '9') && first != '.') {
        // from_chars would take "nan(...)" too; only the plain words count.
        double special;
        if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity"))
            special = HUGE_VAL;
        else if (equals_ignoring_case(text, "nan"))
            special = std::nan("");
        else
            return std::nullopt;
        return negative ? -special : special;
    }
    if (const auto plain = plain_decimal(text)) return negative ? -*plain : *plain;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as strtod would give them.
        bool has_digit = false, huge = false;
        std::size_t e = text.find_first_of("eE");
        std::string_view mantissa = text.substr(0, e);
        for (char c : mantissa) has_digit = has_digit || (c >= '1' && c <= '9');
        if (!has_digit) {
            value = 0.0;
        } else if (e == std::string_view::npos) {
            huge = true;
        } else {
            huge = !(text.size() > e + 1 && text[e + 1] == '-');
        }
        value = huge ? HUGE_VAL : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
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
