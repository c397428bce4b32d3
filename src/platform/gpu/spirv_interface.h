// What one compiled entry point exchanges with the pipeline: its resource bindings, its stage inputs and
// outputs. Read from the SPIR-V itself, so that a pipeline whose layout, vertex buffers or colour targets do not
// fit its shaders is refused when it is built instead of drawing garbage (or worse) later. Offered beside the
// device so that a program can hold its own buffer records against what its shaders declare. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace vantric::platform::gpu {

enum class SpirvResourceKind : std::uint8_t {
    UniformBuffer,
    StorageBuffer,          // written by the shader
    ReadOnlyStorageBuffer,  // every member read-only
    Texture,                // a separate sampled image
    Sampler,
    CombinedImageSampler,   // not offered by the layer's bind groups
    StorageTexture,
    Other,
};

enum class SpirvScalar : std::uint8_t { Float, Sint, Uint, Other };

struct SpirvResource {
    std::uint32_t set = 0;
    std::uint32_t binding = 0;
    SpirvResourceKind kind = SpirvResourceKind::Other;
    std::string name;
    // Buffers: the bytes the block declares (for a trailing runtime array, the part before it plus one element).
    std::uint64_t block_size = 0;
    // Textures.
    SpirvScalar sampled_type = SpirvScalar::Float;
    bool multisampled = false;
    std::uint32_t array_length = 1;
};

struct SpirvVariable {
    std::uint32_t location = 0;
    SpirvScalar scalar = SpirvScalar::Float;
    std::uint32_t components = 1;
    std::string name;
};

struct SpirvInterface {
    std::vector<SpirvResource> resources;
    std::vector<SpirvVariable> inputs;   // user inputs with a location (built-ins left out)
    std::vector<SpirvVariable> outputs;  // user outputs with a location
};

// Reads the interface of a SPIR-V module with a single entry point; an error when the words are not SPIR-V.
Result<SpirvInterface> read_spirv_interface(std::span<const std::uint32_t> words);

}  // namespace vantric::platform::gpu
