/*
 * Imports one OMF block model element as a record ready for display. import_omf_block_model works
 * out the cell counts and axis planes, expands sub-blocks into boxes if there are any, and reads
 * the attribute columns in the same block order. It then places the model in the world, and the
 * style metadata settles variable types, the active variable, colours and visibility. The order
 * matters: later steps read what earlier ones put into the content, and the finished parts are
 * moved into the record only at the end. A model with no blocks is skipped with a warning.
 */
#include "formats/omf_project/block_model_import.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "common/huge_pages.h"
#include "formats/omf_project/attribute_colors.h"
#include "formats/omf_project/metadata_records.h"
#include "model/block_model/block_variable_data.h"
#include "model/block_model/block_variable_decode.h"
#include "model/block_model/world_bounds.h"

namespace vantric::formats::omf_project {

namespace bm = model::block_model;

namespace {

constexpr std::array<float, 4> default_block_model_color{0.72f, 0.72f, 0.75f, 1.0f};

// No value means the flag is absent or not a boolean, so the caller chooses the default.
std::optional<bool> style_flag(const std::optional<Json>& style, const char* member) {
    if (!style || !style->is_object()) return std::nullopt;
    auto it = style->find(member);
    if (it == style->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// The planes of each axis: computed for a regular grid, the running sums of the spacings for a tensor grid
// (whose spacings the reader checks to be above zero; their count is bounded by the array's bytes).
Result<GridPlanes> grid_planes(const omf::Reader& reader, const omf::Grid3& grid) {
    if (const auto* regular = std::get_if<omf::Grid3Regular>(&grid))
        return GridPlanes{AxisPlanes::regular(regular->size[0], regular->count[0]),
                          AxisPlanes::regular(regular->size[1], regular->count[1]),
                          AxisPlanes::regular(regular->size[2], regular->count[2])};
    const auto& tensor = std::get<omf::Grid3Tensor>(grid);
    const std::array<const omf::Array*, 3> arrays{&tensor.u, &tensor.v, &tensor.w};
    std::array<std::vector<double>, 3> offsets;
    for (std::size_t a = 0; a < 3; ++a) {
        // The stored item count is checked before the spacings are read, so an excessive one is
        // refused before that work starts.
        VANTRIC_TRY(check_import_count("grid cells", arrays[a]->item_count));
        offsets[a] = grid_line_offsets(VANTRIC_TRY(reader.read_scalars(*arrays[a], true)));
    }
    return GridPlanes{AxisPlanes::listed(std::move(offsets[0])), AxisPlanes::listed(std::move(offsets[1])),
                      AxisPlanes::listed(std::move(offsets[2]))};
}

// Flattens a parent cell with the first axis running fastest: (p2 * n1 + p1) * n0 + p0. With
// counts 4, 3, 2 the parent 1, 2, 1 gives (1 * 3 + 2) * 4 + 1 = 21. The result indexes the
// per-parent attribute values, so it must follow their order. Each step is checked for overflow.
Result<std::uint64_t> parent_index(const std::array<std::uint32_t, 3>& parent, const std::array<std::uint64_t, 3>& counts) {
    std::uint64_t index = 0;
    if (__builtin_mul_overflow(std::uint64_t{parent[2]}, counts[1], &index) ||
        __builtin_add_overflow(index, std::uint64_t{parent[1]}, &index) ||
        __builtin_mul_overflow(index, counts[0], &index) || __builtin_add_overflow(index, std::uint64_t{parent[0]}, &index))
        return fail("OMF block parent index overflows");
    return index;
}

// The two lists run in parallel: entry i of both belongs to sub-block row i.
struct Blocks {
    std::vector<bm::BlockBox> boxes;
    std::vector<std::uint64_t> parents;  // one per box when the model has sub-blocks
};

// The boxes of a model's sub-blocks, with their parent cells.
Result<Blocks> make_blocks(const omf::Reader& reader, const omf::BlockModel& geometry,
                           const std::array<std::uint64_t, 3>& counts, const GridPlanes& planes) {
    // Only models with sub-blocks come here: a grid alone stays a grid.
    Blocks blocks;
    const std::array<std::uint32_t, 3> parent_counts{static_cast<std::uint32_t>(counts[0]),
                                                     static_cast<std::uint32_t>(counts[1]),
                                                     static_cast<std::uint32_t>(counts[2])};
    // One box and parent index per sub-block row, on the data-parallel pool; the first failing row (in row
    // order) gives the error, as a reading in order would.
    auto convert = [&](std::size_t n, auto&& fractions) -> Status {
        // Both lists get their full size first, so each row writes its own elements and the
        // threads need no lock. `fractions` is called from several threads at once and must not
        // change shared state.
        resize_with_huge_pages(blocks.boxes, n);
        resize_with_huge_pages(blocks.parents, n);
        // n means that no row has failed, as valid rows end at n - 1.
        std::atomic<std::size_t> first_bad{n};
        auto one = [&](std::size_t i) -> Status {
            const auto [parent, lo, hi] = fractions(i);
            blocks.boxes[i] = VANTRIC_TRY(box_in_parent_cell(parent, lo, hi, planes));
            blocks.parents[i] = VANTRIC_TRY(parent_index(parent, counts));
            return {};
        };
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i < range.end(); ++i) {
                if (one(i)) continue;
                // Lowers first_bad to i unless a smaller row is already there. A failed exchange
                // reloads `seen`, and the loop ends once i is no longer smaller.
                std::size_t seen = first_bad.load();
                while (i < seen && !first_bad.compare_exchange_weak(seen, i)) {}
                // Later rows of this range cannot lower the minimum, so the range stops. Other
                // ranges go on: if rows 20000 and 40000 fail in different ranges, 20000 remains
                // whichever finishes first.
                return;
            }
        });
        // Only the row number was kept, so the row is converted again to produce its error.
        if (first_bad.load() < n) return one(first_bad.load());
        return {};
    };
    using Fractions = std::tuple<std::array<std::uint32_t, 3>, std::array<double, 3>, std::array<double, 3>>;
    if (const auto* regular = std::get_if<omf::RegularSubblocks>(&*geometry.subblocks)) {
        VANTRIC_TRY(check_import_count("regular sub-blocks", regular->subblocks.item_count));
        auto rows = VANTRIC_TRY(reader.read_regular_subblocks(regular->subblocks, parent_counts, *regular));
        VANTRIC_TRY(convert(rows.size(), [&](std::size_t i) {
            const auto& row = rows[i];
            Fractions f{row.parent, {}, {}};
            for (std::size_t a = 0; a < 3; ++a) {
                // Regular corners count steps within the parent cell; dividing by the steps per
                // axis gives fractions. With 4 steps, corners 1 and 3 become 0.25 and 0.75.
                std::get<1>(f)[a] = static_cast<double>(row.corner_min[a]) / static_cast<double>(regular->count[a]);
                std::get<2>(f)[a] = static_cast<double>(row.corner_max[a]) / static_cast<double>(regular->count[a]);
            }
            return f;
        }));
        return blocks;
    }
    // Free-form corners are used as fractions of the parent cell as they stand, without a
    // division.
    const auto& freeform = std::get<omf::FreeformSubblocks>(*geometry.subblocks);
    VANTRIC_TRY(check_import_count("free-form sub-blocks", freeform.subblocks.item_count));
    auto rows = VANTRIC_TRY(reader.read_freeform_subblocks(freeform.subblocks, parent_counts));
    VANTRIC_TRY(convert(rows.size(), [&](std::size_t i) { return Fractions{rows[i].parent, rows[i].corner_min, rows[i].corner_max}; }));
    return blocks;
}

}  // namespace

// Wraps plain plane lists and hands over to the GridPlanes overload, so both share one
// calculation.
Result<bm::BlockBox> box_in_parent_cell(const std::array<std::uint32_t, 3>& parent, const std::array<double, 3>& fraction_min,
                                        const std::array<double, 3>& fraction_max,
                                        const std::array<std::vector<double>, 3>& planes) {
    return box_in_parent_cell(parent, fraction_min, fraction_max,
                              GridPlanes{AxisPlanes::listed(planes[0]), AxisPlanes::listed(planes[1]), AxisPlanes::listed(planes[2])});
}

// Places a sub-block by interpolating between the two planes of its parent cell on each axis. The
// box is in the grid's own coordinates; origin and axis directions are applied through the model
// content.
Result<bm::BlockBox> box_in_parent_cell(const std::array<std::uint32_t, 3>& parent, const std::array<double, 3>& fraction_min,
                                        const std::array<double, 3>& fraction_max, const GridPlanes& planes) {
    bm::BlockBox box;
    for (std::size_t a = 0; a < 3; ++a) {
        const std::uint64_t p = parent[a];
        // Checked first because the next line reads plane p + 1, which exists only for p below the
        // cell count.
        if (p >= planes[a].cells()) return fail("OMF sub-block parent is out of range");
        const double low = planes[a].at(p), size = planes[a].at(p + 1) - low;
        // A cell from 10 to 14 with fractions 0.25 and 0.75 gives a box from 11 to 13.
        box.min[a] = low + fraction_min[a] * size;
        box.max[a] = low + fraction_max[a] * size;
    }
    return box;
}

// The name is returned as stored; whether the model has such a variable is for the caller to
// check.
std::optional<std::string> read_block_model_active_variable(const std::optional<Json>& style) {
    if (!style || !style->is_object()) return std::nullopt;
    auto it = style->find("active_color_variable");
    if (it == style->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bm::BlockModelSlice> read_block_model_slice(const std::optional<Json>& style) {
    if (!style || !style->is_object()) return std::nullopt;
    auto it = style->find("slice");
    if (it == style->end()) return std::nullopt;
    // A slice record that cannot be read counts as no slice and does not fail the import.
    auto slice = read_block_model_slice_record(*it);
    if (!slice) return std::nullopt;
    return *slice;
}

// Changes variables the model already has, matched by name; records for other names are ignored.
// Each member is applied on its own, so a refused type does not stop the default value, empty
// value or hidden flag.
void apply_block_variable_records(std::vector<bm::BlockVariable>& variables, const std::optional<Json>& style) {
    if (!style || !style->is_object()) return;
    auto records = style->find("variables");
    if (records == style->end() || !records->is_object()) return;
    for (auto& variable : variables) {
        auto it = records->find(variable.name);
        if (it == records->end() || !it->is_object()) continue;
        const Json& record = *it;
        // Points at the string inside the record, which must outlive the use, or gives null when
        // the member is absent or not text.
        auto text = [&](const char* key) -> const std::string* {
            auto member = record.find(key);
            return member != record.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
        };
        // A type is taken only when it keeps the column's kind: a category column stays one.
        if (const auto* type = text("type");
            type && bm::is_colorable_block_type(*type) &&
            bm::is_categorical_block_type(*type) == bm::is_categorical_block_type(variable.type_name))
            variable.type_name = *type;
        if (const auto* value = text("default_value")) variable.default_value_text = *value;
        if (const auto* value = text("empty_value")) variable.empty_value_text = *value;
        if (auto hidden = record.find("hidden"); hidden != record.end() && hidden->is_boolean()) variable.hidden = hidden->get<bool>();
    }
}

// A name passed in is kept without a look at its hidden flag; the search for a variable that is
// not hidden runs when there is none.
std::optional<std::string> first_colorable_variable_name(std::optional<std::string> name,
                                                          const std::vector<bm::BlockVariable>& variables) {
    if (name) return name;
    for (const auto* variable : bm::list_colorable_block_variables(variables))
        if (!variable->hidden) return variable->name;
    return std::nullopt;
}

std::array<float, 4> element_color_or_default(const std::optional<omf::Rgba8>& color) {
    return color ? srgb8_to_linear(*color) : default_block_model_color;
}

Status import_omf_block_model(OmfImportContext& context, const omf::Element& element, const omf::BlockModel& geometry) {
    const auto& reader = *context.reader;
    std::array<std::uint64_t, 3> counts{};
    if (const auto* regular = std::get_if<omf::Grid3Regular>(&geometry.grid)) {
        for (std::size_t a = 0; a < 3; ++a) counts[a] = regular->count[a];
    } else {
        const auto& tensor = std::get<omf::Grid3Tensor>(geometry.grid);
        counts = {tensor.u.item_count, tensor.v.item_count, tensor.w.item_count};
    }
    // Stays 0 for a model with sub-blocks, whose block count is the number of sub-block rows and
    // not the product of the grid counts.
    std::uint64_t total = 0;
    if (!geometry.subblocks) {
        if (__builtin_mul_overflow(counts[0], counts[1], &total) || __builtin_mul_overflow(total, counts[2], &total))
            return fail("OMF block count overflows");
        VANTRIC_TRY(check_import_count("blocks", total));
    }
    const auto planes = VANTRIC_TRY(grid_planes(reader, geometry.grid));
    // A grid without sub-blocks stays a grid: its counts come from the index (a regular grid) or from the
    // spacings' arrays (a tensor grid) alone, so nothing is made per block here; what is held per block comes
    // from the attribute arrays actually stored.
    const auto* regular = std::get_if<omf::Grid3Regular>(&geometry.grid);
    Blocks blocks;
    std::uint64_t block_count = total;
    if (geometry.subblocks) {
        blocks = VANTRIC_TRY(make_blocks(reader, geometry, counts, planes));
        // Taken now because the boxes are moved into the layout further down, after which the list
        // can no longer tell the count.
        block_count = blocks.boxes.size();
    }
    // Returns success with a warning, so an empty model is not treated as a failed import.
    if (block_count == 0) {
        context.result.warnings.push_back(fmt::format("Skipped empty OMF block model '{}'", element.name));
        return {};
    }

    // The parent list tells the column reader both that there are sub-blocks and which parent
    // value each one takes.
    auto columns = VANTRIC_TRY(read_block_model_columns(reader, element.attributes,
                                                        geometry.subblocks ? &blocks.parents : nullptr));
    blocks.parents = {};
    const bm::Xyz extent{planes[0].extent(), planes[1].extent(), planes[2].extent()};
    // Created at a zero origin with the grid's extent along its own axes; the real placement is
    // filled in just below.
    auto content = VANTRIC_TRY(bm::create_in_memory_block_model(block_count, {0, 0, 0}, extent, std::move(columns)));

    const auto& orient = geometry.orient;
    // The element's origin is relative to the project's: 100 in the element and 500000 in the
    // context give 500100.
    for (std::size_t a = 0; a < 3; ++a) content.origin[a] = orient.origin[a] + context.origin[a];
    content.axis_u = orient.u;
    content.axis_v = orient.v;
    content.axis_w = orient.w;
    // Checked after the addition, so a sum that overflowed to infinity is caught as well.
    for (const auto* vector : {&content.origin, &content.axis_u, &content.axis_v, &content.axis_w})
        for (double x : *vector)
            if (!std::isfinite(x)) return fail("block-model transform contains non-finite values");

    ImportedBlockModel out;
    auto& record = out.record;
    bm::BlockGeometry layout;
    if (geometry.subblocks) {
        layout.layout = bm::FreeFormBlocks{std::move(blocks.boxes)};
    } else if (regular) {
        // The corner is zero because the origin is already in the content; putting it here too
        // would shift the model twice.
        layout.layout = bm::RegularBlocks{{0, 0, 0}, regular->size, counts, block_count};
    } else {
        bm::TensorBlocks tensor{{}, counts, block_count};
        // Runs up to and including cells(), since n cells have n + 1 planes: 3 cells need planes 0
        // to 3.
        for (std::size_t a = 0; a < 3; ++a)
            for (std::uint64_t k = 0; k <= planes[a].cells(); ++k) tensor.planes[a].push_back(planes[a].at(k));
        layout.layout = std::move(tensor);
    }
    auto shared_geometry = std::make_shared<const bm::BlockGeometry>(std::move(layout));
    auto renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(block_count));
    // Sub-blocks may still line up as a regular grid. When one is found, it is used for counting
    // the exposed blocks here and for the reported dimensions below.
    record.grid = bm::detect_regular_grid_in_free_form_blocks(*shared_geometry);
    record.exposed_block_count = record.grid ? bm::count_exposed_blocks(*shared_geometry, *renderable, *record.grid)
                                             : bm::count_exposed_free_form_blocks(*shared_geometry, *renderable);
    // Needs the origin and axes set above. Finite inputs can still overflow in the calculation, so
    // the bounds are kept only if all six numbers are finite.
    if (auto bounds = bm::block_model_world_bounds(content, *shared_geometry, *renderable)) {
        bool finite = true;
        for (std::size_t a = 0; a < 3; ++a) finite = finite && std::isfinite(bounds->min[a]) && std::isfinite(bounds->max[a]);
        if (finite) record.world_bounds = *bounds;
    }

    const auto style = metadata_value(element.metadata, "vantric:style");
    // Must come before the variable is chosen, decoded and coloured: the records can hide a
    // variable and change its type or its empty value.
    apply_block_variable_records(content.variables, style);
    auto active = read_block_model_active_variable(style);
    // A stored name without a matching variable is dropped, so the next step picks the first
    // colourable variable that is not hidden.
    if (active && !content.find_variable(*active)) active.reset();
    record.active_color_variable = first_colorable_variable_name(std::move(active), content.variables);
    record.decode_cache = bm::decode_block_variable(
        content, *renderable,
        record.active_color_variable ? std::optional<std::string_view>(*record.active_color_variable) : std::nullopt);
    // The active variable is passed because a style with a single colour map does not say which
    // variable it belongs to.
    record.color_maps = import_omf_attribute_colors(reader, element.attributes, content, *renderable, style,
                                                     record.active_color_variable, context.result.color_map_warnings);
    // Both flags are true unless the style holds a boolean that says otherwise.
    record.visible = style_flag(style, "visible").value_or(true);
    record.hide_empty_color_values = style_flag(style, "hide_empty_color_values").value_or(true);
    std::optional<std::array<float, 4>> styled_color;
    if (style && style->is_object()) styled_color = style_rgba(*style, "color");
    // The style's colour wins, then the element's own, then the default grey.
    record.color = styled_color.value_or(element_color_or_default(element.color));
    record.clip_box = read_block_model_slice(style);

    out.stored_id = read_element_id_metadata(element.metadata);
    record.header = model::build_dataset_header(read_element_source_filename(element.metadata),
                                                read_element_source_format(element.metadata));
    // Set before the source path, which is built from this name.
    record.name = read_element_name_metadata(element);
    out.source_path = omf_dataset_source(context.file_name, record.name, "csv");
    // Reads the geometry and the content, so it has to run before the moves below empty both.
    content.dimensions = bm::reported_grid_dimensions(*shared_geometry, record.grid, content.block_count);
    record.content = std::move(content);
    record.geometry = std::move(shared_geometry);
    record.renderable = std::move(renderable);
    // Reached only when each step before has succeeded, so a failed import leaves no partial model
    // in the result.
    context.result.block_models.push_back(std::move(out));
    return {};
}

}  // namespace vantric::formats::omf_project
