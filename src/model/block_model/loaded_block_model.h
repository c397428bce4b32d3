// One entry of the application's block-model list: the immutable content and layout shared with workers,
// its dataset header, and the display state the commands change (visibility, clip box, colouring).
//
// Interface thread only; workers receive `clone_loaded_block_model` copies whose heavy parts are shared.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/block_model/block_model.h"
#include "model/block_model/block_variable_decode.h"
#include "model/block_model/color_transfer_function.h"
#include "model/dataset_header.h"
#include "model/ids.h"

namespace vantric::model::block_model {

// The user's clip box in local coordinates.
struct BlockModelSlice {
    Xyz min{};
    Xyz max{};
};

inline constexpr Rgba kDefaultBlockModelColor{0.2f, 0.65f, 0.95f, 1.0f};

struct LoadedBlockModel {
    BlockModelId id;
    std::string name;
    DatasetHeader header;
    BlockModelContent content;
    std::shared_ptr<const BlockGeometry> geometry;
    std::shared_ptr<const RenderableBlocks> renderable;
    std::optional<GridIndex> grid;
    std::optional<std::uint64_t> exposed_block_count;
    std::optional<BlockBox> world_bounds;
    std::optional<BlockModelSlice> clip_box;
    Rgba color = kDefaultBlockModelColor;
    bool visible = true;
    bool hide_empty_color_values = true;
    std::optional<std::string> active_color_variable;
    std::map<std::string, ColorTransferFunction> color_maps;
    // The decoded active variable. Filled lazily by readers that hold the model read-only; used on the
    // interface thread only, never by two operations at once.
    mutable std::optional<BlockVariableDecode> decode_cache;

    // The blocks drawn: the renderable list's size, all blocks without one.
    std::uint64_t rendered_block_count() const { return renderable ? renderable->size() : content.block_count; }
};

// A copy for a worker: plain fields and maps copied; geometry, renderable list, value arrays and the
// decoded values and category counts shared; the decode cache is a fresh cell holding the same decode.
LoadedBlockModel clone_loaded_block_model(const LoadedBlockModel& model);

// The clip box held inside the model's local extent, axis by axis: the one bound that the command storing
// a box, the surface and volume builds, the scene bounds and the cache keys all apply. The extent is
// finite with its minimum below its maximum (the content is made so); a coordinate that is not a number
// stays so.
BlockModelSlice clip_box_within_extent(const BlockModelSlice& box, const BlockModelContent& content);

}  // namespace vantric::model::block_model
