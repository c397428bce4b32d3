/*
 * Turns the attributes of an OMF block model into columns with one value per block.
 * read_block_model_columns picks the attributes by location, reads numbers directly and categories
 * as numeric codes with a label and colour table, and spreads values given per parent cell over
 * the sub-blocks. The parent index list ties the steps together: it is null for a model without
 * sub-blocks, and otherwise its order is the block order of the spread columns.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "formats/omf_project/block_model_import.h"

namespace vantric::formats::omf_project {

namespace bm = model::block_model;

namespace {

// Compared as a whole with the attribute's name; another spelling would make read_category_codes
// fall back to positions.
constexpr std::string_view code_attribute_name = "Vantric category code";

// The codes stored with the categories, or their positions when those are unusable in any way.
Result<std::vector<std::uint32_t>> read_category_codes(const omf::Reader& reader, const omf::CategoryData& data,
                                                       std::size_t category_count) {
    // Positions are filled in first, so that each fallback below can simply return them.
    std::vector<std::uint32_t> codes(category_count);
    for (std::size_t p = 0; p < category_count; ++p) codes[p] = static_cast<std::uint32_t>(p);
    auto sub = std::find_if(data.attributes.begin(), data.attributes.end(), [](const omf::Attribute& a) {
        return a.name == code_attribute_name && a.location == omf::Location::Categories;
    });
    if (sub == data.attributes.end()) return codes;
    const auto* numbers = std::get_if<omf::NumberData>(&sub->data);
    if (!numbers) return codes;
    // A failed read is passed on as an error, unlike unsuitable values, which lead to the
    // fallback.
    auto values = VANTRIC_TRY(read_omf_number_values(reader, numbers->values));
    if (values.size() != category_count) return codes;
    std::vector<std::uint32_t> stored(category_count);
    for (std::size_t p = 0; p < category_count; ++p) {
        const auto& v = values[p];
        // Whole numbers from 0 to 4294967295 pass, which also keeps the cast below defined. One
        // missing, fractional or negative value rejects the full list, so stored codes and
        // positions are not mixed.
        if (!v || !std::isfinite(*v) || std::trunc(*v) != *v || *v < 0 || *v > 4294967295.0) return codes;
        stored[p] = static_cast<std::uint32_t>(*v);
    }
    return stored;
}

Result<bm::BlockModelResource> read_category_column(const omf::Reader& reader, const omf::Attribute& attribute,
                                                    const omf::CategoryData& data) {
    auto names = VANTRIC_TRY(reader.read_names(data.names));
    const auto codes = VANTRIC_TRY(read_category_codes(reader, data, names.size()));
    std::vector<omf::Rgba8> gradient;
    if (data.gradient) gradient = VANTRIC_TRY(reader.read_gradient(*data.gradient));

    // Sorted stably by code, so that a code given twice keeps its last name and colour.
    std::vector<std::size_t> order(names.size());
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    // Codes 7, 3, 7 give the order 1, 0, 2; category 2 is then inserted after category 0 and its
    // name stands for code 7.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return codes[a] < codes[b]; });
    bm::BlockModelResource column{bm::ResourceKind::Categorical, attribute.name, nullptr, {}, {}};
    for (std::size_t p : order) {
        column.category_labels.insert_or_assign(codes[p], names[p]);
        // A gradient shorter than the names leaves the remaining categories without a colour from
        // here.
        if (p < gradient.size()) column.category_colors.insert_or_assign(codes[p], srgb8_to_linear(gradient[p]));
    }

    // Indices past the names are no category rather than an error.
    auto indices = VANTRIC_TRY(reader.read_indices(data.values, std::numeric_limits<std::uint64_t>::max()));
    // Blocks start as NaN and keep it when their index is missing or past the names.
    std::vector<double> values(indices.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] && *indices[i] < names.size()) values[i] = static_cast<double>(codes[*indices[i]]);
    column.values = std::make_shared<const bm::ValueArray>(std::move(values));
    return column;
}

}  // namespace

// Repeats each parent's value for its sub-blocks: values 5, 8 with parents 0, 0, 1 become 5, 5, 8.
// A null list means one value per block already, and the values go back unchanged.
Result<std::vector<double>> expand_parent_values(std::vector<double> values, const std::vector<std::uint64_t>* parent_indices) {
    if (!parent_indices) return values;
    std::vector<double> expanded;
    expanded.reserve(parent_indices->size());
    for (std::uint64_t parent : *parent_indices) {
        if (parent >= values.size()) return fail("OMF parent-block attribute is missing value {}", parent);
        expanded.push_back(values[parent]);
    }
    return expanded;
}

// Columns keep the order of the attributes. Attributes at other locations, or holding neither
// numbers nor categories, give no column and no error.
Result<std::vector<bm::BlockModelResource>> read_block_model_columns(const omf::Reader& reader,
                                                                     const std::vector<omf::Attribute>& attributes,
                                                                     const std::vector<std::uint64_t>* parent_indices) {
    std::vector<bm::BlockModelResource> columns;
    for (const auto& attribute : attributes) {
        // Primitives are the parent cells when there are sub-blocks and the blocks themselves when
        // there are none; in the latter case parent_indices is null and nothing is spread.
        const bool on_parents = attribute.location == omf::Location::Primitives;
        const bool on_subblocks = parent_indices && attribute.location == omf::Location::Subblocks;
        if (!on_parents && !on_subblocks) continue;
        // Parent values are spread onto the sub-blocks; values on the blocks themselves are taken as they are.
        const std::vector<std::uint64_t>* spread = on_parents ? parent_indices : nullptr;
        if (const auto* number = std::get_if<omf::NumberData>(&attribute.data)) {
            // Read once, a missing value as NaN, into the list the column keeps.
            auto values = VANTRIC_TRY(read_omf_number_column(reader, number->values));
            auto placed = VANTRIC_TRY(expand_parent_values(std::move(values), spread));
            columns.push_back({bm::ResourceKind::Numeric, attribute.name,
                               std::make_shared<const bm::ValueArray>(std::move(placed)), {}, {}});
        } else if (const auto* category = std::get_if<omf::CategoryData>(&attribute.data)) {
            auto column = VANTRIC_TRY(read_category_column(reader, attribute, *category));
            if (spread) {
                // The column's array is const and shared, so a new one replaces it. Labels and
                // colours need no change, being keyed by code and not by block.
                auto placed = VANTRIC_TRY(expand_parent_values(*column.values, spread));
                column.values = std::make_shared<const bm::ValueArray>(std::move(placed));
            }
            columns.push_back(std::move(column));
        }
    }
    return columns;
}

}  // namespace vantric::formats::omf_project
