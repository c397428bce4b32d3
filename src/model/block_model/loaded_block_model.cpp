#include "model/block_model/loaded_block_model.h"

namespace vantric::model::block_model {

LoadedBlockModel clone_loaded_block_model(const LoadedBlockModel& model) {
    // Every heavy part is held by shared pointers, so a member-wise copy shares them; the copy's decode
    // cache is its own cell.
    return model;
}

}  // namespace vantric::model::block_model
