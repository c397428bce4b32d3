/*
 * Checks the detached slice preview without a GPU, from the choice of its surface configuration to
 * its handling of window events. The configuration tests pass plain capability lists to a function
 * and read the result or the error. The detach test runs the update step on an App without a
 * renderer, with a fake event loop recording the windows made. The input tests share a fixture
 * that puts a preview record into a renderer, sends events through the app's handler and reads the
 * view, the slice keys and the redraw count. Event order matters there, since pointer position,
 * buttons and modifiers carry over from one event to the next.
 */
#include "app/preview_window.h"

#include <gtest/gtest.h>

#include "event_fakes.h"
#include "rendering/graphics/camera_navigation.h"
#include "logging/log_capture.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app {
namespace {

namespace gpu = platform::gpu;
using rendering::graphics::choose_preview_surface_configuration;

// The main viewport's side of the comparison: an sRGB format with its non-sRGB twin as a view
// format. The preview has to take over both.
gpu::SurfaceConfiguration main_configuration() {
    gpu::SurfaceConfiguration main;
    main.format = gpu::TextureFormat::Bgra8UnormSrgb;
    main.view_formats = {gpu::TextureFormat::Bgra8Unorm};
    return main;
}

TEST(TopDownPreview, TheSurfaceIsConfiguredLikeTheMainOne) {
    gpu::SurfaceCapabilities caps;
    // The main window's format is listed second on purpose, so a choice of the first listed format
    // would fail the check below.
    caps.formats = {gpu::TextureFormat::Bgra8Unorm, gpu::TextureFormat::Bgra8UnormSrgb};
    caps.present_modes = {gpu::PresentMode::Mailbox, gpu::PresentMode::Immediate};
    caps.alpha_modes = {gpu::CompositeAlphaMode::Opaque};
    auto chosen = choose_preview_surface_configuration(caps, main_configuration(), 0, 0);
    ASSERT_TRUE(chosen) << chosen.error().chain();
    EXPECT_EQ(chosen->format, gpu::TextureFormat::Bgra8UnormSrgb);
    EXPECT_EQ(chosen->present_mode, gpu::PresentMode::Mailbox);  // no Fifo: the first listed
    EXPECT_EQ(chosen->width, 1u);                                // a 0 × 0 window counts as 1 × 1
    EXPECT_EQ(chosen->height, 1u);
    EXPECT_EQ(chosen->desired_maximum_frame_latency, 2u);
    EXPECT_EQ(chosen->view_formats, main_configuration().view_formats);

    // Fifo is added at the end of the list and is still chosen, so it is preferred wherever it
    // stands; list order counts only when it is absent.
    caps.present_modes.push_back(gpu::PresentMode::Fifo);
    EXPECT_EQ(choose_preview_surface_configuration(caps, main_configuration(), 800, 700)->present_mode,
              gpu::PresentMode::Fifo);

    // Each case spoils one capability and leaves the other two usable, so the error text shows
    // which check refused. The first offers a format other than the main one; the others have an
    // empty list.
    struct Case {
        const char* name;
        gpu::SurfaceCapabilities caps;
        const char* error;
    } failures[] = {
        {"format", {{gpu::TextureFormat::Rgba8Unorm}, {gpu::PresentMode::Fifo}, {gpu::CompositeAlphaMode::Opaque}},
         "top-down window does not support the main viewport format"},
        {"present", {{gpu::TextureFormat::Bgra8UnormSrgb}, {}, {gpu::CompositeAlphaMode::Opaque}},
         "top-down window has no present mode"},
        {"alpha", {{gpu::TextureFormat::Bgra8UnormSrgb}, {gpu::PresentMode::Fifo}, {}},
         "top-down window has no alpha mode"},
    };
    for (const auto& c : failures) {
        const auto refused = choose_preview_surface_configuration(c.caps, main_configuration(), 10, 10);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().chain(), c.error);
    }
}

// The window is created before the missing renderer is noticed, so the failure path has to give it
// up again. Clearing the detached flag also matters: the next update then takes the same path as
// the first call here, instead of making another window and logging another error.
TEST(TopDownPreview, ADetachBeforeTheRendererExistsDocksAgainWithOneErrorLine) {
    vantric::testing::LogCapture capture("Vantric::app=error");
    App app;
    test::FakeEventLoop loop;
    update_top_down_preview(app, loop);  // not detached: nothing happens
    EXPECT_TRUE(loop.created.empty());

    app.view.slice_preview_detached = true;
    update_top_down_preview(app, loop);
    ASSERT_EQ(loop.created.size(), 1u);
    EXPECT_EQ(loop.created[0].title, "Vantric | Slice preview \u00b7 Wheel zoom \u00b7 Middle-drag pan \u00b7 F fit");
    EXPECT_EQ(loop.created[0].min_inner_size, (platform::window::PhysicalSize{320, 240}));
    EXPECT_FALSE(loop.created[0].maximized);
    EXPECT_FALSE(app.view.slice_preview_detached);
    EXPECT_EQ(capture.lines_containing("Failed to detach top-down preview: renderer is not initialized").size(), 1u);
    EXPECT_EQ(loop.windows[0].use_count(), 1);  // the window made for it was released again
}

// The preview window's input on a renderer without a GPU: a preview record whose window only counts its redraw
// requests, 400 pixels high, framing a slice of half-length 50 at scale 1.
struct PreviewWindowInput : ::testing::Test {
    // The renderer comes first because both the slice camera and the preview record live inside
    // it.
    void SetUp() override {
        app.view.renderer = std::make_unique<rendering::graphics::SceneRenderer>();
        rendering::graphics::enter_slice_view(app.view.renderer->camera, {0, 0, 0}, {1, 0}, 1.0, 1.0, 50.0);
        app.view.slice_view_active = true;
        app.view.slice_preview_detached = true;
        auto preview = std::make_unique<rendering::graphics::TopDownPreview>();
        preview->window = window;
        preview->width = 600;
        preview->height = 400;
        app.view.renderer->top_down_preview = std::move(preview);
    }
    template <typename Event>
    void send(Event event) {
        handle_top_down_preview_event(app, platform::window::WindowEvent{std::move(event)});
    }
    static platform::window::WindowEvent::KeyboardInput key(platform::window::KeyCode code, bool pressed = true) {
        platform::window::WindowEvent::KeyboardInput k;
        k.key.code = code;
        k.state = pressed ? platform::window::ElementState::Pressed : platform::window::ElementState::Released;
        return k;
    }

    App app;
    // Shared with the preview record, so the test can still read the redraw count through its own
    // pointer.
    std::shared_ptr<test::FakeWindow> window = std::make_shared<test::FakeWindow>(7);
};

TEST_F(PreviewWindowInput, MiddleDragPansWheelZoomsAboutThePointerAndFResets) {
    using E = platform::window::WindowEvent;
    using platform::window::MouseButtonKind;
    // Half-height at zoom 1: 400 px × 50 / 158.4; a pixel is twice that over 400.
    const double half = 400.0 * 50.0 / 158.4, per_pixel = 2.0 * half / 400.0;
    // Gives the drag its starting point. The later move to (310, 195) is 10 pixels right and 5 up;
    // at about 0.631 units a pixel the centre goes to about (-6.31, -3.16), so the content follows
    // the pointer.
    send(E::CursorMoved{300, 200});
    send(E::MouseInput{platform::window::ElementState::Pressed, {MouseButtonKind::Middle}});
    send(E::CursorMoved{310, 195});
    EXPECT_NEAR(app.view.top_down_preview_view.centre_x, -10 * per_pixel, 1e-9);
    EXPECT_NEAR(app.view.top_down_preview_view.centre_y, -5 * per_pixel, 1e-9);
    send(E::MouseInput{platform::window::ElementState::Released, {MouseButtonKind::Middle}});
    const auto panned = app.view.top_down_preview_view;
    send(E::CursorMoved{400, 100});
    EXPECT_EQ(app.view.top_down_preview_view.centre_x, panned.centre_x) << "no pan without the middle button";

    // A wheel line in at the window's centre without a known pointer: the zoom divided by 1.5, centre kept.
    send(E::CursorLeft{});
    // The pointer was last at (400, 100), away from the centre (300, 200) of the 600 × 400 window.
    // Had it not left first, zooming about it would have shifted the centre as well.
    send(E::MouseWheel{true, 0.0, 1.0});
    EXPECT_NEAR(app.view.top_down_preview_view.zoom, 1.0 / 1.5, 1e-12);
    EXPECT_NEAR(app.view.top_down_preview_view.centre_x, panned.centre_x, 1e-9);
    const int redraws = window->redraws();
    // Only a lower bound, as the exact number of requests during the drag is not part of the test;
    // the reset below must add exactly one.
    EXPECT_GE(redraws, 2);

    // Both values differ from their defaults by now, zoom about 0.667 and centre about -6.31, so
    // the checks show a real reset.
    send(key(platform::window::KeyCode::KeyF));
    EXPECT_EQ(app.view.top_down_preview_view.zoom, 1.0);
    EXPECT_EQ(app.view.top_down_preview_view.centre_x, 0.0);
    EXPECT_EQ(window->redraws(), redraws + 1);
}

TEST_F(PreviewWindowInput, SliceKeysNeedSuperWithoutControlAndEscapeDocksThePreview) {
    using E = platform::window::WindowEvent;
    // A reference into the renderer's slice camera, so it sees each change the handler makes. It
    // is last read before Escape closes the preview.
    auto& keys = app.view.renderer->camera.slice->keys;
    send(key(platform::window::KeyCode::KeyW));
    EXPECT_FALSE(keys.forward) << "W alone does nothing here";
    send(E::ModifiersChanged{{false, true, false, true}});
    send(key(platform::window::KeyCode::KeyW));
    EXPECT_FALSE(keys.forward) << "not with Control";
    // Modifiers stay as last reported until the next such event. This one drops Control and keeps
    // Super, the only difference from the refused press above.
    send(E::ModifiersChanged{{false, false, false, true}});
    send(key(platform::window::KeyCode::KeyW));
    EXPECT_TRUE(keys.forward);
    EXPECT_TRUE(app.view.redraw_requested);
    // No release of W is ever sent, so the key can only have been cleared by the loss of focus.
    // Otherwise it would stay held after the window stopped receiving key events.
    send(E::Focused{false});
    EXPECT_FALSE(keys.forward) << "losing focus lets the keys go";

    send(key(platform::window::KeyCode::Escape));
    EXPECT_FALSE(app.view.slice_preview_detached);
    EXPECT_FALSE(app.view.renderer->top_down_preview);
    EXPECT_FALSE(app.input.preview_cursor_position);
}

}  // namespace
}  // namespace vantric::app
