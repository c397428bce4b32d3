// The world-space axis-aligned box around a block model's renderable blocks, through the model's placement
// (origin and local axes).
#pragma once

#include <optional>

#include "model/block_model/block_model.h"

namespace vantric::model::block_model {

// origin + u*U + v*V + w*W for a local point (u, v, w).
Xyz local_to_world(const BlockModelContent& content, const Xyz& local);

// The world box around the eight placed corners of a local box (exact for axis-aligned placements).
BlockBox local_box_world_bounds(const BlockModelContent& content, const BlockBox& local);

// The world box of all renderable blocks; none when no block has a box. A full grid is placed as one box.
std::optional<BlockBox> block_model_world_bounds(const BlockModelContent& content, const BlockGeometry& geometry,
                                                 const RenderableBlocks& renderable);

}  // namespace vantric::model::block_model
