// What a block-model loader hands to installation: the source it came from and the model with every
// derived fact (grid, exposed count, world bounds, initial colouring) computed on the worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/block_model/block_model_source.h"
#include "model/block_model/job_callbacks.h"
#include "model/block_model/loaded_block_model.h"

namespace vantric::model::block_model {

struct BlockModelLoad {
    BlockModelSource source;
    // Name as the loader chose it (installation trims it and makes it unique), header built from the source,
    // id 0 until installation gives one.
    LoadedBlockModel model;
    // What the reader noticed and read anyway, one message each, for the job to log.
    std::vector<std::string> warnings = {};
};

using AssemblyProgress = ProgressFn;

// The steps every loader runs after the content store: shares the geometry and All(block count) as the
// renderable list, finds the grid, counts exposed blocks, computes the world bounds and chooses and decodes
// the first colour variable; the record gets the name, the header (which the loader builds from its source
// with `build_dataset_header`) and the default display state. Progress (when given): 500000 after the
// geometry, 600000 and 750000 after the renderable list, 850000 after the exposed count, 949999 after the
// world bounds, 1000000 at the end.
LoadedBlockModel assemble_loaded_block_model(std::string name, DatasetHeader header, BlockModelContent content,
                                             BlockGeometry geometry, const AssemblyProgress& progress = {});

}  // namespace vantric::model::block_model
