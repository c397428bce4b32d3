#include "model/block_model/loaded_block_model.h"

#include <algorithm>

namespace vantric::model::block_model {

LoadedBlockModel clone_loaded_block_model(const LoadedBlockModel& model) {
    // Every heavy part is held by shared pointers, so a member-wise copy shares them; the copy's decode
    // cache is its own cell.
    return model;
}

BlockModelSlice clip_box_within_extent(const BlockModelSlice& box, const BlockModelContent& content) {
    BlockModelSlice within;
    for (int a = 0; a < 3; ++a) {
        const double lo = content.local_min[a], hi = content.local_max[a];
        within.min[a] = std::min(std::max(box.min[a], lo), hi);
        within.max[a] = std::min(std::max(box.max[a], lo), hi);
    }
    return within;
}

}  // namespace vantric::model::block_model
