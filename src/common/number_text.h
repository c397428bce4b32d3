// Locale-free reading and writing of decimal numbers in the forms the exchange files use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantric {

// The whole text as a decimal floating-point number: an optional sign, digits with an optional fraction and
// exponent, or the words inf, infinity and nan in any letter case. Nothing else may surround it (callers
// trim first). No hexadecimal forms.
std::optional<double> parse_decimal_number(std::string_view text);

// The shortest decimal text that reads back to the same value, in plain positional notation without an
// exponent ("2", "0.5", "0.0000001", "-0"); non-finite values read "NaN", "inf" and "-inf".
std::string format_plain_shortest(double value);
// The same, appended to `out`.
void append_plain_shortest(std::string& out, double value);

}  // namespace vantric
