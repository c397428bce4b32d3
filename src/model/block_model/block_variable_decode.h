// Decoding a block variable for colouring: its shared values, the value range colour maps are normalised
// over (empty values left out) and, for categories, the number of renderable blocks per code.
//
// These functions touch only their inputs and run on any thread; the arrays they return are shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/block_model/block_model.h"
#include "model/block_model/color_transfer_function.h"

namespace vantric::model::block_model {

struct CategoryCounts {
    std::map<std::uint32_t, std::uint64_t> counts;  // renderable blocks per code
    std::uint64_t total = 0;                        // renderable blocks with any code
    friend bool operator==(const CategoryCounts&, const CategoryCounts&) = default;
};

struct BlockVariableDecode {
    std::optional<ValueRange> range;  // absent when no value counts
    std::string name;
    SharedValues values;  // null when none could be obtained
    std::shared_ptr<const CategoryCounts> category_counts;  // categorical variables with values
};

// The range of the renderable values that are not empty, or none.
std::optional<ValueRange> block_variable_range(const ValueArray& values, const RenderableBlocks& renderable,
                                               std::optional<double> empty_value);

// Counts of whole codes 0..4294967295 among the renderable values.
std::shared_ptr<const CategoryCounts> count_block_categories(const ValueArray& values,
                                                             const RenderableBlocks& renderable);

// (smallest code, largest code) of a categorical variable with categories.
std::optional<ValueRange> categorical_code_range(const BlockVariable& variable);

// The decode of the named variable; no name gives the empty cache content (none).
std::optional<BlockVariableDecode> decode_block_variable(const BlockModelContent& content,
                                                         const RenderableBlocks& renderable,
                                                         std::optional<std::string_view> name);

struct InitialColorVariable {
    std::optional<std::string> name;
    std::optional<BlockVariableDecode> decode;
};

// The first colour variable of a newly loaded model: the first visible numeric variable that has a range,
// else the first visible categorical variable.
InitialColorVariable choose_initial_color_variable(const BlockModelContent& content,
                                                     const RenderableBlocks& renderable);

// "(min - max)" with as many decimals (0 to 4) as the finer of the two needs.
std::string format_range_label(double min, double max);

}  // namespace vantric::model::block_model
