// A test fixture with a headless GPU device under the validation layer: a test fails when the layer reports
// anything, and is skipped with a message when no Vulkan driver or validation layer is installed.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gpu/gpu.h"

namespace vantric::platform::gpu::testing {

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = Instance::create({.validation = true});
        if (!created)
            GTEST_SKIP() << "Vulkan with the validation layer is not available (install mesa-vulkan-drivers and "
                            "vulkan-validationlayers): "
                         << created.error().chain();
        instance = *created;
        auto chosen = instance.request_adapter({});
        if (!chosen) GTEST_SKIP() << "no Vulkan adapter: " << chosen.error().chain();
        adapter = *chosen;
        auto made = adapter.request_device({"Test Device", Limits{}});
        ASSERT_TRUE(made) << made.error().chain();
        device = *made;
        queue = device.queue();
        device.set_uncaptured_error_handler([this](const Error& e) { uncaptured.push_back(e.chain()); });
    }

    void TearDown() override {
        if (!instance) return;
        // A lost device fails the wait; the validation messages gathered so far are what the test checks.
        if (device) (void)queue.wait_idle();
        // The device goes first, so that what the validation layer says about objects left on it when it is
        // destroyed counts too.
        queue = {};
        device = {};
        adapter = {};
        std::string all;
        for (const auto& m : instance.messages()) all += m + "\n";
        EXPECT_EQ(instance.message_count(), 0u) << "validation messages:\n" << all;
        EXPECT_TRUE(uncaptured.empty()) << (uncaptured.empty() ? "" : uncaptured.front());
    }

    Texture make_target(std::uint32_t width, std::uint32_t height, TextureFormat format, std::uint32_t samples = 1,
                        std::vector<TextureFormat> view_formats = {}) {
        TextureUsage usage = TextureUsage::RenderAttachment;
        if (samples == 1) usage = usage | TextureUsage::CopySrc | TextureUsage::TextureBinding;
        auto t = device.create_texture({"Test Target", width, height, 1, samples, format, usage, std::move(view_formats)});
        EXPECT_TRUE(t) << t.error().chain();
        return t ? *t : Texture{};
    }

    // The texels of a single-sampled texture, rows packed tightly.
    std::vector<std::uint8_t> read_texture(const Texture& texture) {
        const std::uint32_t texel = texel_size(texture.format());
        const std::uint32_t row = (texture.width() * texel + 255) / 256 * 256;
        auto buffer = device.create_buffer({"Readback", std::uint64_t(row) * texture.height(),
                                            BufferUsage::MapRead | BufferUsage::CopyDst});
        EXPECT_TRUE(buffer) << buffer.error().chain();
        auto encoder = device.create_command_encoder("Readback");
        encoder.copy_texture_to_buffer(texture, {}, *buffer, 0, row, {texture.width(), texture.height(), 1});
        auto commands = encoder.finish();
        EXPECT_TRUE(commands) << commands.error().chain();
        EXPECT_TRUE(queue.submit(*commands));
        auto bytes = buffer->map_read();
        EXPECT_TRUE(bytes) << bytes.error().chain();
        std::vector<std::uint8_t> out(std::size_t(texture.width()) * texel * texture.height());
        for (std::uint32_t y = 0; y < texture.height(); ++y)
            std::memcpy(out.data() + std::size_t(y) * texture.width() * texel, bytes->data() + std::size_t(y) * row,
                        std::size_t(texture.width()) * texel);
        return out;
    }

    template <typename T>
    Buffer make_buffer(BufferUsage usage, const std::vector<T>& values, std::string label = "Test Buffer") {
        auto b = device.create_buffer_init(std::move(label), usage, std::as_bytes(std::span(values)));
        EXPECT_TRUE(b) << b.error().chain();
        return b ? *b : Buffer{};
    }

    Instance instance;
    Adapter adapter;
    Device device;
    Queue queue;
    std::vector<std::string> uncaptured;
};

}  // namespace vantric::platform::gpu::testing
