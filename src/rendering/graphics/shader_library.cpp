/*
 * Builds a GPU shader module from the entry points embedded in the program, chosen by module name,
 * with a label that also identifies the module in errors.
 */
#include "rendering/graphics/shader_library.h"

#include <fmt/format.h>

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;

std::string shader_module_label(std::string_view module) { return fmt::format("../shaders/{}.glsl", module); }

Result<gpu::ShaderModule> create_shader_module(const gpu::Device& device, std::string_view module) {
    auto entries = gpu::entry_points_of(embedded_shaders(), module);
    const std::string label = shader_module_label(module);
    // An unknown or misspelt name shows up as an empty list, so it is caught here before the
    // device is asked.
    if (entries.empty()) return fail("Shader module {} is not embedded in the program", label);
    auto created = device.create_shader_module({label, std::move(entries)});
    if (!created) return fail(std::move(created.error()).context("Could not build shader module {}", label));
    return created;
}

}  // namespace vantric::rendering::graphics
