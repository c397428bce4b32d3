// The content of a block model: variables with one value per block, the block layout (regular grid, grid
// stored brick by brick, or free-form boxes), which blocks are drawn, and the regular grid that free-form
// boxes may turn out to lie on.
//
// Built on worker threads by the loaders; immutable afterwards. The shared parts (geometry, renderable
// list, value arrays) are read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace vantric::model::block_model {

using Xyz = std::array<double, 3>;
using Dims = std::array<std::uint64_t, 3>;
using Rgba = std::array<float, 4>;
using ValueArray = std::vector<double>;
using SharedValues = std::shared_ptr<const ValueArray>;

// An axis-aligned box: minimum x, y, z and maximum x, y, z.
struct BlockBox {
    Xyz min{};
    Xyz max{};
    friend bool operator==(const BlockBox&, const BlockBox&) = default;
};

struct BlockVariable {
    std::string name;  // unique within the model, exact bytes
    std::string type_name;
    std::string default_value_text;  // consulted when `empty_value_text` gives no value
    std::string empty_value_text;    // consulted first
    std::map<std::uint32_t, std::string> category_labels;
    std::map<std::uint32_t, Rgba> category_colors;
    bool hidden = false;
};

enum class ResourceKind : std::uint8_t { Numeric, Categorical };

// One input column of `create_in_memory_block_model`.
struct BlockModelResource {
    ResourceKind kind = ResourceKind::Numeric;
    std::string name;
    SharedValues values;  // one per block; in a categorical column a non-finite value means no category
    std::map<std::uint32_t, std::string> category_labels;
    std::map<std::uint32_t, Rgba> category_colors;
};

// Cells of a regular grid, numbered row-major with x fastest.
struct RegularBlocks {
    Xyz origin{};
    Xyz cell_size{};
    Dims dims{};
    std::uint64_t count = 0;  // nx * ny * nz
};

// The same grid stored brick by brick: slabs of bz layers, strips of by rows, bricks of bx columns (the last
// of each thinner when the grid does not divide), x fastest inside a brick.
struct BrickedBlocks {
    Dims brick{1, 1, 1};
    Xyz origin{};
    Xyz cell_size{};
    Dims dims{};
    std::uint64_t count = 0;
};

// Cells of a grid whose planes are listed per axis (cells of varying size), numbered row-major with x fastest.
struct TensorBlocks {
    std::array<std::vector<double>, 3> planes;  // dims[a] + 1 increasing offsets per axis
    Dims dims{};
    std::uint64_t count = 0;  // nx * ny * nz
};

struct FreeFormBlocks {
    std::vector<BlockBox> boxes;
};

struct BlockGeometry {
    std::variant<RegularBlocks, BrickedBlocks, FreeFormBlocks, TensorBlocks> layout;

    // The number of blocks the layout describes.
    std::uint64_t block_count() const;
};

// Which blocks are drawn: all of 0..n-1, or a strictly increasing list of indices below the block count.
struct RenderableBlocks {
    static RenderableBlocks all(std::uint64_t n) { return RenderableBlocks{n, std::nullopt}; }
    static RenderableBlocks list(std::vector<std::uint64_t> indices) {
        return RenderableBlocks{0, std::move(indices)};
    }

    bool is_all() const { return !indices.has_value(); }
    std::uint64_t size() const { return indices ? indices->size() : all_count; }
    std::uint64_t at(std::uint64_t k) const { return indices ? (*indices)[k] : k; }

    template <typename F>
    void for_each(F&& f) const {
        if (indices) {
            for (std::uint64_t i : *indices) f(i);
        } else {
            for (std::uint64_t i = 0; i < all_count; ++i) f(i);
        }
    }

    std::uint64_t all_count = 0;
    std::optional<std::vector<std::uint64_t>> indices;
};

struct GridIndex {
    Xyz origin{};
    Xyz inverse_cell_size{};
    Dims dims{};
    friend bool operator==(const GridIndex&, const GridIndex&) = default;
};

struct BlockModelContent {
    std::vector<BlockVariable> variables;  // in the order of the resources
    std::uint64_t block_count = 0;
    Xyz origin{};  // world position of the local origin
    Xyz local_min{};
    Xyz local_max{};
    Dims dimensions{};  // as reported to the user
    Xyz axis_u{1, 0, 0};
    Xyz axis_v{0, 1, 0};
    Xyz axis_w{0, 0, 1};
    std::map<std::string, SharedValues> values;  // keyed by the variable's untrimmed name

    const BlockVariable* find_variable(std::string_view name) const;
    // The value column stored under exactly that name, or null.
    const SharedValues* find_values(std::string_view name) const;
};

// The largest number of values one column may hold (8 bytes each, an 8 GiB import limit).
inline constexpr std::uint64_t max_block_values = 1ull << 30;
// Grids are limited so that cell numbers fit 29 bits.
inline constexpr std::uint64_t max_grid_cells = 1ull << 29;
// Above this many renderable blocks the free-form exposed count is not computed.
inline constexpr std::uint64_t max_free_form_exposed_blocks = 1'000'000;

// The content store that every loader feeds: checks the count, the bounds and each resource in order, and
// fails with the first problem's message, dropping what was built.
Result<BlockModelContent> create_in_memory_block_model(std::uint64_t block_count, const Xyz& local_min,
                                                       const Xyz& local_max, std::vector<BlockModelResource> resources);

// The numeric and categorical variables / the numeric ones, in their order.
std::vector<const BlockVariable*> list_colorable_block_variables(const std::vector<BlockVariable>& variables);
std::vector<const BlockVariable*> list_numeric_block_variables(const std::vector<BlockVariable>& variables);

// The block's local box, or nothing when the index is not below the block count (or a product overflows).
std::optional<BlockBox> block_local_box(const BlockGeometry& geometry, std::uint64_t index);

// The block counts along the axes that a user is told: the layout's own grid, the grid free-form blocks were
// found to lie on (`grid`), or (block_count, 1, 1) for blocks on no grid.
Dims reported_grid_dimensions(const BlockGeometry& geometry, const std::optional<GridIndex>& grid,
                              std::uint64_t block_count);

// The grid of a regular layout, of a tensor layout whose cells are all of one size, or the grid free-form
// boxes lie on (cells may be shared or empty).
std::optional<GridIndex> detect_regular_grid_in_free_form_blocks(const BlockGeometry& geometry);

// Renderable blocks of a grid model with at least one face not covered by another renderable block.
std::optional<std::uint64_t> count_exposed_blocks(const BlockGeometry& geometry, const RenderableBlocks& renderable,
                                                  const GridIndex& grid);
// The same for boxes of any layout, by matching quantised neighbour boxes; none above 1,000,000 blocks.
std::optional<std::uint64_t> count_exposed_free_form_blocks(const BlockGeometry& geometry,
                                                            const RenderableBlocks& renderable);

// A coordinate as an integer count of millionths, rounded half away from zero, with negative zero as zero:
// the key by which coordinates that must match across rounding noise are compared.
double millionths_key(double coordinate);

}  // namespace vantric::model::block_model
