// The window layer through its public header: key positions, the display pre-check, icons, and one real event
// loop on a private X server (Xvfb) with a window, cross-thread redraw requests, timed waits and the clipboard.
#include "platform/window/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/window/keys.h"
#include "support/test_support.h"

// SDL 2.26 opens the session bus for its input-method support and never shuts libdbus down; the buffer libdbus
// keeps for that connection is the library's own and not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace vantric::platform::window {
namespace {

using namespace std::chrono_literals;

TEST(WindowKeys, UsbUsagesBecomePhysicalKeyNames) {
    struct Case {
        std::uint32_t usage;
        const char* name;
    } cases[] = {{4, "KeyA"},         {29, "KeyZ"},       {30, "Digit1"},      {39, "Digit0"},
                 {40, "Enter"},       {41, "Escape"},     {42, "Backspace"},   {43, "Tab"},
                 {53, "Backquote"},   {74, "Home"},       {76, "Delete"},      {88, "NumpadEnter"},
                 {99, "NumpadDecimal"}, {224, "ControlLeft"}, {225, "ShiftLeft"}, {229, "ShiftRight"}};
    for (const auto& c : cases) {
        const PhysicalKey key = key_from_usb_usage(c.usage);
        EXPECT_TRUE(key.is_known()) << c.usage;
        EXPECT_EQ(key_code_name(key.code), c.name) << c.usage;
    }
    // A key without a code keeps its native number and is never a shortcut.
    const PhysicalKey unknown = key_from_usb_usage(50);
    EXPECT_FALSE(unknown.is_known());
    EXPECT_EQ(unknown.native_code, 50u);
    EXPECT_EQ(key_code_name(unknown.code), "Unidentified");
}

TEST(WindowInput, ButtonsAndWheelStepsTakeTheKindsTheProgramUses) {
    struct Case {
        std::uint8_t number;
        MouseButtonKind kind;
    } cases[] = {{1, MouseButtonKind::Left},    {2, MouseButtonKind::Middle},  {3, MouseButtonKind::Right},
                 {4, MouseButtonKind::Back},    {5, MouseButtonKind::Forward}, {8, MouseButtonKind::Other}};
    for (const auto& c : cases) {
        const MouseButton button = mouse_button_from_number(c.number);
        EXPECT_EQ(button.kind, c.kind) << int(c.number);
        EXPECT_EQ(button.code, c.number);
    }
    // Two Other buttons are told apart by their code (the camera ends a drag only on its own button).
    EXPECT_NE(mouse_button_from_number(8), mouse_button_from_number(9));

    const auto wheel = wheel_in_lines(0.5, 2.0, false);
    EXPECT_TRUE(wheel.in_lines);
    EXPECT_EQ(wheel.x, 0.5);
    EXPECT_EQ(wheel.y, 2.0);
    const auto flipped = wheel_in_lines(0.5, 2.0, true);
    EXPECT_EQ(flipped.x, -0.5);
    EXPECT_EQ(flipped.y, -2.0);
}

TEST(WindowEventLoop, NeedsADisplayNamedInTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        bool named;
    } cases[] = {{{}, false},
                 {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}}, false},
                 {{{"DISPLAY", ":0"}}, true},
                 {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                 {{{"WAYLAND_SOCKET", "5"}}, true},
                 {{{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":1"}}, true}};
    for (const auto& c : cases) {
        const auto lookup = [&](const char* name) -> std::optional<std::string> {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(display_named_in_environment(lookup), c.named);
    }
}

TEST(WindowIcon, PixelsMustMatchTheSize) {
    EXPECT_TRUE(Icon::from_rgba(std::vector<std::uint8_t>(2 * 3 * 4), 2, 3));
    const auto short_data = Icon::from_rgba(std::vector<std::uint8_t>(10), 2, 3);
    ASSERT_FALSE(short_data);
    EXPECT_EQ(short_data.error().message(), "icon of 2 × 3 pixels needs 24 bytes of RGBA, got 10");
    EXPECT_FALSE(Icon::from_rgba({}, 0, 0));
}

class RecordingHandler : public ApplicationHandler {
public:
    void resumed(ActiveEventLoop& loop) override {
        ++resumes;
        WindowAttributes attributes;
        attributes.title = "Layer test";
        attributes.inner_size = PhysicalSize{320, 200};
        attributes.min_inner_size = PhysicalSize{300, 150};
        attributes.application_name = ApplicationName{"layer.Test", "layer-test"};
        auto made = loop.create_window(attributes);
        if (!made) {
            error = made.error().chain();
            loop.exit();
            return;
        }
        window = *made;
        size = window->inner_size();
        title = window->title();
        window->set_title("Renamed");
        renamed = window->title();
        hit_test_set = static_cast<bool>(window->set_hit_test([](std::int32_t, std::int32_t y) {
            return y < 30 ? HitTestResult::Draggable : HitTestResult::Normal;
        }));
        window->set_cursor(CursorIcon::Progress);
        window->set_cursor(CursorIcon::Default);
        clipboard_set = static_cast<bool>(loop.set_clipboard_text("survey pickup"));
        clipboard = loop.clipboard_text();
        // Redraw requests from another thread merge into the events the loop delivers.
        requester = std::thread([w = window] {
            for (int i = 0; i < 3; ++i) w->request_redraw();
        });
    }
    void window_event(ActiveEventLoop& loop, WindowId id, WindowEvent event) override {
        if (!event.get_if<WindowEvent::RedrawRequested>() || id != window->id()) return;
        ++redraws;
        // After the first redraw, wait on a timer with no events at all, then end.
        loop.set_wait_until(std::chrono::steady_clock::now() + 60ms);
        timed_from = std::chrono::steady_clock::now();
    }
    void about_to_wait(ActiveEventLoop& loop) override {
        ++idles;
        if (timed_from && std::chrono::steady_clock::now() - *timed_from >= 60ms) loop.exit();
        if (idles > 100000) loop.exit();  // a runaway loop ends the test rather than hanging it
    }
    void exiting(ActiveEventLoop&) override {
        ++exits;
        if (requester.joinable()) requester.join();
        kept = std::move(window);
    }

    int resumes = 0, redraws = 0, idles = 0, exits = 0;
    std::shared_ptr<Window> window;
    std::shared_ptr<Window> kept;  // held past the loop, as a background job may
    PhysicalSize size;
    std::string title, renamed, clipboard, error;
    bool clipboard_set = false;
    bool hit_test_set = false;
    std::optional<std::chrono::steady_clock::time_point> timed_from;
    std::thread requester;
};

TEST(WindowEventLoop, RunsAWindowWithRedrawsFromAnyThreadAndTimedWaits) {
    if (!::vantric::testing::have_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ::vantric::testing::PrivateXServer server;
    ASSERT_FALSE(server.display().empty());
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_SOCKET");

    auto loop = EventLoop::create();
    ASSERT_TRUE(loop) << loop.error().chain();
    EXPECT_EQ(loop->backend(), "x11");
    const auto second = EventLoop::create();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "the event loop can be created only once per process");

    RecordingHandler handler;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(loop->run(handler));
    EXPECT_EQ(handler.error, "");
    EXPECT_EQ(handler.resumes, 1);
    EXPECT_EQ(handler.exits, 1);
    EXPECT_GE(handler.redraws, 1);
    EXPECT_LE(handler.redraws, 4);  // three requests and the first exposure, merged while pending
    EXPECT_GE(std::chrono::steady_clock::now() - started, 60ms);
    EXPECT_EQ(handler.size, (PhysicalSize{320, 200}));
    EXPECT_EQ(handler.title, "Layer test");
    EXPECT_EQ(handler.renamed, "Renamed");
    EXPECT_TRUE(handler.clipboard_set);
    EXPECT_TRUE(handler.hit_test_set);
    EXPECT_EQ(handler.clipboard, "survey pickup");

    // A handle kept beyond the loop may still be asked for a redraw, also once SDL is gone, and then released.
    ASSERT_TRUE(handler.kept);
    handler.kept->request_redraw();
    { [[maybe_unused]] EventLoop gone = std::move(*loop); }
    handler.kept->request_redraw();
    handler.kept.reset();
}

}  // namespace
}  // namespace vantric::platform::window
