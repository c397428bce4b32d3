/*
 * Builds a SceneRenderer step by step, each step using what earlier ones stored in it: surface,
 * adapter, device, surface configuration, targets, camera, pipelines, then the parts made by the
 * caller's factories. The choices of limits, formats and modes are separate functions over plain
 * values, so they need no device. Without a window the same path runs on the caller's capabilities
 * and a texture takes the surface's place. A step that fails ends start-up with its error, while
 * GPU errors that no call returns reach the log through a handler installed on the device.
 */
#include "rendering/graphics/renderer.h"
#include "rendering/graphics/scene_caches.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

namespace vantric::rendering::graphics {

namespace gpu = platform::gpu;
using gpu::TextureFormat;

// The sRGB format stands first, so choose_surface_configuration picks Rgba8UnormSrgb, with
// Rgba8Unorm as the extra view format. CopyDst turns main-scene caching on, so by default an
// offscreen renderer gets a main scene cache too.
gpu::SurfaceCapabilities offscreen_surface_capabilities() {
    return {{TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8Unorm},
            {gpu::PresentMode::Fifo},
            {gpu::CompositeAlphaMode::Opaque},
            gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst | gpu::TextureUsage::CopySrc};
}

// A device cannot be given more than its adapter has, so the three raised limits are the adapter's
// own values. The others stay at the defaults: code that needs more of one of them has to raise it
// here as well.
gpu::Limits required_limits(const gpu::Limits& adapter) {
    gpu::Limits limits;  // the portable defaults
    limits.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
    limits.max_storage_buffer_binding_size = adapter.max_storage_buffer_binding_size;
    limits.max_buffer_size = adapter.max_buffer_size;
    return limits;
}

void report_adapter(const gpu::AdapterInfo& info, const gpu::Limits& limits, const RenderLog& log) {
    constexpr std::uint64_t MiB = 1u << 20;
    log.user(kLevelInfo, kInitTarget,
             fmt::format("GPU Adapter: {} / {} / {} / {}", info.vendor_id, info.name, gpu::backend_name(info.backend),
                         gpu::device_type_name(info.device_type)));
    log.user(kLevelInfo, kInitTarget, fmt::format("GPU Driver: {} {}", info.driver_name, info.driver_info));
    log.user(kLevelInfo, kInitTarget,
             fmt::format("GPU Limits: max_buffer_size={} MiB, max_storage_buffer_binding_size={} MiB, "
                         "max_texture_dimension_2d={}, max_bind_groups={}",
                         limits.max_buffer_size / MiB, limits.max_storage_buffer_binding_size / MiB,
                         limits.max_texture_dimension_2d, limits.max_bind_groups));
    // The threshold is 2 GiB, 2048 in the message's unit. An adapter that reports exactly that
    // gets no warning; one that reports 1 GiB is warned with 1024 MiB. Start-up goes on either
    // way.
    if (limits.max_buffer_size < 2147483648ull) {
        log.user(kLevelWarning, kInitTarget,
                 fmt::format("GPU supports a maximum buffer size of {} MiB; large scenes may not display fully",
                             limits.max_buffer_size / MiB));
    }
}

// The mode lists are tested for emptiness before front() is taken from them, which is undefined on
// an empty list.
Result<SurfaceChoice> choose_surface_configuration(const gpu::SurfaceCapabilities& caps, std::uint32_t width,
                                                   std::uint32_t height, const RenderLog& log) {
    auto first_of = [&](std::initializer_list<TextureFormat> wanted) -> std::optional<TextureFormat> {
        // The surface's order decides, not the order of `wanted`: if the surface lists
        // Bgra8UnormSrgb before Rgba8UnormSrgb, the first search returns Bgra8UnormSrgb.
        for (TextureFormat f : caps.formats) {
            if (std::find(wanted.begin(), wanted.end(), f) != wanted.end()) return f;
        }
        return std::nullopt;
    };
    auto format = first_of({TextureFormat::Rgba8UnormSrgb, TextureFormat::Bgra8UnormSrgb});
    // Reached when the surface offers no sRGB format; the scene then gets its sRGB form through
    // the extra view format chosen below.
    if (!format) format = first_of({TextureFormat::Rgba8Unorm, TextureFormat::Bgra8Unorm});
    if (!format) return fail("Surface reports no supported 8-bit sRGB-compatible format");
    if (caps.present_modes.empty()) return fail("Surface reports no supported present modes");
    const bool fifo = std::find(caps.present_modes.begin(), caps.present_modes.end(), gpu::PresentMode::Fifo) !=
                      caps.present_modes.end();
    const gpu::PresentMode present_mode = fifo ? gpu::PresentMode::Fifo : caps.present_modes.front();
    log.log(kLevelInfo, kInitTarget, fmt::format("Surface present mode: {}", gpu::present_mode_name(present_mode)));
    if (caps.alpha_modes.empty()) return fail("Surface reports no supported alpha modes");

    SurfaceChoice choice;
    // One texture serves two encodings, sRGB for the scene and linear for the interface. For a
    // surface format of Bgra8Unorm, scene_format and `other` are Bgra8UnormSrgb and
    // interface_format stays Bgra8Unorm. The form that is not the surface's own must be listed as
    // a view format, or no view could be made in it.
    choice.scene_format = gpu::srgb_form(*format);
    choice.interface_format = gpu::linear_form(*format);
    const TextureFormat other = gpu::is_srgb_format(*format) ? gpu::linear_form(*format) : gpu::srgb_form(*format);
    choice.main_scene_caching = gpu::has_flag(caps.usages, gpu::TextureUsage::CopyDst);
    gpu::TextureUsage usage = gpu::TextureUsage::RenderAttachment;
    if (choice.main_scene_caching) {
        usage = usage | gpu::TextureUsage::CopyDst;
    } else {
        log.log(kLevelWarning, kInitTarget,
                "Surface does not support COPY_DST; main-scene caching is disabled on this adapter");
    }
    // A side of 0 becomes 1, since neither a surface nor a texture can have an empty side.
    choice.configuration = {usage,
                            *format,
                            std::max(width, 1u),
                            std::max(height, 1u),
                            present_mode,
                            2,
                            caps.alpha_modes.front(),
                            {other}};
    return choice;
}

void on_gpu_error(const RenderLog& log, const Error& error) {
    log.user(kLevelError, kInitTarget, fmt::format("GPU layer error: {}", error.chain()));
}

namespace {

// The device's handler for errors no caller saw. The same error usually comes back with every frame, so each
// distinct one is reported once; the handler may run on a thread of the GPU layer.
gpu::UncapturedErrorHandler once_per_error(RenderLog log) {
    // A mutex can be neither copied nor moved, so the state sits behind a shared pointer: copies
    // of the handler share one lock and one set of messages.
    struct Seen {
        std::mutex mutex;
        std::unordered_set<std::string> messages;
    };
    auto seen = std::make_shared<Seen>();
    return [log = std::move(log), seen](const Error& error) {
        {
            // insert tells whether the message is new, so test and record are one step under the
            // lock and two threads cannot both report it. The lock ends before the log is called,
            // so a slow log does not hold up other errors.
            std::lock_guard lock(seen->mutex);
            if (!seen->messages.insert(error.chain()).second) return;
        }
        on_gpu_error(log, error);
    };
}

}  // namespace

gpu::NativeSurfaceHandle surface_handle(const platform::window::NativeWindowHandle& window) {
    using Native = platform::window::NativeWindowHandle;
    if (const auto* x11 = std::get_if<Native::X11>(&window.system))
        return {gpu::NativeSurfaceHandle::Xlib{x11->display, x11->window}};
    // A window that is not X11 is taken to be Wayland. std::get throws for another alternative, so
    // a further window system needs its own branch before this line.
    const auto& wayland = std::get<Native::Wayland>(window.system);
    return {gpu::NativeSurfaceHandle::Wayland{wayland.display, wayland.surface}};
}

// The renderer is a local value until the last line, so a failing step returns its error and what
// was made so far is released.
Result<SceneRenderer> init_renderer(const RendererStartup& startup) {
    SceneRenderer r;
    r.log = startup.log;
    const bool windowed = startup.window.window != nullptr;
    std::optional<platform::window::NativeWindowHandle> native;
    if (windowed) {
        // Asked for before the instance is made, so a window without a native handle fails before
        // GPU work begins.
        native = platform::window::native_handle(*startup.window.window);
        if (!native) return fail("the window has no native window for a surface");
    }

    // 1. Window size, each side at least 1.
    const std::uint32_t width = std::max(startup.window.width, 1u);
    const std::uint32_t height = std::max(startup.window.height, 1u);

    // 2. Instance for Vulkan alone.
    r.instance = VANTRIC_TRY(gpu::Instance::create({startup.validation, windowed, startup.on_validation_message,
                                                    startup.application_name, startup.application_version}));

    // 3. Surface.
    if (windowed) r.surface = VANTRIC_TRY(r.instance.create_surface(surface_handle(*native)));

    // 4. Adapter: high performance, no forced fallback, able to present to the surface.
    auto adapter = r.instance.request_adapter(
        {gpu::PowerPreference::HighPerformance, windowed ? &r.surface : nullptr, false});
    if (!adapter) return fail("No compatible GPU adapter found: {}", adapter.error().chain());
    r.adapter = *adapter;
    r.adapter_info = r.adapter.info();
    r.adapter_limits = r.adapter.limits();

    // 5. Report it.
    report_adapter(r.adapter_info, r.adapter_limits, r.log);

    // 6.-8. Device with the required limits and the uncaptured-error handler.
    r.requested_limits = required_limits(r.adapter_limits);
    r.device = VANTRIC_TRY(r.adapter.request_device({"", r.requested_limits}));
    r.queue = r.device.queue();
    // Installed before the first texture, buffer or pipeline is made, so that errors raised by
    // their creation are caught too. The handler holds its own copy of the log and no reference to
    // `r`, which moves when it is returned.
    r.device.set_uncaptured_error_handler(once_per_error(r.log));

    // 9.-12. Surface configuration.
    const gpu::SurfaceCapabilities caps =
        windowed ? r.adapter.surface_capabilities(r.surface) : startup.offscreen_capabilities;
    SurfaceChoice choice = VANTRIC_TRY(choose_surface_configuration(caps, width, height, r.log));
    // Stored before the targets are made, because they take their size and format from it.
    r.surface_configuration = choice.configuration;
    r.scene_format = choice.scene_format;
    r.interface_format = choice.interface_format;
    r.main_scene_caching = choice.main_scene_caching;
    r.sample_count = 4;

    // 13. Render targets, then the surface. Without a window the size is the caller's: checked first.
    if (!windowed) VANTRIC_TRY(check_offscreen_target_size(r.device, width, height, r.sample_count));
    r.target_size = {width, height};
    r.msaa_target = VANTRIC_TRY(create_msaa_color_target(r.device, r.surface_configuration, r.sample_count));
    // Without CopyDst on the surface the cached image could not be copied there, so the optional
    // stays empty and its users have to test for that.
    if (r.main_scene_caching) r.main_scene_cache = VANTRIC_TRY(create_main_scene_cache(r.device, r.surface_configuration));
    r.depth_target = VANTRIC_TRY(create_scene_depth_target(r.device, width, height, r.sample_count));
    if (windowed) {
        VANTRIC_TRY(r.surface.configure(r.device, r.surface_configuration));
    } else {
        const auto& c = r.surface_configuration;
        r.offscreen_surface = VANTRIC_TRY(r.device.create_texture(
            {"Offscreen Surface", c.width, c.height, 1, 1, c.format, c.usage | gpu::TextureUsage::CopySrc, c.view_formats}));
    }

    // 15. Camera and grid uniforms.
    r.window = startup.window.window;
    r.viewport_rect = {0, 0, width, height};
    r.camera = ViewCamera::initial(width, height);
    // The uniform is filled in before its buffer is made, because create_buffer_init takes the
    // first contents from these bytes. Later changes to r.camera_uniform reach the GPU when they
    // are written to the buffer, which CopyDst allows.
    compute_camera_view(r.camera_uniform, r.camera, r.camera.projection(), {0.0, 0.0, 0.0}, 1.0);
    r.camera_uniform.viewport = {static_cast<float>(width), static_cast<float>(height), 1.0f, 1.0f};
    r.camera_uniform.viewport_origin = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto uniform_usage = gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst;
    r.camera_buffer = VANTRIC_TRY(
        r.device.create_buffer_init("Camera Buffer", uniform_usage, std::as_bytes(std::span(&r.camera_uniform, 1))));
    r.grid_uniform = initial_grid_uniform();
    r.grid_buffer = VANTRIC_TRY(r.device.create_buffer_init("XY Grid Uniform Buffer", uniform_usage,
                                                            std::as_bytes(std::span(&r.grid_uniform, 1))));

    // 14. and 16. Shader modules, layouts, pipelines and the two start-up bind groups.
    r.layouts = VANTRIC_TRY(create_bind_group_layouts(r.device));
    // The pipelines are made for the sRGB form because a pipeline's colour format has to equal
    // that of the view it draws into.
    r.pipelines = VANTRIC_TRY(create_scene_pipelines(r.device, r.layouts, r.scene_format));
    r.camera_bind_group = VANTRIC_TRY(r.device.create_bind_group(
        {"camera_bind_group", r.layouts.camera, {{0, gpu::BufferBinding{r.camera_buffer}}}}));
    r.grid_bind_group = VANTRIC_TRY(
        r.device.create_bind_group({"XY Grid Bind Group", r.layouts.grid, {{0, gpu::BufferBinding{r.grid_buffer}}}}));

    // 17. Streams and scratch lists.
    r.tessellation = create_tessellation_scratch();
    r.streams = VANTRIC_TRY(create_stream_buffers(r.device));

    // 18. and 19. Text system and interface renderer.
    if (startup.create_text_system) r.text = VANTRIC_TRY(startup.create_text_system());
    // A factory that is not set leaves its pointer null, so users of the text system and the
    // interface renderer must allow for that. The interface gets the linear format, unlike the
    // scene pipelines.
    if (startup.init_ui_renderer)
        r.ui = VANTRIC_TRY(startup.init_ui_renderer(startup.window.window, r.device, r.interface_format));

    // 20. Design-point styles.
    r.design_points = VANTRIC_TRY(create_design_point_styles(r.device, r.layouts.edge_style));

    // 21. Assemble; the grid's layout, which only its start-up bind group needed, is released. The camera's
    // stays: every other view of the scene (the top-down previews) binds a camera buffer of its own.
    r.layouts.grid = {};
    // Without a factory a default SceneCaches is made, so leaving it unset does not leave this
    // pointer null.
    r.caches = startup.create_scene_caches ? startup.create_scene_caches() : std::make_shared<SceneCaches>();
    return r;
}

}  // namespace vantric::rendering::graphics
