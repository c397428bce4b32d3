// Offscreen renders of the block-model cube and transparency shaders against CPU references of their formulas.
#include <cmath>

#include <gtest/gtest.h>

#include "rendering/gpu_records.h"
#include "rendering/render_fixture.h"

namespace vantric::rendering::graphics::testing {
namespace {

using enum PipelineRole;

// CPU reference of the colour ramp lookup.
Vec4 ramp_color(const std::array<ColorStop, kRampSlots>& stops, float count_lane, float t) {
    const int count = std::clamp(static_cast<int>(count_lane + 0.5f), 1, 32);
    const int last = count - 1;
    const bool interpolate = stops[0].pos[1] > 0.5f;
    auto below = [&](int s) { return t < stops[s].pos[0] || (stops[s].pos[2] > 0.5f && t <= stops[s].pos[0]); };
    if (!below(last)) return stops[last].color;
    for (int i = 1; i < count; ++i) {
        if (!below(i)) continue;
        if (!interpolate) return stops[i - 1].color;
        const float lo = stops[i - 1].pos[0], span = stops[i].pos[0] - lo;
        const float f = std::clamp(span > 1e-6f ? (t - lo) / span : 0.0f, 0.0f, 1.0f);
        Vec4 out;
        for (int c = 0; c < 4; ++c) out[c] = stops[i - 1].color[c] + (stops[i].color[c] - stops[i - 1].color[c]) * f;
        return out;
    }
    return stops[last].color;
}

// Lighting of a face turned straight towards a camera looking down -Z.
float shader_top_face_intensity() {
    auto norm = [](float x, float y, float z) { return z / std::sqrt(x * x + y * y + z * z); };
    const float key = std::max(norm(-0.60f, -0.50f, 0.35f), 0.0f);
    const float fill = std::max(norm(0.45f, 0.35f, 0.75f), 0.0f);
    return 0.28f + 0.18f * 1.0f + 0.42f * key + 0.12f * fill;
}

BlockModelStyle plain_style(Vec4 fallback) {
    BlockModelStyle s;
    s.fallback_color = fallback;
    s.options = {0, 1, 0, 0};
    s.rotation_0 = {1, 0, 0, 0};
    s.rotation_1 = {0, 1, 0, 0};
    s.rotation_2 = {0, 0, 1, 0};
    s.clip_min = {kLowestFloat, kLowestFloat, kLowestFloat, kLowestFloat};
    s.clip_max = {kHighestFloat, kHighestFloat, kHighestFloat, kHighestFloat};
    return s;
}

// A stepped three-band ramp: A below 0.5 (inclusive), B up to 0.8 (exclusive), C above.
BlockModelStyle banded_style(bool interpolate) {
    BlockModelStyle s = plain_style({0.2f, 0.2f, 0.9f, 1.0f});
    s.options = {1, 3, 0, 0};
    const float flag = interpolate ? 1.0f : 0.0f;
    s.stops[0] = {{0.9f, 0.1f, 0.1f, 1}, {-1.0f, flag, 0, 0}};
    s.stops[1] = {{0.1f, 0.9f, 0.1f, 1}, {0.5f, flag, 1, 0}};
    s.stops[2] = {{0.9f, 0.9f, 0.1f, 1}, {0.8f, flag, 0, 0}};
    return s;
}

// A block covering the view from z = -2 up to z = 0.5.
InstanceInput covering_block(float grade) { return {{-2, -2, -2}, grade, {2, 2, 0.5f}, 0}; }

class BlockModelShaderTest : public RenderTest {
protected:
    std::array<float, 4> draw_cube(const BlockModelStyle& style, InstanceInput block, bool with_marker = false) {
        auto group = uniform_group(r->layouts.surface_style, style, "Block Model Surface Style Uniform");
        auto instances = buffer(gpu::BufferUsage::Vertex, std::vector<InstanceInput>{block});
        // A marker plane at z = 0 between the block's top and bottom faces shows which one survived culling.
        const Vec4 magenta{1, 0, 1, 1};
        auto marker = buffer(gpu::BufferUsage::Vertex,
                             std::vector<SceneVertex>{{{-3, -3, 0}, magenta}, {{5, -3, 0}, magenta}, {{-3, 5, 0}, magenta}});
        render([&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(pipeline(OpaqueBlockModelSurface));
            pass.set_bind_group(1, group);
            pass.set_vertex_buffer(0, instances);
            pass.draw(kCubeVertices, 1);
            if (with_marker) {
                pass.set_pipeline(pipeline(SceneFill));
                pass.set_vertex_buffer(0, marker);
                pass.draw(3);
            }
        });
        return pixel(8, 8);
    }
};

TEST_F(BlockModelShaderTest, CubesTakeTheirRampBandOrFallbackColorLitTowardsTheCamera) {
    const float lit = shader_top_face_intensity();
    struct Case {
        bool interpolate;
        float grade;
        bool visible;
    };
    const Case cases[] = {
        {false, 0.0f, true},   // exactly 0 is coloured
        {false, 0.3f, true},
        {false, 0.5f, true},   // on the inclusive boundary: the band below
        {false, 0.6f, true},
        {false, 0.8f, true},   // on the exclusive boundary: the band above
        {false, 1.0f, true},
        {true, 0.65f, true},   // interpolated half way between B and C
        {true, -0.5f, true},   // negative grade: no value, the fallback colour
        {false, -1.0f, true},
        {false, -2.0f, false}, // below -1.5: hidden
    };
    for (const auto& c : cases) {
        const auto style = banded_style(c.interpolate);
        const Vec4 expected =
            c.grade >= 0.0f ? ramp_color(style.stops, style.options[1], c.grade) : style.fallback_color;
        auto p = draw_cube(style, covering_block(c.grade), true);
        if (!c.visible) {
            EXPECT_NEAR(p[1], 0.0f, 0.01f) << c.grade;  // only the magenta marker remains
            EXPECT_NEAR(p[0], 1.0f, 0.01f) << c.grade;
            continue;
        }
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], expected[ch] * lit, 0.012f) << c.grade << " channel " << ch;
    }
}

TEST_F(BlockModelShaderTest, FrontFaceCullingKeepsTheFacesTowardsTheCamera) {
    // Were the far face drawn instead, the marker between the faces would show.
    const auto style = plain_style({0.1f, 0.6f, 0.3f, 1});
    auto p = draw_cube(style, covering_block(-1.0f), true);
    EXPECT_NEAR(p[0], 0.1f * shader_top_face_intensity(), 0.012f);
    EXPECT_NEAR(p[1], 0.6f * shader_top_face_intensity(), 0.012f);
}

TEST_F(BlockModelShaderTest, InvisibleBandsAndSliceBoxesRemoveBlocks) {
    auto style = banded_style(false);
    style.stops[1].color[3] = 0.003f;  // band B below the visibility threshold
    EXPECT_LT(draw_cube(style, covering_block(0.6f))[3], 0.01f);

    auto sliced = plain_style({1, 1, 1, 1});
    sliced.clip_min = {-5, -5, 1.0f, 0};  // the slice box lies above the block
    sliced.clip_max = {5, 5, 3.0f, 0};
    EXPECT_LT(draw_cube(sliced, covering_block(-1.0f))[3], 0.01f);

    // Half inside: the block is cut at the slice plane, here above the marker plane at z = 0.
    sliced.clip_min = {-5, -5, -5, 0};
    sliced.clip_max = {5, 5, 0.25f, 0};
    auto cut = draw_cube(sliced, covering_block(-1.0f), true);
    EXPECT_NEAR(cut[1], shader_top_face_intensity(), 0.012f);  // still drawn, still in front of the marker
    sliced.clip_max = {5, 5, -0.25f, 0};                // now cut below the marker
    auto below = draw_cube(sliced, covering_block(-1.0f), true);
    EXPECT_NEAR(below[1], 0.0f, 0.01f);
    EXPECT_NEAR(below[0], 1.0f, 0.01f);
}

class TransparencyTest : public RenderTest {
protected:
    static constexpr Vec4 kColor{0.8f, 0.4f, 0.2f, 0.5f};

    void SetUp() override {
        RenderTest::SetUp();
        if (!r) return;
        auto texture = r->device.create_texture({"Block Model Transparency Accum", kSize, kSize, 1, 1,
                                                 gpu::TextureFormat::Rgba16Float,
                                                 gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
                                                     gpu::TextureUsage::CopySrc});
        ASSERT_TRUE(texture);
        accum = *texture;
        accum_view = *accum.create_view();
    }

    // Clears the opaque depth to `opaque_depth`, accumulates `blocks`, and returns the summed (rgb, alpha) of the
    // centre pixel.
    std::array<float, 4> accumulate(const std::vector<InstanceInput>& blocks, float opaque_depth) {
        auto encoder = r->device.create_command_encoder("Transparency");
        clear_scene_depth(encoder, opaque_depth);
        auto style = uniform_group(r->layouts.surface_style, plain_style(kColor));
        auto depth_group = r->device.create_bind_group(
            {"Scene Depth Group", r->layouts.transparency_fallback, {{0, r->depth_target.view}}});
        EXPECT_TRUE(depth_group) << depth_group.error().chain();
        auto instances = buffer(gpu::BufferUsage::Vertex, blocks);
        auto pass = encoder.begin_render_pass(
            {"Block Model Order-Independent Transparency Pass",
             {{accum_view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}}}});
        pass.set_pipeline(pipeline(TransparencyFallback));
        pass.set_bind_group(0, r->camera_bind_group);
        pass.set_bind_group(1, style);
        pass.set_bind_group(2, *depth_group);
        pass.set_vertex_buffer(0, instances);
        pass.draw(kCubeVertices, static_cast<std::uint32_t>(blocks.size()));
        pass.end();
        EXPECT_TRUE(r->queue.submit(*encoder.finish()));
        auto bytes = read(accum);
        std::array<float, 4> out{};
        const std::size_t at = (8 * kSize + 8) * 8;
        for (int c = 0; c < 4; ++c) {
            std::uint16_t h;
            std::memcpy(&h, bytes.data() + at + c * 2, 2);
            out[c] = half_to_float(h);
        }
        return out;
    }

    // Composites the accumulation over a black scene and returns the centre pixel.
    std::array<float, 4> composite() {
        auto group = r->device.create_bind_group({"Accum Group", r->layouts.transparency_composite, {{0, accum_view}}});
        EXPECT_TRUE(group) << group.error().chain();
        auto encoder = r->device.create_command_encoder("Composite");
        auto pass = encoder.begin_render_pass({"Block Model Transparency Composite Pass",
                                               {{r->msaa_target.view, resolved_view, gpu::LoadOp::Clear,
                                                 gpu::StoreOp::Store, {0, 0, 0, 0}}}});
        pass.set_pipeline(pipeline(TransparencyComposite));
        pass.set_bind_group(0, *group);
        pass.draw(kFullScreenVertices);
        pass.end();
        EXPECT_TRUE(r->queue.submit(*encoder.finish()));
        return pixel(8, 8);
    }

    void TearDown() override {
        accum_view = {};
        accum = {};
        RenderTest::TearDown();
    }

    gpu::Texture accum;
    gpu::TextureView accum_view;
};

TEST_F(TransparencyTest, OneAndTwoLayersAccumulateAndCompositeAsAnAbsorbingMedium) {
    const float lit = shader_top_face_intensity();
    // Depth of the top face (z = 0.5) and of the bottom face (z = -2) under the initial camera.
    const float top_depth = (10000.0f - 9.5f) / 20000.0f;
    const float bottom_depth = (10000.0f - 12.0f) / 20000.0f;
    struct Case {
        float opaque_depth;
        int layers;
    };
    for (const Case c : {Case{(top_depth + bottom_depth) / 2, 1}, Case{0.0f, 2}}) {
        auto sum = accumulate({covering_block(-1.0f)}, c.opaque_depth);
        EXPECT_NEAR(sum[3], 0.5f * c.layers, 0.002f) << c.layers;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(sum[ch], kColor[ch] * lit * 0.5f * c.layers, 0.003f) << c.layers;
        auto p = composite();
        const float alpha = 1.0f - std::exp(-0.5f * c.layers);  // 0.39 and 0.63
        EXPECT_NEAR(p[3], alpha, 0.005f) << c.layers;
        EXPECT_NEAR(p[0], kColor[0] * lit * alpha, 0.01f) << c.layers;  // the mean colour, premultiplied
    }
}

TEST_F(TransparencyTest, ManyLayersStayBelowFullCoverageInAnyOrder) {
    std::vector<InstanceInput> stack;
    for (int i = 0; i < 6; ++i) {
        const float z = -1.5f + 0.5f * i;
        stack.push_back({{-2, -2, z - 0.2f}, -1.0f, {2, 2, z}, 0});
    }
    auto forward = accumulate(stack, 0.0f);
    EXPECT_NEAR(forward[3], 6.0f, 0.01f);
    EXPECT_NEAR(composite()[3], 0.98f, 0.005f);
    std::vector<InstanceInput> reversed(stack.rbegin(), stack.rend());
    auto backward = accumulate(reversed, 0.0f);
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(backward[ch], forward[ch], 0.01f);
}

TEST_F(TransparencyTest, EmptyAccumulationCompositesToNothing) {
    (void)accumulate({}, 0.0f);
    auto p = composite();
    EXPECT_EQ(p[3], 0.0f);
    EXPECT_EQ(p[0], 0.0f);
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
