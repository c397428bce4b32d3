// Locale-free reading and writing of decimal numbers in the forms the exchange files use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantric {

// Which forms a reading of decimal text takes besides digits with an optional fraction ("5", "5.", ".5"). The
// defaults are the exchange files' numbers; the typed lengths of the interface take digits alone, and the DXF
// reader the forms of the C library.
struct DecimalForms {
    enum class Signs { none, minus, plus_or_minus };
    Signs signs = Signs::plus_or_minus;  // a leading sign
    bool exponent = true;                // "e" or "E", an optional sign and digits
    bool special_words = true;           // inf, infinity and nan in any letter case, after the sign
    bool nan_payload = false;            // also "nan(" letters, digits and "_" ")", as the C library reads it
    bool out_of_range_rounds = true;     // beyond the double range: infinity or zero with the sign; else refused
};

// The whole text as a decimal floating-point number in the given forms, correctly rounded. Nothing else may
// surround it (callers trim first). No hexadecimal forms.
std::optional<double> parse_decimal_number(std::string_view text, DecimalForms forms = {});
// The same straight into a float: correctly rounded, beyond the float range infinity or zero.
std::optional<float> parse_decimal_float(std::string_view text, DecimalForms forms = {});

// The shortest decimal text that reads back to the same value, in plain positional notation without an
// exponent ("2", "0.5", "0.0000001", "-0"); non-finite values read "NaN", "inf" and "-inf".
std::string format_plain_shortest(double value);
// The same, appended to `out`.
void append_plain_shortest(std::string& out, double value);

}  // namespace vantric
