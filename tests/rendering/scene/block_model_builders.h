// Small block models for the block-model cache tests: regular grids with a chosen set of occupied cells,
// sub-blocked grids and free-form boxes, coloured by one numeric variable.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/block_model/block_coloring.h"
#include "model/block_model/loaded_block_model.h"
#include "model/block_model/world_bounds.h"

namespace vantric::rendering::scene::testing {

namespace bm = model::block_model;

inline void set_values(bm::LoadedBlockModel& m, std::vector<double> values) {
    bm::BlockVariable grade;
    grade.name = "grade";
    grade.type_name = "double";
    m.content.variables = {grade};
    m.content.values["grade"] = std::make_shared<const bm::ValueArray>(std::move(values));
}

inline void finish(bm::LoadedBlockModel& m, std::uint64_t id) {
    m.id = model::BlockModelId{id};
    m.name = "Model " + std::to_string(id);
    m.header.loaded = true;
    m.content.block_count = m.geometry->block_count();
    if (!m.renderable) m.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::all(m.content.block_count));
    m.world_bounds = bm::block_model_world_bounds(m.content, *m.geometry, *m.renderable);
    // As the loaders do: the count of blocks with an uncovered face, which the choice of the volume form reads.
    if (m.content.block_count <= bm::max_grid_cells)
        m.exposed_block_count = m.grid ? bm::count_exposed_blocks(*m.geometry, *m.renderable, *m.grid)
                                       : bm::count_exposed_free_form_blocks(*m.geometry, *m.renderable);
}

// A regular grid of unit cells from `origin`; `occupied` lists the drawn cells (all when empty).
inline bm::LoadedBlockModel regular_model(bm::Dims dims, std::vector<std::uint64_t> occupied = {},
                                          bm::Xyz origin = {0, 0, 0}, bm::Xyz cell = {1, 1, 1}, std::uint64_t id = 1) {
    bm::LoadedBlockModel m;
    bm::RegularBlocks g;
    g.origin = {0, 0, 0};
    g.cell_size = cell;
    g.dims = dims;
    g.count = dims[0] * dims[1] * dims[2];
    m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{g});
    m.grid = bm::GridIndex{{0, 0, 0}, {1 / cell[0], 1 / cell[1], 1 / cell[2]}, dims};
    m.content.origin = origin;
    m.content.local_min = {0, 0, 0};
    m.content.local_max = {dims[0] * cell[0], dims[1] * cell[1], dims[2] * cell[2]};
    m.content.dimensions = dims;
    if (!occupied.empty()) m.renderable = std::make_shared<const bm::RenderableBlocks>(bm::RenderableBlocks::list(occupied));
    finish(m, id);
    return m;
}

inline bm::LoadedBlockModel free_form_model(std::vector<bm::BlockBox> boxes, std::uint64_t id = 1) {
    bm::LoadedBlockModel m;
    bm::FreeFormBlocks f;
    f.boxes = std::move(boxes);
    bm::Xyz lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const auto& b : f.boxes)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], b.min[a]);
            hi[a] = std::max(hi[a], b.max[a]);
        }
    m.geometry = std::make_shared<const bm::BlockGeometry>(bm::BlockGeometry{f});
    m.content.local_min = lo;
    m.content.local_max = hi;
    finish(m, id);
    return m;
}

// Colours the model by "grade" with a stepped map over [lo, hi]: `below` under the first boundary, then the
// band colours from each boundary on.
inline void colour_by_grade(bm::LoadedBlockModel& m, std::vector<double> values, std::vector<double> boundaries,
                            std::vector<bm::Rgba> colors) {
    set_values(m, std::move(values));
    bm::DiscreteColorMap map;
    for (std::size_t i = 0; i < boundaries.size(); ++i) map.boundaries.push_back({i + 1, boundaries[i], false});
    map.colors = std::move(colors);
    m.active_color_variable = "grade";
    m.color_maps["grade"] = map;
    m.decode_cache.reset();
}

}  // namespace vantric::rendering::scene::testing
