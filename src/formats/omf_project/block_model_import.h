// Block models from OMF BlockModel elements: the grid and its sub-blocks turned into one local box per block,
// the attributes into value columns, and the display state from the element's style.
//
//     auto columns = read_block_model_columns(reader, element.attributes, parent_indices);
//
// Runs on the read job's worker thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"
#include "model/block_model/block_model.h"
#include "model/block_model/loaded_block_model.h"

namespace vantric::formats::omf_project {

// The plane positions of one grid axis: i times the cell size on a regular axis, where nothing is listed (so
// that a parent grid of any declared count costs no memory), and the running sums of the spacings that a
// tensor axis stores.
class AxisPlanes {
public:
    static AxisPlanes regular(double size, std::uint64_t cells) { return AxisPlanes(size, cells, {}); }
    // `offsets` holds cells + 1 values, starting at 0.
    static AxisPlanes listed(std::vector<double> offsets) {
        const std::uint64_t cells = offsets.empty() ? 0 : offsets.size() - 1;
        return AxisPlanes(0, cells, std::move(offsets));
    }
    std::uint64_t cells() const { return cells_; }
    // Plane i, for i from 0 to cells().
    double at(std::uint64_t i) const { return offsets_.empty() ? static_cast<double>(i) * size_ : offsets_[i]; }
    double extent() const { return at(cells_); }

private:
    AxisPlanes(double size, std::uint64_t cells, std::vector<double> offsets)
        : size_(size), cells_(cells), offsets_(std::move(offsets)) {}
    double size_ = 0;
    std::uint64_t cells_ = 0;
    std::vector<double> offsets_;
};
using GridPlanes = std::array<AxisPlanes, 3>;

// The box of a sub-block whose corners are fractions of its parent cell; "OMF sub-block parent is out of
// range" when the parent lies past the planes of some axis.
[[nodiscard]] Result<model::block_model::BlockBox> box_in_parent_cell(const std::array<std::uint32_t, 3>& parent,
                                                                      const std::array<double, 3>& fraction_min,
                                                                      const std::array<double, 3>& fraction_max,
                                                                      const GridPlanes& planes);
// The same over the listed planes of each axis.
[[nodiscard]] Result<model::block_model::BlockBox> box_in_parent_cell(const std::array<std::uint32_t, 3>& parent,
                                                                      const std::array<double, 3>& fraction_min,
                                                                      const std::array<double, 3>& fraction_max,
                                                                      const std::array<std::vector<double>, 3>& planes);

// One value per sub-block taken from its parent's value; the values unchanged without a parent list.
[[nodiscard]] Result<std::vector<double>> expand_parent_values(std::vector<double> values,
                                                               const std::vector<std::uint64_t>* parent_indices);

// One column per number or category attribute on the blocks (or, with sub-blocks, on the parents or the
// sub-blocks), in attribute order. `parent_indices` is given exactly when the model has sub-blocks.
[[nodiscard]] Result<std::vector<model::block_model::BlockModelResource>> read_block_model_columns(
    const omf::Reader& reader, const std::vector<omf::Attribute>& attributes,
    const std::vector<std::uint64_t>* parent_indices);

// The style members of a block model; each gives nothing when missing or unreadable.
std::optional<std::string> read_block_model_active_variable(const std::optional<Json>& style);
std::optional<model::block_model::BlockModelSlice> read_block_model_slice(const std::optional<Json>& style);

// The style member "variables": per variable name, the declared type, the default and empty value texts and
// the default-colour exclusion flag, which the attributes cannot carry. A type that would change a column's
// kind (numbers to categories or back) is not taken; a record that is not an object is ignored.
void apply_block_variable_records(std::vector<model::block_model::BlockVariable>& variables,
                                  const std::optional<Json>& style);

// The given name, else the first colourable variable that may be chosen by default.
std::optional<std::string> first_colorable_variable_name(std::optional<std::string> name,
                                                          const std::vector<model::block_model::BlockVariable>& variables);

// Linear RGBA of the element colour, or the block-model default without one.
std::array<float, 4> element_color_or_default(const std::optional<omf::Rgba8>& color);

}  // namespace vantric::formats::omf_project
