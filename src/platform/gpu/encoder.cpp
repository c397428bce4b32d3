// Command recording and submission. Encoders only record; the Vulkan command buffer is written at submission,
// in submission order, so that image layouts and barriers follow what the GPU will actually run.
#include <algorithm>

#include <fmt/format.h>

#include "platform/gpu/detail/vulkan_state.h"

namespace vantric::platform::gpu {

using namespace detail;

CommandEncoder Device::create_command_encoder(std::string label) const {
    auto state = std::make_shared<EncoderState>();
    state->device = state_;
    state->label = std::move(label);
    return CommandEncoder(std::move(state));
}

// ---- recording ---------------------------------------------------------------------------------------------------

namespace {

bool usable(EncoderState& e, bool in_pass, std::string_view what) {
    if (e.finished) {
        e.fail_with(Error(fmt::format("{}: the encoder '{}' is already finished", what, e.label)));
        return false;
    }
    if (e.pass_open != in_pass) {
        e.fail_with(Error(fmt::format("{}: {}", what, in_pass ? "no render pass is open" : "a render pass is still open")));
        return false;
    }
    return true;
}

}  // namespace

RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDescriptor& descriptor) {
    auto& e = *state_;
    if (!usable(e, false, "begin_render_pass")) return RenderPassEncoder(state_);
    auto error = [&](std::string text) {
        e.fail_with(Error(fmt::format("Render pass '{}': {}", descriptor.label, text)));
    };
    std::uint32_t samples = 0, width = 0, height = 0;
    auto check_size = [&](const TextureView& view) {
        if (width == 0) {
            width = view.width();
            height = view.height();
        } else if (view.width() != width || view.height() != height) {
            error("its attachments differ in size");
        }
    };
    e.pass_color_formats.clear();
    for (const auto& c : descriptor.color_attachments) {
        if (!c.view) {
            error("a colour attachment has no view");
            continue;
        }
        if (!has_flag(state_of(c.view)->texture->descriptor.usage, TextureUsage::RenderAttachment))
            error(fmt::format("texture '{}' is not a render attachment", state_of(c.view)->texture->descriptor.label));
        if (samples == 0) samples = c.view.sample_count();
        else if (samples != c.view.sample_count()) error("its attachments differ in sample count");
        check_size(c.view);
        if (c.resolve_target) {
            if (c.view.sample_count() == 1) error("a single-sampled attachment cannot be resolved");
            if (c.resolve_target.sample_count() != 1) error("a resolve target must be single-sampled");
            if (c.resolve_target.format() != c.view.format()) error("a resolve target must have its attachment's format");
            if (c.resolve_target.width() != c.view.width() || c.resolve_target.height() != c.view.height())
                error("a resolve target must have its attachment's size");
        }
        e.pass_color_formats.push_back(c.view.format());
    }
    e.pass_depth_format = TextureFormat::Undefined;
    if (descriptor.depth_stencil_attachment) {
        const auto& d = *descriptor.depth_stencil_attachment;
        if (!d.view || !is_depth_format(d.view.format())) {
            error("the depth attachment is not a depth texture");
        } else {
            if (samples == 0) samples = d.view.sample_count();
            else if (samples != d.view.sample_count()) error("its attachments differ in sample count");
            check_size(d.view);
            e.pass_depth_format = d.view.format();
        }
    }
    if (samples == 0) error("it has no attachments");
    e.pass_samples = samples ? samples : 1;
    e.pass_width = width;
    e.pass_height = height;
    e.pass_open = true;
    e.pipeline.reset();
    e.groups.assign(8, nullptr);
    e.vertex_slots.assign(16, false);
    e.index_bound = false;
    e.commands.push_back(CmdBeginPass{descriptor});
    return RenderPassEncoder(state_);
}

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) {
    auto& e = *state_;
    if (!usable(e, false, "copy_buffer_to_buffer")) return;
    if (!has_flag(source.usage(), BufferUsage::CopySrc) || !has_flag(destination.usage(), BufferUsage::CopyDst))
        return e.fail_with(Error(fmt::format("copy from '{}' to '{}': the buffers lack copy usages", source.label(),
                                             destination.label())));
    if (source_offset + size > source.size() || destination_offset + size > destination.size() || size % 4 != 0)
        return e.fail_with(Error(fmt::format("copy from '{}' to '{}': the range is outside the buffers",
                                             source.label(), destination.label())));
    e.commands.push_back(CmdCopyBufferToBuffer{state_of(source), source_offset, state_of(destination), destination_offset, size});
}

void CommandEncoder::copy_texture_to_buffer(const Texture& source, Origin3d origin, const Buffer& destination,
                                            std::uint64_t offset, std::uint32_t bytes_per_row, Extent3d size) {
    auto& e = *state_;
    if (!usable(e, false, "copy_texture_to_buffer")) return;
    const auto& d = state_of(source)->descriptor;
    const std::uint32_t texel = texel_size(d.format);
    if (!has_flag(d.usage, TextureUsage::CopySrc) || !has_flag(destination.usage(), BufferUsage::CopyDst))
        return e.fail_with(Error(fmt::format("copy from texture '{}': missing copy usages", d.label)));
    if (d.sample_count != 1) return e.fail_with(Error(fmt::format("copy from texture '{}': it is multisampled", d.label)));
    if (origin.x + size.width > d.width || origin.y + size.height > d.height || bytes_per_row % texel != 0 ||
        bytes_per_row < size.width * texel ||
        offset + std::uint64_t(bytes_per_row) * size.height > destination.size())
        return e.fail_with(Error(fmt::format("copy from texture '{}': the region does not fit", d.label)));
    e.commands.push_back(CmdCopyTextureToBuffer{state_of(source), origin, state_of(destination), offset, bytes_per_row, size});
}

void CommandEncoder::copy_buffer_to_texture(const Buffer& source, std::uint64_t offset, std::uint32_t bytes_per_row,
                                            const Texture& destination, Origin3d origin, Extent3d size) {
    auto& e = *state_;
    if (!usable(e, false, "copy_buffer_to_texture")) return;
    const auto& d = state_of(destination)->descriptor;
    const std::uint32_t texel = texel_size(d.format);
    if (!has_flag(d.usage, TextureUsage::CopyDst) || !has_flag(source.usage(), BufferUsage::CopySrc))
        return e.fail_with(Error(fmt::format("copy to texture '{}': missing copy usages", d.label)));
    if (origin.x + size.width > d.width || origin.y + size.height > d.height || bytes_per_row % texel != 0 ||
        bytes_per_row < size.width * texel || offset + std::uint64_t(bytes_per_row) * size.height > source.size())
        return e.fail_with(Error(fmt::format("copy to texture '{}': the region does not fit", d.label)));
    e.commands.push_back(CmdCopyBufferToTexture{state_of(source), offset, bytes_per_row, state_of(destination), origin, size});
}

void CommandEncoder::copy_texture_to_texture(const Texture& source, const Texture& destination, Extent3d size) {
    auto& e = *state_;
    if (!usable(e, false, "copy_texture_to_texture")) return;
    const auto& s = state_of(source)->descriptor;
    const auto& d = state_of(destination)->descriptor;
    if (s.sample_count != 1 || d.sample_count != 1)
        return e.fail_with(Error(fmt::format("copy from texture '{}' to '{}': a texture is multisampled", s.label, d.label)));
    if (!has_flag(s.usage, TextureUsage::CopySrc) || !has_flag(d.usage, TextureUsage::CopyDst))
        return e.fail_with(Error(fmt::format("copy from texture '{}' to '{}': missing copy usages", s.label, d.label)));
    if (linear_form(s.format) != linear_form(d.format))
        return e.fail_with(Error(fmt::format("copy from texture '{}' to '{}': formats {} and {} differ", s.label,
                                             d.label, format_name(s.format), format_name(d.format))));
    if (size.depth_or_array_layers != 1 || size.width > s.width || size.height > s.height || size.width > d.width ||
        size.height > d.height)
        return e.fail_with(Error(fmt::format("copy from texture '{}' to '{}': the region does not fit", s.label, d.label)));
    e.commands.push_back(CmdCopyTextureToTexture{state_of(source), state_of(destination), size});
}

void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::uint64_t size) {
    auto& e = *state_;
    if (!usable(e, false, "clear_buffer")) return;
    if (!has_flag(buffer.usage(), BufferUsage::CopyDst))
        return e.fail_with(Error(fmt::format("clear of '{}': the buffer lacks copy-destination usage", buffer.label())));
    if (size == 0) size = offset < buffer.size() ? buffer.size() - offset : 0;
    if (offset % 4 != 0 || size % 4 != 0 || offset + size > buffer.size())
        return e.fail_with(Error(fmt::format("clear of '{}': the range is outside the buffer", buffer.label())));
    if (size == 0) return;
    e.commands.push_back(CmdFillBuffer{state_of(buffer), offset, size});
}

void CommandEncoder::push_debug_group(std::string label) {
    if (!usable(*state_, false, "push_debug_group")) return;
    state_->commands.push_back(CmdPushDebugGroup{std::move(label)});
}

void CommandEncoder::pop_debug_group() {
    if (!usable(*state_, false, "pop_debug_group")) return;
    state_->commands.push_back(CmdPopDebugGroup{});
}

Result<CommandBuffer> CommandEncoder::finish() {
    auto& e = *state_;
    if (e.pass_open) e.fail_with(Error("finish: a render pass is still open"));
    if (e.finished) e.fail_with(Error("finish: the encoder was already finished"));
    e.finished = true;
    if (e.error) {
        return fail(Error(*e.error).context(
            fmt::format("Command encoder '{}' is invalid", e.label.empty() ? "(unnamed)" : e.label)));
    }
    return CommandBuffer(state_);
}

void RenderPassEncoder::set_pipeline(const RenderPipeline& pipeline) {
    auto& e = *state_;
    if (!usable(e, true, "set_pipeline")) return;
    const auto& p = state_of(pipeline);
    if (!p) return e.fail_with(Error("set_pipeline: no pipeline"));
    if (p->color_formats != e.pass_color_formats || p->depth_format != e.pass_depth_format ||
        p->sample_count != e.pass_samples) {
        std::string formats;
        for (auto f : e.pass_color_formats) formats += fmt::format("{} ", format_name(f));
        return e.fail_with(Error(fmt::format(
            "Render pipeline '{}' does not match the pass (pass: colour {}depth {} samples {})", p->label, formats,
            format_name(e.pass_depth_format), e.pass_samples)));
    }
    e.pipeline = p;
    e.commands.push_back(CmdSetPipeline{p});
}

void RenderPassEncoder::set_bind_group(std::uint32_t index, const BindGroup& group) {
    auto& e = *state_;
    if (!usable(e, true, "set_bind_group")) return;
    if (!group || index >= e.groups.size() || index >= e.device->limits.max_bind_groups)
        return e.fail_with(Error(fmt::format("set_bind_group: invalid group or index {}", index)));
    e.groups[index] = state_of(group);
    e.commands.push_back(CmdSetBindGroup{index, state_of(group)});
}

void RenderPassEncoder::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
    auto& e = *state_;
    if (!usable(e, true, "set_vertex_buffer")) return;
    if (!buffer || slot >= e.vertex_slots.size() || !has_flag(buffer.usage(), BufferUsage::Vertex) || offset > buffer.size())
        return e.fail_with(Error(fmt::format("set_vertex_buffer: slot {} gets no usable vertex buffer", slot)));
    e.vertex_slots[slot] = true;
    e.commands.push_back(CmdSetVertexBuffer{slot, state_of(buffer), offset});
}

void RenderPassEncoder::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) {
    auto& e = *state_;
    if (!usable(e, true, "set_index_buffer")) return;
    if (!buffer || !has_flag(buffer.usage(), BufferUsage::Index) || offset > buffer.size())
        return e.fail_with(Error("set_index_buffer: no usable index buffer"));
    e.index_bound = true;
    e.commands.push_back(CmdSetIndexBuffer{state_of(buffer), format, offset});
}

void RenderPassEncoder::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
    auto& e = *state_;
    if (!usable(e, true, "set_viewport")) return;
    if (!(width >= 0.0f) || !(height >= 0.0f) || !(min_depth >= 0.0f && max_depth <= 1.0f && min_depth <= max_depth))
        return e.fail_with(Error("set_viewport: invalid rectangle or depth range"));
    e.commands.push_back(CmdSetViewport{x, y, width, height, min_depth, max_depth});
}

void RenderPassEncoder::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    auto& e = *state_;
    if (!usable(e, true, "set_scissor_rect")) return;
    if (std::uint64_t(x) + width > e.pass_width || std::uint64_t(y) + height > e.pass_height)
        return e.fail_with(Error("set_scissor_rect: the rectangle leaves the attachments"));
    e.commands.push_back(CmdSetScissor{x, y, width, height});
}

namespace {

bool ready_to_draw(EncoderState& e, std::string_view what) {
    if (!usable(e, true, what)) return false;
    if (!e.pipeline) {
        e.fail_with(Error(fmt::format("{}: no pipeline is set", what)));
        return false;
    }
    const auto& groups = e.pipeline->layout->groups;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const auto& bound = e.groups[i];
        if (!bound) {
            e.fail_with(Error(fmt::format("{} with '{}': bind group {} is not set", what, e.pipeline->label, i)));
            return false;
        }
        if (bound->layout != groups[i] && bound->layout->descriptor.entries != groups[i]->descriptor.entries) {
            e.fail_with(Error(fmt::format("{} with '{}': bind group {} ('{}') does not match layout '{}'", what,
                                          e.pipeline->label, i, bound->label, groups[i]->descriptor.label)));
            return false;
        }
    }
    for (const auto& need : e.pipeline->min_binding_sizes) {
        const auto& bound = e.groups[need.group]->buffer_sizes;
        auto it = std::find_if(bound.begin(), bound.end(), [&](const auto& b) { return b.first == need.binding; });
        if (it != bound.end() && it->second < need.size) {
            e.fail_with(Error(fmt::format("{} with '{}': binding {} of bind group {} ('{}') holds {} bytes, but the "
                                          "shader's '{}' needs {}",
                                          what, e.pipeline->label, need.binding, need.group,
                                          e.groups[need.group]->label, it->second, need.name, need.size)));
            return false;
        }
    }
    for (std::size_t slot = 0; slot < e.pipeline->vertex_buffer_count; ++slot) {
        if (!e.vertex_slots[slot]) {
            e.fail_with(Error(fmt::format("{} with '{}': vertex buffer {} is not set", what, e.pipeline->label, slot)));
            return false;
        }
    }
    return true;
}

}  // namespace

void RenderPassEncoder::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                             std::uint32_t first_instance) {
    if (!ready_to_draw(*state_, "draw")) return;
    state_->commands.push_back(CmdDraw{vertex_count, instance_count, first_vertex, first_instance});
}

void RenderPassEncoder::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                                     std::int32_t base_vertex, std::uint32_t first_instance) {
    if (!ready_to_draw(*state_, "draw_indexed")) return;
    if (!state_->index_bound) return state_->fail_with(Error("draw_indexed: no index buffer is set"));
    state_->commands.push_back(CmdDrawIndexed{index_count, instance_count, first_index, base_vertex, first_instance});
}

void RenderPassEncoder::end() {
    auto& e = *state_;
    if (!usable(e, true, "end")) return;
    e.pass_open = false;
    e.pipeline.reset();
    e.commands.push_back(CmdEndPass{});
}

// ---- translation into Vulkan -------------------------------------------------------------------------------------

namespace {

VkImageLayout attachment_layout(const TextureState& t) {
    return is_depth_format(t.descriptor.format) ? VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL
                                                : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
}

// Collects layout transitions and emits them with one full memory barrier. The barrier is deliberately broad:
// passes are few per frame and this keeps every read-after-write hazard covered.
class Barriers {
public:
    void need(TextureState& texture, VkImageLayout layout) {
        for (auto& b : images_) {
            if (b.image == texture.image) {
                b.newLayout = layout;
                texture.layout = layout;
                return;
            }
        }
        if (texture.layout == layout && layout != VK_IMAGE_LAYOUT_UNDEFINED) return;
        VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        b.oldLayout = texture.layout;
        b.newLayout = layout;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = texture.image;
        b.subresourceRange = {texture.aspect(), 0, VK_REMAINING_MIP_LEVELS, 0, 1};
        images_.push_back(b);
        texture.layout = layout;
    }
    void emit(VkCommandBuffer cb) {
        VkMemoryBarrier memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        memory.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        memory.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &memory, 0,
                             nullptr, static_cast<std::uint32_t>(images_.size()), images_.data());
        images_.clear();
    }

private:
    std::vector<VkImageMemoryBarrier> images_;
};

struct Recorder {
    DeviceState& device;
    VkCommandBuffer cb;
    std::vector<VkSemaphore>& waits;

    void note_surface(TextureState& t) {
        if (t.surface_link && !t.surface_link->acquire_waited) {
            waits.push_back(t.surface_link->acquire);
            t.surface_link->acquire_waited = true;
        }
    }

    void record(const std::vector<Command>& commands) {
        std::shared_ptr<RenderPipelineState> pipeline;
        std::vector<std::shared_ptr<BindGroupState>> groups(8);
        std::vector<bool> dirty(8, false);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const Command& command = commands[i];
            if (const auto* c = std::get_if<CmdBeginPass>(&command)) {
                begin_pass(*c, commands, i);
                pipeline.reset();
                std::fill(groups.begin(), groups.end(), nullptr);
            } else if (std::holds_alternative<CmdEndPass>(command)) {
                device.cmd_end_rendering(cb);
                if (device.adapter->instance->cmd_end_label) device.adapter->instance->cmd_end_label(cb);
            } else if (const auto* c = std::get_if<CmdSetPipeline>(&command)) {
                pipeline = c->pipeline;
                vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
                std::fill(dirty.begin(), dirty.end(), true);
            } else if (const auto* c = std::get_if<CmdSetBindGroup>(&command)) {
                groups[c->index] = c->group;
                dirty[c->index] = true;
            } else if (const auto* c = std::get_if<CmdSetVertexBuffer>(&command)) {
                VkDeviceSize offset = c->offset;
                vkCmdBindVertexBuffers(cb, c->slot, 1, &c->buffer->buffer, &offset);
            } else if (const auto* c = std::get_if<CmdSetIndexBuffer>(&command)) {
                vkCmdBindIndexBuffer(cb, c->buffer->buffer, c->offset,
                                     c->format == IndexFormat::Uint16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
            } else if (const auto* c = std::get_if<CmdSetViewport>(&command)) {
                set_viewport(c->x, c->y, c->width, c->height, c->min_depth, c->max_depth);
            } else if (const auto* c = std::get_if<CmdSetScissor>(&command)) {
                VkRect2D rect{{static_cast<std::int32_t>(c->x), static_cast<std::int32_t>(c->y)}, {c->width, c->height}};
                vkCmdSetScissor(cb, 0, 1, &rect);
            } else if (const auto* c = std::get_if<CmdDraw>(&command)) {
                bind_groups(*pipeline, groups, dirty);
                vkCmdDraw(cb, c->vertex_count, c->instance_count, c->first_vertex, c->first_instance);
            } else if (const auto* c = std::get_if<CmdDrawIndexed>(&command)) {
                bind_groups(*pipeline, groups, dirty);
                vkCmdDrawIndexed(cb, c->index_count, c->instance_count, c->first_index, c->base_vertex, c->first_instance);
            } else if (const auto* c = std::get_if<CmdCopyBufferToBuffer>(&command)) {
                Barriers barriers;
                barriers.emit(cb);
                VkBufferCopy region{c->source_offset, c->destination_offset, c->size};
                vkCmdCopyBuffer(cb, c->source->buffer, c->destination->buffer, 1, &region);
            } else if (const auto* c = std::get_if<CmdStagedBufferWrite>(&command)) {
                Barriers barriers;
                barriers.emit(cb);
                VkBufferCopy region{c->source_offset, c->destination_offset, c->size};
                vkCmdCopyBuffer(cb, c->source, c->destination->buffer, 1, &region);
            } else if (const auto* c = std::get_if<CmdStagedTextureWrite>(&command)) {
                note_surface(*c->texture);
                Barriers barriers;
                barriers.need(*c->texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                barriers.emit(cb);
                vkCmdCopyBufferToImage(cb, c->source, c->texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                       ptr(region(*c->texture, c->source_offset, c->bytes_per_row, c->origin, c->size)));
            } else if (const auto* c = std::get_if<CmdFillBuffer>(&command)) {
                Barriers barriers;
                barriers.emit(cb);
                vkCmdFillBuffer(cb, c->buffer->buffer, c->offset, c->size, 0);
            } else if (const auto* c = std::get_if<CmdCopyTextureToBuffer>(&command)) {
                note_surface(*c->texture);
                Barriers barriers;
                barriers.need(*c->texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
                barriers.emit(cb);
                vkCmdCopyImageToBuffer(cb, c->texture->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, c->buffer->buffer, 1,
                                       ptr(region(*c->texture, c->offset, c->bytes_per_row, c->origin, c->size)));
            } else if (const auto* c = std::get_if<CmdCopyBufferToTexture>(&command)) {
                note_surface(*c->texture);
                Barriers barriers;
                barriers.need(*c->texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                barriers.emit(cb);
                vkCmdCopyBufferToImage(cb, c->buffer->buffer, c->texture->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                       ptr(region(*c->texture, c->offset, c->bytes_per_row, c->origin, c->size)));
            } else if (const auto* c = std::get_if<CmdCopyTextureToTexture>(&command)) {
                note_surface(*c->source);
                note_surface(*c->destination);
                Barriers barriers;
                barriers.need(*c->source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
                barriers.need(*c->destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                barriers.emit(cb);
                VkImageCopy copy{};
                copy.srcSubresource = {c->source->aspect(), 0, 0, 1};
                copy.dstSubresource = {c->destination->aspect(), 0, 0, 1};
                copy.extent = {c->size.width, c->size.height, 1};
                vkCmdCopyImage(cb, c->source->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, c->destination->image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
            } else if (const auto* c = std::get_if<CmdPushDebugGroup>(&command)) {
                begin_label(c->label);
            } else if (std::holds_alternative<CmdPopDebugGroup>(command)) {
                if (device.adapter->instance->cmd_end_label) device.adapter->instance->cmd_end_label(cb);
            }
        }
    }

    VkBufferImageCopy copy_region_{};
    const VkBufferImageCopy* ptr(const VkBufferImageCopy& r) {
        copy_region_ = r;
        return &copy_region_;
    }
    static VkBufferImageCopy region(const TextureState& t, std::uint64_t offset, std::uint32_t bytes_per_row,
                                    Origin3d origin, Extent3d size) {
        VkBufferImageCopy r{};
        r.bufferOffset = offset;
        r.bufferRowLength = bytes_per_row / texel_size(t.descriptor.format);
        r.bufferImageHeight = 0;
        r.imageSubresource = {t.aspect(), 0, 0, 1};
        r.imageOffset = {static_cast<std::int32_t>(origin.x), static_cast<std::int32_t>(origin.y), 0};
        r.imageExtent = {size.width, size.height, 1};
        return r;
    }

    void begin_label(const std::string& label) {
        auto* begin = device.adapter->instance->cmd_begin_label;
        if (!begin) return;
        VkDebugUtilsLabelEXT l{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
        l.pLabelName = label.c_str();
        begin(cb, &l);
    }

    // WebGPU's viewport has y down in pixels with y up in normalised device coordinates; a negative-height
    // Vulkan viewport gives exactly that.
    void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
        VkViewport v{x, y + height, width, -height, min_depth, max_depth};
        vkCmdSetViewport(cb, 0, 1, &v);
    }

    void bind_groups(const RenderPipelineState& pipeline, const std::vector<std::shared_ptr<BindGroupState>>& groups,
                     std::vector<bool>& dirty) {
        for (std::uint32_t i = 0; i < pipeline.layout->groups.size(); ++i) {
            if (!dirty[i] || !groups[i]) continue;
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout->layout, i, 1, &groups[i]->set,
                                    0, nullptr);
            dirty[i] = false;
        }
    }

    void begin_pass(const CmdBeginPass& c, const std::vector<Command>& commands, std::size_t index) {
        const auto& d = c.descriptor;
        Barriers barriers;
        // Textures read through bind groups in this pass.
        for (std::size_t j = index + 1; j < commands.size(); ++j) {
            if (std::holds_alternative<CmdEndPass>(commands[j])) break;
            if (const auto* g = std::get_if<CmdSetBindGroup>(&commands[j])) {
                for (const auto& view : g->group->views) {
                    note_surface(*view->texture);
                    barriers.need(*view->texture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
                }
            }
        }
        std::vector<VkRenderingAttachmentInfo> colors;
        std::uint32_t width = 0, height = 0;
        for (const auto& a : d.color_attachments) {
            auto& texture = *state_of(a.view)->texture;
            note_surface(texture);
            // Loading an image whose contents are undefined keeps it undefined; a fresh target is cleared first.
            barriers.need(texture, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            info.imageView = state_of(a.view)->view;
            info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            info.loadOp = a.load_op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
            info.storeOp = a.store_op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            info.clearValue.color.float32[0] = static_cast<float>(a.clear_value.r);
            info.clearValue.color.float32[1] = static_cast<float>(a.clear_value.g);
            info.clearValue.color.float32[2] = static_cast<float>(a.clear_value.b);
            info.clearValue.color.float32[3] = static_cast<float>(a.clear_value.a);
            if (a.resolve_target) {
                auto& resolve = *state_of(a.resolve_target)->texture;
                note_surface(resolve);
                barriers.need(resolve, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
                info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
                info.resolveImageView = state_of(a.resolve_target)->view;
                info.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            }
            colors.push_back(info);
            width = texture.descriptor.width;
            height = texture.descriptor.height;
        }
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        if (d.depth_stencil_attachment) {
            const auto& a = *d.depth_stencil_attachment;
            auto& texture = *state_of(a.view)->texture;
            barriers.need(texture, attachment_layout(texture));
            depth.imageView = state_of(a.view)->view;
            depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depth.loadOp = a.depth_load_op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
            depth.storeOp = a.depth_store_op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE
                                                                : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            depth.clearValue.depthStencil = {a.depth_clear_value, 0};
            width = texture.descriptor.width;
            height = texture.descriptor.height;
        }
        barriers.emit(cb);
        begin_label(d.label.empty() ? std::string("Render Pass") : d.label);
        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.renderArea = {{0, 0}, {width, height}};
        info.layerCount = 1;
        info.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
        info.pColorAttachments = colors.data();
        info.pDepthAttachment = d.depth_stencil_attachment ? &depth : nullptr;
        device.cmd_begin_rendering(cb, &info);
        set_viewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f);
        VkRect2D scissor{{0, 0}, {width, height}};
        vkCmdSetScissor(cb, 0, 1, &scissor);
    }
};

}  // namespace

namespace detail {

Status DeviceState::submit(const std::vector<std::shared_ptr<EncoderState>>& encoders, SubmitExtras extras) {
    recycle(false);
    if (encoders.empty() && pending_writes.empty() && extras.to_present.empty() && extras.wait.empty() &&
        extras.signal.empty())
        return {};
    // Bound the work in flight so that a producer faster than the GPU does not pile up memory.
    while (in_flight.size() >= 4) {
        vkWaitForFences(device, 1, &in_flight.front().fence, VK_TRUE, UINT64_MAX);
        recycle(false);
    }

    Submission submission;
    if (!free_command_buffers.empty()) {
        submission.commands = free_command_buffers.back();
        free_command_buffers.pop_back();
    } else {
        VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        alloc.commandPool = command_pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        if (VkResult r = vkAllocateCommandBuffers(device, &alloc, &submission.commands); r != VK_SUCCESS)
            return fail(vk_error("Could not allocate a command buffer", r));
    }
    if (!free_fences.empty()) {
        submission.fence = free_fences.back();
        free_fences.pop_back();
    } else {
        VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        if (VkResult r = vkCreateFence(device, &info, nullptr, &submission.fence); r != VK_SUCCESS)
            return fail(vk_error("Could not create a fence", r));
    }

    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(submission.commands, &begin);
    std::vector<VkSemaphore> waits = std::move(extras.wait);
    Recorder recorder{*this, submission.commands, waits};
    if (!pending_writes.empty()) {
        auto writes = std::make_shared<std::vector<Command>>(std::move(pending_writes));
        pending_writes.clear();
        recorder.record(*writes);
        submission.retained.push_back(writes);
        for (auto& r : pending_retained) submission.retained.push_back(std::move(r));
        pending_retained.clear();
    }
    submission.staging = std::move(staging_open);
    staging_open.clear();
    for (const auto& encoder : encoders) {
        // Several encoders share one command buffer: each one's label marks its span in captures and messages.
        const bool labelled = !encoder->label.empty() && adapter->instance->cmd_end_label;
        if (labelled) recorder.begin_label(encoder->label);
        recorder.record(encoder->commands);
        if (labelled) adapter->instance->cmd_end_label(submission.commands);
        submission.retained.push_back(encoder);
    }
    if (!extras.to_present.empty()) {
        Barriers barriers;
        for (auto& texture : extras.to_present) {
            recorder.note_surface(*texture);
            barriers.need(*texture, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
            submission.retained.push_back(texture);
        }
        barriers.emit(submission.commands);
    } else {
        // Make this submission's writes visible to whatever comes next, host reads included.
        VkMemoryBarrier memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
        memory.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        memory.dstAccessMask = VK_ACCESS_HOST_READ_BIT | VK_ACCESS_MEMORY_READ_BIT;
        vkCmdPipelineBarrier(submission.commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                             VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &memory, 0, nullptr,
                             0, nullptr);
    }
    if (VkResult r = vkEndCommandBuffer(submission.commands); r != VK_SUCCESS)
        return fail(vk_error("Could not record the command buffer", r));

    std::vector<VkPipelineStageFlags> stages(waits.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.waitSemaphoreCount = static_cast<std::uint32_t>(waits.size());
    info.pWaitSemaphores = waits.data();
    info.pWaitDstStageMask = stages.data();
    info.commandBufferCount = 1;
    info.pCommandBuffers = &submission.commands;
    info.signalSemaphoreCount = static_cast<std::uint32_t>(extras.signal.size());
    info.pSignalSemaphores = extras.signal.data();
    if (VkResult r = vkQueueSubmit(queue, 1, &info, submission.fence); r != VK_SUCCESS) {
        auto error = vk_error("Queue submission failed", r);
        for (auto& chunk : submission.staging) destroy(chunk);
        free_command_buffers.push_back(submission.commands);
        free_fences.push_back(submission.fence);
        report(error);
        return fail(error);
    }
    in_flight.push_back(std::move(submission));
    return {};
}

void DeviceState::recycle(bool wait_all) {
    std::vector<PendingMap> completed = std::move(ready_maps);
    ready_maps.clear();
    while (!in_flight.empty()) {
        Submission& front = in_flight.front();
        if (wait_all) vkWaitForFences(device, 1, &front.fence, VK_TRUE, UINT64_MAX);
        else if (vkGetFenceStatus(device, front.fence) != VK_SUCCESS) break;
        vkResetFences(device, 1, &front.fence);
        vkResetCommandBuffer(front.commands, 0);
        free_fences.push_back(front.fence);
        free_command_buffers.push_back(front.commands);
        for (VkSemaphore s : front.semaphores) free_semaphores.push_back(s);
        for (auto& chunk : front.staging) {
            // Keep a few standard chunks for reuse; oversized ones go back to the driver.
            if (chunk.size == kStagingChunkSize && staging_free.size() < kStagingKeptChunks) {
                chunk.used = 0;
                staging_free.push_back(chunk);
            } else {
                destroy(chunk);
            }
        }
        for (auto& map : front.maps) completed.push_back(std::move(map));
        in_flight.pop_front();
    }
    // The callbacks run last, so that one that submits or polls again finds the device in order.
    for (auto& map : completed) {
        if (!map.buffer) {
            map.done(fail(Error(map.error)));
            continue;
        }
        BufferState& b = *map.buffer;
        if (!b.coherent) {
            VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
            range.memory = b.memory;
            range.size = VK_WHOLE_SIZE;
            vkInvalidateMappedMemoryRanges(device, 1, &range);
        }
        map.done(std::span<const std::byte>(static_cast<const std::byte*>(b.mapped), b.size));
    }
}

Status DeviceState::wait_idle() {
    for (auto& s : in_flight) {
        if (VkResult r = vkWaitForFences(device, 1, &s.fence, VK_TRUE, UINT64_MAX); r != VK_SUCCESS) {
            auto error = vk_error("Waiting for the GPU failed", r);
            report(error);
            return fail(error);
        }
    }
    recycle(false);
    return {};
}

}  // namespace detail

Status Queue::submit(std::span<const CommandBuffer> command_buffers) {
    std::vector<std::shared_ptr<EncoderState>> encoders;
    for (const auto& cb : command_buffers) {
        if (!cb || !state_of(cb)->finished || state_of(cb)->error) return fail("submit: a command buffer is not finished");
        encoders.push_back(state_of(cb));
    }
    return state_->submit(encoders, {});
}

Status Queue::wait_idle() {
    VANTRIC_TRY(state_->submit({}, {}));
    return state_->wait_idle();
}

}  // namespace vantric::platform::gpu
