#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "formats/dxf/dxf_conversion.h"

namespace vantric::formats::dxf {

using model::Vec3;
namespace {

constexpr double degrees_to_radians = 0.017453292519943295;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// A block instance places the block's entities through
//     caller x OCS(extrusion) x translation(insertion) x rotation(rotation) x translation(cell offset)
//         x scale(sx, sy, sz) x translation(-base point)
// where the cell offset of an array (MINSERT) cell in column j and row i is (j x column spacing,
// i x row spacing, 0): the spacings are measured along the instance's rotated axes and are not scaled, the
// way DXF defines arrays.
bool take_dxf_block_instances(DxfConversionContext& context, std::uint64_t count) {
    if (DxfSharedBudgets* shared = context.shared) {
        // Counted across the runs; reaching the budget hands the decision to the conversion in order.
        std::uint64_t before = shared->block_instances.fetch_add(count);
        if (saturating_add(before, count) > max_block_instances) {
            shared->reached = true;
            return false;
        }
        context.block_instances += count;
        return true;
    }
    std::uint64_t total = saturating_add(context.block_instances, count);
    if (total > max_block_instances) {
        warn_budget_once(context, "block-instance", max_block_instances);
        return false;
    }
    context.block_instances = total;
    return true;
}

void expand_dxf_insert(const pdxf::Entity& insert, DxfConversionContext& context, const TransformStack& stack,
                       const DxfInheritedStyle& style) {
    std::string name(insert.text(2));
    const auto& blocks = context.tables().blocks;
    auto found = blocks.find(name);
    if (found == blocks.end()) {
        context.warning(fmt::format("DXF INSERT references unknown block '{}'", name));
        return;
    }
    if (context.active_block_names.size() >= max_block_depth) {
        context.warning(fmt::format("DXF block nesting exceeds maximum depth ({}), skipping '{}'", max_block_depth, name));
        return;
    }
    if (std::find(context.active_block_names.begin(), context.active_block_names.end(), name) !=
        context.active_block_names.end()) {
        context.warning(fmt::format("DXF circular block reference detected: '{}'", name));
        return;
    }
    std::int64_t column_count = insert.integer(70, 1);
    std::int64_t row_count = insert.integer(71, 1);
    std::uint64_t columns = column_count >= 2 ? static_cast<std::uint64_t>(column_count) : 1;
    std::uint64_t rows = row_count >= 2 ? static_cast<std::uint64_t>(row_count) : 1;
    if (!take_dxf_block_instances(context, rows * columns)) return;

    DxfInheritedStyle inner;
    std::string_view layer = insert.text(8, "0");
    inner.layer_name = layer == "0" ? style.layer_name : std::optional<std::string>(std::string(layer));
    std::int64_t color = insert.integer(62, 256);
    inner.color_index = (color >= 1 && color <= 255) ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(color))
                                                     : style.color_index;

    const pdxf::Block& block = *found->second;
    context.active_block_names.push_back(name);
    const Mat4 placed = current_transform(stack) * ocs_from_extrusion(dxf_point(insert, 210, {0, 0, 1})) *
                        Mat4::translation(dxf_point(insert, 10)) *
                        Mat4::rotation_z(insert.real(50) * degrees_to_radians);
    const Mat4 scaled = Mat4::scale(insert.real(41, 1.0), insert.real(42, 1.0), insert.real(43, 1.0)) *
                        Mat4::translation({-block.base_point.x, -block.base_point.y, -block.base_point.z});
    const double column_spacing = insert.real(44);
    const double row_spacing = insert.real(45);
    TransformStack copy = stack;
    for (std::uint64_t i = 0; i < rows; ++i) {
        for (std::uint64_t j = 0; j < columns; ++j) {
            Vec3 offset{static_cast<double>(j) * column_spacing, static_cast<double>(i) * row_spacing, 0.0};
            copy.push_back(placed * Mat4::translation(offset) * scaled);
            convert_dxf_entities(block.entities, context, copy, inner);
            copy.pop_back();
        }
    }
    context.active_block_names.pop_back();
}

}  // namespace vantric::formats::dxf
