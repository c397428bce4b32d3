/*
 * Checks the choices, reports and objects that make up renderer start-up. The surface choice,
 * adapter report and error handler are fed hand-made values and write to a CapturedLog, whose
 * lines are then compared by level, target or text. The shader tests look at the embedded modules
 * and at the error for an unknown one. The last test calls init_renderer without a window and
 * compares the finished renderer with the expected sizes, formats and labels. It gathers
 * validation messages all the while and judges them at the end, once the queue is idle.
 */
#include <chrono>
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rendering/graphics/renderer.h"
#include "rendering/graphics/shader_library.h"

namespace vantric::rendering::graphics {
namespace {

namespace gpu = platform::gpu;
using gpu::TextureFormat;
using ::testing::HasSubstr;

// Owns its strings because the sink receives string views, which need not stay valid after the
// call that delivers them.
struct LogLine {
    std::uint8_t level;
    std::string target;
    std::string text;
};

// Records the two log channels separately and in order of arrival, so tests can check a line by
// its index. The callbacks from sink() hold a pointer to this object: it must stay where it is and
// outlive whatever keeps the RenderLog.
struct CapturedLog {
    std::vector<LogLine> user, structured;
    RenderLog sink() {
        return {[this](std::uint8_t l, std::string_view t, std::string_view s) { user.push_back({l, std::string(t), std::string(s)}); },
                [this](std::uint8_t l, std::string_view t, std::string_view s) {
                    structured.push_back({l, std::string(t), std::string(s)});
                }};
    }
};

// An sRGB format wins wherever it stands in the list; failing that, an 8-bit format with an sRGB
// counterpart is taken. The other member of the pair becomes the view format. The scene then draws
// in the sRGB member and the interface in the plain one, whichever of them the surface itself has.
TEST(SurfaceChoice, FollowsTheFormatPresentAndAlphaRules) {
    using gpu::PresentMode;
    struct Case {
        std::vector<TextureFormat> formats;
        std::vector<PresentMode> modes;
        TextureFormat format, view_format, scene, interface;
        PresentMode mode;
    };
    // The last row traced: Rgba16Float comes first but is passed over, so the surface gets
    // Rgba8Unorm with an Rgba8UnormSrgb view, the scene uses the view's format and the interface
    // the surface's. Fifo is not offered, so Mailbox is taken; in the row before, Fifo wins
    // although Immediate is listed ahead of it.
    const Case cases[] = {
        // The sRGB pass over the list comes first.
        {{TextureFormat::Bgra8Unorm, TextureFormat::Rgba8UnormSrgb}, {PresentMode::Fifo}, TextureFormat::Rgba8UnormSrgb,
         TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8Unorm, PresentMode::Fifo},
        {{TextureFormat::Bgra8Unorm}, {PresentMode::Fifo}, TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb,
         TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm, PresentMode::Fifo},
        {{TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba8UnormSrgb}, {PresentMode::Immediate, PresentMode::Fifo},
         TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm,
         PresentMode::Fifo},
        {{TextureFormat::Rgba16Float, TextureFormat::Rgba8Unorm}, {PresentMode::Mailbox, PresentMode::Immediate},
         TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8Unorm,
         PresentMode::Mailbox},
    };
    for (const auto& c : cases) {
        // A new log for each row, so the single structured line counted below belongs to this
        // choice alone.
        CapturedLog log;
        // PreMultiplied is listed ahead of Opaque and is the mode expected back. CopyDst among the
        // usages is what turns main-scene caching on.
        gpu::SurfaceCapabilities caps{c.formats, c.modes, {gpu::CompositeAlphaMode::PreMultiplied, gpu::CompositeAlphaMode::Opaque},
                                      gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst};
        auto choice = choose_surface_configuration(caps, 640, 480, log.sink());
        ASSERT_TRUE(choice) << choice.error().chain();
        EXPECT_EQ(choice->configuration.format, c.format);
        EXPECT_EQ(choice->configuration.view_formats, std::vector<TextureFormat>{c.view_format});
        EXPECT_EQ(choice->scene_format, c.scene);
        EXPECT_EQ(choice->interface_format, c.interface);
        EXPECT_EQ(choice->configuration.present_mode, c.mode);
        EXPECT_EQ(choice->configuration.alpha_mode, gpu::CompositeAlphaMode::PreMultiplied);
        EXPECT_EQ(choice->configuration.desired_maximum_frame_latency, 2u);
        EXPECT_TRUE(choice->main_scene_caching);
        // An assertion and not an expectation, since the next line indexes the vector and must not
        // run when it is empty.
        ASSERT_EQ(log.structured.size(), 1u);
        EXPECT_EQ(log.structured[0].text, fmt::format("Surface present mode: {}", gpu::present_mode_name(c.mode)));
    }
}

TEST(SurfaceChoice, RefusesSurfacesWithoutFormatsModesOrAlphaAndWarnsWithoutCopies) {
    CapturedLog log;
    const auto usage = gpu::TextureUsage::RenderAttachment;
    struct Case {
        gpu::SurfaceCapabilities caps;
        const char* error;
    };
    // Each row spoils one capability and leaves the rest usable, so the message shows which check
    // refused it. In the first, the sole format is a float one, which does not count as 8-bit.
    const Case cases[] = {
        {{{TextureFormat::Rgba16Float}, {gpu::PresentMode::Fifo}, {gpu::CompositeAlphaMode::Opaque}, usage},
         "Surface reports no supported 8-bit sRGB-compatible format"},
        {{{TextureFormat::Rgba8Unorm}, {}, {gpu::CompositeAlphaMode::Opaque}, usage},
         "Surface reports no supported present modes"},
        {{{TextureFormat::Rgba8Unorm}, {gpu::PresentMode::Fifo}, {}, usage}, "Surface reports no supported alpha modes"},
    };
    for (const auto& c : cases) {
        auto choice = choose_surface_configuration(c.caps, 1, 1, log.sink());
        ASSERT_FALSE(choice);
        EXPECT_EQ(choice.error().chain(), c.error);
    }
    // Drops whatever the refused calls may have logged, so the count of two below covers the next
    // call alone.
    log.structured.clear();
    auto no_copies = choose_surface_configuration(
        {{TextureFormat::Rgba8Unorm}, {gpu::PresentMode::Fifo}, {gpu::CompositeAlphaMode::Opaque}, usage}, 0, 0, log.sink());
    // Missing copy support is not a refusal: the choice succeeds with caching off and a usage of
    // RenderAttachment alone.
    ASSERT_TRUE(no_copies);
    EXPECT_FALSE(no_copies->main_scene_caching);
    EXPECT_EQ(no_copies->configuration.usage, gpu::TextureUsage::RenderAttachment);
    EXPECT_EQ(no_copies->configuration.width, 1u);  // a minimised window starts with a 1 x 1 surface
    EXPECT_EQ(no_copies->configuration.height, 1u);
    // The present mode line comes first, at index 0, and the warning follows it.
    ASSERT_EQ(log.structured.size(), 2u);
    EXPECT_EQ(log.structured[1].level, kLevelWarning);
    EXPECT_EQ(log.structured[1].text, "Surface does not support COPY_DST; main-scene caching is disabled on this adapter");
}

TEST(AdapterReport, ReportsTheAdapterAndWarnsAboutSmallBuffers) {
    gpu::AdapterInfo info;
    info.name = "Test GPU";
    info.vendor_id = 4318;
    info.device_type = gpu::DeviceType::DiscreteGpu;
    info.driver_name = "driver";
    info.driver_info = "1.2.3";
    gpu::Limits limits;
    // Powers of two that print as whole MiB: 1 << 30 bytes is 1024 MiB and 1 << 29 is 512 MiB.
    limits.max_buffer_size = 1ull << 30;
    limits.max_storage_buffer_binding_size = 1ull << 29;
    limits.max_texture_dimension_2d = 16384;
    limits.max_bind_groups = 8;
    CapturedLog log;
    report_adapter(info, limits, log.sink());
    // Adapter, driver and limits make three lines; the fourth is the warning, which is there
    // because the buffer limit is 1024 MiB.
    ASSERT_EQ(log.user.size(), 4u);
    EXPECT_EQ(log.user[0].text, "GPU Adapter: 4318 / Test GPU / Vulkan / DiscreteGpu");
    EXPECT_EQ(log.user[1].text, "GPU Driver: driver 1.2.3");
    EXPECT_EQ(log.user[2].text, "GPU Limits: max_buffer_size=1024 MiB, max_storage_buffer_binding_size=512 MiB, "
                                "max_texture_dimension_2d=16384, max_bind_groups=8");
    EXPECT_EQ(log.user[3].level, kLevelWarning);
    EXPECT_EQ(log.user[3].text, "GPU supports a maximum buffer size of 1024 MiB; large scenes may not display fully");
    for (const auto& line : log.user) EXPECT_EQ(line.target, "Vantric::rendering::graphics::init");

    // The request takes over the adapter's buffer, storage binding and 2D texture limits but not
    // its bind groups: 4 are asked for although 8 are on offer. The 3D texture and uniform binding
    // limits are not set by this test and come out as 2048 and 65536.
    const gpu::Limits requested = required_limits(limits);
    EXPECT_EQ(requested.max_buffer_size, 1ull << 30);
    EXPECT_EQ(requested.max_storage_buffer_binding_size, 1ull << 29);
    EXPECT_EQ(requested.max_texture_dimension_2d, 16384u);
    EXPECT_EQ(requested.max_texture_dimension_3d, 2048u);
    EXPECT_EQ(requested.max_uniform_buffer_binding_size, 65536u);
    EXPECT_EQ(requested.max_bind_groups, 4u);

    log.user.clear();
    // 2048 MiB is enough to silence the warning, which leaves the three plain lines. The log is
    // cleared first because report_adapter appends to it.
    limits.max_buffer_size = 2147483648ull;
    report_adapter(info, limits, log.sink());
    EXPECT_EQ(log.user.size(), 3u);
}

TEST(ShaderLibrary, EveryModuleIsEmbeddedWithItsEntryPoints) {
    // The embedded shaders form a flat list with one element per entry point, so they are grouped
    // by module here. The order within a module is kept, and ElementsAre below depends on it.
    std::map<std::string, std::vector<std::string>> entries;
    for (const auto& s : embedded_shaders()) entries[std::string(s.module)].push_back(std::string(s.entry));
    // Counted before the lookups that follow, because operator[] on a map inserts a missing key
    // and would hide an absent module.
    EXPECT_EQ(entries.size(), kShaderModuleNames.size());
    EXPECT_THAT(entries["point_cloud"], ::testing::ElementsAre("vs_colored", "vs_uncolored", "fs_main"));
    EXPECT_THAT(entries["block_model_volume"], ::testing::ElementsAre("vs_main", "fs_main", "fs_beam"));
    EXPECT_EQ(shader_module_label("grid"), "../shaders/grid.glsl");
}

TEST(ShaderLibrary, AModuleThatIsNotEmbeddedFailsNamingIt) {
    // A default-constructed device will do, since no module of this name can be built. The error
    // has to give the module's label, so "nowhere" shows up as ../shaders/nowhere.glsl.
    auto missing = create_shader_module(gpu::Device{}, "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().chain(), HasSubstr("../shaders/nowhere.glsl"));
}

TEST(GpuErrors, UncapturedErrorsAreLoggedAsErrorsAndTheProgramGoesOn) {
    CapturedLog log;
    // The handler must return and not end the process; reaching the checks below is itself part of
    // the test.
    on_gpu_error(log.sink(), Error("Queue submission failed: VK_ERROR_DEVICE_LOST"));
    ASSERT_EQ(log.user.size(), 1u);
    EXPECT_EQ(log.user[0].level, kLevelError);
    EXPECT_EQ(log.user[0].target, "Vantric::rendering::graphics::init");
    EXPECT_EQ(log.user[0].text, "GPU layer error: Queue submission failed: VK_ERROR_DEVICE_LOST");
}

// Start-up without a window, under the validation layer.
TEST(RendererStartup, HeadlessStartUpBuildsEveryPipelineAndBuffer) {
    // The log and the messages are declared before the renderer, so they are destroyed after it.
    // Its callbacks point at both and may still be called while it is being torn down.
    CapturedLog log;
    std::vector<std::string> messages;
    RendererStartup startup;
    startup.window = {nullptr, 0, 0};
    startup.validation = true;
    startup.log = log.sink();
    startup.on_validation_message = [&](gpu::MessageSeverity, const std::string& m) { messages.push_back(m); };
    auto renderer = init_renderer(startup);
    // A missing validation layer skips the test; other start-up failures reach the assertion below
    // and fail it.
    if (!renderer && renderer.error().chain().find("validation layer") != std::string::npos)
        GTEST_SKIP() << renderer.error().chain();
    ASSERT_TRUE(renderer) << renderer.error().chain();
    SceneRenderer& r = *renderer;

    EXPECT_EQ(r.surface_configuration.width, 1u);  // 0 x 0 is raised to 1 x 1
    EXPECT_EQ(r.scene_format, TextureFormat::Rgba8UnormSrgb);
    EXPECT_EQ(r.interface_format, TextureFormat::Rgba8Unorm);
    EXPECT_EQ(r.sample_count, 4u);
    EXPECT_TRUE(r.main_scene_caching);
    EXPECT_TRUE(r.main_scene_cache.has_value());
    EXPECT_EQ(r.msaa_target.texture.sample_count(), 4u);
    EXPECT_EQ(r.depth_target.texture.format(), TextureFormat::Depth32Float);
    EXPECT_EQ(r.requested_limits, required_limits(r.adapter_limits));
    // The pipeline table and the specs share one index. Comparing the labels position by position
    // catches an order changed in one and not in the other, which would hand out the wrong
    // pipeline for a role.
    for (std::size_t i = 0; i < kPipelineCount; ++i) {
        ASSERT_TRUE(r.pipelines.table[i]) << i;
        EXPECT_EQ(r.pipelines.table[i].label(), pipeline_specs()[i].label);
    }
    EXPECT_TRUE(r.layouts.camera);  // kept: the top-down previews bind camera buffers of their own
    EXPECT_FALSE(r.layouts.grid);   // released after its bind group was made
    EXPECT_TRUE(r.layouts.volume);
    // Sizes are in bytes and are taken straight after start-up, before a frame has been drawn that
    // could make the stream buffers grow.
    EXPECT_EQ(r.camera_buffer.size(), 192u);
    EXPECT_EQ(r.grid_buffer.size(), 96u);
    EXPECT_EQ(r.streams.stroke.vertices.buffer.size(), 52u);
    EXPECT_EQ(r.streams.fill.vertices.buffer.size(), 28u);
    EXPECT_EQ(r.streams.document_text.indices.buffer.size(), 4u);
    EXPECT_EQ(r.streams.editor_overlay.vertices.buffer.label(), "Editor Overlay Vertex Buffer");
    EXPECT_EQ(r.design_points.outer.size(), 48u);
    EXPECT_EQ(r.tessellation.vertices.capacity(), 512u);
    EXPECT_EQ(r.tessellation.indices.capacity(), 1024u);
    EXPECT_EQ(r.camera.eye, (DVec3{0, 0, 10}));
    // The camera uniform has to see the raised size of 1 as well, not the 0 that was asked for.
    EXPECT_EQ(r.camera_uniform.viewport[0], 1.0f);

    // At least three, because an adapter with a small buffer limit adds its warning as a fourth
    // line. The names and numbers depend on the machine, so just the fixed parts of the text are
    // compared.
    ASSERT_GE(log.user.size(), 3u);
    EXPECT_THAT(log.user[0].text, HasSubstr("GPU Adapter: "));
    EXPECT_THAT(log.user[0].text, HasSubstr(" / Vulkan / "));
    EXPECT_THAT(log.user[1].text, HasSubstr("GPU Driver: "));
    EXPECT_THAT(log.user[2].text, HasSubstr("GPU Limits: max_buffer_size="));

    // Every object start-up keeps carries the label the renderer's captures and messages know it by.
    const std::pair<std::string, std::string> labels[] = {
        {r.camera_buffer.label(), "Camera Buffer"},
        {r.grid_buffer.label(), "XY Grid Uniform Buffer"},
        {r.camera_bind_group.label(), "camera_bind_group"},
        {r.grid_bind_group.label(), "XY Grid Bind Group"},
        {r.streams.fill.vertices.buffer.label(), "Fill Vertex Buffer"},
        {r.streams.fill.indices.buffer.label(), "Fill Index Buffer"},
        {r.streams.stroke.vertices.buffer.label(), "Stroke Vertex Buffer"},
        {r.streams.stroke.indices.buffer.label(), "Stroke Index Buffer"},
        {r.streams.editor_overlay.vertices.buffer.label(), "Editor Overlay Vertex Buffer"},
        {r.streams.editor_overlay.indices.buffer.label(), "Editor Overlay Index Buffer"},
        {r.streams.dynamic_scene.vertices.buffer.label(), "Dynamic Scene Vertex Buffer"},
        {r.streams.dynamic_scene.indices.buffer.label(), "Dynamic Scene Index Buffer"},
        {r.streams.document_text.vertices.buffer.label(), "Document Text Vertex Buffer"},
        {r.streams.document_text.indices.buffer.label(), "Document Text Index Buffer"},
        {std::string(r.streams.stroke.message_name), "Stroke Buffer"},
        {std::string(r.streams.fill.message_name), "Fill Buffer"},
        {r.design_points.outer.label(), "Design Point Outer Style"},
        {r.design_points.inner.label(), "Design Point Inner Style"},
        {r.design_points.outer_bind_group.label(), "Design Point Outer Style Bind Group"},
        {r.design_points.inner_bind_group.label(), "Design Point Inner Style Bind Group"},
        {r.msaa_target.texture.label(), "MSAA Color Target"},
        {r.main_scene_cache->texture.label(), "Main Scene Cache"},
        {r.depth_target.texture.label(), "Scene Depth Target"},
        {r.layouts.surface_style.label(), "surface_style_bind_group_layout"},
        {r.layouts.surface_chunk.label(), "surface_chunk_bind_group_layout"},
        {r.layouts.raster_surface.label(), "raster_surface_bind_group_layout"},
        {r.layouts.transparency_fallback.label(), "block_model_transparency_fallback_bind_group_layout"},
        {r.layouts.transparency_composite.label(), "block_model_transparency_composite_bind_group_layout"},
        {r.layouts.volume_upscale.label(), "block_model_volume_upscale_bind_group_layout"},
        {r.layouts.volume.label(), "block_model_volume_bind_group_layout"},
        {r.layouts.beam.label(), "block_model_beam_bind_group_layout"},
        {r.layouts.edge_style.label(), "edge_style_bind_group_layout"},
    };
    // Expectations, not assertions, so one run reports all the labels that differ.
    for (const auto& [actual, expected] : labels) EXPECT_EQ(actual, expected);
    // Usages are compared as a whole, so an extra flag fails as much as a missing one. CopyDst is
    // what lets the queue write new contents into these buffers.
    EXPECT_EQ(r.camera_buffer.usage(), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
    EXPECT_EQ(r.streams.dynamic_scene.indices.buffer.usage(), gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst);
    EXPECT_EQ(r.streams.document_text.vertices.buffer.usage(), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst);

    // A pipeline the device cannot build fails the whole build with a message naming it (here: a depth format
    // where a colour target belongs).
    auto layouts = create_bind_group_layouts(r.device);
    // A new set is made because the renderer's own is no longer complete: start-up has released
    // the grid layout, as checked above.
    ASSERT_TRUE(layouts) << layouts.error().chain();
    // The depth format goes in as the scene's colour format. The build stops with an error that
    // names the stroke pipeline instead of returning a partly filled table.
    auto broken = create_scene_pipelines(r.device, *layouts, TextureFormat::Depth32Float);
    ASSERT_FALSE(broken);
    EXPECT_THAT(broken.error().chain(), HasSubstr("Could not build pipeline 'Depth-tested Stroke Render Pipeline'"));

    // Waiting for the queue lets messages about submitted work arrive before they are judged. The
    // list must be empty even after the failed build above, so that failure has to be reported
    // through the result without the validation layer complaining.
    ASSERT_TRUE(r.queue.wait_idle());
    std::string all;
    for (const auto& m : messages) all += m + "\n";
    EXPECT_TRUE(messages.empty()) << all;
}

}  // namespace
}  // namespace vantric::rendering::graphics
