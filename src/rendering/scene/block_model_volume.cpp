#include "rendering/scene/block_model_volume.h"

namespace vantric::rendering::scene {

CellStore::~CellStore() = default;
CellStore::CellStore(CellStore&&) noexcept = default;
CellStore& CellStore::operator=(CellStore&&) noexcept = default;

bool volume_rendering_available() { return false; }

Result<std::shared_ptr<SparseBrickVolume>> build_sparse_brick_volume(const BlockModelSnapshot&,
                                                                     const graphics::RenderLog&) {
    return std::shared_ptr<SparseBrickVolume>{};
}

std::unique_ptr<BlockVolumeGpu> create_block_volume_gpu_buffers(const VolumeGpuInputs&,
                                                                std::shared_ptr<SparseBrickVolume>) {
    return nullptr;
}

void restyle_block_volume(const VolumeGpuInputs&, BlockVolumeGpu&) {}

}  // namespace vantric::rendering::scene
