/*
 * Checks the GPU layer end to end, from choosing an adapter through buffers, textures and bindings
 * to finished pixels, mostly by running small workloads and comparing the bytes read back. Three
 * plain tests need no device fixture; the rest build on GpuLayerTest, which adds a shader module,
 * a pipeline builder and a one-call draw to what GpuTest supplies. The usual path is to create
 * resources, record into a command encoder, end the pass, finish, submit, then map a buffer or
 * read a texture. Recording calls return no error themselves: a mistake surfaces from finish(), so
 * the failure tests look for it there.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/gpu/embedded_shader.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_fixture.h"
#include "platform/gpu/readback.h"

namespace vantric::platform::gpu::testing {
// Declared outside the unnamed namespace below so that it keeps external linkage. Moved inside, it
// would name a separate function with no definition.
std::span<const EmbeddedShader> test_shaders();

namespace {

// Seven packed floats, 28 bytes. The member order and sizes are what kVertexLayout describes to
// the pipeline, so the two have to change together.
struct Vertex {
    float x, y, z;
    float r, g, b, a;
};

// The stride of 28 is 7 floats × 4 bytes. Position sits at offset 0 for shader location 0, and
// colour follows its three floats at offset 12 for location 1.
const VertexBufferLayout kVertexLayout{28, VertexStepMode::Vertex,
                                       {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Float32x4, 12, 1}}};

// Shared helpers for the device tests. They report failures with EXPECT rather than ASSERT because
// they return values, and ASSERT is only usable in functions returning void.
class GpuLayerTest : public GpuTest {
protected:
    // Builds a new module on each call from the entry points listed under "flat", so a pipeline
    // that asks for it twice gets one module for its vertex stage and another for its fragment
    // stage.
    ShaderModule module() {
        auto m = device.create_shader_module({"flat.glsl", entry_points_of(test_shaders(), "flat")});
        EXPECT_TRUE(m) << m.error().chain();
        return *m;
    }

    // Builds a pipeline with one colour target around the vs_main vertex stage. The defaults give
    // an unculled, single-sampled pipeline without depth or bindings; a test overrides just what
    // it studies. The position of a layout in `groups` is its bind group number in the shader. On
    // failure the test is marked failed and an empty pipeline is returned.
    RenderPipeline pipeline(TextureFormat format, std::uint32_t samples = 1, CullMode cull = CullMode::None,
                            std::optional<DepthStencilState> depth = std::nullopt, std::string fragment = "fs_main",
                            std::vector<BindGroupLayout> groups = {}) {
        auto layout = device.create_pipeline_layout({"Test Layout", std::move(groups)});
        EXPECT_TRUE(layout) << layout.error().chain();
        RenderPipelineDescriptor d;
        d.label = "Test Pipeline";
        d.layout = *layout;
        d.vertex = {module(), "vs_main", {kVertexLayout}};
        d.primitive.cull_mode = cull;
        d.depth_stencil = depth;
        d.multisample.count = samples;
        d.fragment = FragmentState{module(), fragment, {{format, std::nullopt}}};
        auto p = device.create_render_pipeline(d);
        EXPECT_TRUE(p) << p.error().chain();
        return p ? *p : RenderPipeline{};
    }

    // Draws `vertices` as a triangle list into a cleared target and reads the texels back.
    std::vector<std::uint8_t> draw(const Texture& target, const RenderPipeline& p, const std::vector<Vertex>& vertices,
                                   const std::vector<BindGroup>& groups = {}) {
        // The view uses the texture's own format, so `p` must have been built for that format and
        // for the target's sample count.
        auto view = target.create_view();
        auto buffer = make_buffer(BufferUsage::Vertex, vertices);
        auto encoder = device.create_command_encoder("Test");
        // Clearing to transparent black on each call means texels the triangles miss read as 0,
        // and nothing from an earlier draw into the same target survives.
        auto pass = encoder.begin_render_pass({"Test Pass", {{*view, {}, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 0}}}});
        pass.set_pipeline(p);
        // Groups are bound by their position, so the vector has to follow the order of the layouts
        // given to pipeline().
        for (std::uint32_t i = 0; i < groups.size(); ++i) pass.set_bind_group(i, groups[i]);
        pass.set_vertex_buffer(0, buffer);
        pass.draw(static_cast<std::uint32_t>(vertices.size()));
        // The pass has to be ended before finish(): an encoder with an open pass yields an error
        // instead of a command buffer, as EncodingMistakesAreReportedByFinish checks.
        pass.end();
        auto commands = encoder.finish();
        EXPECT_TRUE(commands) << commands.error().chain();
        EXPECT_TRUE(queue.submit(*commands));
        return read_texture(target);
    }
};

// Works on plain candidate lists, each entry a device type and whether it can present, so the
// ranking is tested without any GPU. The result is an index into the list.
TEST(GpuAdapterChoice, PrefersDiscreteThenIntegratedAndSkipsThoseThatCannotPresent) {
    using enum DeviceType;
    struct Case {
        std::vector<AdapterCandidate> candidates;
        PowerPreference preference;
        bool fallback;
        std::optional<std::size_t> expected;
    };
    // Each row is candidates, preference, fallback flag and expected index. In the first row the
    // discrete GPU at index 1 beats the integrated one listed before it; under LowPower the order
    // reverses, and with the fallback flag set the Cpu entry wins even over a discrete GPU. A
    // device that cannot present is passed over, and if none remains the expected value is empty.
    const Case cases[] = {
        {{{IntegratedGpu, true}, {DiscreteGpu, true}}, PowerPreference::HighPerformance, false, 1},
        {{{Cpu, true}, {IntegratedGpu, true}, {VirtualGpu, true}}, PowerPreference::HighPerformance, false, 1},
        {{{Cpu, true}, {VirtualGpu, true}}, PowerPreference::HighPerformance, false, 0},  // same rank: first wins
        {{{DiscreteGpu, false}, {IntegratedGpu, true}}, PowerPreference::HighPerformance, false, 1},
        {{{DiscreteGpu, true}, {IntegratedGpu, true}}, PowerPreference::LowPower, false, 1},
        {{{DiscreteGpu, true}, {Cpu, true}}, PowerPreference::HighPerformance, true, 1},
        {{{DiscreteGpu, false}}, PowerPreference::HighPerformance, false, std::nullopt},
        {{}, PowerPreference::HighPerformance, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto chosen = choose_adapter(c.candidates, c.preference, c.fallback);
        // An empty expectation means an error is wanted, both for an empty list and for one where
        // no candidate can present.
        if (c.expected) {
            ASSERT_TRUE(chosen) << chosen.error().chain();
            EXPECT_EQ(*chosen, *c.expected);
        } else {
            EXPECT_FALSE(chosen);
        }
    }
}

// Both conversions leave a format alone when it already has the wanted form, and srgb_form also
// returns Rgba16Float unchanged because it has no sRGB counterpart. Callers can therefore apply
// them without checking first.
TEST(GpuFormats, SrgbAndLinearForms) {
    EXPECT_EQ(srgb_form(TextureFormat::Bgra8Unorm), TextureFormat::Bgra8UnormSrgb);
    EXPECT_EQ(srgb_form(TextureFormat::Rgba8UnormSrgb), TextureFormat::Rgba8UnormSrgb);
    EXPECT_EQ(linear_form(TextureFormat::Rgba8UnormSrgb), TextureFormat::Rgba8Unorm);
    EXPECT_EQ(linear_form(TextureFormat::Bgra8Unorm), TextureFormat::Bgra8Unorm);
    EXPECT_EQ(srgb_form(TextureFormat::Rgba16Float), TextureFormat::Rgba16Float);
}

// A surface needs an instance made for presentation and a handle naming a window; anything less is an error
// before the driver is asked, never a crash in it.
TEST(GpuSurface, AHandleWithoutAWindowIsRefused) {
    auto presenting = Instance::create({.presentation = true});
    // A machine without a usable Vulkan instance skips the test. Once this one exists, failing to
    // make the plainer offscreen instance counts as a real failure.
    if (!presenting) GTEST_SKIP() << "no Vulkan instance: " << presenting.error().chain();
    auto offscreen = Instance::create({});
    ASSERT_TRUE(offscreen) << offscreen.error().chain();
    // Only the addresses of these ints matter: they stand in for non-null display and surface
    // pointers. They point at no real window system object, so a handle using them must be refused
    // before it reaches the driver.
    int display = 0, surface = 0;
    struct Case {
        const char* what;
        const Instance* instance;
        NativeSurfaceHandle handle;
        const char* error;
    };
    // The first row has a complete X11 handle and lacks only presentation support in the instance.
    // The others use the presenting instance and leave out the display, the window or surface, or
    // both, so each half is shown to be required by itself.
    const Case cases[] = {
        {"no presentation", &*offscreen, {NativeSurfaceHandle::Xlib{&display, 0x400001}},
         "the GPU instance was created without presentation support"},
        {"X11 without display", &*presenting, {NativeSurfaceHandle::Xlib{nullptr, 0x400001}},
         "no X11 display and window to create a surface for"},
        {"X11 without window", &*presenting, {NativeSurfaceHandle::Xlib{&display, 0}},
         "no X11 display and window to create a surface for"},
        {"empty Wayland", &*presenting, {NativeSurfaceHandle::Wayland{}},
         "no Wayland display and surface to create a surface for"},
        {"Wayland without surface", &*presenting, {NativeSurfaceHandle::Wayland{&display, nullptr}},
         "no Wayland display and surface to create a surface for"},
        {"Wayland without display", &*presenting, {NativeSurfaceHandle::Wayland{nullptr, &surface}},
         "no Wayland display and surface to create a surface for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto made = c.instance->create_surface(c.handle);
        ASSERT_FALSE(made);
        // Compares the entire error chain, not a fragment, so wrapping this error in further
        // context would fail the test.
        EXPECT_EQ(made.error().chain(), c.error);
    }
}

TEST_F(GpuLayerTest, AdapterReportsItselfAndLimitsBeyondItAreRefused) {
    EXPECT_FALSE(adapter.info().name.empty());
    EXPECT_EQ(adapter.info().backend, Backend::Vulkan);
    EXPECT_GE(adapter.limits().max_texture_dimension_2d, 4096u);
    // Starts from what the adapter reports and exceeds a single limit by one, so the refusal can
    // only be about that limit and the error has to name it.
    Limits too_much = adapter.limits();
    too_much.max_texture_dimension_3d += 1;
    auto refused = adapter.request_device({"Too Much", too_much});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().chain(), ::testing::HasSubstr("max_texture_dimension_3d"));
    // The boundary is inclusive: asking for exactly the reported limits succeeds, and the device
    // then reports what was asked for.
    auto exact = adapter.request_device({"Exact", adapter.limits()});
    ASSERT_TRUE(exact) << exact.error().chain();
    EXPECT_EQ(exact->limits().max_buffer_size, adapter.limits().max_buffer_size);
}

TEST_F(GpuLayerTest, BuffersStartZeroedAndRoundTripThroughCopies) {
    const std::vector<std::uint32_t> values{1, 2, 3, 0xdeadbeef};
    auto source = make_buffer(BufferUsage::CopySrc, values);
    // Nothing writes to this buffer before it is copied, so the zeros found later come from its
    // creation.
    auto zeroed = device.create_buffer({"Zeroed", 16, BufferUsage::CopySrc | BufferUsage::CopyDst});
    ASSERT_TRUE(zeroed);
    auto read_a = device.create_buffer({"Read A", 16, BufferUsage::MapRead | BufferUsage::CopyDst});
    auto read_b = device.create_buffer({"Read B", 16, BufferUsage::MapRead | BufferUsage::CopyDst});
    ASSERT_TRUE(read_a && read_b);
    // Read B would start zeroed too, so without this 7 in its first word a copy that did nothing
    // would still pass the zero check.
    ASSERT_TRUE(queue.write_buffer_value(*read_b, 0, std::uint32_t{7}));  // overwritten by the copy below
    auto encoder = device.create_command_encoder();
    encoder.copy_buffer_to_buffer(source, 0, *read_a, 0, 16);
    encoder.copy_buffer_to_buffer(*zeroed, 0, *read_b, 0, 16);
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().chain();
    ASSERT_TRUE(queue.submit(*commands));
    // There is no wait between submit and map_read, so the comparison depends on map_read
    // returning the bytes only once the submitted copy has finished.
    auto a = read_a->map_read();
    ASSERT_TRUE(a);
    EXPECT_EQ(0, std::memcmp(a->data(), values.data(), 16));
    auto b = read_b->map_read();
    ASSERT_TRUE(b);
    EXPECT_EQ(std::vector<std::byte>(b->begin(), b->end()), std::vector<std::byte>(16, std::byte{0}));
}

// A buffer made with contents holds them, and a last partial word is padded with zeros.
TEST_F(GpuLayerTest, InitialContentsOfAnyLengthArriveWithTheLastWordPadded) {
    // The lengths cover less than a word, exact words, a partial last word and a larger odd size.
    // They round up to 4, 4, 8, 8 and 4100 bytes.
    for (std::size_t length : {1u, 4u, 7u, 8u, 4097u}) {
        std::vector<std::byte> contents(length);
        // The pattern runs from 17 to 216, which fits a byte and never yields zero, so padding
        // cannot be mistaken for content or the other way round.
        for (std::size_t i = 0; i < length; ++i) contents[i] = std::byte(0x11 + i % 200);
        auto source = device.create_buffer_init("Initialised", BufferUsage::CopySrc, contents);
        ASSERT_TRUE(source) << source.error().chain();
        // Rounds up to a multiple of 4 with integer division: for 7, (7 + 3) / 4 is 2, times 4 is
        // 8. The created buffer has to report this rounded size, and the copy uses it so that the
        // padding is read back as well.
        const std::uint64_t size = (length + 3) / 4 * 4;
        EXPECT_EQ(source->size(), size);
        auto readback = device.create_buffer({"Read", size, BufferUsage::MapRead | BufferUsage::CopyDst});
        ASSERT_TRUE(readback);
        auto encoder = device.create_command_encoder();
        encoder.copy_buffer_to_buffer(*source, 0, *readback, 0, size);
        auto commands = encoder.finish();
        ASSERT_TRUE(commands) << commands.error().chain();
        ASSERT_TRUE(queue.submit(*commands));
        auto bytes = readback->map_read();
        ASSERT_TRUE(bytes);
        std::vector<std::byte> want = contents;
        // Extends the expectation by the padding bytes, so 7 bytes of pattern are compared as
        // those 7 followed by one zero.
        want.resize(size, std::byte{0});
        EXPECT_EQ(std::vector<std::byte>(bytes->begin(), bytes->end()), want) << length;
    }
}

TEST_F(GpuLayerTest, AnAsynchronousReadBackArrivesAfterTheWorkBeforeItWithoutBlocking) {
    const std::vector<std::uint32_t> values{5, 6, 7, 0xfeedface};
    auto source = make_buffer(BufferUsage::CopySrc, values);
    auto readback = device.create_buffer({"Async Read", 16, BufferUsage::MapRead | BufferUsage::CopyDst});
    ASSERT_TRUE(readback);
    auto encoder = device.create_command_encoder();
    encoder.copy_buffer_to_buffer(source, 0, *readback, 0, 16);
    ASSERT_TRUE(queue.submit(*encoder.finish()));
    // Captured by reference in the callback, so it has to outlive the wait_idle below that
    // delivers the result. Being empty is how the test tells that the callback has not run yet.
    std::optional<std::vector<std::uint32_t>> got;
    // An ASSERT inside the lambda leaves only the lambda, not the test. If one fails here `got`
    // stays empty or incomplete, and the checks after the wait still run.
    map_read_async(*readback, [&](Result<std::span<const std::byte>> bytes) {
        ASSERT_TRUE(bytes) << bytes.error().chain();
        ASSERT_EQ(bytes->size(), 16u);
        got.emplace(4);
        std::memcpy(got->data(), bytes->data(), 16);
    });
    // Must hold even if the GPU has already finished the copy: the callback is run from a wait or
    // a poll, not from inside map_read_async.
    EXPECT_FALSE(got) << "the bytes came before the copy was waited for or polled";
    ASSERT_TRUE(queue.wait_idle());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, values);

    // A buffer that cannot be read back is refused through the callback, at the next poll.
    std::optional<std::string> refused;
    // `source` was made for CopySrc alone. The refusal takes the same deferred route as a success,
    // so a caller handles both outcomes in the callback and never sees it run during the call
    // itself.
    map_read_async(source, [&](Result<std::span<const std::byte>> bytes) {
        ASSERT_FALSE(bytes);
        refused = bytes.error().message();
    });
    EXPECT_FALSE(refused);
    // No GPU work is tied to this request, so a single poll is enough to deliver the error.
    device.poll();
    ASSERT_TRUE(refused);
    EXPECT_THAT(*refused, ::testing::HasSubstr("MapRead"));
}

TEST_F(GpuLayerTest, QueueWritesLandInOrderAcrossStagingChunks) {
    // More than one staging chunk's worth of small writes, one oversized write, and overlapping rewrites: the
    // last write to a range wins.
    const std::uint64_t size = 6u << 20;
    auto target = device.create_buffer({"Target", size, BufferUsage::CopySrc | BufferUsage::CopyDst});
    auto readback = device.create_buffer({"Readback", size, BufferUsage::MapRead | BufferUsage::CopyDst});
    ASSERT_TRUE(target && readback);
    // A CPU-side copy of what the target should hold, updated with each write. At 4 bytes a word
    // it has 1,572,864 entries, first filled with their own index.
    std::vector<std::uint32_t> big(size / 4);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint32_t>(i);
    // One 6 MiB write covers the whole target. The small writes that follow must land on top of it
    // although nothing is submitted in between.
    ASSERT_TRUE(queue.write_buffer(*target, 0, std::as_bytes(std::span(big))));
    std::vector<std::uint32_t> block(1024);
    for (std::uint32_t round = 0; round < 1200; ++round) {  // 1200 × 4 KiB: more than one chunk
        std::fill(block.begin(), block.end(), 0xa0000000u + round);
        // Counts words, so the write multiplies it by 4 for a byte offset. Rounds 1000 to 1199
        // wrap onto blocks 0 to 199: round 1001 gives 1 × 1024 words, byte 4096, and replaces what
        // round 1 put there. The 1000 blocks end at byte 4,096,000, so the tail of the target
        // keeps the index pattern of the large write.
        const std::size_t at = (round % 1000) * block.size();
        ASSERT_TRUE(queue.write_buffer(*target, at * 4, std::as_bytes(std::span(block))));
        // Repeats the write in the expected copy in the same order, so the later round wins there
        // too.
        std::copy(block.begin(), block.end(), big.begin() + static_cast<std::ptrdiff_t>(at));
    }
    auto encoder = device.create_command_encoder();
    encoder.copy_buffer_to_buffer(*target, 0, *readback, 0, size);
    // The copy was recorded after the queue writes were issued, and those have to reach the target
    // before this command buffer runs, or the readback would hold older data.
    ASSERT_TRUE(queue.submit(*encoder.finish()));
    auto bytes = readback->map_read();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(0, std::memcmp(bytes->data(), big.data(), size));
}

TEST_F(GpuLayerTest, AFramesUploadsFindTheirStagingMemoryReady) {
    // 32 MiB in writes of up to 3 MiB, as a frame of point-cloud uploads has them, on a device that has staged
    // nothing yet: no staging buffer is made (and its fresh pages faulted in) for them, then or in the next frame.
    const std::uint64_t size = 32u << 20, piece = 3u << 20;
    // CopyDst is enough because the contents are never read back; the test looks only at how the
    // writes were staged.
    auto target = device.create_buffer({"Target", size, BufferUsage::CopyDst});
    ASSERT_TRUE(target);
    const std::vector<std::byte> bytes(piece, std::byte{7});
    for (int frame = 0; frame < 2; ++frame) {
        for (std::uint64_t at = 0; at < size; at += piece) {
            // Shortens the last write to what remains. 32 MiB in 3 MiB steps gives ten full pieces
            // and one of 2 MiB.
            const std::uint64_t n = std::min(piece, size - at);
            ASSERT_TRUE(queue.write_buffer(*target, at, std::span(bytes).first(n)));
        }
        // An empty command buffer marks the end of the frame. Waiting for it before the next round
        // means the second frame starts with no earlier work pending.
        ASSERT_TRUE(queue.submit(*device.create_command_encoder().finish()));
        ASSERT_TRUE(queue.wait_idle());
        // Checked after each frame: the first shows that enough staging memory existed beforehand,
        // the second that it is available again after use.
        EXPECT_EQ(device.staging_buffers_made_for_writes(), 0u) << "frame " << frame;
    }
}

TEST_F(GpuLayerTest, BadBufferRequestsAreErrors) {
    auto uniform = device.create_buffer({"Uniform", 16, BufferUsage::Uniform});
    ASSERT_TRUE(uniform);
    EXPECT_FALSE(queue.write_buffer_value(*uniform, 0, 1.0f));  // not a copy destination
    auto writable = device.create_buffer({"Writable", 16, BufferUsage::Uniform | BufferUsage::CopyDst});
    ASSERT_TRUE(writable);
    std::array<std::byte, 20> too_long{};
    // Twenty bytes into a 16-byte buffer at offset 0, so the end of the write is out of range.
    EXPECT_FALSE(queue.write_buffer(*writable, 0, too_long));
    // Bytes 2 to 5 lie inside the buffer, so the only ground for refusal is that offset 2 is not a
    // multiple of 4.
    EXPECT_FALSE(queue.write_buffer(*writable, 2, std::span(too_long).first(4)));
    // One byte past the device limit, which has to be an error result rather than a failed
    // allocation.
    EXPECT_FALSE(device.create_buffer({"Huge", device.limits().max_buffer_size + 1, BufferUsage::Vertex}));
    // Mappable-for-reading memory may serve as a copy destination, as the other tests use it, but
    // not as a vertex buffer.
    EXPECT_FALSE(device.create_buffer({"Mapped vertex", 16, BufferUsage::MapRead | BufferUsage::Vertex}));
    // The buffer lacks MapRead, so mapping it fails even though it is otherwise valid.
    EXPECT_FALSE(uniform->map_read());
}

TEST_F(GpuLayerTest, OversizedTexturesAreRefusedBeforeAnyMemoryIsTaken) {
    const std::uint32_t side = device.limits().max_texture_dimension_2d;
    // Only the width is over the limit, by one texel; at 4 rows the texture would need little
    // memory. The error therefore has to come from the dimension check.
    auto wide = device.create_texture({"Too Wide", side + 1, 4, 1, 1, TextureFormat::Rgba8Unorm,
                                       TextureUsage::RenderAttachment | TextureUsage::CopySrc});
    ASSERT_FALSE(wide);
    EXPECT_THAT(wide.error().chain(), ::testing::HasSubstr("'Too Wide'"));
    EXPECT_THAT(wide.error().chain(), ::testing::HasSubstr("2-D texture limit"));

    // Within the size limit but beyond what one texture or allocation holds: the error names the texture and
    // the memory it needs.
    Limits full;
    // Starts from the default limits and raises only the two that matter here to what the adapter
    // offers, so that neither the side length nor the buffer size is held back by a default.
    full.max_texture_dimension_2d = adapter.limits().max_texture_dimension_2d;
    full.max_buffer_size = adapter.limits().max_buffer_size;
    auto large = adapter.request_device({"Large Texture Device", full});
    ASSERT_TRUE(large) << large.error().chain();
    const std::uint32_t most = full.max_texture_dimension_2d;
    // Rgba32Float takes 16 bytes a texel. The cast comes first because the product does not fit 32
    // bits: 16384 × 16384 × 16 is exactly 2^32. If the device can hold that much in one allocation
    // there is nothing to refuse, and the rest is skipped.
    if (std::uint64_t(most) * most * 16 <= full.max_buffer_size)
        GTEST_SKIP() << "this device can hold a " << most << " x " << most << " float texture in one allocation";
    auto huge = large->create_texture({"Huge Target", most, most, 1, 1, TextureFormat::Rgba32Float,
                                       TextureUsage::RenderAttachment | TextureUsage::CopySrc});
    ASSERT_FALSE(huge);
    EXPECT_THAT(huge.error().chain(), ::testing::HasSubstr("'Huge Target'"));
    // The memory named in the error is the full texture size; a side of 16384 gives 16384 × 16384
    // × 16 bytes, or 4096 MiB.
    EXPECT_THAT(huge.error().chain(), ::testing::HasSubstr("4096 MiB"));
}

TEST_F(GpuLayerTest, ClearedTargetReadsBackItsClearColor) {
    auto target = make_target(4, 3, TextureFormat::Rgba8Unorm);
    auto view = target.create_view();
    auto encoder = device.create_command_encoder();
    // The pass draws nothing. Its load operation alone has to fill the target, even though no
    // pipeline is ever set.
    auto pass = encoder.begin_render_pass({"Clear", {{*view, {}, LoadOp::Clear, StoreOp::Store, {1.0, 0.5, 0.0, 1.0}}}});
    pass.end();
    auto commands = encoder.finish();
    ASSERT_TRUE(commands);
    ASSERT_TRUE(queue.submit(*commands));
    auto pixels = read_texture(target);
    // Twelve texels for the 4 × 3 target, taken as tightly packed with 4 bytes each and no padding
    // between rows.
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(pixels[i * 4 + 0], 255);
        // 0.5 × 255 is 127.5, which may round either way, so one step of tolerance is allowed. The
        // other channels are exact.
        EXPECT_NEAR(pixels[i * 4 + 1], 128, 1);
        EXPECT_EQ(pixels[i * 4 + 2], 0);
        EXPECT_EQ(pixels[i * 4 + 3], 255);
    }
}

TEST_F(GpuLayerTest, NdcYPointsUpAndPixelRowsRunDown) {
    // A triangle covering only the upper half of normalised device coordinates lands in the top rows.
    auto target = make_target(8, 8, TextureFormat::Rgba8Unorm);
    auto p = pipeline(TextureFormat::Rgba8Unorm);
    // The triangle is larger than the view on purpose: its slanted edge runs along x + y = 3,
    // beyond the corner (1, 1), so after clipping it fills all of y from 0 to 1 with no slanted
    // edge inside the target.
    const std::vector<Vertex> upper{{-1, 0, 0, 1, 0, 0, 1}, {3, 0, 0, 1, 0, 0, 1}, {-1, 4, 0, 1, 0, 0, 1}};
    auto pixels = draw(target, p, upper);
    // The red byte of texel (1, 1) is at (1 × 8 + 1) × 4 = 36. The centre of row 1 lies at y = 1 -
    // 2 × 1.5 / 8 = 0.625, inside the triangle, while row 6 mirrors it at -0.625.
    EXPECT_EQ(pixels[(1 * 8 + 1) * 4], 255);  // row 1: top half
    EXPECT_EQ(pixels[(6 * 8 + 1) * 4], 0);    // row 6: bottom half
}

TEST_F(GpuLayerTest, ViewportSubRectanglesKeepYUpAndScissorsClip) {
    auto target = make_target(8, 8, TextureFormat::Rgba8Unorm);
    auto depth = device.create_texture({"Depth", 8, 8, 1, 1, TextureFormat::Depth32Float,
                                        TextureUsage::RenderAttachment | TextureUsage::CopySrc});
    ASSERT_TRUE(depth);
    // With depth writes on and a comparison that lets everything through, each fragment drawn
    // stores its depth, so the value read later comes straight from the viewport mapping.
    auto p = pipeline(TextureFormat::Rgba8Unorm, 1, CullMode::None,
                      DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::Always, {}});
    // The upper half of normalised device coordinates at z = 0.8, and a triangle covering everything.
    const std::vector<Vertex> upper{{-1, 0, 0.8f, 1, 0, 0, 1}, {3, 0, 0.8f, 1, 0, 0, 1}, {-1, 4, 0.8f, 1, 0, 0, 1}};
    const std::vector<Vertex> full{{-1, -1, 0, 0, 1, 0, 1}, {3, -1, 0, 0, 1, 0, 1}, {-1, 3, 0, 0, 1, 0, 1}};
    auto upper_buffer = make_buffer(BufferUsage::Vertex, upper);
    auto full_buffer = make_buffer(BufferUsage::Vertex, full);
    auto encoder = device.create_command_encoder("Viewports");
    // Both draws share one pass, which also checks that viewport and scissor can change between
    // draws. Depth is cleared to 0, so an untouched texel cannot look like the 0.65 expected
    // below.
    auto pass = encoder.begin_render_pass({"Viewports",
                                           {{*target.create_view(), {}, LoadOp::Clear, StoreOp::Store, {}}},
                                           RenderPassDepthStencilAttachment{*depth->create_view(), LoadOp::Clear,
                                                                            StoreOp::Store, 0.0f}});
    pass.set_pipeline(p);
    // Bottom-left quarter of the target, depth range 0.25..0.75.
    pass.set_viewport(0, 4, 4, 4, 0.25f, 0.75f);
    pass.set_vertex_buffer(0, upper_buffer);
    pass.draw(3);
    // Only columns 6 and 7 of the whole target.
    pass.set_viewport(0, 0, 8, 8);
    // Set only after the first draw, which runs unclipped by it. Columns 6 and 7 do not overlap
    // the first viewport's columns 0 to 3, so this triangle at z = 0 cannot replace the depth
    // sampled from the first one.
    pass.set_scissor_rect(6, 0, 2, 8);
    pass.set_vertex_buffer(0, full_buffer);
    pass.draw(3);
    pass.end();
    ASSERT_TRUE(queue.submit(*encoder.finish()));
    auto pixels = read_texture(target);
    // Index by column and then row, with row 0 at the top of the target, 8 texels a row and 4
    // bytes a texel.
    auto red = [&](int x, int y) { return pixels[(y * 8 + x) * 4]; };
    auto green = [&](int x, int y) { return pixels[(y * 8 + x) * 4 + 1]; };
    EXPECT_EQ(red(1, 4), 255);  // upper half of the viewport: rows 4 and 5
    EXPECT_EQ(red(3, 5), 255);
    EXPECT_EQ(red(1, 6), 0);    // its lower half
    EXPECT_EQ(red(1, 1), 0);    // outside the viewport
    EXPECT_EQ(red(5, 4), 0);
    EXPECT_EQ(green(6, 0), 255);  // inside the scissor
    EXPECT_EQ(green(7, 7), 255);
    EXPECT_EQ(green(5, 0), 0);    // outside it
    EXPECT_EQ(green(1, 4), 0);
    // Depth maps 0..1 onto the viewport's range: 0.25 + 0.8 x 0.5.
    auto depths = read_texture(*depth);
    float d = 0;
    // Texel (1, 4) begins at byte (4 × 8 + 1) × 4 = 132. Copying into a float avoids reading the
    // byte array through a float pointer, which could break alignment and aliasing rules.
    std::memcpy(&d, depths.data() + (4 * 8 + 1) * 4, 4);
    EXPECT_NEAR(d, 0.65f, 1e-6f);
}

TEST_F(GpuLayerTest, CullingFollowsCounterClockwiseFrontFaces) {
    auto target = make_target(4, 4, TextureFormat::Rgba8Unorm);
    auto p = pipeline(TextureFormat::Rgba8Unorm, 1, CullMode::Back);
    // Three corners of a triangle that covers the whole target. Both draws use the same corners,
    // so only the winding can change the result.
    const Vertex a{-1, -1, 0, 0, 1, 0, 1}, b{3, -1, 0, 0, 1, 0, 1}, c{-1, 3, 0, 0, 1, 0, 1};
    EXPECT_EQ(draw(target, p, {a, b, c})[1], 255);  // counter-clockwise with y up: front, kept
    // Draw clears the target first, so this 0 shows that the second triangle was dropped and the
    // green of the first did not linger.
    EXPECT_EQ(draw(target, p, {a, c, b})[1], 0);    // clockwise: back, culled
}

TEST_F(GpuLayerTest, MultisampledTargetResolvesEdgeCoverage) {
    // Four samples a pixel, which the pipeline's sample count has to match. The samples are not
    // read directly; they are averaged into the single-sampled texture beside it.
    auto msaa = make_target(2, 2, TextureFormat::Rgba8Unorm, 4);
    auto resolved = make_target(2, 2, TextureFormat::Rgba8Unorm);
    auto p = pipeline(TextureFormat::Rgba8Unorm, 4);
    // The diagonal x = y through the target: pixels on it are half covered.
    const std::vector<Vertex> tri{{-1, -1, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1, 1}, {-1, 1, 0, 1, 1, 1, 1}};
    auto buffer = make_buffer(BufferUsage::Vertex, tri);
    auto encoder = device.create_command_encoder();
    // The resolve target receives the averaged result at the end of the pass, which is why the
    // samples themselves can be discarded and only `resolved` is read.
    auto pass = encoder.begin_render_pass(
        {"MSAA", {{*msaa.create_view(), *resolved.create_view(), LoadOp::Clear, StoreOp::Discard, {0, 0, 0, 1}}}});
    pass.set_pipeline(p);
    pass.set_vertex_buffer(0, buffer);
    pass.draw(3);
    pass.end();
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().chain();
    ASSERT_TRUE(queue.submit(*commands));
    auto pixels = read_texture(resolved);
    EXPECT_EQ(pixels[0 * 4], 255);                // top left: inside
    EXPECT_EQ(pixels[3 * 4], 0);                  // bottom right: outside
    // Texel 1 is the right one in the top row of two. Its diagonal splits the samples, so the
    // resolved value lies strictly between the black clear and white. Its exact level depends on
    // where the samples sit, hence two bounds instead of a number.
    EXPECT_GT(pixels[1 * 4], 0);                  // top right: on the edge, partly covered
    EXPECT_LT(pixels[1 * 4], 255);
}

TEST_F(GpuLayerTest, TextureCopiesMoveTexelsBetweenSrgbAndLinearFormsAndRefuseWhatDoesNotFit) {
    // A cleared 3 × 2 source copied into the top-left of a 4 × 4 destination of the sRGB form: the bytes travel
    // unchanged, the rest of the destination keeps its own clear.
    auto source = make_target(3, 2, TextureFormat::Rgba8Unorm);
    auto destination = device.create_texture({"Copy Destination", 4, 4, 1, 1, TextureFormat::Rgba8UnormSrgb,
                                              TextureUsage::RenderAttachment | TextureUsage::CopyDst |
                                                  TextureUsage::CopySrc});
    ASSERT_TRUE(destination) << destination.error().chain();
    // Fills a texture through a pass that only clears. The colours used have channels of 0 or 1,
    // which sRGB encoding leaves at 0 and 255, so the expected bytes are the same for both forms.
    auto clear = [&](const Texture& t, Color c) {
        auto encoder = device.create_command_encoder();
        auto pass = encoder.begin_render_pass({"Clear", {{*t.create_view(), {}, LoadOp::Clear, StoreOp::Store, c}}});
        pass.end();
        ASSERT_TRUE(queue.submit(*encoder.finish()));
    };
    clear(source, {1.0, 0.0, 0.0, 1.0});
    clear(*destination, {0.0, 0.0, 1.0, 1.0});
    auto encoder = device.create_command_encoder("Copy");
    // No origins are given, so the 3 × 2 block goes from the source's top-left corner to the
    // destination's.
    encoder.copy_texture_to_texture(source, *destination, {3, 2, 1});
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().chain();
    ASSERT_TRUE(queue.submit(*commands));
    const auto texels = read_texture(*destination);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* p = texels.data() + (y * 4 + x) * 4;
            // True for the 6 texels of the copied block, which should be red; the other 10 should
            // still be the destination's blue.
            const bool copied = x < 3 && y < 2;
            EXPECT_EQ(p[0], copied ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], copied ? 0 : 255) << x << "," << y;
        }

    auto multisampled = make_target(3, 2, TextureFormat::Rgba8Unorm, 4);
    auto other = make_target(3, 2, TextureFormat::Bgra8Unorm);
    struct Case {
        const char* what;
        const Texture* from;
        const Texture* to;
        Extent3d size;
        const char* error;
    };
    // Each row breaks one rule: a width of 4 from a source 3 wide, a target without
    // copy-destination usage, a source with 4 samples, and a channel order that differs by more
    // than its sRGB form.
    const Case cases[] = {
        {"too large", &source, &*destination, {4, 2, 1}, "does not fit"},
        {"no copy destination", &*destination, &source, {3, 2, 1}, "missing copy usages"},
        {"multisampled", &multisampled, &*destination, {3, 2, 1}, "multisampled"},
        {"other format", &other, &*destination, {3, 2, 1}, "formats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new encoder for each row, because the error stays with the encoder until finish() and
        // one bad copy would hide the next.
        auto bad = device.create_command_encoder("Bad Copy");
        bad.copy_texture_to_texture(*c.from, *c.to, c.size);
        auto finished = bad.finish();
        ASSERT_FALSE(finished);
        EXPECT_THAT(finished.error().chain(), ::testing::HasSubstr(c.error));
    }
}

TEST_F(GpuLayerTest, BufferClearsZeroTheirRangeAndTheDeviceReportsItsMemory) {
    const std::vector<std::uint32_t> values{1, 2, 3, 4, 5, 6};
    auto buffer = make_buffer(BufferUsage::CopySrc | BufferUsage::CopyDst, values);
    auto readback = device.create_buffer({"Readback", 24, BufferUsage::MapRead | BufferUsage::CopyDst});
    ASSERT_TRUE(readback);
    auto encoder = device.create_command_encoder("Clear");
    // Offset and size are in bytes: 8 bytes from offset 4 are the second and third words, so {1,
    // 2, 3, 4, 5, 6} becomes {1, 0, 0, 4, 5, 6} and the words on both sides show that the range
    // was kept.
    encoder.clear_buffer(buffer, 4, 8);
    encoder.copy_buffer_to_buffer(buffer, 0, *readback, 0, 24);
    ASSERT_TRUE(queue.submit(*encoder.finish()));
    auto bytes = readback->map_read();
    ASSERT_TRUE(bytes);
    std::vector<std::uint32_t> read(6);
    std::memcpy(read.data(), bytes->data(), 24);
    EXPECT_EQ(read, (std::vector<std::uint32_t>{1, 0, 0, 4, 5, 6}));
    // Ends the CPU's mapping before the next submission copies into the same buffer. The bytes
    // were copied out above, so `bytes` is not needed until it is mapped afresh.
    readback->unmap();

    auto whole = device.create_command_encoder("Clear All");
    // Without a range the clear covers the whole buffer, including the words the first clear left
    // alone.
    whole.clear_buffer(buffer);
    whole.copy_buffer_to_buffer(buffer, 0, *readback, 0, 24);
    ASSERT_TRUE(queue.submit(*whole.finish()));
    bytes = readback->map_read();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<std::byte>(bytes->begin(), bytes->end()), std::vector<std::byte>(24, std::byte{0}));

    auto outside = device.create_command_encoder("Clear Outside");
    // Starts inside the 24-byte buffer but ends at 16 + 12 = 28, so the end must be checked as
    // well as the offset.
    outside.clear_buffer(buffer, 16, 12);
    EXPECT_FALSE(outside.finish());
    auto unaligned = device.create_command_encoder("Clear Unaligned");
    // Bytes 2 to 5 are in range, which leaves the unaligned offset as the only reason to fail.
    unaligned.clear_buffer(buffer, 2, 4);
    EXPECT_FALSE(unaligned.finish());

    // Only a low bound of 64 MiB, since the real figure differs between machines.
    EXPECT_GT(device.device_memory_size(), std::uint64_t{64} << 20);
}

TEST_F(GpuLayerTest, SrgbAndLinearViewsShareOneImage) {
    // The last argument lists further formats in which views may be made. Without it the sRGB view
    // below would not be allowed.
    auto target = make_target(1, 1, TextureFormat::Rgba8Unorm, 1, {TextureFormat::Rgba8UnormSrgb});
    const std::vector<Vertex> full{{-1, -1, 0, 0.5f, 0.5f, 0.5f, 1}, {3, -1, 0, 0.5f, 0.5f, 0.5f, 1},
                                   {-1, 3, 0, 0.5f, 0.5f, 0.5f, 1}};
    // Draws the same 0.5 grey through a view of the given format and returns the first stored
    // byte. The pipeline is built for each call because its colour format has to match the view,
    // not the texture.
    auto draw_through = [&](TextureFormat format) {
        auto view = target.create_view({"View", format});
        EXPECT_TRUE(view) << view.error().chain();
        auto p = pipeline(format);
        auto buffer = make_buffer(BufferUsage::Vertex, full);
        auto encoder = device.create_command_encoder();
        auto pass = encoder.begin_render_pass({"Views", {{*view, {}, LoadOp::Clear, StoreOp::Store, {}}}});
        pass.set_pipeline(p);
        pass.set_vertex_buffer(0, buffer);
        pass.draw(3);
        pass.end();
        EXPECT_TRUE(queue.submit(*encoder.finish()));
        return read_texture(target)[0];
    };
    EXPECT_NEAR(draw_through(TextureFormat::Rgba8Unorm), 128, 1);
    // Written through the sRGB view, 0.5 becomes 1.055 × 0.5^(1/2.4) - 0.055, about 0.735, or 188
    // of 255. The linear view stores plain 128, so the pair shows that encoding happens on the
    // write while the memory is shared.
    EXPECT_NEAR(draw_through(TextureFormat::Rgba8UnormSrgb), 188, 1);  // 0.5 linear encoded as sRGB
    // Bgra8Unorm has the same texel size but was not listed at creation, so a view in it is
    // refused.
    EXPECT_FALSE(target.create_view({"Wrong", TextureFormat::Bgra8Unorm}));
}

TEST_F(GpuLayerTest, UniformAndTextureBindingsReachTheShader) {
    auto tint_layout = device.create_bind_group_layout(
        {"Tint Layout", {{0, ShaderStage::Fragment, BindingType::UniformBuffer}}});
    auto image_layout = device.create_bind_group_layout(
        {"Image Layout",
         {{0, ShaderStage::Fragment, BindingType::Texture, TextureSampleType::Float},
          {1, ShaderStage::Fragment, BindingType::Sampler}}});
    ASSERT_TRUE(tint_layout && image_layout);
    // Halves green and leaves the other channels alone, so a tint that did not reach the shader
    // would show up in green only.
    auto tint = make_buffer(BufferUsage::Uniform, std::vector<float>{1.0f, 0.5f, 1.0f, 1.0f}, "Tint");
    auto image = device.create_texture({"Image", 1, 1, 1, 1, TextureFormat::Rgba8Unorm,
                                        TextureUsage::TextureBinding | TextureUsage::CopyDst});
    ASSERT_TRUE(image);
    const std::array<std::uint8_t, 4> texel{200, 100, 50, 255};
    // The 4 is the length of a row in bytes: one texel of four one-byte channels.
    ASSERT_TRUE(queue.write_texture(*image, {}, std::as_bytes(std::span(texel)), 4, {1, 1, 1}));
    auto sampler = device.create_sampler({"Sampler"});
    ASSERT_TRUE(sampler);
    auto tint_group = device.create_bind_group({"Tint Group", *tint_layout, {{0, BufferBinding{tint}}}});
    auto image_group =
        device.create_bind_group({"Image Group", *image_layout, {{0, *image->create_view()}, {1, *sampler}}});
    ASSERT_TRUE(tint_group) << tint_group.error().chain();
    ASSERT_TRUE(image_group) << image_group.error().chain();

    auto target = make_target(2, 2, TextureFormat::Rgba8Unorm);
    // The layout order makes the tint group 0 and the image group 1, and the groups passed to draw
    // below have to follow the same order.
    auto p = pipeline(TextureFormat::Rgba8Unorm, 1, CullMode::None, std::nullopt, "fs_textured",
                      {*tint_layout, *image_layout});
    auto pixels = draw(target, p, {{-1, -1, 0, 1, 1, 1, 1}, {3, -1, 0, 1, 1, 1, 1}, {-1, 3, 0, 1, 1, 1, 1}},
                       {*tint_group, *image_group});
    // The vertices are white, so the result is texel times tint: 200 × 1, 100 × 0.5 and 50 × 1.
    // The texture is one texel in size, so the sampled position does not matter.
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[1], 50);
    EXPECT_EQ(pixels[2], 50);

    // A texture bound where a uniform buffer belongs, or a group of another shape, is refused.
    EXPECT_FALSE(device.create_bind_group({"Wrong", *tint_layout, {{0, *image->create_view()}}}));
    // Leaves out the sampler at binding 1: a bind group has to fill each entry of its layout.
    EXPECT_FALSE(device.create_bind_group({"Missing", *image_layout, {{0, *image->create_view()}}}));
}

TEST_F(GpuLayerTest, ReversedDepthKeepsTheNearerTriangle) {
    auto color = make_target(2, 2, TextureFormat::Rgba8Unorm);
    auto depth = device.create_texture({"Depth", 2, 2, 1, 1, TextureFormat::Depth32Float,
                                        TextureUsage::RenderAttachment | TextureUsage::CopySrc});
    ASSERT_TRUE(depth);
    // With reversed depth larger values are nearer, so GreaterEqual keeps the nearer fragment and
    // the clear value is 0, the far end. A clear to 1 would reject both triangles.
    auto p = pipeline(TextureFormat::Rgba8Unorm, 1, CullMode::None,
                      DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::GreaterEqual, {}});
    // A triangle that covers the whole target at one depth, with the red level telling which of
    // the two is visible.
    auto tri = [](float z, float red) {
        return std::vector<Vertex>{{-1, -1, z, red, 0, 0, 1}, {3, -1, z, red, 0, 0, 1}, {-1, 3, z, red, 0, 0, 1}};
    };
    std::vector<Vertex> vertices = tri(0.8f, 1.0f);  // near (depth 1 is the near plane)
    auto far = tri(0.2f, 0.5f);
    // The far triangle comes second in the same draw, so it would overwrite the near one if depth
    // were not tested. As 0.2 >= 0.8 is false, its fragments are dropped and red stays at 255.
    vertices.insert(vertices.end(), far.begin(), far.end());
    auto buffer = make_buffer(BufferUsage::Vertex, vertices);
    auto encoder = device.create_command_encoder();
    auto pass = encoder.begin_render_pass({"Depth",
                                           {{*color.create_view(), {}, LoadOp::Clear, StoreOp::Store, {}}},
                                           RenderPassDepthStencilAttachment{*depth->create_view(), LoadOp::Clear,
                                                                            StoreOp::Store, 0.0f}});
    pass.set_pipeline(p);
    pass.set_vertex_buffer(0, buffer);
    pass.draw(6);
    pass.end();
    ASSERT_TRUE(queue.submit(*encoder.finish()));
    EXPECT_EQ(read_texture(color)[0], 255);
    auto depths = read_texture(*depth);
    float d = 0;
    std::memcpy(&d, depths.data(), 4);
    EXPECT_FLOAT_EQ(d, 0.8f);
}

TEST_F(GpuLayerTest, EncodingMistakesAreReportedByFinish) {
    auto target = make_target(2, 2, TextureFormat::Rgba8Unorm);
    auto view = *target.create_view();
    // Records one pass with the given body, always ends it properly, and returns what finish()
    // says. Any error is therefore due to the body and not to how the pass was closed.
    auto try_pass = [&](auto&& body) {
        auto encoder = device.create_command_encoder("Mistake");
        auto pass = encoder.begin_render_pass({"Pass", {{view, {}, LoadOp::Clear, StoreOp::Store, {}}}});
        body(pass);
        pass.end();
        return encoder.finish();
    };
    auto no_pipeline = try_pass([](RenderPassEncoder& pass) { pass.draw(3); });
    ASSERT_FALSE(no_pipeline);
    EXPECT_THAT(no_pipeline.error().chain(), ::testing::HasSubstr("no pipeline"));

    auto other_format = pipeline(TextureFormat::Bgra8Unorm);
    // The format clash is reported although nothing is drawn: setting the pipeline in a pass of
    // another format is enough.
    auto mismatch = try_pass([&](RenderPassEncoder& pass) { pass.set_pipeline(other_format); });
    ASSERT_FALSE(mismatch);
    EXPECT_THAT(mismatch.error().chain(), ::testing::HasSubstr("does not match the pass"));

    auto p = pipeline(TextureFormat::Rgba8Unorm);
    // The pipeline declares one vertex buffer in slot 0, so a draw without it has to be caught
    // while recording instead of reading unbound memory on the GPU.
    auto no_vertices = try_pass([&](RenderPassEncoder& pass) {
        pass.set_pipeline(p);
        pass.draw(3);
    });
    ASSERT_FALSE(no_vertices);
    EXPECT_THAT(no_vertices.error().chain(), ::testing::HasSubstr("vertex buffer 0 is not set"));

    // The pass is begun and never ended with end(), which finish() has to treat as an error.
    auto open = device.create_command_encoder();
    (void)open.begin_render_pass({"Open", {{view, {}, LoadOp::Clear, StoreOp::Store, {}}}});
    EXPECT_FALSE(open.finish());
}

TEST_F(GpuLayerTest, PipelineCreationNamesTheMissingEntryPoint) {
    auto layout = device.create_pipeline_layout({"Empty", {}});
    RenderPipelineDescriptor d;
    d.label = "Broken Pipeline";
    d.layout = *layout;
    // The vertex entry point is the only wrong part; the fragment stage, layout and target are
    // valid, so the error must concern this name. It has to carry the pipeline's label too, so the
    // failing pipeline can be found.
    d.vertex = {module(), "vs_nowhere", {kVertexLayout}};
    d.fragment = FragmentState{module(), "fs_main", {{TextureFormat::Rgba8Unorm, std::nullopt}}};
    auto p = device.create_render_pipeline(d);
    ASSERT_FALSE(p);
    EXPECT_THAT(p.error().chain(), ::testing::HasSubstr("Broken Pipeline"));
    EXPECT_THAT(p.error().chain(), ::testing::HasSubstr("vs_nowhere"));
}

TEST_F(GpuLayerTest, PipelinesWhoseShadersDoNotFitTheirLayoutBuffersOrTargetsAreRefused) {
    // The fixed label 'Case Layout' appears in one of the expected messages below, so renaming it
    // here means changing that text as well.
    auto layout_of = [&](std::vector<BindGroupLayoutEntry> entries) {
        auto l = device.create_bind_group_layout({"Case Layout", std::move(entries)});
        EXPECT_TRUE(l) << l.error().chain();
        return *l;
    };
    const auto F = ShaderStage::Fragment;
    auto tint = layout_of({{0, F, BindingType::UniformBuffer}});
    // Makes the texture and sampler group that fs_textured uses, varying only the sample count and
    // the kind of value sampled, so each case differs from a working layout in one respect.
    auto image = [&](bool multisampled, TextureSampleType type) {
        return layout_of({{0, F, BindingType::Texture, type, multisampled}, {1, F, BindingType::Sampler}});
    };
    // Keeps the 28-byte stride but drops the colour attribute, so shader location 1 has nothing
    // feeding it.
    const VertexBufferLayout no_color{28, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}}};
    // Location 1 is present here but delivers an unsigned integer where the shader reads floats.
    const VertexBufferLayout uint_color{
        28, VertexStepMode::Vertex, {{VertexFormat::Float32x3, 0, 0}, {VertexFormat::Uint32, 12, 1}}};
    struct Case {
        std::string fragment;
        std::vector<BindGroupLayout> groups;
        VertexBufferLayout vertices;
        std::vector<TextureFormat> targets;
        std::string message;
    };
    // Each row pairs a fragment entry point with one mismatch: a binding that is absent, in the
    // wrong stage, at another number or of another type, then vertex attributes, colour targets,
    // and an input the vertex stage does not write. The text is the part of the error that names
    // the culprit.
    const std::vector<Case> cases = {
        {"fs_tinted", {}, kVertexLayout, {TextureFormat::Rgba8Unorm}, "binding 0 of group 0 ('u') lies beyond the 0 bind groups"},
        {"fs_tinted", {layout_of({{0, ShaderStage::Vertex, BindingType::UniformBuffer}})}, kVertexLayout,
         {TextureFormat::Rgba8Unorm}, "is not visible to the fragment stage"},
        {"fs_tinted", {layout_of({{1, F, BindingType::UniformBuffer}})}, kVertexLayout, {TextureFormat::Rgba8Unorm},
         "is missing from bind group layout 'Case Layout'"},
        {"fs_tinted", {layout_of({{0, F, BindingType::ReadOnlyStorageBuffer}})}, kVertexLayout,
         {TextureFormat::Rgba8Unorm}, "is a uniform buffer in the shader but a read-only storage buffer"},
        {"fs_textured", {tint, image(true, TextureSampleType::Float)}, kVertexLayout, {TextureFormat::Rgba8Unorm},
         "('image') is not multisampled in the shader but multisampled in"},
        {"fs_textured", {tint, image(false, TextureSampleType::Uint)}, kVertexLayout, {TextureFormat::Rgba8Unorm},
         "samples another kind of value"},
        {"fs_main", {}, no_color, {TextureFormat::Rgba8Unorm}, "input location 1 ('color') has no attribute"},
        {"fs_main", {}, uint_color, {TextureFormat::Rgba8Unorm}, "input location 1 ('color') reads another number type"},
        {"fs_main", {}, kVertexLayout, {TextureFormat::Rgba8Unorm, TextureFormat::R8Unorm},
         "writes nothing to colour target 1"},
        {"fs_unfed", {}, kVertexLayout, {TextureFormat::Rgba8Unorm},
         "input location 2 ('v_extra') is not written by vertex entry point 'vs_main'"},
    };
    for (const auto& c : cases) {
        auto layout = device.create_pipeline_layout({"Case Pipeline Layout", c.groups});
        // The layout alone is valid in each case. The conflict appears only when it meets the
        // shaders, so the failure has to come from creating the pipeline.
        ASSERT_TRUE(layout);
        RenderPipelineDescriptor d;
        d.label = "Mismatched Pipeline";
        d.layout = *layout;
        d.vertex = {module(), "vs_main", {c.vertices}};
        std::vector<ColorTargetState> targets;
        // One colour target for each format and no blending, which lets the R8Unorm case ask for a
        // second target that fs_main does not write.
        for (TextureFormat f : c.targets) targets.push_back({f, std::nullopt});
        d.fragment = FragmentState{module(), c.fragment, targets};
        auto p = device.create_render_pipeline(d);
        ASSERT_FALSE(p) << c.message;
        EXPECT_THAT(p.error().chain(), ::testing::HasSubstr("Render pipeline 'Mismatched Pipeline'"));
        EXPECT_THAT(p.error().chain(), ::testing::HasSubstr(c.message));
    }

    // What the shader does not use need not be in the layout: the plain fragment entry ignores the tint group.
    auto plain = pipeline(TextureFormat::Rgba8Unorm, 1, CullMode::None, std::nullopt, "fs_main", {tint});
    EXPECT_TRUE(plain);

    // Words that are not SPIR-V fail the module, naming it and the entry point.
    const std::uint32_t garbage[] = {1, 2, 3, 4, 5, 6};
    auto bad = device.create_shader_module({"broken.glsl", {{"fs_main", ShaderStage::Fragment, garbage}}});
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().chain(), ::testing::HasSubstr("'broken.glsl'"));
    EXPECT_THAT(bad.error().chain(), ::testing::HasSubstr("'fs_main'"));
}

TEST_F(GpuLayerTest, ABufferSmallerThanTheShaderBlockIsRefusedAtTheDraw) {
    auto tint_layout = device.create_bind_group_layout(
        {"Tint Layout", {{0, ShaderStage::Fragment, BindingType::UniformBuffer}}});
    ASSERT_TRUE(tint_layout);
    // fs_tinted reads the uniform block 'u', which needs 16 bytes. The bind group layout does not
    // state that size, so it is known only from the shader in this pipeline.
    auto p = pipeline(TextureFormat::Rgba8Unorm, 1, CullMode::None, std::nullopt, "fs_tinted", {*tint_layout});
    auto target = make_target(2, 2, TextureFormat::Rgba8Unorm);
    // Three zeroed vertices form a triangle without area. No pixels are needed, since the test
    // looks only at whether the draw is accepted.
    auto vertices = make_buffer(BufferUsage::Vertex, std::vector<Vertex>(3));
    // One size below the block's 16 bytes and one exactly equal to it, so both sides of the
    // boundary are covered.
    for (std::uint64_t size : {std::uint64_t{8}, std::uint64_t{16}}) {
        auto tint = device.create_buffer({"Short Tint", size, BufferUsage::Uniform | BufferUsage::CopyDst});
        ASSERT_TRUE(tint);
        auto group = device.create_bind_group({"Tint Group", *tint_layout, {{0, BufferBinding{*tint}}}});
        // Creating the group succeeds even with 8 bytes, because no pipeline is involved yet. Only
        // at the draw do the shader's needs and the bound buffer come together.
        ASSERT_TRUE(group) << group.error().chain();
        auto encoder = device.create_command_encoder("Sized");
        auto pass = encoder.begin_render_pass({"Pass", {{*target.create_view(), {}, LoadOp::Clear, StoreOp::Store, {}}}});
        pass.set_pipeline(p);
        pass.set_bind_group(0, *group);
        pass.set_vertex_buffer(0, vertices);
        pass.draw(3);
        pass.end();
        auto commands = encoder.finish();
        // The short buffer fails with both sizes named; the 16-byte buffer is accepted and its
        // commands are submitted too.
        if (size < 16) {
            ASSERT_FALSE(commands);
            EXPECT_THAT(commands.error().chain(), ::testing::HasSubstr("holds 8 bytes, but the shader's 'u' needs 16"));
        } else {
            ASSERT_TRUE(commands) << commands.error().chain();
            EXPECT_TRUE(queue.submit(*commands));
        }
    }
}

}  // namespace
}  // namespace vantric::platform::gpu::testing
