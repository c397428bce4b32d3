// One shader entry point compiled to SPIR-V at build time and embedded in the program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gpu/gpu.h"

namespace vantric::platform::gpu {

struct EmbeddedShader {
    std::string_view module;  // file name without folder and ending
    std::string_view entry;
    ShaderStage stage;
    std::span<const std::uint32_t> spirv;
};

// The entry points of one module, ready for Device::create_shader_module.
inline std::vector<ShaderEntryPoint> entry_points_of(std::span<const EmbeddedShader> shaders, std::string_view module) {
    std::vector<ShaderEntryPoint> out;
    for (const auto& s : shaders) {
        if (s.module == module) out.push_back({std::string(s.entry), s.stage, s.spirv});
    }
    return out;
}

}  // namespace vantric::platform::gpu
