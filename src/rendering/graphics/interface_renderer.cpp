/*
 * Turns the lists of the ImGui toolkit into GPU draws in two steps per frame. The upload joins the
 * lists into one vertex and one index buffer and notes where each list begins; the pass then walks
 * the same lists and adds those beginnings to the offsets of each command. Both steps therefore
 * need the same draw data, and the upload has to come first. Textures live apart from this in a
 * map by id, which the pass searches while it draws, so an image has to be registered before the
 * pass that shows it.
 */
#include "rendering/graphics/interface_renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/gpu/embedded_shader.h"
#include "rendering/graphics/shader_library.h"

namespace vantric::rendering::graphics {
namespace {

namespace gpu = platform::gpu;

// What the shader reads of a vertex: the toolkit's own layout, position already in device coordinates.
static_assert(sizeof(ImDrawVert) == 20, "the interface vertex is the toolkit's: position, uv, packed colour");
// The pass binds the index buffer as Uint16 and the upload copies the indices byte for byte, so a
// build of the toolkit with wider indices has to stop here.
static_assert(sizeof(ImDrawIdx) == 2, "the toolkit's indices are 16-bit");

// The last number of each attribute is the location the vertex shader reads it from. Unorm8x4
// hands the shader the four packed colour bytes as floats from 0 to 1.
gpu::VertexBufferLayout interface_vertex_layout() {
    return {sizeof(ImDrawVert),
            gpu::VertexStepMode::Vertex,
            {{gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
             {gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
             {gpu::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2}}};
}

// Grows a buffer to hold `size` bytes: at least half again as large as before, in 64 KiB steps.
Status ensure_buffer(const gpu::Device& device, gpu::Buffer& buffer, std::uint64_t size, const char* label,
                     gpu::BufferUsage usage) {
    if (buffer && buffer.size() >= size) return {};
    // Growing by half keeps an interface that gets slowly larger from needing a new buffer every
    // frame. With 131072 bytes held and 140000 needed, the half again wins and gives 196608, which
    // is already three full steps; a first request of 10 bytes gets 65536.
    std::uint64_t grown = std::max<std::uint64_t>(size, buffer ? buffer.size() + buffer.size() / 2 : 0);
    grown = (grown + 65535) / 65536 * 65536;
    auto made = device.create_buffer({label, grown, usage | gpu::BufferUsage::CopyDst});
    if (!made) return std::unexpected(std::move(made.error()));
    // The old contents are not carried over: upload_interface writes the whole frame from offset 0
    // afterwards. On failure the previous buffer stays in place.
    buffer = std::move(*made);
    return {};
}

// Rounds up to a multiple of four, the granularity of WebGPU-style buffer writes: three 16-bit
// indices take 6 bytes and become 8, while 8 stays 8.
std::uint64_t padded4(std::uint64_t n) { return (n + 3) / 4 * 4; }

}  // namespace

Result<std::shared_ptr<UiRenderer>> create_interface_renderer(const gpu::Device& device, gpu::TextureFormat format) {
    auto ui = std::make_shared<UiRenderer>();
    ui->output_format = format;
    // Texture at binding 0, sampler at binding 1: both functions that register a texture build
    // their bind groups in this order against this layout, so the three places have to change
    // together.
    ui->texture_layout = VANTRIC_TRY(device.create_bind_group_layout(
        {"Interface Texture Bind Group Layout",
         {{0, gpu::ShaderStage::Fragment, gpu::BindingType::Texture, gpu::TextureSampleType::Float},
          {1, gpu::ShaderStage::Fragment, gpu::BindingType::Sampler, gpu::TextureSampleType::Float, false,
           gpu::SamplerBindingType::Filtering}}}));
    ui->sampler = VANTRIC_TRY(device.create_sampler({"Interface Sampler", gpu::AddressMode::ClampToEdge,
                                                     gpu::AddressMode::ClampToEdge, gpu::FilterMode::Linear,
                                                     gpu::FilterMode::Linear, gpu::FilterMode::Nearest}));
    const gpu::ShaderModule module = VANTRIC_TRY(create_shader_module(device, "interface"));
    const gpu::PipelineLayout layout =
        VANTRIC_TRY(device.create_pipeline_layout({"Interface Pipeline Layout", {ui->texture_layout}}));
    gpu::RenderPipelineDescriptor d;
    d.label = "Interface Pipeline";
    d.layout = layout;
    d.vertex.module = module;
    d.vertex.entry_point = "vs_main";
    d.vertex.buffers.push_back(interface_vertex_layout());
    d.primitive.topology = gpu::PrimitiveTopology::TriangleList;
    // The upload flips y, which reverses the winding of every triangle; without culling the
    // winding does not matter.
    d.primitive.cull_mode = gpu::CullMode::None;
    d.multisample.count = 1;
    // The target view given to encode_interface_pass has to have this same format. With no depth
    // state set, later draws simply cover earlier ones, so the order of the lists is the stacking
    // order.
    d.fragment = gpu::FragmentState{module, "fs_main", {{format, gpu::BlendState::alpha_blending()}}};
    auto pipeline = device.create_render_pipeline(d);
    if (!pipeline) return fail(std::move(pipeline.error()).context("Could not build pipeline 'Interface Pipeline'"));
    ui->pipeline = std::move(*pipeline);
    return ui;
}

Status set_interface_texture(UiRenderer& ui, const gpu::Device& device, gpu::Queue& queue, std::uint64_t id,
                             std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    // The product is computed in std::size_t because it can pass 32 bits: 40000 x 40000 pixels
    // need 6.4 billion bytes. More bytes than needed are accepted and the surplus is ignored
    // below.
    if (width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4)
        return fail("Interface texture {} has {} bytes for {} x {} pixels", id, rgba.size(), width, height);
    // The lookup inserts an empty entry for a new id. Each failure below erases it again, so the
    // pass never finds an entry that has no bind group; t must not be touched after such an erase.
    InterfaceTexture& t = ui.textures[id];
    // With an unchanged size the texture and its bind group are kept and only the pixels are
    // replaced. A new size needs a new texture, and the bind group has to be rebuilt with it
    // because it refers to a view of the old one.
    if (!t.texture || t.width != width || t.height != height) {
        const std::string label = id == 1 ? std::string("Interface Font Texture") : fmt::format("Interface Texture {}", id);
        auto texture = device.create_texture({label, width, height, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                              gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
        if (!texture) {
            ui.textures.erase(id);
            return std::unexpected(std::move(texture.error()));
        }
        auto view = texture->create_view();
        if (!view) {
            ui.textures.erase(id);
            return std::unexpected(std::move(view.error()));
        }
        auto group = device.create_bind_group({label + " Bind Group", ui.texture_layout, {{0, *view}, {1, ui.sampler}}});
        if (!group) {
            ui.textures.erase(id);
            return std::unexpected(std::move(group.error()));
        }
        // The entry is filled only once texture, view and bind group all exist.
        t = {std::move(*texture), std::move(*group), width, height};
    }
    // Rows are tightly packed, so one row takes width * 4 bytes: 1024 for a width of 256.
    return queue.write_texture(t.texture, {}, std::as_bytes(rgba.first(std::size_t{width} * height * 4)), width * 4,
                               {width, height, 1});
}

// An unknown id is ignored. Commands that still name a freed id are skipped by the pass and
// counted there.
void free_interface_texture(UiRenderer& ui, std::uint64_t id) { ui.textures.erase(id); }

Status set_interface_texture_view(UiRenderer& ui, const gpu::Device& device, std::uint64_t id,
                                  const gpu::Texture& texture, const gpu::TextureView& view) {
    // The bind group is made before the map is touched, so a failure leaves whatever was
    // registered under the id as it was.
    auto group = device.create_bind_group(
        {fmt::format("Interface Texture {} Bind Group", id), ui.texture_layout, {{0, view}, {1, ui.sampler}}});
    if (!group) return std::unexpected(std::move(group.error()));
    ui.textures[id] = {texture, std::move(*group), texture.width(), texture.height()};
    return {};
}

Result<std::vector<gpu::CommandBuffer>> upload_interface(UiRenderer& ui, const gpu::Device& device, gpu::Queue& queue,
                                                         const InterfaceDrawData& draw) {
    std::size_t vertices = 0, indices = 0;
    for (const ImDrawList* list : draw.lists) {
        vertices += static_cast<std::size_t>(list->VtxBuffer.Size);
        indices += static_cast<std::size_t>(list->IdxBuffer.Size);
    }
    // Written before the early return below, so that a frame without geometry does not keep the
    // counts of the one before.
    ui.last_frame = {static_cast<std::uint32_t>(vertices), static_cast<std::uint32_t>(indices), 0, 0};
    ui.list_vertex_offsets.clear();
    ui.list_index_offsets.clear();
    // The offset lists are empty at this point, and the pass takes that as a sign to draw nothing.
    if (vertices == 0 || indices == 0) return std::vector<gpu::CommandBuffer>{};

    // Points to device coordinates: x from -1 at the left edge to 1 at the right, y from 1 at the top edge to -1
    // at the bottom (the GPU layer's device y points up).
    const float ppp = std::isfinite(draw.pixels_per_point) && draw.pixels_per_point > 0.0f ? draw.pixels_per_point : 1.0f;
    // Folds the scale into the mapping so that each vertex needs one multiplication per axis. For
    // a target 800 pixels wide at 2 pixels per point, sx is 0.005: x = 200 points lands at 0, the
    // middle, and x = 400 at 1, the right edge. A zero size counts as 1 to avoid dividing by zero.
    const float sx = 2.0f * ppp / static_cast<float>(std::max<std::uint32_t>(draw.target_width, 1));
    const float sy = 2.0f * ppp / static_cast<float>(std::max<std::uint32_t>(draw.target_height, 1));
    ui.vertex_staging.resize(vertices * sizeof(ImDrawVert));
    ui.index_staging.resize(padded4(indices * sizeof(ImDrawIdx)));
    auto* vtx = reinterpret_cast<ImDrawVert*>(ui.vertex_staging.data());
    auto* idx = reinterpret_cast<ImDrawIdx*>(ui.index_staging.data());
    std::size_t v = 0, i = 0;
    for (const ImDrawList* list : draw.lists) {
        // Where this list begins, counted in vertices and indices rather than bytes, as
        // draw_indexed expects.
        ui.list_vertex_offsets.push_back(static_cast<std::uint32_t>(v));
        ui.list_index_offsets.push_back(static_cast<std::uint32_t>(i));
        const ImDrawVert* src = list->VtxBuffer.Data;
        for (int k = 0; k < list->VtxBuffer.Size; ++k) {
            ImDrawVert out = src[k];
            out.pos.x = out.pos.x * sx - 1.0f;
            out.pos.y = 1.0f - out.pos.y * sy;
            vtx[v++] = out;
        }
        // Indices stay relative to their own list; the base vertex of the draw shifts them. That
        // way 16 bits suffice even when the lists together hold more than 65536 vertices.
        std::memcpy(idx + i, list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        i += static_cast<std::size_t>(list->IdxBuffer.Size);
    }
    // The staging vector keeps bytes of earlier frames when it is reused, so the padding behind an
    // odd number of indices is cleared before it is uploaded.
    if (ui.index_staging.size() > indices * sizeof(ImDrawIdx))
        std::memset(ui.index_staging.data() + indices * sizeof(ImDrawIdx), 0, ui.index_staging.size() - indices * sizeof(ImDrawIdx));

    if (auto grown = ensure_buffer(device, ui.vertex_buffer, ui.vertex_staging.size(), "Interface Vertex Buffer",
                                   gpu::BufferUsage::Vertex);
        !grown)
        return std::unexpected(std::move(grown.error()));
    if (auto grown = ensure_buffer(device, ui.index_buffer, ui.index_staging.size(), "Interface Index Buffer",
                                   gpu::BufferUsage::Index);
        !grown)
        return std::unexpected(std::move(grown.error()));
    if (auto written = queue.write_buffer(ui.vertex_buffer, 0, ui.vertex_staging); !written)
        return std::unexpected(std::move(written.error()));
    if (auto written = queue.write_buffer(ui.index_buffer, 0, ui.index_staging); !written)
        return std::unexpected(std::move(written.error()));
    // Queue writes reach the GPU before the next submission: nothing of the upload needs a command buffer.
    return std::vector<gpu::CommandBuffer>{};
}

void encode_interface_pass(UiRenderer& ui, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                           const InterfaceDrawData& draw) {
    gpu::RenderPassDescriptor pass_descriptor;
    pass_descriptor.label = "Interface Render Pass";
    pass_descriptor.color_attachments.push_back({target, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}});
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(pass_descriptor);
    // Only the draw counters start again here; the vertex and index counts belong to the upload.
    ui.last_frame.draw_calls = 0;
    ui.last_frame.skipped_commands = 0;
    // Guards the indexing by list below: the offsets have to come from an upload with as many
    // lists as this draw data. Otherwise the pass is still begun and ended, but draws nothing.
    const bool uploaded = ui.vertex_buffer && ui.index_buffer && ui.list_vertex_offsets.size() == draw.lists.size() &&
                          ui.last_frame.indices > 0;
    if (uploaded) {
        const float ppp = std::isfinite(draw.pixels_per_point) && draw.pixels_per_point > 0.0f ? draw.pixels_per_point : 1.0f;
        const float width = static_cast<float>(draw.target_width), height = static_cast<float>(draw.target_height);
        pass.set_pipeline(ui.pipeline);
        pass.set_vertex_buffer(0, ui.vertex_buffer);
        pass.set_index_buffer(ui.index_buffer, gpu::IndexFormat::Uint16);
        // The viewport spans the whole target, as the mapping in upload_interface assumed, so both
        // calls need the same target size.
        pass.set_viewport(0.0f, 0.0f, width, height);
        std::uint64_t bound = 0;
        for (std::size_t l = 0; l < draw.lists.size(); ++l) {
            const ImDrawList* list = draw.lists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback || cmd.ElemCount == 0) continue;
                // The clip rectangle in pixels, inside the target; nothing left of it: nothing to draw.
                const float x0 = std::clamp(std::floor(cmd.ClipRect.x * ppp), 0.0f, width);
                // Rounding outwards keeps pixels that are only partly covered. At 1.5 pixels per
                // point, an edge pair at 10.5 and 20.5 points becomes 15 and 31, a scissor of 16
                // pixels. The clamp matters because a scissor rectangle may not reach outside the
                // target.
                const float y0 = std::clamp(std::floor(cmd.ClipRect.y * ppp), 0.0f, height);
                const float x1 = std::clamp(std::ceil(cmd.ClipRect.z * ppp), 0.0f, width);
                const float y1 = std::clamp(std::ceil(cmd.ClipRect.w * ppp), 0.0f, height);
                const auto texture_id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
                const auto texture = ui.textures.find(texture_id);
                // Written as a negated test so that a NaN in the clip rectangle also skips the
                // command, before the casts to unsigned below.
                if (!(x1 > x0 && y1 > y0) || texture == ui.textures.end()) {
                    ++ui.last_frame.skipped_commands;
                    continue;
                }
                if (bound != texture_id) {
                    pass.set_bind_group(0, texture->second.bind_group);
                    bound = texture_id;
                }
                pass.set_scissor_rect(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                      static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0));
                // If the first list holds 100 vertices, the draws of the second get 100 plus the
                // command's own vertex offset as base vertex, and index 0 of that list then reads
                // vertex 100.
                pass.draw_indexed(cmd.ElemCount, 1, ui.list_index_offsets[l] + cmd.IdxOffset,
                                  static_cast<std::int32_t>(ui.list_vertex_offsets[l] + cmd.VtxOffset), 0);
                ++ui.last_frame.draw_calls;
            }
        }
    }
    pass.end();
}

}  // namespace vantric::rendering::graphics
