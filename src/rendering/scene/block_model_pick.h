// The nearest block-model cell along a ray from the camera, from what the block-model GPU cache holds: the
// sparse brick volume of a translucently drawn model, marched on the CPU, and the instance boxes of a model
// drawn as cubes. The colours that decide what can be hit are those the model is drawn with.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/ids.h"
#include "rendering/scene/block_model_gpu_cache.h"
#include "rendering/scene/scene_state.h"

namespace vantric::rendering::scene {

struct BlockModelPick {
    model::BlockModelId id;
    bm::Xyz point{};  // world
    double distance = 0.0;
};

// The nearest hit over the visible entries whose keys are in neither exclusion set; the translucent cubes and
// the translucent cells (alpha from 0.004) count only with `include_translucent`, else cells need alpha 0.98.
std::optional<BlockModelPick> pick_block_model_cell(const BlockModelGpuCache& cache, const bm::Xyz& origin,
                                                    const bm::Xyz& direction, const ItemKeySet* exclude,
                                                    const ItemKeySet* exclude_also, bool include_translucent);

// The nearest entry distance of a visible cell of the volume along the local ray (origin and direction in the
// volume's local frame), or none.
std::optional<float> raycast_block_volume_cells(const BlockVolumeGpu& volume, const rendering::Vec3& origin,
                                                const rendering::Vec3& direction, const bm::BlockColorRamp& table,
                                                float fallback_alpha, float threshold);

}  // namespace vantric::rendering::scene
