// A window and event-loop layer over SDL2 in the handler style: the program hands the loop one handler,
// and the loop calls it when it first resumes, for every window event, for raw device motion, each time it
// is about to wait, and once when it exits. The handler steers the loop through the active loop it is
// given: create windows, choose how long to wait, end the loop.
//
//     auto loop = EventLoop::create();           // main thread; fails without a display
//     MyHandler handler;                          // : ApplicationHandler
//     Status ended = loop->run(handler);          // returns when the handler called exit()
//
// What it does not do: draw. A window is created Vulkan-capable when the Vulkan loader is present; a GPU
// layer makes its surface from the window system's own handles, which `native_handle` gives.
//
// Threads: the loop, every window operation and every handler call run on the thread that created the loop
// (the main thread), except `Window::request_redraw`, which any thread may call, also after the loop ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "platform/window/events.h"

namespace vantric::platform::window {

using Instant = std::chrono::steady_clock::time_point;

struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// A window icon: 8-bit RGBA, straight alpha, rows top to bottom.
class Icon {
public:
    // Fails when the pixel count does not match the size or the size is zero.
    static Result<Icon> from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
    const std::vector<std::uint8_t>& rgba() const { return rgba_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    std::vector<std::uint8_t> rgba_;
    std::uint32_t width_ = 0, height_ = 0;
};

// The application name the window system groups windows by: on X11 the WM_CLASS instance and class.
struct ApplicationName {
    std::string general;   // class
    std::string instance;  // instance name
};

struct WindowAttributes {
    std::string title;
    std::optional<Icon> icon;
    std::optional<PhysicalSize> inner_size;
    std::optional<PhysicalSize> min_inner_size;
    bool maximized = false;
    bool resizable = true;
    bool decorations = false;  // borderless by default: the program draws its own chrome
    std::optional<ApplicationName> application_name;
};

enum class CursorIcon : std::uint8_t {
    Default, Progress, Wait, Text, Crosshair, Pointer, Move, NotAllowed,
    ResizeNS, ResizeEW, ResizeNWSE, ResizeNESW,
};

// What a point of the window is for the window manager (custom chrome).
enum class HitTestResult : std::uint8_t {
    Normal, Draggable, ResizeTopLeft, ResizeTop, ResizeTopRight, ResizeRight,
    ResizeBottomRight, ResizeBottom, ResizeBottomLeft, ResizeLeft,
};
// Window coordinates in screen units; runs on the loop's thread, keep it fast.
using HitTest = std::function<HitTestResult(std::int32_t x, std::int32_t y)>;

// A window. Made only by the active event loop; dropping the last handle closes it.
class Window {
public:
    virtual ~Window() = default;

    virtual WindowId id() const = 0;
    virtual PhysicalSize inner_size() const = 0;  // physical pixels
    virtual double scale_factor() const = 0;      // physical pixels per window unit
    // Any thread. Asks for one RedrawRequested event; requests before it is delivered merge into one.
    virtual void request_redraw() = 0;
    virtual void set_title(std::string_view title) = 0;
    virtual std::string title() const = 0;
    virtual void set_cursor(CursorIcon icon) = 0;
    // Hides the pointer and reports only relative motion while grabbed.
    virtual Status set_cursor_grab(bool grabbed) = 0;
    virtual Status set_hit_test(HitTest hit_test) = 0;
    virtual void set_maximized(bool maximized) = 0;
    virtual void set_minimized() = 0;
    virtual bool is_maximized() const = 0;
};

// The window system's own objects behind a window: the X11 display connection and window, or the Wayland
// display and surface. They stay valid while the window is open; whoever uses them (a GPU surface) must be
// gone before the window is dropped.
struct NativeWindowHandle {
    struct X11 {
        void* display = nullptr;   // Xlib Display*
        std::uint64_t window = 0;  // Window (XID)
    };
    struct Wayland {
        void* display = nullptr;  // wl_display*
        void* surface = nullptr;  // wl_surface*
    };
    std::variant<X11, Wayland> system;
};

// Nothing for a window that is not one of the layer's own (a test's stand-in), once the loop has ended, or
// on a window system other than X11 and Wayland. Loop thread.
std::optional<NativeWindowHandle> native_handle(const Window& window);

enum class ControlFlow : std::uint8_t { Wait, WaitUntil };

// The loop as its handler sees it while it runs.
class ActiveEventLoop {
public:
    virtual ~ActiveEventLoop() = default;
    virtual Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) = 0;
    // Sleep until the next event, or until the instant at the latest.
    virtual void set_wait() = 0;
    virtual void set_wait_until(Instant instant) = 0;
    virtual void exit() = 0;
    virtual bool exiting() const = 0;

    // The clipboard's text ("" when empty or unavailable) and its replacement.
    virtual std::string clipboard_text() const = 0;
    virtual Status set_clipboard_text(std::string_view text) = 0;
};

class ApplicationHandler {
public:
    virtual ~ApplicationHandler() = default;
    virtual void resumed(ActiveEventLoop& loop) = 0;
    virtual void window_event(ActiveEventLoop& loop, WindowId window, WindowEvent event) = 0;
    virtual void device_event(ActiveEventLoop&, const DeviceEvent&) {}
    virtual void about_to_wait(ActiveEventLoop&) {}
    virtual void exiting(ActiveEventLoop&) {}
};

struct EventLoopOptions {
    // The application id the window system knows the program by when a window names none of its own. Wayland
    // takes it only once per process (as the app_id of every window); on X11 each window's application name
    // is applied to that window.
    std::string application_id;
};

class EventLoop {
public:
    // Main thread, once per process. The window system is left to SDL's default choice; fails with
    // "neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set." when no display is named at all, and
    // with SDL's error when the display cannot be reached.
    static Result<EventLoop> create(const EventLoopOptions& options = {});

    EventLoop(EventLoop&&) noexcept;
    EventLoop& operator=(EventLoop&&) noexcept;
    ~EventLoop();

    // Runs until the handler calls exit(); then calls `exiting` and returns. Windows still open are closed.
    Status run(ApplicationHandler& handler);

    // The video driver in use ("x11", "wayland").
    std::string backend() const;

    struct State;

private:
    explicit EventLoop(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Whether the environment names any display: WAYLAND_DISPLAY, WAYLAND_SOCKET or DISPLAY set to a non-empty
// value. Which one is used is SDL's default choice.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
bool display_named_in_environment(const EnvironmentLookup& lookup);

}  // namespace vantric::platform::window
