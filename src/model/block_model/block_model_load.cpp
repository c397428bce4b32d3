/*
 * Turns the parts a loader has read into one complete record. Geometry and the list of shown
 * blocks are put behind shared pointers first, because the grid search, the exposed count, the
 * bounds and the first colouring all read them through the record.
 */
#include "model/block_model/block_model_load.h"

#include "model/block_model/world_bounds.h"

namespace vantric::model::block_model {

LoadedBlockModel assemble_loaded_block_model(std::string name, DatasetHeader header, BlockModelContent content,
                                             BlockGeometry geometry, const AssemblyProgress& progress) {
    const auto report = [&](std::uint64_t millionths) {
        if (progress) progress(millionths);
    };
    LoadedBlockModel model;
    model.name = std::move(name);
    model.header = std::move(header);
    model.geometry = std::make_shared<const BlockGeometry>(std::move(geometry));
    report(500000);
    model.renderable = std::make_shared<const RenderableBlocks>(RenderableBlocks::all(content.block_count));
    report(600000);
    report(750000);
    // The result decides how exposed blocks are counted next: with a grid the count uses it,
    // without one the free-form count works from geometry and renderable list alone.
    model.grid = detect_regular_grid_in_free_form_blocks(*model.geometry);
    model.exposed_block_count = model.grid ? count_exposed_blocks(*model.geometry, *model.renderable, *model.grid)
                                           : count_exposed_free_form_blocks(*model.geometry, *model.renderable);
    report(850000);
    model.world_bounds = block_model_world_bounds(content, *model.geometry, *model.renderable);
    report(949999);
    // Reads variables and values from content, so it has to run before content is moved into the
    // record below.
    InitialColorVariable first = choose_initial_color_variable(content, *model.renderable);
    model.active_color_variable = std::move(first.name);
    model.decode_cache = std::move(first.decode);
    // The store knows only the block count; the layout tells the grid a user is told of.
    content.dimensions = reported_grid_dimensions(*model.geometry, model.grid, content.block_count);
    model.content = std::move(content);
    report(1000000);
    return model;
}

}  // namespace vantric::model::block_model
