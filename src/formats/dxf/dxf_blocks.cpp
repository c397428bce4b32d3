#include <algorithm>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "formats/dxf/dxf_conversion.h"

namespace vantric::formats::dxf {

using model::Vec3;
namespace {

constexpr double degrees_to_radians = 0.017453292519943295;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b ? std::numeric_limits<std::uint64_t>::max()
                                                                       : a * b;
}

// Gives back instances that an INSERT took and then did not expand.
void return_dxf_block_instances(DxfConversionContext& context, std::uint64_t count) {
    if (context.counting) return;
    if (DxfSharedBudgets* shared = context.shared) shared->block_instances.fetch_sub(count);
    context.block_instances -= count;
}

// The vertices that expanding `cells` array cells of the block would offer, counted on the first cell, whose
// transform `cell` holds: the cells differ only by a translation, which changes no vertex count. Within a
// count the cells add to it; otherwise a count that passes what the budget has left is the largest number,
// and nothing comes back when the cells' nested instances would run out of the block-instance budget, which
// then decides as the expansion goes.
std::optional<std::uint64_t> count_cells(const pdxf::Block& block, DxfConversionContext& context,
                                         const TransformStack& cell, const DxfInheritedStyle& style,
                                         std::uint64_t cells) {
    if (DxfExpansionCount* counting = context.counting) {
        const std::uint64_t vertices = counting->vertices, instances = counting->instances;
        convert_dxf_entities(block.entities, context, cell, style);
        if (cells > 1 && !counting->stopped()) {
            counting->vertices = saturating_add(counting->vertices, saturating_mul(counting->vertices - vertices, cells - 1));
            counting->instances =
                saturating_add(counting->instances, saturating_mul(counting->instances - instances, cells - 1));
            counting->over_vertices = counting->vertices > counting->vertex_limit;
            counting->over_instances = counting->instances > counting->instance_limit;
        }
        return counting->vertices;
    }
    DxfExpansionCount count;
    count.vertex_limit = dxf_vertices_left(context) / cells;
    count.instance_limit = dxf_block_instances_left(context) / cells;
    DxfConversionContext counter;
    counter.parent = &context.tables();
    counter.counting = &count;
    counter.active_block_names = context.active_block_names;
    convert_dxf_entities(block.entities, counter, cell, style);
    if (count.over_vertices) return std::numeric_limits<std::uint64_t>::max();
    if (count.over_instances) return std::nullopt;
    return count.vertices * cells;
}

}  // namespace

std::uint64_t dxf_block_instances_left(const DxfConversionContext& context) {
    const std::uint64_t used = context.shared ? context.shared->block_instances.load() : context.block_instances;
    return max_block_instances - std::min(used, max_block_instances);
}

// A block instance places the block's entities through
//     caller x OCS(extrusion) x translation(insertion) x rotation(rotation) x translation(cell offset)
//         x scale(sx, sy, sz) x translation(-base point)
// where the cell offset of an array (MINSERT) cell in column j and row i is (j x column spacing,
// i x row spacing, 0): the spacings are measured along the instance's rotated axes and are not scaled, the
// way DXF defines arrays.
bool take_dxf_block_instances(DxfConversionContext& context, std::uint64_t count) {
    if (DxfExpansionCount* counting = context.counting) {
        counting->instances = saturating_add(counting->instances, count);
        if (counting->instances > counting->instance_limit) counting->over_instances = true;
        return !counting->over_instances;
    }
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
    // The vertices of the whole expansion are counted before any of it is built: an array or a nest of
    // blocks that a small file describes can ask for far more than the budget holds, and building it up to
    // the budget would cost gigabytes for geometry the budget then cuts off anyway. An expansion that would
    // not fit is refused whole, as an over-budget curve is. Inside one that was counted and fits, every
    // nested expansion fits too and is not counted again.
    std::optional<std::uint64_t> vertices;
    if (!context.within_counted_expansion) {
        copy.push_back(placed * scaled);
        vertices = count_cells(block, context, copy, inner, rows * columns);
        copy.pop_back();
        if (context.counting || (vertices && !dxf_vertices_fit(context, *vertices))) {
            return_dxf_block_instances(context, rows * columns);
            context.active_block_names.pop_back();
            return;
        }
    }
    const bool within_counted = context.within_counted_expansion;
    context.within_counted_expansion = within_counted || vertices.has_value();
    for (std::uint64_t i = 0; i < rows; ++i) {
        for (std::uint64_t j = 0; j < columns; ++j) {
            Vec3 offset{static_cast<double>(j) * column_spacing, static_cast<double>(i) * row_spacing, 0.0};
            copy.push_back(placed * Mat4::translation(offset) * scaled);
            convert_dxf_entities(block.entities, context, copy, inner);
            copy.pop_back();
        }
    }
    context.within_counted_expansion = within_counted;
    context.active_block_names.pop_back();
}

}  // namespace vantric::formats::dxf
