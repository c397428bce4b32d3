// The interface renderer: draws the toolkit's draw lists over the scene through the GPU layer, in the frame's
// own command encoder. One pipeline (shaders/interface.glsl, single-sampled, no depth, straight-alpha
// blending) writes through the surface's linear view; the font atlas and the interface's other images
// (icons, previews) are textures registered by id; vertex and index buffers grow as a frame needs; every draw
// command is clipped by its own scissor rectangle.
//
//     set_interface_texture(ui, queue, 1, atlas_width, atlas_height, atlas_rgba);
//     auto uploads = upload_interface(ui, device, queue, draw);   // buffers written, none to submit today
//     encode_interface_pass(ui, encoder, surface_linear_view, draw);
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "platform/gpu/gpu.h"

struct ImDrawList;

namespace vantric::rendering::graphics {

// One frame's interface: the toolkit's draw lists back to front, in points, and the scale and size of the
// target they are drawn into.
struct InterfaceDrawData {
    std::span<const ImDrawList* const> lists;
    float pixels_per_point = 1.0f;
    std::uint32_t target_width = 1;   // physical pixels
    std::uint32_t target_height = 1;
};

struct InterfaceTexture {
    platform::gpu::Texture texture;
    platform::gpu::BindGroup bind_group;
    std::uint32_t width = 0, height = 0;
};

struct InterfaceFrameStatistics {
    std::uint32_t vertices = 0;
    std::uint32_t indices = 0;
    std::uint32_t draw_calls = 0;
    std::uint32_t skipped_commands = 0;  // clipped away entirely, or naming no known texture
};

struct UiRenderer {
    platform::gpu::TextureFormat output_format = platform::gpu::TextureFormat::Undefined;
    platform::gpu::RenderPipeline pipeline;
    platform::gpu::BindGroupLayout texture_layout;
    platform::gpu::Sampler sampler;
    platform::gpu::Buffer vertex_buffer;
    platform::gpu::Buffer index_buffer;
    std::unordered_map<std::uint64_t, InterfaceTexture> textures;
    // CPU staging of the frame's geometry, kept to avoid allocating every frame.
    std::vector<std::byte> vertex_staging;
    std::vector<std::byte> index_staging;
    std::vector<std::uint32_t> list_vertex_offsets;
    std::vector<std::uint32_t> list_index_offsets;
    InterfaceFrameStatistics last_frame;
    // Offset of the scene viewport's centre from the surface's centre when the view was last anchored, in
    // pixels; present from creation until the first frame without the start screen.
    std::optional<std::array<double, 2>> viewport_anchor = std::array<double, 2>{0.0, 0.0};
};

// The pipeline, sampler and texture layout on the device for an output in `format` (the surface format's
// linear form).
Result<std::shared_ptr<UiRenderer>> create_interface_renderer(const platform::gpu::Device& device,
                                                              platform::gpu::TextureFormat format);

// Creates or replaces the texture under the id with RGBA8 pixels (straight alpha, rows top to bottom).
Status set_interface_texture(UiRenderer& ui, const platform::gpu::Device& device, platform::gpu::Queue& queue,
                             std::uint64_t id, std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint8_t> rgba);
void free_interface_texture(UiRenderer& ui, std::uint64_t id);
// Shows a texture the renderer draws into (a preview) under the id, through that view of it.
Status set_interface_texture_view(UiRenderer& ui, const platform::gpu::Device& device, std::uint64_t id,
                                  const platform::gpu::Texture& texture, const platform::gpu::TextureView& view);

// Writes the frame's vertices (mapped to device coordinates) and indices, growing the buffers as needed.
// Returns the command buffers the upload recorded, to be submitted before the interface pass.
Result<std::vector<platform::gpu::CommandBuffer>> upload_interface(UiRenderer& ui, const platform::gpu::Device& device,
                                                                   platform::gpu::Queue& queue,
                                                                   const InterfaceDrawData& draw);

// Records the interface pass over what the target holds (loaded, not cleared): one scissored draw per
// command of the lists uploaded last.
void encode_interface_pass(UiRenderer& ui, platform::gpu::CommandEncoder& encoder,
                           const platform::gpu::TextureView& target, const InterfaceDrawData& draw);

}  // namespace vantric::rendering::graphics
