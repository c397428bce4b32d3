// The embedded shader modules of the renderer (GLSL compiled to SPIR-V at build time).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/gpu/embedded_shader.h"
#include "platform/gpu/gpu.h"

namespace vantric::rendering::graphics {

// Every entry point of every module (generated at build time).
std::span<const platform::gpu::EmbeddedShader> embedded_shaders();

// The sixteen modules in the order start-up compiles them; the interface renderer compiles its own
// ("interface") when it is made, and the top-down preview its slice marker's ("slice_overlay").
inline constexpr std::array<std::string_view, 16> kShaderModuleNames = {
    "shader", "surface", "grid", "block_model", "block_model_volume", "block_model_transparency_fallback",
    "block_model_transparency_composite", "block_model_volume_upscale", "stroke", "edge", "point_cloud",
    "drill_hole", "design_point", "raster_plane", "interface", "slice_overlay"};

// "../shaders/<module>.glsl": the debug label of a module names our source file.
std::string shader_module_label(std::string_view module);

// Compiles one module on the device; the error names the module.
Result<platform::gpu::ShaderModule> create_shader_module(const platform::gpu::Device& device, std::string_view module);

}  // namespace vantric::rendering::graphics
