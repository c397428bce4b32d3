#include "common/number_text.h"

#include <array>
#include <charconv>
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
