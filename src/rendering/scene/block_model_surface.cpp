#include "rendering/scene/block_model_surface.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace vantric::rendering::scene {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kNoDataTolerance = 1e-8;
constexpr double kWholeCellTolerance = 1e-4;
constexpr double kDerivedCellLimit = 67108864.0;  // 2^26
constexpr float kInf = std::numeric_limits<float>::infinity();

// Cube corners (0 = min x, min y, min z; 1 = max x; 2 = max x, max y; 3 = max y; 4..7 the same at max z) and
// the twelve edges with the two faces each borders.
constexpr std::array<std::array<int, 4>, 12> kCubeEdges{{
    {0, 1, 2, 4}, {1, 2, 1, 4}, {2, 3, 3, 4}, {3, 0, 0, 4},
    {4, 5, 2, 5}, {5, 6, 1, 5}, {6, 7, 3, 5}, {7, 4, 0, 5},
    {0, 4, 0, 2}, {1, 5, 1, 2}, {2, 6, 1, 3}, {3, 7, 0, 3},
}};

std::array<bm::Xyz, 8> box_corners(const bm::BlockBox& b) {
    return {{{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.min[2]},
             {b.min[0], b.max[1], b.min[2]}, {b.min[0], b.min[1], b.max[2]}, {b.max[0], b.min[1], b.max[2]},
             {b.max[0], b.max[1], b.max[2]}, {b.min[0], b.max[1], b.max[2]}}};
}

bool overlaps_strictly(const bm::BlockBox& clip, const bm::BlockBox& box) {
    for (int a = 0; a < 3; ++a)
        if (!(clip.max[a] > box.min[a] && box.max[a] > clip.min[a])) return false;
    return true;
}

bool visible_alpha(float alpha) { return !std::isnan(alpha) && alpha >= kVisibleBlockAlpha; }

std::uint64_t splitmix64(std::uint64_t state) {
    std::uint64_t z = state + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

template <typename Grid>
bm::GridIndex grid_of(const Grid& g) {
    bm::GridIndex index;
    index.origin = g.origin;
    index.dims = g.dims;
    for (int a = 0; a < 3; ++a) index.inverse_cell_size[a] = 1.0 / g.cell_size[a];
    return index;
}

void set_bit(std::vector<std::uint64_t>& bits, std::uint64_t bit) {
    std::atomic_ref<std::uint64_t>(bits[bit >> 6]).fetch_or(std::uint64_t{1} << (bit & 63), std::memory_order_relaxed);
}

// The cell of a box's minimum corner on the model's own grid, or none outside it.
std::optional<std::array<std::uint64_t, 3>> regular_cell(const OccupancyGrid& grid, const bm::BlockBox& box) {
    std::array<std::uint64_t, 3> cell{};
    for (int a = 0; a < 3; ++a) {
        const double h = (box.min[a] - grid.origin[a]) * grid.inverse_size[a] + 0.5;
        if (!(h >= 0.0) || !(h < static_cast<double>(grid.counts[a]))) return std::nullopt;
        cell[a] = static_cast<std::uint64_t>(h);
        if (cell[a] >= grid.counts[a]) return std::nullopt;
    }
    return cell;
}

// Whether every cell of the layer just outside face f of the range is inside the grid and occupied.
bool slab_covered(const OccupancyGrid& grid, const CellRange& range, int face) {
    const int axis = face / 2;
    CellRange slab = range;
    if (face % 2 == 0) {
        if (range.lo[axis] == 0) return false;
        slab.lo[axis] = range.lo[axis] - 1;
        slab.hi[axis] = range.lo[axis];
    } else {
        if (range.hi[axis] >= grid.counts[axis]) return false;
        slab.lo[axis] = range.hi[axis];
        slab.hi[axis] = range.hi[axis] + 1;
    }
    for (std::uint64_t k = slab.lo[2]; k < slab.hi[2]; ++k)
        for (std::uint64_t j = slab.lo[1]; j < slab.hi[1]; ++j)
            for (std::uint64_t i = slab.lo[0]; i < slab.hi[0]; ++i)
                if (!grid.test(i, j, k)) return false;
    return true;
}

// The grade a block is drawn with: -2 hidden, -1 fallback, else t.
float block_grade(const BlockModelSnapshot& model, std::uint64_t block) {
    const BlockValueClass c = classify_block_value(model.render_state, model.table, block, model.hide_empty);
    return c.hidden ? -2.0f : c.t;
}

// Runs `body(begin, end)` over [0, n) on the data-parallel pool.
template <typename Body>
void parallel_range(std::uint64_t n, Body&& body) {
    if (n == 0) return;
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, n, 4096),
                      [&](const tbb::blocked_range<std::uint64_t>& r) { body(r.begin(), r.end()); });
}

}  // namespace

// ---- placement and snapshot --------------------------------------------------------------------------------------

bm::Xyz BlockPlacement::to_world(const bm::Xyz& p) const {
    bm::Xyz out;
    for (int a = 0; a < 3; ++a)
        out[a] = translation[a] + columns[0][a] * p[0] + columns[1][a] * p[1] + columns[2][a] * p[2];
    return out;
}

bm::Xyz BlockPlacement::anchor(const bm::Xyz& scene_origin) const {
    // m[row][col] with the columns of the rotation.
    auto m = [&](int row, int col) { return columns[col][row]; };
    const double c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    const double c01 = m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2);
    const double c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    const double det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
    const bm::Xyz d{scene_origin[0] - translation[0], scene_origin[1] - translation[1], scene_origin[2] - translation[2]};
    if (!(std::fabs(det) > 0.0)) return d;
    // Inverse = adjugate / det; adjugate row r = cofactors of column r.
    const double inv[3][3] = {
        {c00 / det, (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) / det, (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) / det},
        {c01 / det, (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) / det, (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) / det},
        {c02 / det, (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) / det, (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) / det},
    };
    bm::Xyz out;
    for (int r = 0; r < 3; ++r) out[r] = inv[r][0] * d[0] + inv[r][1] * d[1] + inv[r][2] * d[2];
    return out;
}

BlockPlacement block_model_placement(const bm::LoadedBlockModel& model) {
    BlockPlacement p;
    p.columns = {model.content.axis_u, model.content.axis_v, model.content.axis_w};
    p.translation = model.content.origin;
    return p;
}

std::optional<bm::BlockBox> narrowing_clip_box(const bm::LoadedBlockModel& model) {
    if (!model.clip_box) return std::nullopt;
    const bm::Xyz& lo = model.content.local_min;
    const bm::Xyz& hi = model.content.local_max;
    const bm::BlockModelSlice within = bm::clip_box_within_extent(*model.clip_box, model.content);
    bool narrows = false;
    for (int a = 0; a < 3; ++a) narrows = narrows || within.min[a] > lo[a] || within.max[a] < hi[a];
    if (!narrows) return std::nullopt;
    bm::BlockBox clamped;
    clamped.min = within.min;
    clamped.max = within.max;
    return clamped;
}

BlockModelSnapshot snapshot_block_model(const bm::LoadedBlockModel& model) {
    BlockModelSnapshot s;
    s.name = model.name;
    s.geometry = model.geometry;
    s.block_count = model.geometry ? model.geometry->block_count() : 0;
    s.renderable = model.renderable ? *model.renderable : bm::RenderableBlocks::all(s.block_count);
    if (model.geometry) {
        if (const auto* g = std::get_if<bm::RegularBlocks>(&model.geometry->layout)) {
            s.regular_grid = grid_of(*g);
            s.dims = g->dims;
        } else if (const auto* g = std::get_if<bm::BrickedBlocks>(&model.geometry->layout)) {
            s.regular_grid = grid_of(*g);
            s.dims = g->dims;
        } else {
            s.irregular_layout = true;
            s.dims = model.grid ? model.grid->dims : bm::Dims{s.block_count, 1, 1};
        }
    }
    s.local_min = model.content.local_min;
    s.local_max = model.content.local_max;
    s.placement = block_model_placement(model);
    s.clip = narrowing_clip_box(model);
    s.fallback = model.color;
    s.hide_empty = model.hide_empty_color_values;
    s.render_state = bm::active_block_variable_render_state(model);
    s.table = bm::build_block_variable_color_table(model);
    return s;
}

// ---- classification ----------------------------------------------------------------------------------------------

bm::Rgba sample_block_colour_table(const bm::BlockColorRamp& table, float t) {
    const auto& stops = table.ramp_stops;
    if (stops.empty()) return table.below_color;
    const auto below = [&](const bm::RampStop& s) {
        return t < s.ramp_position || (s.less_equal && t <= s.ramp_position);
    };
    if (below(stops.front())) return table.below_color;
    const bm::RampStop& last = stops.back();
    if (t > last.ramp_position || (!last.less_equal && t >= last.ramp_position)) return last.color;
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        const bm::RampStop& next = stops[k + 1];
        if (!(t < next.ramp_position || (next.less_equal && t == next.ramp_position))) continue;
        if (!table.interpolate) return stops[k].color;
        const float span = next.ramp_position - stops[k].ramp_position;
        const float f = span <= 1.1920929e-7f ? 0.0f : std::clamp((t - stops[k].ramp_position) / span, 0.0f, 1.0f);
        bm::Rgba out;
        for (int c = 0; c < 4; ++c) out[c] = stops[k].color[c] + (next.color[c] - stops[k].color[c]) * f;
        return out;
    }
    return last.color;
}

BlockValueClass classify_block_value(const std::optional<bm::BlockVariableRenderState>& state,
                                     const bm::BlockColorRamp& table, std::uint64_t block, bool hide_empty) {
    if (!state) return {false, -1.0f};
    const bm::ValueArray* values = state->values.get();
    bool no_data = values == nullptr || block >= values->size();
    double v = 0.0;
    if (!no_data) {
        v = (*values)[block];
        if (!std::isfinite(v)) {
            no_data = true;
        } else if (!state->categorical) {
            no_data = std::fabs(v + 99.0) < kNoDataTolerance || std::fabs(v + 999.0) < kNoDataTolerance ||
                      (state->empty_value && std::fabs(v - *state->empty_value) < kNoDataTolerance);
        } else if (state->empty_value && std::fabs(v - *state->empty_value) < kNoDataTolerance && hide_empty) {
            return {true, -1.0f};
        }
    }
    if (no_data) return hide_empty ? BlockValueClass{true, -1.0f} : BlockValueClass{false, -1.0f};
    if (!state->range) return {false, -1.0f};
    const auto [lo, hi] = *state->range;
    double t = 0.0;
    if (std::fabs(hi - lo) > kEpsilon) {
        t = (v - lo) / (hi - lo);
        if (t < 0.0) t = 0.0;
        if (t > 1.0) t = 1.0;
    }
    const float tf = static_cast<float>(t);
    return {!visible_alpha(sample_block_colour_table(table, tf)[3]), tf};
}

SurfaceFilter filter_block_for_surface(const BlockModelSnapshot& model, std::uint64_t block, OpacityClass pass) {
    const BlockValueClass c = classify_block_value(model.render_state, model.table, block, model.hide_empty);
    SurfaceFilter out{false, c.hidden ? -2.0f : c.t};
    if (model.clip) {
        const auto box = bm::block_local_box(*model.geometry, block);
        if (!box || !overlaps_strictly(*model.clip, *box)) return out;
    }
    if (out.value < -1.5f) return out;
    float alpha = model.fallback[3];
    if (out.value >= 0.0f && model.render_state) {
        alpha = sample_block_colour_table(model.table, out.value)[3];
        if (!visible_alpha(alpha)) return out;
    }
    switch (pass) {
        case OpacityClass::All: out.keep = true; break;
        case OpacityClass::Opaque: out.keep = alpha >= kOpaqueBlockAlpha; break;
        case OpacityClass::Translucent: out.keep = alpha < kOpaqueBlockAlpha; break;
    }
    return out;
}

// ---- occupancy ---------------------------------------------------------------------------------------------------

std::size_t QuantizedBoxKeyHash::operator()(const QuantizedBoxKey& key) const {
    std::uint64_t h = 0x243f6a8885a308d3ull;
    for (std::int64_t v : key) h = splitmix64(h ^ static_cast<std::uint64_t>(v));
    return static_cast<std::size_t>(h);
}

QuantizedBoxKey quantized_box_key(const bm::BlockBox& box) {
    QuantizedBoxKey key;
    for (int a = 0; a < 3; ++a) {
        key[a] = static_cast<std::int64_t>(bm::millionths_key(box.min[a]));
        key[a + 3] = static_cast<std::int64_t>(bm::millionths_key(box.max[a]));
    }
    return key;
}

std::optional<CellRange> whole_cell_range(const OccupancyGrid& grid, const bm::BlockBox& box) {
    CellRange range;
    for (int a = 0; a < 3; ++a) {
        const double u0 = (box.min[a] - grid.origin[a]) * grid.inverse_size[a];
        const double u1 = (box.max[a] - grid.origin[a]) * grid.inverse_size[a];
        const double r0 = std::round(u0), r1 = std::round(u1);
        if (!(std::fabs(u0 - r0) <= kWholeCellTolerance) || !(std::fabs(u1 - r1) <= kWholeCellTolerance)) return std::nullopt;
        if (!(r0 >= 0.0) || !(r0 < r1) || !(r1 <= static_cast<double>(grid.counts[a]))) return std::nullopt;
        range.lo[a] = static_cast<std::uint64_t>(r0);
        range.hi[a] = static_cast<std::uint64_t>(r1);
    }
    return range;
}

BlockOccupancyIndex build_block_occupancy_index(const BlockModelSnapshot& model, const std::vector<std::uint8_t>& drawn) {
    const std::uint64_t n = std::min<std::uint64_t>(drawn.size(), model.renderable.size());
    const bm::BlockGeometry& geometry = *model.geometry;

    if (model.regular_grid) {
        OccupancyGrid grid{model.regular_grid->origin, model.regular_grid->inverse_cell_size, model.regular_grid->dims, {}};
        const std::uint64_t cells = grid.counts[0] * grid.counts[1] * grid.counts[2];
        grid.bits.assign((cells + 63) / 64, 0);
        parallel_range(n, [&](std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t m = begin; m < end; ++m) {
                if (!drawn[m]) continue;
                const auto box = bm::block_local_box(geometry, model.renderable.at(m));
                if (!box) continue;
                if (const auto cell = regular_cell(grid, *box))
                    set_bit(grid.bits, (*cell)[0] + ((*cell)[1] + (*cell)[2] * grid.counts[1]) * grid.counts[0]);
            }
        });
        return {BlockOccupancyIndex::Regular{std::move(grid)}};
    }

    // A grid derived from the drawn blocks: their bounds, cut by the smallest extent on each axis.
    constexpr double inf = std::numeric_limits<double>::infinity();
    bm::Xyz lo{inf, inf, inf}, hi{-inf, -inf, -inf}, size{inf, inf, inf};
    bool any = false;
    for (std::uint64_t m = 0; m < n; ++m) {
        if (!drawn[m]) continue;
        const auto box = bm::block_local_box(geometry, model.renderable.at(m));
        if (!box) continue;
        any = true;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::fmin(lo[a], box->min[a]);
            hi[a] = std::fmax(hi[a], box->max[a]);
            size[a] = std::fmin(size[a], box->max[a] - box->min[a]);
        }
    }
    bool derivable = any;
    bm::Dims counts{1, 1, 1};
    double product = 1.0;
    for (int a = 0; a < 3 && derivable; ++a) {
        const double ratio = (hi[a] - lo[a]) / size[a];
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !std::isfinite(size[a]) || !std::isfinite(ratio) ||
            !(ratio > 0.0) || ratio > kDerivedCellLimit) {
            derivable = false;
            break;
        }
        counts[a] = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(ratio)));
        product *= static_cast<double>(counts[a]);
    }
    if (derivable && product <= kDerivedCellLimit) {
        OccupancyGrid grid{lo, {1.0 / size[0], 1.0 / size[1], 1.0 / size[2]}, counts, {}};
        grid.bits.assign((counts[0] * counts[1] * counts[2] + 63) / 64, 0);
        parallel_range(n, [&](std::uint64_t begin, std::uint64_t end) {
            for (std::uint64_t m = begin; m < end; ++m) {
                if (!drawn[m]) continue;
                const auto box = bm::block_local_box(geometry, model.renderable.at(m));
                if (!box) continue;
                const auto range = whole_cell_range(grid, *box);
                if (!range) continue;
                for (std::uint64_t k = range->lo[2]; k < range->hi[2]; ++k)
                    for (std::uint64_t j = range->lo[1]; j < range->hi[1]; ++j)
                        for (std::uint64_t i = range->lo[0]; i < range->hi[0]; ++i)
                            set_bit(grid.bits, i + (j + k * counts[1]) * counts[0]);
            }
        });
        return {BlockOccupancyIndex::Derived{std::move(grid)}};
    }

    BlockOccupancyIndex::Keys keys;
    for (std::uint64_t m = 0; m < n; ++m) {
        if (!drawn[m]) continue;
        if (const auto box = bm::block_local_box(geometry, model.renderable.at(m))) keys.keys.insert(quantized_box_key(*box));
    }
    return {std::move(keys)};
}

std::uint8_t exposed_faces(const BlockOccupancyIndex& index, const bm::BlockBox& box) {
    constexpr std::uint8_t all = 0x3f;
    if (const auto* regular = std::get_if<BlockOccupancyIndex::Regular>(&index.index)) {
        const OccupancyGrid& g = regular->grid;
        const auto cell = regular_cell(g, box);
        if (!cell) return all;
        std::uint8_t mask = 0;
        for (int face = 0; face < 6; ++face) {
            const int axis = face / 2;
            std::array<std::uint64_t, 3> c = *cell;
            if (face % 2 == 0) {
                if (c[axis] == 0) { mask |= 1u << face; continue; }
                --c[axis];
            } else {
                if (c[axis] + 1 >= g.counts[axis]) { mask |= 1u << face; continue; }
                ++c[axis];
            }
            if (!g.test(c[0], c[1], c[2])) mask |= 1u << face;
        }
        return mask;
    }
    if (const auto* derived = std::get_if<BlockOccupancyIndex::Derived>(&index.index)) {
        const auto range = whole_cell_range(derived->grid, box);
        if (!range) return all;
        std::uint8_t mask = 0;
        for (int face = 0; face < 6; ++face)
            if (!slab_covered(derived->grid, *range, face)) mask |= 1u << face;
        return mask;
    }
    const auto& keys = std::get<BlockOccupancyIndex::Keys>(index.index).keys;
    std::uint8_t mask = 0;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const double extent = box.max[axis] - box.min[axis];
        bm::BlockBox shifted = box;
        const double step = face % 2 == 0 ? -extent : extent;
        shifted.min[axis] += step;
        shifted.max[axis] += step;
        if (keys.empty() || !keys.contains(quantized_box_key(shifted))) mask |= 1u << face;
    }
    return mask;
}

// ---- instances ---------------------------------------------------------------------------------------------------

std::vector<InstanceChunk> build_block_model_surface_mesh(const bm::Xyz& scene_origin, const BlockModelSnapshot& model,
                                                          bool cull_interior, OpacityClass pass) {
    if (!model.geometry) return {};
    const std::uint64_t n = model.renderable.size();
    std::vector<std::uint8_t> keep(n);
    std::vector<float> grades(n);
    parallel_range(n, [&](std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t m = begin; m < end; ++m) {
            const SurfaceFilter f = filter_block_for_surface(model, model.renderable.at(m), pass);
            keep[m] = f.keep ? 1 : 0;
            grades[m] = f.value;
        }
    });
    std::optional<BlockOccupancyIndex> index;
    if (cull_interior) index = build_block_occupancy_index(model, keep);
    const bm::Xyz anchor = model.placement.anchor(scene_origin);

    const std::size_t chunk_count = static_cast<std::size_t>((n + kBlockChunkSize - 1) / kBlockChunkSize);
    std::vector<InstanceChunk> chunks(chunk_count);
    tbb::parallel_for(std::size_t{0}, chunk_count, [&](std::size_t c) {
        InstanceChunk& chunk = chunks[c];
        const std::uint64_t begin = c * kBlockChunkSize;
        const std::uint64_t end = std::min<std::uint64_t>(begin + kBlockChunkSize, n);
        chunk.bounds_min = {kInf, kInf, kInf};
        chunk.bounds_max = {-kInf, -kInf, -kInf};
        for (std::uint64_t m = begin; m < end; ++m) {
            if (!keep[m]) continue;
            const std::uint64_t block = model.renderable.at(m);
            const auto box = bm::block_local_box(*model.geometry, block);
            if (!box) continue;
            if (index && exposed_faces(*index, *box) == 0) continue;
            rendering::InstanceInput instance;
            for (int a = 0; a < 3; ++a) {
                instance.lower[a] = static_cast<float>(box->min[a] - anchor[a]);
                instance.upper[a] = static_cast<float>(box->max[a] - anchor[a]);
            }
            instance.grade = grades[m];
            chunk.instances.push_back(instance);
            chunk.block_indices.push_back(block);
            for (const bm::Xyz& corner : box_corners(*box)) {
                const bm::Xyz w = model.placement.to_world(corner);
                for (int a = 0; a < 3; ++a) {
                    const float v = static_cast<float>(w[a] - scene_origin[a]);
                    chunk.bounds_min[a] = std::fmin(chunk.bounds_min[a], v);
                    chunk.bounds_max[a] = std::fmax(chunk.bounds_max[a], v);
                }
            }
        }
    });
    std::erase_if(chunks, [](const InstanceChunk& c) { return c.instances.empty(); });
    return chunks;
}

Result<SurfaceBuildLists> run_block_surface_build(const BlockModelSnapshot& model, const bm::Xyz& scene_origin,
                                                  bool faded, bool translucent) {
    try {
        SurfaceBuildLists lists;
        if (faded) {
            lists.translucent = build_block_model_surface_mesh(scene_origin, model, false, OpacityClass::All);
        } else if (translucent) {
            lists.opaque = build_block_model_surface_mesh(scene_origin, model, true, OpacityClass::Opaque);
            lists.translucent = build_block_model_surface_mesh(scene_origin, model, false, OpacityClass::Translucent);
        } else {
            lists.opaque = build_block_model_surface_mesh(scene_origin, model, true, OpacityClass::All);
        }
        return lists;
    } catch (const std::exception& e) {
        return Error::format("background task panicked: {}", e.what());
    } catch (...) {
        return Error("background task panicked: unknown panic");
    }
}

// ---- edges -------------------------------------------------------------------------------------------------------

std::vector<std::vector<rendering::EdgeInput>> build_block_model_edge_instances(const bm::Xyz& scene_origin,
                                                                               const BlockModelSnapshot& model) {
    if (!model.geometry) return {};
    const std::uint64_t n = model.renderable.size();
    std::vector<std::uint8_t> drawn(n);
    parallel_range(n, [&](std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t m = begin; m < end; ++m) {
            const std::uint64_t block = model.renderable.at(m);
            if (model.clip) {
                const auto box = bm::block_local_box(*model.geometry, block);
                if (!box || !overlaps_strictly(*model.clip, *box)) continue;
            }
            drawn[m] = classify_block_value(model.render_state, model.table, block, model.hide_empty).hidden ? 0 : 1;
        }
    });
    const BlockOccupancyIndex index = build_block_occupancy_index(model, drawn);

    // Per run of the block list, in order, so that the edges come out in block-list order.
    const std::size_t runs = static_cast<std::size_t>((n + kBlockChunkSize - 1) / kBlockChunkSize);
    std::vector<std::vector<rendering::EdgeInput>> per_run(runs);
    tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t run) {
        const std::uint64_t begin = run * kBlockChunkSize;
        const std::uint64_t end = std::min<std::uint64_t>(begin + kBlockChunkSize, n);
        auto& out = per_run[run];
        for (std::uint64_t m = begin; m < end; ++m) {
            if (!drawn[m]) continue;
            const auto box = bm::block_local_box(*model.geometry, model.renderable.at(m));
            if (!box) continue;
            const std::uint8_t exposed = exposed_faces(index, *box);
            if (exposed == 0) continue;
            bm::BlockBox clipped = *box;
            if (model.clip) {
                bool empty = false;
                for (int a = 0; a < 3; ++a) {
                    clipped.min[a] = std::max(clipped.min[a], model.clip->min[a]);
                    clipped.max[a] = std::min(clipped.max[a], model.clip->max[a]);
                    empty = empty || !(clipped.min[a] < clipped.max[a]);
                }
                if (empty) continue;
            }
            std::array<rendering::Vec3, 8> corners;
            const auto local = box_corners(clipped);
            for (int c = 0; c < 8; ++c) {
                const bm::Xyz w = model.placement.to_world(local[c]);
                for (int a = 0; a < 3; ++a) corners[c][a] = static_cast<float>(w[a] - scene_origin[a]);
            }
            for (const auto& e : kCubeEdges)
                if ((exposed >> e[2]) & 1 || (exposed >> e[3]) & 1) out.push_back({corners[e[0]], corners[e[1]]});
        }
    });
    std::vector<std::vector<rendering::EdgeInput>> chunks;
    for (auto& run : per_run)
        for (const rendering::EdgeInput& edge : run) {
            if (chunks.empty() || chunks.back().size() == kEdgeChunkSize) {
                chunks.emplace_back();
                chunks.back().reserve(kEdgeChunkSize);
            }
            chunks.back().push_back(edge);
        }
    for (auto& c : chunks) c.shrink_to_fit();
    return chunks;
}

// ---- colouring ---------------------------------------------------------------------------------------------------

std::uint64_t hidden_blocks_fingerprint(const BlockModelSnapshot& model) {
    const std::uint64_t n = model.renderable.size();
    if (n == 0) return 0;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, n, 4096), std::uint64_t{0},
        [&](const tbb::blocked_range<std::uint64_t>& r, std::uint64_t acc) {
            for (std::uint64_t m = r.begin(); m < r.end(); ++m) {
                const std::uint64_t block = model.renderable.at(m);
                if (classify_block_value(model.render_state, model.table, block, model.hide_empty).hidden)
                    acc ^= splitmix64(block);
            }
            return acc;
        },
        [](std::uint64_t a, std::uint64_t b) { return a ^ b; });
}

void refresh_instance_grades(const BlockModelSnapshot& model, InstanceChunk& chunk) {
    const std::size_t n = std::min(chunk.instances.size(), chunk.block_indices.size());
    for (std::size_t i = 0; i < n; ++i) chunk.instances[i].grade = block_grade(model, chunk.block_indices[i]);
}

}  // namespace vantric::rendering::scene
