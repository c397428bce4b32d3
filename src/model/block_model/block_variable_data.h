// The vocabulary of block-variable types, the declared empty value of a variable, the tests that decide
// whether a block value is missing, and the checked read of a range of a variable's values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "model/block_model/block_model.h"

namespace vantric::model::block_model {

// "int", "short", "float", "double", "longlong" (exact, case-sensitive).
bool is_numeric_block_type(std::string_view type_name);
// "namedbyte", "namedshort": the value is a category code.
bool is_categorical_block_type(std::string_view type_name);
inline bool is_colorable_block_type(std::string_view type_name) {
    return is_numeric_block_type(type_name) || is_categorical_block_type(type_name);
}

// The variable's declared empty value. Numeric (and other non-categorical) types: `empty_value_text`, else
// `default_value_text`, parsed as a decimal number (the store's "NaN" gives NaN, which matches nothing).
// Categorical types: the first non-blank of the two texts, read as an unsigned 32-bit code ("+12" too), or
// else matched against the category labels without regard to ASCII case.
std::optional<double> block_variable_empty_value(const BlockVariable& variable);
// The same as a numeric variable would read it: category labels are not consulted.
std::optional<double> block_variable_numeric_empty_value(const BlockVariable& variable);

// Missing for export and ore selection: not finite, within 1e-8 of the declared value, or (for
// non-categorical variables) within 1e-8 of the no-data values -99 and -999.
bool is_missing_block_value(double value, std::optional<double> declared, bool categorical);
// Empty for value ranges: not finite, within 1e-8 of -99, of -999 or of the empty value.
bool is_empty_block_value(double value, std::optional<double> empty_value);

// The values of blocks start..end-1 of the named variable, copied. Errors: "unknown block variable '{}'",
// "variable '{}' is not colour ({})", "block variable '{}' requested invalid range {}..{}; model has {}
// blocks", "block variable '{}' has no value column".
Result<std::vector<double>> read_block_variable_range(const BlockModelContent& model, std::string_view name,
                                                      std::uint64_t start, std::uint64_t end);

}  // namespace vantric::model::block_model
