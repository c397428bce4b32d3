// Offscreen renders of the block-model volume ray cast and its beam pre-pass on small brick grids.
#include <cmath>

#include <gtest/gtest.h>

#include "rendering/gpu_records.h"
#include "rendering/render_fixture.h"

namespace vantric::rendering::graphics::testing {
namespace {

using enum PipelineRole;

// A regular model over x, y in -2..2 and z in -1..1 (8 × 8 × 8 cells, or 8 × 8 × 16 in two bricks), seen from
// straight above by the initial camera.
struct VolumeSetup {
    BlockVolume uniform;
    // One placeholder word keeps the pool buffer non-empty for setups whose bricks are uniform or
    // empty; resident_mixed_brick replaces it.
    std::vector<std::uint32_t> cells{0};
    // One entry per brick, bottom to top: the brick's ordinal into `aggregates` and `brick_info`,
    // or EMPTY_BRICK for a brick that has neither.
    std::vector<std::uint32_t> brick_table;
    // Colour in xyz, optical depth in w. The depth is measured over the full model height, so a
    // brick filling half of it contributes half its w.
    std::vector<Vec4> aggregates;
    std::vector<std::uint32_t> brick_info;
};

// Fills in geometry and options only. The caller must still set brick_table, aggregates and
// brick_info to match bricks_z before casting.
VolumeSetup volume_with(int bricks_z, Vec4 ramp_color) {
    VolumeSetup v;
    BlockVolume& u = v.uniform;
    // The box stays 2 units high, so more bricks mean thinner cells: 0.25 each with one brick,
    // 0.125 with two.
    const int cells_z = 8 * bricks_z;
    // The third value is the 0.95 opacity cutoff at which a ray stops early.
    u.options = {1, 0.5f, 0.95f, 4096};
    // The last three values start switched off: cast sets [3] for the beam, and the feedback test
    // sets [1] as its switch and [2] as its phase.
    u.lod = {3.0f, 0, 0, 0};
    // The 7 has one bit set for each regularly spaced axis; the beam test lowers it to 3 to make
    // one axis irregular.
    u.dims = {8, 8, static_cast<std::uint32_t>(cells_z), 7};
    u.brick_dims = {1, 1, static_cast<std::uint32_t>(bricks_z), 8};
    u.bounds_min = {-2, -2, -1, 0};
    u.bounds_max = {2, 2, 1, 0};
    // Identity rows make scene and model coordinates coincide, so the tests can quote z values for
    // both.
    u.scene_to_local_0 = {1, 0, 0, 0};
    u.scene_to_local_1 = {0, 1, 0, 0};
    u.scene_to_local_2 = {0, 0, 1, 0};
    u.plane_origin = {-2, -2, -1, 0};
    u.plane_step = {0.5f, 0.5f, 2.0f / cells_z, 0};
    // Must stay the reciprocal of plane_step: in z that is 0.25 and 4 for one brick, 0.125 and 8
    // for two.
    u.plane_inv_step = {2.0f, 2.0f, cells_z / 2.0f, 0};
    u.super_dims = {1, 1, 1, 0};
    u.stops[0] = {ramp_color, {-1, 0, 0, 0}};
    return v;
}

// Inverts alpha = 1 − exp(−depth), so 0.5 gives 0.693. From 0.98 upwards a huge depth stands for
// opaque, because the logarithm diverges as alpha nears 1.
float optical_depth(float alpha) { return alpha >= 0.98f ? 1.0e6f : -std::log(std::max(1.0f - alpha, 0.001f)); }

class VolumeShaderTest : public RenderTest {
protected:
    // Uploads the setup into new buffers and binds them in slots 0 to 8. It also replaces `usage`,
    // so that member belongs to the latest cast.
    gpu::BindGroup volume_group(const VolumeSetup& v) {
        const auto storage = gpu::BufferUsage::Storage;
        auto uniform = buffer(gpu::BufferUsage::Uniform, std::vector<BlockVolume>{v.uniform}, "Block Model Volume Uniform");
        // One float serves all three plane bindings, since the setups describe their planes
        // through plane_origin and plane_step.
        auto planes = buffer(storage, std::vector<float>{0.0f}, "Planes");
        auto cells = buffer(storage, v.cells, "Cell Pool");
        auto table = buffer(storage, v.brick_table, "Brick Table");
        auto aggregates = buffer(storage, v.aggregates, "Brick Aggregates");
        auto info = buffer(storage, v.brick_info, "Brick Info");
        // Starts at zero, so a set bit can only come from the draw that follows. CopySrc lets the
        // feedback test copy the word out.
        usage = buffer(storage | gpu::BufferUsage::CopySrc, std::vector<std::uint32_t>{0}, "Brick Usage");
        auto group = r->device.create_bind_group({"Block Model Volume Bind Group",
                                                  r->layouts.volume,
                                                  {{0, gpu::BufferBinding{uniform}},
                                                   {1, gpu::BufferBinding{planes}},
                                                   {2, gpu::BufferBinding{planes}},
                                                   {3, gpu::BufferBinding{planes}},
                                                   {4, gpu::BufferBinding{cells}},
                                                   {5, gpu::BufferBinding{table}},
                                                   {6, gpu::BufferBinding{aggregates}},
                                                   {7, gpu::BufferBinding{info}},
                                                   {8, gpu::BufferBinding{usage}}}});
        EXPECT_TRUE(group) << group.error().chain();
        return *group;
    }

    // One texel per 8 × 8 pixel tile of the 16 × 16 image. CopySrc is there so that cast can read
    // the distance back.
    gpu::Texture beam_target() {
        auto t = r->device.create_texture({"Block Model Volume Beam Target", 2, 2, 1, 1, gpu::TextureFormat::R32Float,
                                           gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
                                               gpu::TextureUsage::CopySrc});
        EXPECT_TRUE(t);
        return *t;
    }

    // Runs the beam pass (when asked), then the ray cast over a black target, with the opaque depth cleared to
    // `opaque_depth`; returns the centre pixel.
    std::array<float, 4> cast(const VolumeSetup& v, float opaque_depth, bool beam, float* beam_value = nullptr) {
        // Works on a copy, so the caller's setup keeps its own lod values when the beam flag is
        // written.
        VolumeSetup setup = v;
        setup.uniform.lod[3] = beam ? 1.0f : 0.0f;
        auto group = volume_group(setup);
        auto beam_texture = beam_target();
        auto beam_view = *beam_texture.create_view();
        auto encoder = r->device.create_command_encoder("Volume");
        // Depth is reversed: 1 at the near plane, 0 at the far plane. Passing 0 therefore leaves
        // the ray uncut.
        clear_scene_depth(encoder, opaque_depth);
        // The pass opens even when no beam is drawn, because its clear sets the texture to 0
        // before the ray cast binds it. Zero is also what the beam writes when it has no
        // information.
        auto beam_pass = encoder.begin_render_pass(
            {"Block Model Volume Beam Pass", {{beam_view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}}}});
        if (beam) {
            beam_pass.set_pipeline(pipeline(VolumeBeam));
            beam_pass.set_bind_group(0, r->camera_bind_group);
            beam_pass.set_bind_group(1, group);
            beam_pass.draw(kFullScreenVertices);
        }
        beam_pass.end();
        auto depth_group = r->device.create_bind_group(
            {"Scene Depth Group", r->layouts.transparency_fallback, {{0, r->depth_target.view}}});
        auto beam_group = r->device.create_bind_group({"Beam Group", r->layouts.beam, {{0, beam_view}}});
        EXPECT_TRUE(depth_group && beam_group);
        auto pass = encoder.begin_render_pass(
            {"Block Model Volume Raycast Pass",
             {{resolved_view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}}}});
        pass.set_pipeline(pipeline(VolumeRaycast));
        pass.set_bind_group(0, r->camera_bind_group);
        pass.set_bind_group(1, group);
        pass.set_bind_group(2, *depth_group);
        pass.set_bind_group(3, *beam_group);
        pass.draw(kFullScreenVertices);
        pass.end();
        auto commands = encoder.finish();
        EXPECT_TRUE(commands) << commands.error().chain();
        EXPECT_TRUE(r->queue.submit(*commands));
        if (beam_value) {
            // Has to follow the submit above. The first four bytes are texel (0, 0), a single
            // 32-bit float.
            auto bytes = read(beam_texture);
            std::memcpy(beam_value, bytes.data(), 4);
        }
        return pixel(8, 8);
    }

    // Releases the buffer before the base class tears down; as a member it would otherwise live
    // until the fixture object is destroyed.
    void TearDown() override {
        usage = {};
        RenderTest::TearDown();
    }

    gpu::Buffer usage;
};

// The flag makes the aggregate speak for the whole brick, so the cell pool keeps its placeholder.
VolumeSetup uniform_brick(float alpha) {
    VolumeSetup v = volume_with(1, {0.2f, 0.6f, 0.9f, alpha});
    v.brick_table = {0};
    v.aggregates = {{0.2f, 0.6f, 0.9f, optical_depth(alpha)}};
    v.brick_info = {UNIFORM_BRICK_FLAG};
    return v;
}

VolumeSetup resident_mixed_brick(float alpha) {
    VolumeSetup v = volume_with(1, {0.2f, 0.6f, 0.9f, alpha});
    v.brick_table = {0};
    v.aggregates = {{0.2f, 0.6f, 0.9f, optical_depth(alpha)}};
    v.brick_info = {0};  // resident in pool slot 0, cells read one by one
    const std::uint32_t payload = 16384;
    // Each word packs two 16-bit cells, so the 8 × 8 × 8 = 512 cells of the brick fill 256 words.
    v.cells.assign(256, payload | (payload << 16));
    return v;
}

TEST_F(VolumeShaderTest, HomogeneousModelShowsTheRampAlphaWhateverItsDepthInCells) {
    for (const auto& [name, setup] : {std::pair{"uniform brick", uniform_brick(0.5f)},
                                      std::pair{"resident cells", resident_mixed_brick(0.5f)}}) {
        auto p = cast(setup, 0.0f, false);
        // The tolerance is about one and a half steps of an 8-bit channel (1/255 ≈ 0.0039).
        EXPECT_NEAR(p[3], 0.5f, 0.006f) << name;
        EXPECT_NEAR(p[1], 0.6f * 0.68f * 0.5f, 0.01f) << name;  // ambient-lit colour, premultiplied
    }
}

TEST_F(VolumeShaderTest, OpaqueSceneDepthCutsTheRayAtItsSurface) {
    // An opaque surface at z = 0, half way through the model: half the optical depth remains.
    const float depth_of_z0 = (10000.0f - 10.0f) / 20000.0f;
    // Near is z = 10010 and far z = −9990, so z = 0 has depth 9990 / 20000 = 0.4995. Half of 0.693
    // lets exp(−0.347) = 0.707 through, leaving alpha 0.293.
    const float expected = 1.0f - std::sqrt(0.5f);
    EXPECT_NEAR(cast(uniform_brick(0.5f), depth_of_z0, false)[3], expected, 0.006f);
    EXPECT_NEAR(cast(resident_mixed_brick(0.5f), depth_of_z0, false)[3], expected, 0.006f);
}

TEST_F(VolumeShaderTest, SliceViewStopsAtTheFarPlaneAndAnUnsetRenderScaleCountsAsOne) {
    // Content only in the lower brick (z -1..0); the upper one is empty.
    VolumeSetup lower = volume_with(2, {0.2f, 0.6f, 0.9f, 0.5f});
    lower.brick_table = {0, EMPTY_BRICK};
    lower.aggregates = {{0.2f, 0.6f, 0.9f, optical_depth(0.5f)}};
    lower.brick_info = {UNIFORM_BRICK_FLAG};
    // Half the height at alpha 0.5 gives about 0.293, well above the bound.
    EXPECT_GT(cast(lower, 0.0f, false)[3], 0.2f);
    // A slab whose far plane lies at z = 0.25 shows only the empty part.
    ViewCamera slab = ViewCamera::initial(kSize, kSize);
    // The eye is at z = 10, so a far distance of 9.75 ends the view at z = 0.25, above the filled
    // brick.
    slab.far = 9.75;
    set_camera(camera_of(slab));
    EXPECT_LT(cast(lower, 0.0f, false)[3], 0.004f);

    // Starting again from the initial camera removes the slab, which would otherwise still clip
    // the model.
    CameraUniform camera = initial_camera();
    // This component carries the render scale; at 0 the result must equal that of scale 1.
    camera.viewport[3] = 0.0f;
    set_camera(camera);
    EXPECT_NEAR(cast(uniform_brick(0.5f), 0.0f, false)[3], 0.5f, 0.006f);
}

TEST_F(VolumeShaderTest, RaysStoppedByTheCutoffInsideComeOutOpaque) {
    // Two bricks along the ray, the first already past the 0.95 cutoff: the ray stops inside the model.
    VolumeSetup two = volume_with(2, {0.2f, 0.6f, 0.9f, 0.99f});
    two.brick_table = {0, 1};
    // Written by hand because optical_depth(0.99) would return the opaque value. Each brick covers
    // half the height: 1 − exp(−4) = 0.982, which passes the cutoff with the second brick still
    // ahead.
    two.aggregates = {{0.2f, 0.6f, 0.9f, 8.0f}, {0.2f, 0.6f, 0.9f, 8.0f}};  // 0.98 over the first half
    two.brick_info = {UNIFORM_BRICK_FLAG, UNIFORM_BRICK_FLAG};
    EXPECT_NEAR(cast(two, 0.0f, false)[3], 1.0f, 0.004f);
    // A ray that leaves the model with 0.97 keeps it.
    EXPECT_NEAR(cast(uniform_brick(0.97f), 0.0f, false)[3], 0.97f, 0.006f);
}

TEST_F(VolumeShaderTest, BeamPrePassStartsRaysInFrontOfOccupiedBricksWithoutChangingTheImage) {
    float beam = 0.0f;
    auto with_beam = cast(uniform_brick(0.5f), 0.0f, true, &beam);
    auto without = cast(uniform_brick(0.5f), 0.0f, false);
    // Starting further along the ray may only skip empty space, so all four channels have to
    // agree.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(with_beam[c], without[c], 0.005f);
    // The tile's centre ray enters at distance 10009 (near plane z = 10010, box top z = 1); the result backs
    // off by the brick diagonal (4, 4, 2) and six pixel footprints of 0.125.
    const float entry = 10009.0f, diagonal = std::sqrt(4.0f * 4.0f * 2.0f + 2.0f * 2.0f);
    // The diagonal is √36 = 6 and the footprints add 0.75, so the expected distance is 10002.25.
    EXPECT_NEAR(beam, entry - diagonal - 6 * 0.125f, 0.02f);

    // With an irregular axis the beam gives no information.
    VolumeSetup irregular = uniform_brick(0.5f);
    // Changing 7 to 3 clears one of the three axis bits.
    irregular.uniform.dims[3] = 3;
    (void)cast(irregular, 0.0f, true, &beam);
    EXPECT_EQ(beam, 0.0f);
}

TEST_F(VolumeShaderTest, FeedbackMarksTheResidentBricksTheTileSamplerCrosses) {
    // Takes the setup by value, so the lod edits stay local, then casts and returns the usage word
    // the shader left behind.
    auto marked = [&](VolumeSetup v, float feedback) {
        v.uniform.lod[1] = feedback;
        v.uniform.lod[2] = 9.0f;  // phase 9: pixel (1, 1) of every 8 x 8 tile samples
        (void)cast(v, 0.0f, false);
        // `usage` was created without MapRead, so its word is copied into a mappable buffer. The
        // copy must be submitted before map_read.
        auto readback = r->device.create_buffer({"Usage Readback", 4, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
        EXPECT_TRUE(readback);
        auto encoder = r->device.create_command_encoder();
        encoder.copy_buffer_to_buffer(usage, 0, *readback, 0, 4);
        EXPECT_TRUE(r->queue.submit(*encoder.finish()));
        auto bytes = readback->map_read();
        std::uint32_t word = 0;
        std::memcpy(&word, bytes->data(), 4);
        return word;
    };
    EXPECT_EQ(marked(resident_mixed_brick(0.5f), 1.0f), 1u);  // brick ordinal 0: bit 0 of word 0
    EXPECT_EQ(marked(resident_mixed_brick(0.5f), 0.0f), 0u);  // feedback off
    EXPECT_EQ(marked(uniform_brick(0.5f), 1.0f), 0u);         // uniform bricks need no cells
}

TEST_F(VolumeShaderTest, UpscaleStretchesTheRenderedSubRectangleWithNearestSampling) {
    // A low-resolution image whose texel (x, y) holds (x, y) × 16 in red and green.
    std::vector<std::uint8_t> texels(kSize * kSize * 4);
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x) {
            std::uint8_t* t = &texels[(y * kSize + x) * 4];
            // The largest value is 15 × 16 = 240, which still fits in 8 bits, so each texel stays
            // distinguishable.
            t[0] = static_cast<std::uint8_t>(x * 16);
            t[1] = static_cast<std::uint8_t>(y * 16);
            t[2] = 0;
            t[3] = 255;
        }
    auto low_res = r->device.create_texture({"Block Model Volume Low-Res Target", kSize, kSize, 1, 1, r->scene_format,
                                             gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
    ASSERT_TRUE(low_res);
    ASSERT_TRUE(r->queue.write_texture(*low_res, {}, std::as_bytes(std::span(texels)), kSize * 4, {kSize, kSize, 1}));
    // Only the 8 × 8 corner counts as rendered, and the pass stretches it over the full 16 × 16
    // target.
    auto params = buffer(gpu::BufferUsage::Uniform, std::vector<Params>{{{8, 8, 0, 0}}}, "Block Model Volume Upscale Params");
    auto group = r->device.create_bind_group({"Upscale Group", r->layouts.volume_upscale,
                                              {{0, *low_res->create_view()}, {1, gpu::BufferBinding{params}}}});
    ASSERT_TRUE(group) << group.error().chain();
    auto encoder = r->device.create_command_encoder();
    // Unlike the ray cast, this pass draws into the multisampled target and resolves into the
    // image that is read back.
    auto pass = encoder.begin_render_pass(
        {"Block Model Volume Upscale Pass",
         {{r->msaa_target.view, resolved_view, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 0}}}});
    pass.set_pipeline(pipeline(VolumeUpscale));
    pass.set_bind_group(0, *group);
    pass.draw(kFullScreenVertices);
    pass.end();
    ASSERT_TRUE(r->queue.submit(*encoder.finish()));
    auto bytes = read(resolved);
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{5u, 3u}, std::pair{15u, 15u}}) {
        const std::uint8_t* p = &bytes[(y * kSize + x) * 4];
        // Pixel (5, 3) reads texel (2, 1), giving 32 and 16; pixel (15, 15) reads (7, 7), giving
        // 112 twice. Exact equality rules out blending between texels, and sampling the whole
        // image would give 240 in the corner.
        EXPECT_EQ(p[0], (x / 2) * 16) << x << "," << y;  // half the size: every texel covers 2 x 2 pixels
        EXPECT_EQ(p[1], (y / 2) * 16) << x << "," << y;
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics::testing
