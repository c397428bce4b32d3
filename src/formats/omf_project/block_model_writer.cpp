#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "formats/omf_project/column_sources.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_writing.h"
#include "model/block_model/block_variable_data.h"

namespace vantric::formats::omf_project {

namespace bm = model::block_model;
namespace parquet = platform::parquet;

namespace {

constexpr std::string_view code_column_name = "Vantric category code";

// The renderable rows of a model: its list, or every block when it has none.
struct Rows {
    const bm::RenderableBlocks* list = nullptr;
    std::uint64_t all = 0;

    std::uint64_t size() const { return list ? list->size() : all; }
    std::uint64_t at(std::uint64_t k) const { return list ? list->at(k) : k; }
};

// The fraction of the extent that a local coordinate lies at, clamped to 0..1, chosen so that reading it back
// (fraction times extent) gives the coordinate exactly whenever a neighbouring double does: a file read and
// written again then holds the same fractions.
double exact_fraction(double offset, double extent) {
    double f = offset / extent;
    if (std::isnan(f)) return 0.0;
    f = std::clamp(f, 0.0, 1.0);
    if (f * extent == offset) return f;
    for (double candidate : {std::nextafter(f, 0.0), std::nextafter(f, 1.0)})
        if (candidate * extent == offset) return candidate;
    return f;
}

// Streams the free-form sub-blocks of the rows, each the block's local box as fractions of the one parent.
class SubblockSource final : public ColumnSource {
public:
    SubblockSource(const bm::BlockGeometry& geometry, Rows rows, const bm::Xyz& min, const bm::Xyz& extent)
        : geometry_(geometry), rows_(rows), min_(min), extent_(extent) {}

    std::uint64_t fill_batch(std::uint64_t max_rows) override {
        const std::uint64_t end = std::min(rows_.size(), cursor_ + max_rows);
        const std::uint64_t n = end - cursor_;
        for (auto& column : corners_) column.clear();
        for (; cursor_ < end; ++cursor_) {
            // Every box was found before anything was written.
            const bm::BlockBox box = *bm::block_local_box(geometry_, rows_.at(cursor_));
            for (std::size_t a = 0; a < 3; ++a) {
                corners_[a].push_back(exact_fraction(box.min[a] - min_[a], extent_[a]));
                corners_[3 + a].push_back(exact_fraction(box.max[a] - min_[a], extent_[a]));
            }
        }
        return n;
    }
    Status write_batch(parquet::FileWriter& file) override {
        parents_.assign(corners_[0].size(), 0);
        for (std::size_t c = 0; c < 3; ++c) VANTRIC_TRY(file.column(c).write_int32(parents_));
        for (std::size_t c = 0; c < 6; ++c) VANTRIC_TRY(file.column(3 + c).write_double(corners_[c]));
        return {};
    }

private:
    const bm::BlockGeometry& geometry_;
    Rows rows_;
    bm::Xyz min_, extent_;
    std::uint64_t cursor_ = 0;
    std::array<std::vector<double>, 6> corners_;
    std::vector<std::int32_t> parents_;
};

// The values of one variable over the rows; null where a value is not finite or the column ends early.
class RowNumberSource final : public ColumnSource {
public:
    RowNumberSource(const bm::ValueArray& values, Rows rows) : values_(values), rows_(rows) {}
    std::uint64_t fill_batch(std::uint64_t max_rows) override {
        const std::uint64_t end = std::min(rows_.size(), cursor_ + max_rows);
        const std::uint64_t n = end - cursor_;
        buffer_.clear();
        present_.clear();
        for (; cursor_ < end; ++cursor_) {
            const std::uint64_t i = rows_.at(cursor_);
            const bool present = i < values_.size() && std::isfinite(values_[i]);
            present_.push_back(present ? 1 : 0);
            if (present) buffer_.push_back(values_[i]);
        }
        return n;
    }
    Status write_batch(parquet::FileWriter& file) override { return file.column(0).write_double(buffer_, present_); }

private:
    const bm::ValueArray& values_;
    Rows rows_;
    std::uint64_t cursor_ = 0;
    std::vector<double> buffer_;
    std::vector<std::int16_t> present_;
};

// Each row's category position among the sorted codes; null for a value that is no listed code.
class RowIndexSource final : public ColumnSource {
public:
    RowIndexSource(const bm::ValueArray& values, Rows rows, const std::vector<std::uint32_t>& codes)
        : values_(values), rows_(rows), codes_(codes) {}
    std::uint64_t fill_batch(std::uint64_t max_rows) override {
        const std::uint64_t end = std::min(rows_.size(), cursor_ + max_rows);
        const std::uint64_t n = end - cursor_;
        buffer_.clear();
        present_.clear();
        for (; cursor_ < end; ++cursor_) {
            const std::uint64_t i = rows_.at(cursor_);
            auto position = i < values_.size() ? position_of(values_[i]) : std::nullopt;
            present_.push_back(position ? 1 : 0);
            if (!position) continue;
            buffer_.push_back(static_cast<std::int32_t>(*position));
            max_ = std::max<std::uint64_t>(max_.value_or(0), *position);
        }
        return n;
    }
    Status write_batch(parquet::FileWriter& file) override { return file.column(0).write_int32(buffer_, present_); }
    std::optional<std::uint64_t> max_index() const override { return max_; }

private:
    std::optional<std::uint32_t> position_of(double v) const {
        // Negative zero is zero; anything not a whole number from 0 to 2^32 - 1 is no code.
        if (!std::isfinite(v) || v < 0 || v > 4294967295.0 || std::trunc(v) != v) return std::nullopt;
        const auto code = static_cast<std::uint32_t>(v);
        auto it = std::lower_bound(codes_.begin(), codes_.end(), code);
        if (it == codes_.end() || *it != code) return std::nullopt;
        return static_cast<std::uint32_t>(it - codes_.begin());
    }

    const bm::ValueArray& values_;
    Rows rows_;
    const std::vector<std::uint32_t>& codes_;
    std::uint64_t cursor_ = 0;
    std::vector<std::int32_t> buffer_;
    std::vector<std::int16_t> present_;
    std::optional<std::uint64_t> max_;
};

bool finite_and_positive(double v) { return std::isfinite(v) && v > 0; }

// The OMF colormap of a number variable's colour map, or the reason it has none the file can hold.
Result<std::optional<platform::omf::NumberColormap>> number_colormap(platform::omf::Writer& writer,
                                                                     const bm::ColorTransferFunction& map,
                                                                     std::string& reason) {
    if (const auto* list = std::get_if<bm::ContinuousColorMap>(&map)) {
        if (list->colors.empty()) {
            reason = "its colour list is empty";
            return std::optional<platform::omf::NumberColormap>();
        }
        if (!std::isfinite(list->min) || !std::isfinite(list->max) || list->min > list->max) {
            reason = fmt::format("its value range {} to {} is not an increasing finite range", list->min, list->max);
            return std::optional<platform::omf::NumberColormap>();
        }
        platform::omf::ContinuousColormap out;
        out.range.kind = platform::omf::NumberRange::Kind::Float;
        out.range.min_float = list->min;
        out.range.max_float = list->max;
        out.gradient = VANTRIC_TRY(write_omf_gradient_array(writer, list->colors));
        return std::optional<platform::omf::NumberColormap>(std::move(out));
    }
    if (const auto* steps = std::get_if<bm::DiscreteColorMap>(&map)) {
        if (steps->boundaries.empty() || steps->colors.size() != steps->boundaries.size() + 1) {
            reason = fmt::format("it has {} colours for {} boundaries", steps->colors.size(), steps->boundaries.size());
            return std::optional<platform::omf::NumberColormap>();
        }
        platform::omf::DiscreteColormap out;
        out.boundaries = VANTRIC_TRY(write_omf_boundary_array(writer, steps->boundaries));
        out.gradient = VANTRIC_TRY(write_omf_gradient_array(writer, steps->colors));
        return std::optional<platform::omf::NumberColormap>(std::move(out));
    }
    reason = "a colour per category code only suits a category variable";
    return std::optional<platform::omf::NumberColormap>();
}

Result<platform::omf::Attribute> number_attribute(platform::omf::Writer& writer, const bm::BlockVariable& variable,
                                                  const bm::ValueArray& values, Rows rows, platform::omf::Location location,
                                                  const bm::ColorTransferFunction* map, const std::string& model_name,
                                                  Warnings& warnings) {
    platform::omf::NumberData data;
    if (!rows.list && values.size() >= rows.all) {
        data.values = VANTRIC_TRY(write_omf_number_array(writer, std::span<const double>(values).first(rows.all)));
    } else {
        RowNumberSource source(values, rows);
        data.values = VANTRIC_TRY(finish_omf_array(writer, platform::omf::ArrayType::Number,
                                                   platform::omf::number_schema(platform::omf::NumberType::F64), source));
    }
    if (map) {
        std::string reason;
        data.colormap = VANTRIC_TRY(number_colormap(writer, *map, reason));
        if (!data.colormap)
            warnings.push_back(fmt::format("Block model '{}': the colour map of variable '{}' was not saved: {}", model_name,
                                           variable.name, reason));
    }
    platform::omf::Attribute attribute;
    attribute.name = variable.name;
    attribute.location = location;
    attribute.data = std::move(data);
    return attribute;
}

Result<platform::omf::Attribute> category_attribute(platform::omf::Writer& writer, const bm::BlockVariable& variable,
                                                    const bm::ValueArray& values, Rows rows, platform::omf::Location location,
                                                    const bm::ColorTransferFunction* map, const std::string& model_name,
                                                    Warnings& warnings) {
    std::vector<std::uint32_t> codes;
    codes.reserve(variable.category_labels.size());
    for (const auto& [code, name] : variable.category_labels) codes.push_back(code);
    const auto* per_code = map ? std::get_if<bm::CategoryColorMap>(map) : nullptr;
    if (map && !per_code)
        warnings.push_back(fmt::format("Block model '{}': the colour map of variable '{}' was not saved: a category "
                                       "variable keeps one colour per category",
                                       model_name, variable.name));
    std::vector<bm::Rgba> colors;
    colors.reserve(codes.size());
    for (std::uint32_t code : codes) {
        if (per_code) {
            if (auto it = per_code->colors.find(code); it != per_code->colors.end()) {
                colors.push_back(it->second);
                continue;
            }
        }
        auto own = variable.category_colors.find(code);
        colors.push_back(own != variable.category_colors.end() ? own->second : bm::kUncoloredCategory);
    }
    std::vector<std::int64_t> code_numbers(codes.begin(), codes.end());

    platform::omf::CategoryData data;
    data.attributes.push_back({});
    auto& code_attribute = data.attributes.back();
    code_attribute.name = std::string(code_column_name);
    code_attribute.location = platform::omf::Location::Categories;
    code_attribute.data = platform::omf::NumberData{VANTRIC_TRY(write_omf_integer_number_array(writer, code_numbers)), {}};
    RowIndexSource source(values, rows, codes);
    data.values = VANTRIC_TRY(finish_omf_array(writer, platform::omf::ArrayType::Index, platform::omf::index_schema(), source));
    data.names = VANTRIC_TRY(write_omf_category_name_array(writer, codes, variable.category_labels));
    data.gradient = VANTRIC_TRY(write_omf_gradient_array(writer, colors));

    platform::omf::Attribute attribute;
    attribute.name = variable.name;
    attribute.location = location;
    attribute.data = std::move(data);
    return attribute;
}

// A grid that every drawn block of a model fills in the file's order, x fastest: its corner in the model's
// frame, its counts, and the cell sizes of a regular grid or those of each axis of a tensor grid.
struct GridShape {
    bm::Xyz corner{};
    std::array<std::uint32_t, 3> counts{};
    std::optional<bm::Xyz> regular_size;
    std::array<std::vector<double>, 3> tensor_sizes;
};

// The sizes of a tensor axis's cells, or nothing when its planes are not increasing finite numbers.
std::optional<std::vector<double>> cell_sizes(const std::vector<double>& planes, std::uint64_t cells) {
    if (planes.size() != cells + 1) return std::nullopt;
    std::vector<double> sizes;
    sizes.reserve(cells);
    for (std::uint64_t k = 0; k < cells; ++k) {
        const double size = planes[k + 1] - planes[k];
        if (!std::isfinite(planes[k]) || !finite_and_positive(size)) return std::nullopt;
        sizes.push_back(size);
    }
    return sizes;
}

// A model whose layout is a grid in the file's order (regular, or of listed planes) and whose every block is
// drawn is the grid the file can hold as it is; nothing for any other model. A grid stored brick by brick
// keeps the free-form form, which keeps its blocks' order.
std::optional<GridShape> grid_shape(const bm::LoadedBlockModel& model) {
    if (!model.geometry) return std::nullopt;
    const auto& layout = model.geometry->layout;
    const bm::Dims* dims = nullptr;
    std::uint64_t count = 0;
    if (const auto* g = std::get_if<bm::RegularBlocks>(&layout)) dims = &g->dims, count = g->count;
    else if (const auto* g = std::get_if<bm::TensorBlocks>(&layout)) dims = &g->dims, count = g->count;
    if (!dims) return std::nullopt;
    std::uint64_t cells = 1;
    for (std::uint64_t n : *dims)
        if (n == 0 || n > 0xFFFF'FFFFu || __builtin_mul_overflow(cells, n, &cells)) return std::nullopt;
    // A list of drawn blocks holds distinct indices below the count: as many as the count is all of them.
    const bool all_drawn = !model.renderable || model.renderable->size() == count;
    if (cells != count || count != model.content.block_count || !all_drawn) return std::nullopt;
    GridShape shape;
    for (std::size_t a = 0; a < 3; ++a) shape.counts[a] = static_cast<std::uint32_t>((*dims)[a]);
    if (const auto* g = std::get_if<bm::TensorBlocks>(&layout)) {
        for (std::size_t a = 0; a < 3; ++a) {
            auto axis = cell_sizes(g->planes[a], (*dims)[a]);
            if (!axis) return std::nullopt;
            shape.tensor_sizes[a] = std::move(*axis);
            shape.corner[a] = g->planes[a][0];
        }
        return shape;
    }
    const auto& regular = std::get<bm::RegularBlocks>(layout);
    shape.corner = regular.origin;
    for (std::size_t a = 0; a < 3; ++a)
        if (!finite_and_positive(regular.cell_size[a]) || !std::isfinite(shape.corner[a])) return std::nullopt;
    shape.regular_size = regular.cell_size;
    return shape;
}

// The grid of the shape, its spacings written for a tensor grid.
Result<platform::omf::Grid3> write_grid(const GridShape& shape, platform::omf::Writer& writer) {
    if (shape.regular_size) return platform::omf::Grid3(platform::omf::Grid3Regular{*shape.regular_size, shape.counts});
    platform::omf::Grid3Tensor tensor;
    tensor.u = VANTRIC_TRY(write_omf_scalar_array(writer, shape.tensor_sizes[0]));
    tensor.v = VANTRIC_TRY(write_omf_scalar_array(writer, shape.tensor_sizes[1]));
    tensor.w = VANTRIC_TRY(write_omf_scalar_array(writer, shape.tensor_sizes[2]));
    return platform::omf::Grid3(std::move(tensor));
}

// The free-form form: every row's box, checked before anything is written, as fractions of one parent
// block spanning the local bounds.
Status write_free_form_blocks(const bm::LoadedBlockModel& model, Rows rows, const bm::Xyz& min, const bm::Xyz& extent,
                              platform::omf::Writer& writer, platform::omf::BlockModel& geometry) {
    // The corners are computed again as they stream. A block is written as fractions of the model's extent,
    // so one far smaller than the extent can lose its size in them (its corners land on one fraction) and the
    // project would not open again. Each fraction lies within three units of the last place (3.3e-16) of
    // the exact one, so a block of at least 1e-15 of the extent keeps its size, and only smaller ones need
    // their fractions worked out here.
    for (std::uint64_t k = 0; k < rows.size(); ++k) {
        const auto box = bm::block_local_box(*model.geometry, rows.at(k));
        if (!box) return fail("Block model '{}' is missing block {}", model.name, rows.at(k));
        for (std::size_t a = 0; a < 3; ++a)
            if (!(box->max[a] - box->min[a] >= extent[a] * 1e-15) &&
                !(exact_fraction(box->min[a] - min[a], extent[a]) < exact_fraction(box->max[a] - min[a], extent[a])))
                return fail("Block {} of block model '{}' is too small beside the model's extent to be saved", rows.at(k),
                            model.name);
    }
    geometry.grid = platform::omf::Grid3Regular{extent, {1, 1, 1}};
    SubblockSource subblocks(*model.geometry, rows, min, extent);
    geometry.subblocks = platform::omf::FreeformSubblocks{VANTRIC_TRY(finish_omf_array(
        writer, platform::omf::ArrayType::FreeformSubblock, platform::omf::freeform_subblock_schema(platform::omf::FloatType::F64),
        subblocks))};
    return {};
}

// What the attributes cannot say about each variable: its declared type, its missing-value texts and
// whether it may be the default colour variable.
Json variable_records(const std::vector<bm::BlockVariable>& variables) {
    Json out = Json::object();
    for (const auto& v : variables) {
        Json record = Json::object();
        json_map_insert_string(record, "default_value", v.default_value_text);
        json_map_insert_string(record, "empty_value", v.empty_value_text);
        json_map_insert_bool(record, "hidden", v.hidden);
        json_map_insert_string(record, "type", v.type_name);
        out[v.name] = std::move(record);
    }
    return out;
}

}  // namespace

Result<platform::omf::Element> write_omf_block_model(const bm::LoadedBlockModel& model, platform::omf::Writer& writer,
                                                     Warnings& warnings) {
    const auto& content = model.content;
    const bm::Xyz min = content.local_min;
    bm::Xyz extent{};
    for (std::size_t a = 0; a < 3; ++a) extent[a] = content.local_max[a] - content.local_min[a];
    if (!finite_and_positive(extent[0]) || !finite_and_positive(extent[1]) || !finite_and_positive(extent[2]))
        return fail("Block model '{}' has invalid bounds", model.name);
    if (!model.geometry) return fail("Block model '{}' has no renderable blocks", model.name);
    Rows rows{model.renderable.get(), model.renderable ? 0 : content.block_count};
    if (rows.size() == 0) return fail("Block model '{}' has no renderable blocks", model.name);

    // A model that fills a grid is written as that grid, one value per cell on the blocks; any other as one
    // parent block spanning the local bounds, one free-form sub-block per drawn block.
    platform::omf::BlockModel geometry;
    const auto grid = grid_shape(model);
    const bm::Xyz frame = grid ? grid->corner : min;
    const auto location = grid ? platform::omf::Location::Primitives : platform::omf::Location::Subblocks;
    if (grid) {
        rows = Rows{nullptr, content.block_count};
        geometry.grid = VANTRIC_TRY(write_grid(*grid, writer));
    } else {
        VANTRIC_TRY(write_free_form_blocks(model, rows, min, extent, writer, geometry));
    }
    geometry.orient.origin = {content.origin[0] + frame[0] * content.axis_u[0] + frame[1] * content.axis_v[0] + frame[2] * content.axis_w[0],
                              content.origin[1] + frame[0] * content.axis_u[1] + frame[1] * content.axis_v[1] + frame[2] * content.axis_w[1],
                              content.origin[2] + frame[0] * content.axis_u[2] + frame[1] * content.axis_v[2] + frame[2] * content.axis_w[2]};
    geometry.orient.u = content.axis_u;
    geometry.orient.v = content.axis_v;
    geometry.orient.w = content.axis_w;

    platform::omf::Element element;
    element.name = model.name;
    element.color = linear_rgba_to_srgb8(model.color);
    element.geometry = std::move(geometry);

    std::set<std::string> written;
    for (const auto& variable : content.variables) {
        const auto* values = content.find_values(variable.name);
        if (!values || !*values) {
            warnings.push_back(fmt::format("Block model '{}': variable '{}' has no values and was not saved", model.name,
                                           variable.name));
            continue;
        }
        auto map_it = model.color_maps.find(variable.name);
        const bm::ColorTransferFunction* map = map_it == model.color_maps.end() ? nullptr : &map_it->second;
        if (variable.category_labels.empty())
            element.attributes.push_back(
                VANTRIC_TRY(number_attribute(writer, variable, **values, rows, location, map, model.name, warnings)));
        else
            element.attributes.push_back(
                VANTRIC_TRY(category_attribute(writer, variable, **values, rows, location, map, model.name, warnings)));
        written.insert(variable.name);
    }
    for (const auto& [name, map] : model.color_maps)
        if (!written.contains(name))
            warnings.push_back(fmt::format("Block model '{}': the colour map of '{}' was not saved: the model has no values "
                                           "under that name",
                                           model.name, name));

    set_element_kind(element, "block_model");
    write_element_identity(element, model.id.value, model.header.source_filename, model.header.source_format, "block-model");
    Json style = Json::object();
    style["active_color_variable"] = model.active_color_variable ? Json(*model.active_color_variable) : Json(nullptr);
    style["color"] = rgba_to_json(model.color);
    style["hide_empty_color_values"] = model.hide_empty_color_values;
    if (model.clip_box) {
        bm::Xyz lo{}, hi{};
        for (std::size_t a = 0; a < 3; ++a) {
            lo[a] = model.clip_box->min[a] - frame[a];
            hi[a] = model.clip_box->max[a] - frame[a];
        }
        style["slice"] = write_block_model_slice_json(lo, hi);
    } else {
        style["slice"] = nullptr;
    }
    style["variables"] = variable_records(content.variables);
    style["visible"] = model.visible;
    set_element_metadata(element, "vantric:style", style);
    return element;
}

std::uint64_t block_model_write_work(const bm::LoadedBlockModel& model) {
    const auto grid = grid_shape(model);
    const std::uint64_t rows = grid || !model.renderable ? model.content.block_count : model.renderable->size();
    std::uint64_t work = grid ? (grid->regular_size ? 0 : 3 * platform::omf::member_work) : platform::omf::member_work + 60 * rows;
    for (const auto& variable : model.content.variables)
        work += variable.category_labels.empty() ? platform::omf::member_work + 8 * rows : 4 * platform::omf::member_work + 4 * rows;
    return work;
}

}  // namespace vantric::formats::omf_project
