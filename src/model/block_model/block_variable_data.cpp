/*
 * Interprets the text metadata of block variables and reads their values with checks. A declared
 * empty value is taken from two text fields, as a number or as a category code, and callers pass
 * it to the two tests that compare a value with it to within 1e-8. The range read looks up the
 * variable, checks type and bounds, and copies the values out.
 */
#include "model/block_model/block_variable_data.h"

#include <cmath>

#include "common/number_text.h"
#include "common/text.h"
#include "common/utf8_text.h"

namespace vantric::model::block_model {
namespace {

std::optional<double> first_number(const BlockVariable& variable) {
    // The default text is used whenever the first text does not parse, not just when it is blank.
    if (auto v = parse_decimal_number(trim_unicode_whitespace(variable.empty_value_text))) return v;
    return parse_decimal_number(trim_unicode_whitespace(variable.default_value_text));
}

std::optional<std::uint32_t> parse_code(std::string_view text) {
    // One plus sign is dropped, so "+12" gives 12, while "+" alone and "++1" give nothing.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit: value is at most 4294967295 when the next digit comes, so the
        // multiplication by ten cannot overflow 64 bits.
        if (value > 0xFFFF'FFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

bool is_numeric_block_type(std::string_view t) {
    return t == "int" || t == "short" || t == "float" || t == "double" || t == "longlong";
}

bool is_categorical_block_type(std::string_view t) { return t == "namedbyte" || t == "namedshort"; }

std::optional<double> block_variable_numeric_empty_value(const BlockVariable& variable) { return first_number(variable); }

std::optional<double> block_variable_empty_value(const BlockVariable& variable) {
    if (!is_categorical_block_type(variable.type_name)) return first_number(variable);
    std::string_view text = trim_unicode_whitespace(variable.empty_value_text);
    // Here the default text replaces a blank first text only. A non-blank text that is no code
    // stays and is matched against the labels.
    if (text.empty()) text = trim_unicode_whitespace(variable.default_value_text);
    if (const auto code = parse_code(text)) return static_cast<double>(*code);
    for (const auto& [code, label] : variable.category_labels)
        if (equals_ignoring_ascii_case(label, text)) return static_cast<double>(code);
    return std::nullopt;
}

bool is_missing_block_value(double v, std::optional<double> declared, bool categorical) {
    // Must come before the comparisons, which are false for NaN and would let it pass as a value.
    if (!std::isfinite(v)) return true;
    if (declared && std::fabs(v - *declared) < 1e-8) return true;
    if (!categorical && (std::fabs(v + 99.0) < 1e-8 || std::fabs(v + 999.0) < 1e-8)) return true;
    return false;
}

bool is_empty_block_value(double v, std::optional<double> empty_value) {
    if (!std::isfinite(v)) return true;
    if (std::fabs(v + 99.0) <= 1e-8 || std::fabs(v + 999.0) <= 1e-8) return true;
    // With no empty value declared, a finite value that got this far is not empty.
    return empty_value && std::fabs(v - *empty_value) <= 1e-8;
}

Result<std::vector<double>> read_block_variable_range(const BlockModelContent& model, std::string_view name,
                                                      std::uint64_t start, std::uint64_t end) {
    const BlockVariable* variable = model.find_variable(name);
    if (!variable) return fail("unknown block variable '{}'", name);
    if (!is_colorable_block_type(variable->type_name))
        return fail("variable '{}' is not {} ({})", name, "colour", variable->type_name);
    if (start > end || end > model.block_count)
        return fail("block variable '{}' requested invalid range {}..{}; model has {} blocks", name, start, end,
                    model.block_count);
    const SharedValues* values = model.find_values(name);
    if (!values || !*values) return fail("block variable '{}' has no value column", name);
    const ValueArray& array = **values;
    // A column shorter than the count breaks the store's invariant; read only what exists.
    const std::uint64_t stop = std::min<std::uint64_t>(end, array.size());
    // When the column is short, start can lie past its end. With 10 values and a request for
    // 12..20, first and stop both become 10 and the result is empty.
    const std::uint64_t first = std::min(start, stop);
    return std::vector<double>(array.begin() + static_cast<std::ptrdiff_t>(first),
                               array.begin() + static_cast<std::ptrdiff_t>(stop));
}

}  // namespace vantric::model::block_model
