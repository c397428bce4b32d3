/*
 * Checks and stores the columns of a block model, and answers geometric questions about its
 * blocks: where a block lies, whether the layout fits a regular grid, and how many blocks have an
 * uncovered face. The four layouts meet in block_local_box, which turns a block number into a box
 * and through which both counting functions read the geometry. The grid found by
 * detect_regular_grid_in_free_form_blocks is the kind that count_exposed_blocks takes; boxes
 * without one are counted by matching rounded coordinates. A product that overflows, or a block
 * that cannot be placed, gives an empty optional instead of a wrong number.
 */
#include "model/block_model/block_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "common/float_order.h"
#include "common/utf8_text.h"
#include "model/block_model/block_variable_data.h"

namespace vantric::model::block_model {
namespace {

// The builtin reports overflow instead of letting the product wrap, and the empty result passes
// through and_then, so chained products need one test at the end.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// An axis of zero cells gives 0, not an empty result, unless nx * ny has already overflowed.
std::optional<std::uint64_t> grid_cells(const Dims& dims) {
    auto xy = checked_mul(dims[0], dims[1]);
    if (!xy) return std::nullopt;
    return checked_mul(*xy, dims[2]);
}

// The far face is min + size, not the next cell's min, so faces shared by two cells can differ in
// their last bits. Compare them with a tolerance or through millionths_key.
BlockBox cell_box(const Xyz& origin, const Xyz& cell_size, std::uint64_t ix, std::uint64_t iy, std::uint64_t iz) {
    BlockBox box;
    const std::uint64_t index[3] = {ix, iy, iz};
    for (int a = 0; a < 3; ++a) {
        box.min[a] = origin[a] + static_cast<double>(index[a]) * cell_size[a];
        box.max[a] = box.min[a] + cell_size[a];
    }
    return box;
}

// Undoes index = ix + nx * (iy + ny * iz). With dims 4 x 3 x 2, block 17 gives iz = 17 / 12 = 1,
// ix = 17 % 4 = 1 and iy = (17 / 4) % 3 = 1.
std::optional<BlockBox> regular_box(const RegularBlocks& g, std::uint64_t i) {
    if (i >= g.count) return std::nullopt;
    const auto [nx, ny, nz] = g.dims;
    const auto nxy = checked_mul(nx, ny);
    // Must precede the divisions below; with no axis at zero and no overflow, the divisor nxy is
    // not zero either.
    if (!nxy || nx == 0 || ny == 0 || nz == 0) return std::nullopt;
    const std::uint64_t iz = i / *nxy;
    if (iz >= nz) return std::nullopt;
    return cell_box(g.origin, g.cell_size, i % nx, (i / nx) % ny, iz);
}

// Peels the index from the outside in: slab, strip, brick, then cell. With dims 5 x 4 x 3 and
// bricks 2 x 3 x 2, block 47 lies in slab 1 (47 / 40), which starts at z = 2 and is one layer
// thick, with r = 7. Strips there hold 15 cells, so strip 0 with s = 7; bricks hold 6, so brick 1
// starts at x = 2 with k = 1. The cell is (3, 0, 2).
std::optional<BlockBox> bricked_box(const BrickedBlocks& g, std::uint64_t i) {
    if (i >= g.count) return std::nullopt;
    const auto [nx, ny, nz] = g.dims;
    const auto [bx, by, bz] = g.brick;
    if (nx == 0 || ny == 0 || nz == 0 || bx == 0 || by == 0 || bz == 0) return std::nullopt;
    const auto nxy = checked_mul(nx, ny);
    if (!nxy) return std::nullopt;
    // The full thickness bz is the right divisor even when the last slab is thinner, because the
    // slabs before it are all full.
    const auto slab_cells = checked_mul(*nxy, bz);
    if (!slab_cells) return std::nullopt;
    const std::uint64_t slab = i / *slab_cells;
    const auto zbase = checked_mul(slab, bz);
    if (!zbase || *zbase >= nz) return std::nullopt;
    const std::uint64_t r = i % *slab_cells;
    const std::uint64_t tz = std::min(bz, nz - *zbase);

    // Uses the slab's real thickness tz, not bz: the strips of a thin last slab hold fewer cells,
    // and the full size would put later strips in the wrong place.
    const auto strip_cells = checked_mul(nx, by).and_then([&](std::uint64_t v) { return checked_mul(v, tz); });
    if (!strip_cells) return std::nullopt;
    const std::uint64_t strip = r / *strip_cells;
    const auto ybase = checked_mul(strip, by);
    if (!ybase || *ybase >= ny) return std::nullopt;
    const std::uint64_t ty = std::min(by, ny - *ybase);
    const std::uint64_t s = r % *strip_cells;

    // Depth and height are the real ones of this strip, but the width is the full bx, since only
    // the last brick of a strip can be narrower and none follows it.
    const auto brick_cells = checked_mul(bx, ty).and_then([&](std::uint64_t v) { return checked_mul(v, tz); });
    if (!brick_cells) return std::nullopt;
    const std::uint64_t brick = s / *brick_cells;
    const auto xbase = checked_mul(brick, bx);
    if (!xbase || *xbase >= nx) return std::nullopt;
    const std::uint64_t tx = std::min(bx, nx - *xbase);
    const std::uint64_t k = s % *brick_cells;

    // Rows inside the brick are tx long, so a narrow last brick wraps sooner than a full one.
    return cell_box(g.origin, g.cell_size, *xbase + k % tx, *ybase + (k / tx) % ty, *zbase + (k / tx) / ty);
}

std::optional<BlockBox> tensor_box(const TensorBlocks& g, std::uint64_t i) {
    if (i >= g.count) return std::nullopt;
    const auto [nx, ny, nz] = g.dims;
    const auto nxy = checked_mul(nx, ny);
    if (!nxy || nx == 0 || ny == 0 || nz == 0) return std::nullopt;
    const std::uint64_t index[3] = {i % nx, (i / nx) % ny, i / *nxy};
    BlockBox box;
    for (int a = 0; a < 3; ++a) {
        // Cell n needs planes n and n + 1. With 4 planes, cell 2 is the last; cell 3 is refused.
        // The test also stops a z index that ran past the grid, as z is not reduced by a modulus.
        if (index[a] + 1 >= g.planes[a].size()) return std::nullopt;
        box.min[a] = g.planes[a][index[a]];
        box.max[a] = g.planes[a][index[a] + 1];
    }
    return box;
}

// Half away from zero, as std::round does; negative zero becomes zero.
double round_key(double v) {
    const double r = std::round(v);
    // The comparison holds for both zeros, so -0.0 leaves as 0.0. QuantisedBoxHash hashes bit
    // patterns: without this, two keys that compare equal could hash differently and a neighbour
    // would be missed.
    return r == 0.0 ? 0.0 : r;
}

// Stores the reciprocal of the cell size, so that finding the cell of a coordinate takes a
// multiplication. More than max_grid_cells cells, or a cell count that overflows, means no grid.
std::optional<GridIndex> grid_of_dims(const Xyz& origin, const Xyz& cell_size, const Dims& dims) {
    const auto cells = grid_cells(dims);
    if (!cells || *cells > max_grid_cells) return std::nullopt;
    GridIndex grid;
    grid.origin = origin;
    for (int a = 0; a < 3; ++a) grid.inverse_cell_size[a] = 1.0 / cell_size[a];
    grid.dims = dims;
    return grid;
}

}  // namespace

std::uint64_t BlockGeometry::block_count() const {
    struct Visitor {
        std::uint64_t operator()(const RegularBlocks& g) const { return g.count; }
        std::uint64_t operator()(const BrickedBlocks& g) const { return g.count; }
        std::uint64_t operator()(const FreeFormBlocks& g) const { return g.boxes.size(); }
        std::uint64_t operator()(const TensorBlocks& g) const { return g.count; }
    };
    // The visitor has no catch-all, so a layout added to the variant does not compile until it is
    // handled here.
    return std::visit(Visitor{}, layout);
}

// The pointer leads into `variables` and dangles once that vector reallocates or the content is
// destroyed.
const BlockVariable* BlockModelContent::find_variable(std::string_view name) const {
    for (const BlockVariable& v : variables)
        if (v.name == name) return &v;
    return nullptr;
}

const SharedValues* BlockModelContent::find_values(std::string_view name) const {
    // The map's default ordering cannot look up a string_view, hence the temporary string.
    const auto it = values.find(std::string(name));
    return it == values.end() ? nullptr : &it->second;
}

// The resources are taken by value and emptied as they are stored, so the value arrays are shared,
// not copied. Within the loop a resource's fields may be moved only after the last check or
// message that uses them.
Result<BlockModelContent> create_in_memory_block_model(std::uint64_t block_count, const Xyz& local_min,
                                                       const Xyz& local_max, std::vector<BlockModelResource> resources) {
    if (block_count == 0) return fail("in-memory block model has no blocks");
    for (int a = 0; a < 3; ++a) {
        // Equal bounds are refused too: the model must have some extent along each axis.
        if (!std::isfinite(local_min[a]) || !std::isfinite(local_max[a]) || !(local_min[a] < local_max[a]))
            return fail("in-memory block-model bounds are invalid");
    }
    BlockModelContent content;
    content.block_count = block_count;
    content.local_min = local_min;
    content.local_max = local_max;
    content.dimensions = {block_count, 1, 1};
    content.variables.reserve(resources.size());
    for (BlockModelResource& resource : resources) {
        // Trimming serves only this test; the name is stored and looked up with its spaces.
        if (trim_unicode_whitespace(resource.name).empty()) return fail("in-memory block-model resource name is blank");
        // A missing array counts as 0 values. As block_count is at least 1 here, it fails the next
        // test, and the code below can dereference the pointer.
        const std::uint64_t count = resource.values ? resource.values->size() : 0;
        if (count != block_count)
            return fail("in-memory block-model resource '{}' has {} values; expected {}", resource.name, count,
                        block_count);
        if (count > max_block_values)
            return fail("{} allocation would require {} bytes, exceeding the {}-byte import limit",
                        "in-memory numeric values", count * 8, max_block_values * 8);
        if (resource.kind == ResourceKind::Categorical) {
            for (const auto& [code, label] : resource.category_labels) {
                if (trim_unicode_whitespace(label).empty())
                    return fail("in-memory categorical resource '{}' has a blank label for code {}", resource.name,
                                code);
            }
            for (double v : *resource.values) {
                if (!std::isfinite(v)) continue;
                // The range is tested before the cast below, because converting a double outside
                // the range of uint32 is undefined. 3.0 goes on to the label lookup; 2.5, -1 and
                // 4294967296 are rejected without a cast.
                const bool whole = v >= 0.0 && v <= 4294967295.0 && std::floor(v) == v;
                if (!whole || !resource.category_labels.contains(static_cast<std::uint32_t>(v)))
                    return fail("in-memory categorical resource '{}' contains unmapped category code {}",
                                resource.name, v);
            }
        }
        // Needed before emplace, which leaves an existing entry in place and would drop the second
        // column silently.
        if (content.values.contains(resource.name))
            return fail("duplicate in-memory block-model resource '{}'", resource.name);
        // The key is a copy of the name, so this must run before the name is moved into the
        // variable.
        content.values.emplace(resource.name, std::move(resource.values));

        BlockVariable variable;
        variable.name = std::move(resource.name);
        if (resource.kind == ResourceKind::Numeric) {
            variable.type_name = "double";
            variable.default_value_text = "NaN";
            variable.empty_value_text = "NaN";
        } else {
            // The number of labels decides: 256 labels still give namedbyte, 257 give namedshort.
            variable.type_name = resource.category_labels.size() <= 256 ? "namedbyte" : "namedshort";
            variable.category_labels = std::move(resource.category_labels);
        }
        variable.category_colors = std::move(resource.category_colors);
        content.variables.push_back(std::move(variable));
    }
    return content;
}

// The result points into the caller's vector, which must stay alive and unchanged while the
// pointers are used.
std::vector<const BlockVariable*> list_colorable_block_variables(const std::vector<BlockVariable>& variables) {
    std::vector<const BlockVariable*> out;
    for (const BlockVariable& v : variables)
        if (is_colorable_block_type(v.type_name)) out.push_back(&v);
    return out;
}

std::vector<const BlockVariable*> list_numeric_block_variables(const std::vector<BlockVariable>& variables) {
    std::vector<const BlockVariable*> out;
    for (const BlockVariable& v : variables)
        if (is_numeric_block_type(v.type_name)) out.push_back(&v);
    return out;
}

std::optional<BlockBox> block_local_box(const BlockGeometry& geometry, std::uint64_t index) {
    struct Visitor {
        std::uint64_t i;
        std::optional<BlockBox> operator()(const RegularBlocks& g) const { return regular_box(g, i); }
        std::optional<BlockBox> operator()(const BrickedBlocks& g) const { return bricked_box(g, i); }
        std::optional<BlockBox> operator()(const FreeFormBlocks& g) const {
            if (i >= g.boxes.size()) return std::nullopt;
            return g.boxes[i];
        }
        std::optional<BlockBox> operator()(const TensorBlocks& g) const { return tensor_box(g, i); }
    };
    return std::visit(Visitor{index}, geometry.layout);
}

Dims reported_grid_dimensions(const BlockGeometry& geometry, const std::optional<GridIndex>& grid,
                              std::uint64_t block_count) {
    if (const auto* g = std::get_if<RegularBlocks>(&geometry.layout)) return g->dims;
    if (const auto* g = std::get_if<BrickedBlocks>(&geometry.layout)) return g->dims;
    if (const auto* g = std::get_if<TensorBlocks>(&geometry.layout)) return g->dims;
    if (grid) return grid->dims;
    return {block_count, 1, 1};
}

// Regular and bricked layouts hand over their own grid. Free-form boxes take two passes: the first
// finds the lowest corner, the second requires each box to have the first box's size and to lie a
// whole number of cells from that corner.
std::optional<GridIndex> detect_regular_grid_in_free_form_blocks(const BlockGeometry& geometry) {
    if (const auto* g = std::get_if<RegularBlocks>(&geometry.layout)) return grid_of_dims(g->origin, g->cell_size, g->dims);
    if (const auto* g = std::get_if<BrickedBlocks>(&geometry.layout)) return grid_of_dims(g->origin, g->cell_size, g->dims);
    if (const auto* g = std::get_if<TensorBlocks>(&geometry.layout)) {
        // A grid when every cell of an axis has the first cell's size, within the tolerance boxes are held to.
        Xyz origin{}, cell{};
        for (int a = 0; a < 3; ++a) {
            const auto& planes = g->planes[a];
            // Two planes are needed before planes[1] is read, and the count must agree with dims,
            // which goes into the grid unchanged.
            if (planes.size() < 2 || planes.size() != g->dims[a] + 1) return std::nullopt;
            origin[a] = planes[0];
            cell[a] = planes[1] - planes[0];
            if (!std::isfinite(cell[a]) || !(cell[a] > 0.0)) return std::nullopt;
            for (std::size_t k = 1; k < planes.size(); ++k)
                if (!(std::fabs(planes[k] - planes[k - 1] - cell[a]) / cell[a] <= 1e-4)) return std::nullopt;
        }
        return grid_of_dims(origin, cell, g->dims);
    }

    // Cannot throw: the other three layouts have returned above.
    const auto& boxes = std::get<FreeFormBlocks>(geometry.layout).boxes;
    if (boxes.empty()) return std::nullopt;
    Xyz cell{};
    for (int a = 0; a < 3; ++a) {
        cell[a] = boxes.front().max[a] - boxes.front().min[a];
        if (!std::isfinite(cell[a]) || !(cell[a] > 0.0)) return std::nullopt;
    }
    // A model read from a project holds millions of free-form blocks: both passes run on all threads.
    const tbb::blocked_range<std::size_t> all_boxes(0, boxes.size(), 1 << 14);
    // The first box's corner can seed each partial result, because taking a minimum with the same
    // value more than once changes nothing.
    const Xyz origin = tbb::parallel_reduce(
        all_boxes, boxes.front().min,
        [&](const tbb::blocked_range<std::size_t>& range, Xyz low) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                for (int a = 0; a < 3; ++a) low[a] = ordered_fmin(low[a], boxes[i].min[a]);
            return low;
        },
        [](Xyz low, const Xyz& other) {
            for (int a = 0; a < 3; ++a) low[a] = ordered_fmin(low[a], other[a]);
            return low;
        });
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(origin[a])) return std::nullopt;

    // `largest` holds the highest cell index seen per axis and has meaning only while `fits` is
    // true.
    struct Fit {
        Dims largest{0, 0, 0};
        bool fits = true;
    };
    // Only a hint to stop early; the verdict travels in Fit::fits through the reduction. Relaxed
    // order is therefore enough, as a range that sees the flag late merely does extra work.
    std::atomic<bool> off_grid{false};
    const Fit fit = tbb::parallel_reduce(
        all_boxes, Fit{},
        [&](const tbb::blocked_range<std::size_t>& range, Fit part) {
            // Once one block is off the grid there is no grid; the other ranges stop early.
            if (!part.fits || off_grid.load(std::memory_order_relaxed)) return Fit{{}, false};
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const BlockBox& box = boxes[i];
                for (int a = 0; a < 3; ++a) {
                    const double size = box.max[a] - box.min[a];
                    // Position in cells from the origin. With origin 100 and cell size 10, a
                    // corner at 130.0005 gives p = 3.00005 and k = 3, within tolerance; 130.002
                    // gives 3.0002 and is off the grid.
                    const double p = (box.min[a] - origin[a]) / cell[a];
                    const double k = std::round(p);
                    // The tolerances are written as negated comparisons so that NaN fails them.
                    // The bounds on k keep the cast below defined and the later + 1 from
                    // overflowing.
                    if (!(std::fabs(size - cell[a]) / cell[a] <= 1e-4) || !(std::fabs(p - k) <= 1e-4) || k < 0.0 ||
                        k >= static_cast<double>(max_grid_cells)) {
                        off_grid.store(true, std::memory_order_relaxed);
                        return Fit{{}, false};
                    }
                    part.largest[a] = std::max(part.largest[a], static_cast<std::uint64_t>(k));
                }
            }
            return part;
        },
        [](Fit left, const Fit& right) {
            left.fits = left.fits && right.fits;
            for (int a = 0; a < 3; ++a) left.largest[a] = std::max(left.largest[a], right.largest[a]);
            return left;
        });
    if (!fit.fits) return std::nullopt;
    // Highest index plus one: boxes in cells 0 and 4 of an axis give 5, whatever lies between.
    // grid_of_dims then limits the product of the axes.
    const Dims dims{fit.largest[0] + 1, fit.largest[1] + 1, fit.largest[2] + 1};
    return grid_of_dims(origin, cell, dims);
}

// Marks the occupied cells in one pass, then looks at the six neighbours of each block in a
// second. A block that does not fall on the grid makes the whole count empty.
std::optional<std::uint64_t> count_exposed_blocks(const BlockGeometry& geometry, const RenderableBlocks& renderable,
                                                  const GridIndex& grid) {
    const auto [nx, ny, nz] = grid.dims;
    const auto cells = grid_cells(grid.dims);
    if (!cells) return std::nullopt;
    // As many drawn blocks as cells is taken as a full grid, where only the inner cells are
    // hidden. For 3 x 4 x 5 that is 60 - 1 * 2 * 3 = 54, with no cell map to build.
    if (renderable.is_all() && renderable.all_count == *cells) {
        // The test keeps the unsigned subtraction from wrapping on axes of 0 or 1 cells.
        const auto inner = [](std::uint64_t n) { return n > 2 ? n - 2 : 0; };
        const auto hidden = checked_mul(inner(nx), inner(ny)).and_then([&](std::uint64_t v) { return checked_mul(v, inner(nz)); });
        if (!hidden) return std::nullopt;
        return *cells - *hidden;
    }

    // Cell of a block's minimum corner, or none when it lies off the grid.
    const auto cell_of = [&](std::uint64_t block) -> std::optional<std::array<std::uint64_t, 3>> {
        const auto box = block_local_box(geometry, block);
        if (!box) return std::nullopt;
        std::array<std::uint64_t, 3> index{};
        for (int a = 0; a < 3; ++a) {
            // Adding 0.5 before floor picks the nearest cell, so a corner at 2.99997 cells lands
            // in cell 3, not 2.
            const double v = std::floor((box->min[a] - grid.origin[a]) * grid.inverse_cell_size[a] + 0.5);
            // Written so that NaN fails as well, and placed before the cast, which needs a value
            // in range.
            if (!(v >= 0.0) || v >= static_cast<double>(grid.dims[a])) return std::nullopt;
            index[a] = static_cast<std::uint64_t>(v);
        }
        return index;
    };
    // The numbering of RegularBlocks, x fastest; it stays below the size of `occupied` while each
    // index is below its dimension.
    const auto number = [&](const std::array<std::uint64_t, 3>& c) { return c[0] + nx * (c[1] + ny * c[2]); };

    std::vector<bool> occupied(*cells, false);
    bool ok = true;
    // for_each cannot be left early, so after a failure the remaining calls return at once.
    renderable.for_each([&](std::uint64_t block) {
        if (!ok) return;
        const auto c = cell_of(block);
        if (!c) {
            ok = false;
            return;
        }
        occupied[number(*c)] = true;
    });
    if (!ok) return std::nullopt;

    std::uint64_t exposed = 0;
    // Needs the finished map: in a single pass, blocks not yet marked would look like gaps. Blocks
    // that share a cell are counted one by one.
    renderable.for_each([&](std::uint64_t block) {
        if (!ok) return;
        const auto c = cell_of(block);
        if (!c) {
            ok = false;
            return;
        }
        const auto [ix, iy, iz] = *c;
        // Border cells are exposed without a lookup. This must be tested first, since ix - 1 at 0
        // would wrap and ix + 1 at the edge would read another row or past the map.
        const bool border = ix == 0 || iy == 0 || iz == 0 || ix + 1 == nx || iy + 1 == ny || iz + 1 == nz;
        if (border || !occupied[number({ix - 1, iy, iz})] || !occupied[number({ix + 1, iy, iz})] ||
            !occupied[number({ix, iy - 1, iz})] || !occupied[number({ix, iy + 1, iz})] ||
            !occupied[number({ix, iy, iz - 1})] || !occupied[number({ix, iy, iz + 1})])
            ++exposed;
    });
    if (!ok) return std::nullopt;
    return exposed;
}

namespace {

struct QuantisedBox {
    // The three minimum keys, then the three maximum keys, as whole numbers held in doubles.
    std::array<double, 6> keys;
    friend bool operator==(const QuantisedBox&, const QuantisedBox&) = default;
};

struct QuantisedBoxHash {
    std::size_t operator()(const QuantisedBox& b) const {
        std::uint64_t h = 0x9E37'79B9'7F4A'7C15ull;
        for (double k : b.keys) {
            std::uint64_t bits;
            // Hashing the bits is valid only because millionths_key yields a single form of zero;
            // memcpy reads them without breaking the aliasing rules.
            std::memcpy(&bits, &k, 8);
            // The shifts of h make the order of the keys count, so the same numbers on other axes
            // usually hash differently.
            h ^= bits + 0x9E37'79B9'7F4A'7C15ull + (h << 6) + (h >> 2);
        }
        return static_cast<std::size_t>(h);
    }
};

QuantisedBox quantise(const BlockBox& box) {
    QuantisedBox q;
    for (int a = 0; a < 3; ++a) {
        q.keys[a] = millionths_key(box.min[a]);
        q.keys[3 + a] = millionths_key(box.max[a]);
    }
    return q;
}

}  // namespace

// A box counts as hidden only if an equally sized box touches each of its six faces. A larger
// neighbour, or several small ones that cover a face together, leave it exposed.
std::optional<std::uint64_t> count_exposed_free_form_blocks(const BlockGeometry& geometry,
                                                            const RenderableBlocks& renderable) {
    if (renderable.size() > max_free_form_exposed_blocks) return std::nullopt;
    std::vector<BlockBox> boxes;
    boxes.reserve(renderable.size());
    bool ok = true;
    renderable.for_each([&](std::uint64_t block) {
        if (!ok) return;
        const auto box = block_local_box(geometry, block);
        if (!box) {
            ok = false;
            return;
        }
        boxes.push_back(*box);
    });
    if (!ok) return std::nullopt;

    std::unordered_set<QuantisedBox, QuantisedBoxHash> present;
    present.reserve(boxes.size() * 2);
    // Identical boxes merge in the set, yet each is still counted below, where the loop runs over
    // the list.
    for (const BlockBox& box : boxes) present.insert(quantise(box));

    std::uint64_t exposed = 0;
    for (const BlockBox& box : boxes) {
        bool hidden = true;
        for (int a = 0; a < 3 && hidden; ++a) {
            const double size = box.max[a] - box.min[a];
            // Shifts the box by its own size to where a neighbour would be: a box from 0 to 10
            // looks for -10 to 0 and 10 to 20. Shifted corners carry rounding noise, so the lookup
            // uses quantised keys.
            for (double step : {-size, size}) {
                BlockBox neighbour = box;
                neighbour.min[a] += step;
                neighbour.max[a] += step;
                if (!present.contains(quantise(neighbour))) {
                    // The break leaves only the loop over the two directions; the cleared flag
                    // ends the loop over the axes.
                    hidden = false;
                    break;
                }
            }
        }
        if (!hidden) ++exposed;
    }
    return exposed;
}

// 0.1 + 0.2 and 0.3 differ as doubles but both give 300000; -0.0000003 gives 0.
double millionths_key(double coordinate) { return round_key(coordinate * 1'000'000.0); }

}  // namespace vantric::model::block_model
