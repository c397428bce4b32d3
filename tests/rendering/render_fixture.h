// A headless renderer under the validation layer for offscreen render tests: draws into the renderer's own
// multisampled targets, resolves into a readable texture and decodes the sRGB texels back to linear values.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics::testing {

namespace gpu = platform::gpu;

inline float srgb_to_linear(std::uint8_t byte) {
    const float c = byte / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float half_to_float(std::uint16_t h) {
    const std::uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    float value = exponent == 0 ? std::ldexp(static_cast<float>(mantissa), -24)
                                : std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    return sign ? -value : value;
}

class RenderTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kSize = 16;

    void SetUp() override {
        RendererStartup startup;
        startup.window = {nullptr, kSize, kSize};
        startup.validation = true;
        startup.on_validation_message = [this](gpu::MessageSeverity, const std::string& m) { messages.push_back(m); };
        startup.log.user_message = [this](std::uint8_t level, std::string_view, std::string_view text) {
            if (level >= kLevelError) errors.emplace_back(text);
        };
        auto made = init_renderer(startup);
        if (!made && made.error().chain().find("validation layer") != std::string::npos)
            GTEST_SKIP() << "Vulkan validation layer not installed: " << made.error().chain();
        if (!made && made.error().chain().find("No compatible GPU adapter") != std::string::npos)
            GTEST_SKIP() << "no Vulkan driver (install mesa-vulkan-drivers): " << made.error().chain();
        ASSERT_TRUE(made) << made.error().chain();
        r = std::make_unique<SceneRenderer>(std::move(*made));
        auto target = r->device.create_texture({"Resolved", kSize, kSize, 1, 1, r->scene_format,
                                                gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc, {}});
        ASSERT_TRUE(target);
        resolved = *target;
        resolved_view = *resolved.create_view();
    }

    void TearDown() override {
        if (!r) return;
        // A lost device fails the wait; the validation messages gathered so far are what the test checks.
        (void)r->queue.wait_idle();
        // The renderer goes first, so that what the validation layer says about objects left on the device
        // when it is destroyed counts too (fixtures that keep GPU objects of their own drop them before this).
        resolved_view = {};
        resolved = {};
        r.reset();
        std::string all;
        for (const auto& m : messages) all += m + "\n";
        EXPECT_TRUE(messages.empty()) << "validation messages:\n" << all;
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    }

    const gpu::RenderPipeline& pipeline(PipelineRole role) const { return r->pipelines[role]; }

    void set_camera(const CameraUniform& camera) { ASSERT_TRUE(r->queue.write_buffer_value(r->camera_buffer, 0, camera)); }

    // The renderer's first camera: orthographic, straight down, covering x and y in -1..1.
    CameraUniform initial_camera() const { return r->camera_uniform; }

    CameraUniform camera_of(const ViewCamera& camera) const {
        CameraUniform u = r->camera_uniform;
        compute_camera_view(u, camera, camera.projection(), camera.scene_origin, camera.vertical_scale);
        return u;
    }

    template <typename T>
    gpu::Buffer buffer(gpu::BufferUsage usage, const std::vector<T>& values, std::string label = "Test Buffer") {
        auto b = r->device.create_buffer_init(std::move(label), usage | gpu::BufferUsage::CopyDst,
                                              std::as_bytes(std::span(values)));
        EXPECT_TRUE(b) << b.error().chain();
        return *b;
    }

    template <typename T>
    gpu::BindGroup uniform_group(const gpu::BindGroupLayout& layout, const T& value, std::string label = "Test Group") {
        auto b = buffer(gpu::BufferUsage::Uniform, std::vector<T>{value}, label);
        auto g = r->device.create_bind_group({label, layout, {{0, gpu::BufferBinding{b}}}});
        EXPECT_TRUE(g) << g.error().chain();
        return *g;
    }

    // Clears the scene targets (colour to `clear`, depth to `depth_clear`), runs `draw` in the main pass and
    // resolves into the readable target.
    void render(const std::function<void(gpu::RenderPassEncoder&)>& draw, gpu::Color clear = {0, 0, 0, 0},
                float depth_clear = 0.0f) {
        auto encoder = r->device.create_command_encoder("Test Frame");
        auto pass = encoder.begin_render_pass(
            {"Render Pass",
             {{r->msaa_target.view, resolved_view, gpu::LoadOp::Clear, gpu::StoreOp::Store, clear}},
             gpu::RenderPassDepthStencilAttachment{r->depth_target.view, gpu::LoadOp::Clear, gpu::StoreOp::Store,
                                                   depth_clear}});
        pass.set_bind_group(0, r->camera_bind_group);
        draw(pass);
        pass.end();
        auto commands = encoder.finish();
        ASSERT_TRUE(commands) << commands.error().chain();
        ASSERT_TRUE(r->queue.submit(*commands));
    }

    // Records a pass that only clears the scene depth (the opaque depth the volume and transparency passes read).
    void clear_scene_depth(gpu::CommandEncoder& encoder, float depth) {
        auto pass = encoder.begin_render_pass(
            {"Depth", {}, gpu::RenderPassDepthStencilAttachment{r->depth_target.view, gpu::LoadOp::Clear,
                                                                gpu::StoreOp::Store, depth}});
        pass.end();
    }

    std::vector<std::uint8_t> read(const gpu::Texture& texture) {
        const std::uint32_t texel = gpu::texel_size(texture.format());
        const std::uint32_t row = (texture.width() * texel + 255) / 256 * 256;
        auto b = r->device.create_buffer({"Readback", std::uint64_t(row) * texture.height(),
                                          gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
        EXPECT_TRUE(b);
        auto encoder = r->device.create_command_encoder("Readback");
        encoder.copy_texture_to_buffer(texture, {}, *b, 0, row, {texture.width(), texture.height(), 1});
        EXPECT_TRUE(r->queue.submit(*encoder.finish()));
        auto bytes = b->map_read();
        EXPECT_TRUE(bytes);
        std::vector<std::uint8_t> out(std::size_t(texture.width()) * texel * texture.height());
        for (std::uint32_t y = 0; y < texture.height(); ++y)
            std::memcpy(out.data() + std::size_t(y) * texture.width() * texel, bytes->data() + std::size_t(y) * row,
                        std::size_t(texture.width()) * texel);
        return out;
    }

    // Linear RGBA of the resolved pixel (x, y), origin top-left.
    std::array<float, 4> pixel(std::uint32_t x, std::uint32_t y) {
        auto bytes = read(resolved);
        const std::uint8_t* p = bytes.data() + (std::size_t(y) * kSize + x) * 4;
        return {srgb_to_linear(p[0]), srgb_to_linear(p[1]), srgb_to_linear(p[2]), p[3] / 255.0f};
    }

    std::vector<std::array<float, 4>> pixels() {
        auto bytes = read(resolved);
        std::vector<std::array<float, 4>> out;
        for (std::size_t i = 0; i < std::size_t(kSize) * kSize; ++i)
            out.push_back({srgb_to_linear(bytes[i * 4]), srgb_to_linear(bytes[i * 4 + 1]),
                           srgb_to_linear(bytes[i * 4 + 2]), bytes[i * 4 + 3] / 255.0f});
        return out;
    }

    // World x, y of a pixel centre under the initial camera.
    static float world_x(float px) { return (px + 0.5f) / kSize * 2.0f - 1.0f; }
    static float world_y(float py) { return 1.0f - (py + 0.5f) / kSize * 2.0f; }

    std::unique_ptr<SceneRenderer> r;
    gpu::Texture resolved;
    gpu::TextureView resolved_view;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

}  // namespace vantric::rendering::graphics::testing
