// Whole frames of a headless renderer under the validation layer: `render_frame` draws into the offscreen
// stand-in for the window's surface, which the tests read back and decode from sRGB to linear values. Any
// validation message or error line fails the test.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render_fixture.h"
#include "rendering/graphics/frame.h"
#include "rendering/scene/scene_text.h"
#include "rendering/graphics/renderer.h"

namespace vantric::rendering::graphics::testing {

using Rgba = std::array<float, 4>;

// The linear value of a colour after its trip through an 8-bit sRGB texel.
inline float through_srgb(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float encoded = c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return srgb_to_linear(static_cast<std::uint8_t>(std::lround(encoded * 255.0f)));
}

class FrameFixture : public ::testing::Test {
protected:
    // A renderer of that size whose offscreen surface offers `usages`.
    void start(std::uint32_t width, std::uint32_t height,
               gpu::TextureUsage usages = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst |
                                          gpu::TextureUsage::CopySrc) {
        RendererStartup startup;
        startup.window = {nullptr, width, height};
        startup.validation = true;
        startup.offscreen_capabilities.usages = usages;
        startup.on_validation_message = [this](gpu::MessageSeverity, const std::string& m) { messages.push_back(m); };
        startup.log.user_message = [this](std::uint8_t level, std::string_view, std::string_view text) {
            if (level >= kLevelError) errors.emplace_back(text);
        };
        startup.create_text_system = [] { return scene::create_text_system(7); };
        auto made = init_renderer(startup);
        if (!made && made.error().chain().find("validation layer") != std::string::npos)
            GTEST_SKIP() << "Vulkan validation layer not installed: " << made.error().chain();
        if (!made && made.error().chain().find("No compatible GPU adapter") != std::string::npos)
            GTEST_SKIP() << "no Vulkan driver (install mesa-vulkan-drivers): " << made.error().chain();
        ASSERT_TRUE(made) << made.error().chain();
        r = std::make_unique<SceneRenderer>(std::move(*made));
    }

    void SetUp() override { start(64, 48); }

    void TearDown() override {
        if (!r) return;
        (void)r->queue.wait_idle();
        r.reset();
        std::string all;
        for (const auto& m : messages) all += m + "\n";
        EXPECT_TRUE(messages.empty()) << "validation messages:\n" << all;
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    }

    // An orthographic camera looking straight down at (x, y), `half_height` world units from the view's centre
    // to its top edge.
    void look_down_at(double x, double y, double half_height) {
        auto& c = r->camera;
        c.perspective = false;
        c.eye = {x, y, 10.0};
        c.target = {x, y, 0.0};
        c.up = {0.0, 1.0, 0.0};
        c.view_distance = half_height;
        c.near = -1000.0;
        c.far = 1000.0;
    }

    std::expected<FrameOutput, RenderFrameError> frame() { return render_frame(*r, inputs); }

    void draw() {
        auto drawn = frame();
        ASSERT_TRUE(drawn) << render_frame_error_name(drawn.error());
        (void)r->queue.wait_idle();
    }

    // Linear RGBA of every surface texel, rows from the top.
    std::vector<Rgba> surface() { return texels(*r->offscreen_surface); }

    // The same of any 8-bit colour texture that can be copied from.
    std::vector<Rgba> texels(const gpu::Texture& t) {
        const std::uint32_t row = (t.width() * 4 + 255) / 256 * 256;
        auto b = r->device.create_buffer(
            {"Readback", std::uint64_t(row) * t.height(), gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
        EXPECT_TRUE(b);
        auto encoder = r->device.create_command_encoder("Readback");
        encoder.copy_texture_to_buffer(t, {}, *b, 0, row, {t.width(), t.height(), 1});
        EXPECT_TRUE(r->queue.submit(*encoder.finish()));
        auto bytes = b->map_read();
        EXPECT_TRUE(bytes);
        const bool bgra = gpu::linear_form(t.format()) == gpu::TextureFormat::Bgra8Unorm;
        std::vector<Rgba> out;
        out.reserve(std::size_t(t.width()) * t.height());
        for (std::uint32_t y = 0; y < t.height(); ++y)
            for (std::uint32_t x = 0; x < t.width(); ++x) {
                const auto* p = reinterpret_cast<const std::uint8_t*>(bytes->data()) + std::size_t(y) * row + x * 4;
                out.push_back({srgb_to_linear(bgra ? p[2] : p[0]), srgb_to_linear(p[1]), srgb_to_linear(bgra ? p[0] : p[2]),
                               p[3] / 255.0f});
            }
        return out;
    }

    // Debugging aid: the surface as a binary PPM.
    void dump(const std::vector<Rgba>& image, const std::string& path) {
        const auto w = r->offscreen_surface->width(), h = r->offscreen_surface->height();
        std::string data = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (const Rgba& p : image)
            for (int c = 0; c < 3; ++c) {
                const float v = std::clamp(p[c], 0.0f, 1.0f);
                const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
                data.push_back(static_cast<char>(std::lround(e * 255)));
            }
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(data.data(), 1, data.size(), f);
            std::fclose(f);
        }
    }

    Rgba at(const std::vector<Rgba>& image, std::uint32_t x, std::uint32_t y) const {
        return image[std::size_t(y) * r->offscreen_surface->width() + x];
    }

    std::unique_ptr<SceneRenderer> r;
    FrameInputs inputs;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
};

}  // namespace vantric::rendering::graphics::testing
