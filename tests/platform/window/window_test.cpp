// The window layer through its public header: the display pre-check, icons, and one real event loop on a
// private X server (Xvfb) with a window, its native handles, cross-thread redraw requests, timed waits, the
// clipboard and the modifiers that come with queued keys and clicks.
#include "platform/window/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include <SDL.h>

#include "support/test_support.h"

// SDL 2.26 opens the session bus for its input-method support and never shuts libdbus down; the buffer libdbus
// keeps for that connection is the library's own and not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace vantric::platform::window {
namespace {

using namespace std::chrono_literals;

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

// A window the layer did not make, as a test of a program would use.
class StandInWindow final : public Window {
public:
    WindowId id() const override { return 7; }
    PhysicalSize inner_size() const override { return {64, 48}; }
    double scale_factor() const override { return 1.0; }
    void request_redraw() override {}
    void set_title(std::string_view) override {}
    std::string title() const override { return {}; }
    void set_cursor(CursorIcon) override {}
    Status set_cursor_grab(bool) override { return {}; }
    Status set_hit_test(HitTest) override { return {}; }
    void set_maximized(bool) override {}
    void set_minimized() override {}
    bool is_maximized() const override { return false; }
};

TEST(WindowNativeHandle, AWindowTheLayerDidNotMakeHasNone) {
    EXPECT_FALSE(native_handle(StandInWindow{}));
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
        native = native_handle(*window);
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
        // A Ctrl+Z already queued in full when the loop gets to it: by then the keyboard's state is Ctrl up again
        // (these pushed events leave SDL's own state untouched, which gives the same picture).
        const auto push_key = [&](bool down, SDL_Scancode code, Uint16 mod) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = static_cast<Uint32>(window->id());
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = code;
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        };
        push_key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL);
        push_key(true, SDL_SCANCODE_Z, KMOD_LCTRL);
        push_key(false, SDL_SCANCODE_Z, KMOD_LCTRL);
        push_key(false, SDL_SCANCODE_LCTRL, KMOD_NONE);
        // A Shift+click queued in full the same way: the click must come with Shift held.
        const auto push_button = [&](bool down) {
            SDL_Event e{};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = static_cast<Uint32>(window->id());
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            SDL_PushEvent(&e);
        };
        push_key(true, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
        push_button(true);
        push_button(false);
        push_key(false, SDL_SCANCODE_LSHIFT, KMOD_NONE);
    }
    void window_event(ActiveEventLoop& loop, WindowId id, WindowEvent event) override {
        if (const auto* mods = event.get_if<WindowEvent::ModifiersChanged>()) {
            control = mods->state.control;
            shift = mods->state.shift;
        }
        if (const auto* button = event.get_if<WindowEvent::MouseInput>(); button && button->button.kind == MouseButtonKind::Left)
            left_buttons.push_back({button->state == ElementState::Pressed, shift});
        if (const auto* key = event.get_if<WindowEvent::KeyboardInput>(); key && key->key.code == KeyCode::KeyZ)
            z_keys.push_back({key->state == ElementState::Pressed, control});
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
    bool control = false, shift = false;
    std::vector<std::pair<bool, bool>> z_keys;        // pressed, with Ctrl down
    std::vector<std::pair<bool, bool>> left_buttons;  // pressed, with Shift down
    std::shared_ptr<Window> window;
    std::shared_ptr<Window> kept;  // held past the loop, as a background job may
    PhysicalSize size;
    std::optional<NativeWindowHandle> native;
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
    // Each key comes with the modifiers of its own moment.
    EXPECT_EQ(handler.z_keys, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));
    EXPECT_FALSE(handler.control) << "Ctrl up after its release";
    EXPECT_EQ(handler.left_buttons, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}}));
    EXPECT_FALSE(handler.shift) << "Shift up after its release";
    // On an X server the window hands out its X11 display connection and window for a GPU surface.
    ASSERT_TRUE(handler.native);
    const auto* x11 = std::get_if<NativeWindowHandle::X11>(&handler.native->system);
    ASSERT_NE(x11, nullptr);
    EXPECT_NE(x11->display, nullptr);
    EXPECT_NE(x11->window, 0u);

    // A handle kept beyond the loop may still be asked for a redraw, also once SDL is gone, and then released.
    ASSERT_TRUE(handler.kept);
    handler.kept->request_redraw();
    EXPECT_TRUE(native_handle(*handler.kept));
    { [[maybe_unused]] EventLoop gone = std::move(*loop); }
    handler.kept->request_redraw();
    EXPECT_FALSE(native_handle(*handler.kept)) << "the display connection went with the loop";
    handler.kept.reset();
}

}  // namespace
}  // namespace vantric::platform::window
