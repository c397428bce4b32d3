/*
 * Runs SDL behind the layer's window and event-loop interfaces. `EventLoop::create` starts SDL,
 * `run` drains its queue, translates each event for the handler and then sleeps, and the
 * destructor shuts SDL down. The program owns the windows and the loop keeps weak references; a
 * mutex-guarded link shared with each window records whether SDL is still up. Redraw requests, and
 * windows released on other threads, travel through SDL's queue as two registered event types, so
 * that they are handled on the loop's thread.
 */
#include "platform/window/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/window/detail/event_translation.h"
#include "platform/window/detail/window_system.h"
#include "platform/window/sdl_interop.h"
#include "platform/window/text_input.h"

namespace vantric::platform::window {
namespace {

// Claims the single loop of the process. A failed SDL start gives the claim back; destroying a
// finished loop does not.
std::atomic<bool> loop_created{false};

// Shared by the loop and every window handle: whether SDL is still up, and on which thread it runs. Any
// thread may hold a window handle; only through this link does it touch SDL.
struct LoopLink {
    // Guards `alive`. Users hold it across their SDL call as well, so the loop's destructor cannot
    // reach `SDL_Quit` in the middle of one.
    std::mutex mutex;
    bool alive = true;
    // Initialised where the link is made, which is inside `EventLoop::create` on the main thread.
    std::thread::id loop_thread = std::this_thread::get_id();
    Uint32 redraw_event = 0;   // registered event type: data1 carries the window id
    Uint32 destroy_event = 0;  // data1 carries an SDL_Window* released off the loop thread
};

// To be called right after the failing SDL call, since a later one may overwrite the message.
std::string sdl_error() {
    const char* text = SDL_GetError();
    return text && *text ? text : "unknown SDL error";
}

class SdlWindow final : public Window {
public:
    SdlWindow(std::shared_ptr<LoopLink> link, SDL_Window* window, bool vulkan)
        : link_(std::move(link)), window_(window), id_(SDL_GetWindowID(window)), vulkan_(vulkan) {}

    ~SdlWindow() override {
        std::lock_guard lock(link_->mutex);
        if (!link_->alive) return;  // SDL_Quit closed it already
        if (std::this_thread::get_id() == link_->loop_thread) {
            // SDL holds a pointer to this object as the hit test's data, so the callback is
            // removed before the window goes.
            SDL_SetWindowHitTest(window_, nullptr, nullptr);
            SDL_DestroyWindow(window_);
            return;
        }
        // Released on a worker: the loop destroys it. The hit test goes with the window.
        SDL_Event event{};
        event.type = link_->destroy_event;
        event.user.data1 = window_;
        SDL_PushEvent(&event);
    }

    WindowId id() const override { return id_; }

    PhysicalSize inner_size() const override {
        int w = 0, h = 0;
        // A Vulkan window's size in pixels is that of its drawable; other windows are asked
        // directly.
        if (vulkan_) {
            SDL_Vulkan_GetDrawableSize(window_, &w, &h);
        } else {
            SDL_GetWindowSizeInPixels(window_, &w, &h);
        }
        return {static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0))};
    }

    // Pixels per window unit, taken from the widths: 1600 pixels over 800 units is 2.0. A width of
    // zero on either side gives 1.0, so callers can divide by the result.
    double scale_factor() const override {
        int units = 0, h = 0;
        SDL_GetWindowSize(window_, &units, &h);
        const auto pixels = inner_size();
        return units > 0 && pixels.width > 0 ? static_cast<double>(pixels.width) / units : 1.0;
    }

    void request_redraw() override {
        // Requests made before the loop delivers the redraw collapse into one queued event.
        if (redraw_pending_.exchange(true)) return;
        std::lock_guard lock(link_->mutex);
        if (!link_->alive) return;
        SDL_Event event{};
        event.type = link_->redraw_event;
        // The event carries the id and not a pointer, so a window released before delivery is
        // simply not found.
        event.user.data1 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id_));
        // When the queue refuses the event, the flag is cleared again; otherwise later requests
        // would wait for a redraw that never comes.
        if (SDL_PushEvent(&event) != 1) redraw_pending_ = false;
    }

    // The loop calls this just before it delivers the redraw, so that a request made while drawing counts.
    void take_redraw_request() { redraw_pending_ = false; }

    void set_title(std::string_view title) override {
        // An unchanged title costs no call to SDL, so it can be set on every frame.
        if (title == title_) return;
        title_ = std::string(title);
        SDL_SetWindowTitle(window_, title_.c_str());
    }
    std::string title() const override { return title_; }

    void set_cursor(CursorIcon icon) override;

    Status set_cursor_grab(bool grabbed) override {
        // SDL's relative mouse mode belongs to the whole process, not to this window: a grab or
        // release through one window affects the others.
        if (SDL_SetRelativeMouseMode(grabbed ? SDL_TRUE : SDL_FALSE) != 0)
            return fail("could not {} the pointer: {}", grabbed ? "grab" : "release", sdl_error());
        return {};
    }

    Status set_hit_test(HitTest hit_test) override {
        // Stored before SDL is told, because the callback reads it through `this`. An empty
        // function removes the callback.
        hit_test_ = std::move(hit_test);
        const int result = hit_test_ ? SDL_SetWindowHitTest(window_, &SdlWindow::hit_test_callback, this)
                                     : SDL_SetWindowHitTest(window_, nullptr, nullptr);
        if (result != 0) return fail("hit testing is not supported here: {}", sdl_error());
        return {};
    }

    void set_maximized(bool maximized) override {
        if (maximized) {
            SDL_MaximizeWindow(window_);
        } else {
            SDL_RestoreWindow(window_);
        }
    }
    void set_minimized() override { SDL_MinimizeWindow(window_); }
    bool is_maximized() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }

    SDL_Window* native() const { return window_; }
    bool loop_alive() const {
        std::lock_guard lock(link_->mutex);
        return link_->alive;
    }
    // Just records the title `SDL_CreateWindow` was already given, so that `set_title` has
    // something to compare with.
    void set_initial_title(std::string title) { title_ = std::move(title); }

    // Cursor shapes are process-wide in SDL; made on first use and kept.
    static std::array<SDL_Cursor*, 12>& cursors() {
        // Starts out as null pointers. The event loop's destructor frees the cursors and sets the
        // entries back to null.
        static std::array<SDL_Cursor*, 12> made{};
        return made;
    }

private:
    static SDL_HitTestResult hit_test_callback(SDL_Window*, const SDL_Point* area, void* data) {
        auto* self = static_cast<SdlWindow*>(data);
        if (!self->hit_test_) return SDL_HITTEST_NORMAL;
        // The plain cast requires the hit test's result values to equal the numbers of
        // `SDL_HitTestResult`.
        return static_cast<SDL_HitTestResult>(self->hit_test_(area->x, area->y));
    }

    std::shared_ptr<LoopLink> link_;
    SDL_Window* window_;
    WindowId id_;
    bool vulkan_;
    // Atomic because `request_redraw` may run on another thread while the loop clears the flag.
    std::atomic<bool> redraw_pending_{false};
    std::string title_;
    HitTest hit_test_;
};

void SdlWindow::set_cursor(CursorIcon icon) {
    // Indexed by the value of `CursorIcon`, so the order here must follow that enum, and a new
    // icon needs an entry here and a larger array in `cursors()`.
    static constexpr std::array<SDL_SystemCursor, 12> system = {
        SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_WAIT,    SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND,    SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_SIZENS,  SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW,
    };
    const auto index = static_cast<std::size_t>(icon);
    auto& made = cursors();
    // A shape that cannot be made leaves the current cursor in place, and the next call tries
    // again.
    if (!made[index]) made[index] = SDL_CreateSystemCursor(system[index]);
    if (made[index]) SDL_SetCursor(made[index]);
}

}  // namespace

SDL_Window* native_window(const Window& window) {
    // Gives null for a `Window` implemented by another class than this file's.
    const auto* sdl = dynamic_cast<const SdlWindow*>(&window);
    return sdl ? sdl->native() : nullptr;
}

void set_text_input_area(const Window& window, const std::optional<TextInputArea>& area) {
    // Without an area the rectangle set last stays in force.
    if (!area || !native_window(window)) return;
    // Rounds to whole units and turns NaN and infinities into 0, for which `lround` has no defined
    // result. Width and height are raised to at least 1 below: 0.3 rounds to 0 and becomes 1.
    const auto whole = [](float v) { return static_cast<int>(std::lround(std::isfinite(v) ? v : 0.0f)); };
    SDL_Rect rect{whole(area->x), whole(area->y), std::max(whole(area->width), 1), std::max(whole(area->height), 1)};
    SDL_SetTextInputRect(&rect);
}

std::optional<NativeWindowHandle> native_handle(const Window& window) {
    const auto* sdl = dynamic_cast<const SdlWindow*>(&window);
    // Once the loop is gone, `SDL_Quit` has destroyed the SDL window and the stored pointer must
    // not be used.
    if (!sdl || !sdl->loop_alive()) return std::nullopt;
    return detail::native_handle_of(sdl->native());
}

Result<Icon> Icon::from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return fail("an icon needs a width and a height");
    // Widened to `size_t` before multiplying, so that the product is not cut to 32 bits. An icon
    // of 32 × 32 pixels needs 4096 bytes.
    if (rgba.size() != static_cast<std::size_t>(width) * height * 4)
        return fail("icon of {} × {} pixels needs {} bytes of RGBA, got {}", width, height,
                    static_cast<std::size_t>(width) * height * 4, rgba.size());
    Icon icon;
    icon.rgba_ = std::move(rgba);
    icon.width_ = width;
    icon.height_ = height;
    return icon;
}

bool display_named_in_environment(const EnvironmentLookup& lookup) {
    for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}) {
        const auto value = lookup(name);
        // A variable that is set but empty counts as not set.
        if (value && !value->empty()) return true;
    }
    return false;
}

// The loop's working state, and at the same time the `ActiveEventLoop` passed to each handler
// callback. A handler changes `flow` or `exit_requested` through it, and `run` acts on them when
// the callback returns.
struct EventLoop::State final : ActiveEventLoop {
    std::shared_ptr<LoopLink> link = std::make_shared<LoopLink>();
    bool vulkan = false;
    bool exit_requested = false;
    ControlFlow flow = ControlFlow::Wait;
    Instant wait_until{};
    // As last reported to the handler, not as SDL has them now; `sync_modifiers` compares against
    // this.
    Modifiers modifiers;
    // Windows by id, weakly: the handler owns them.
    std::unordered_map<WindowId, std::weak_ptr<SdlWindow>> windows;
    // 0 until a window is made, as SDL numbers windows from 1. Receives quit requests and drops
    // without a window id.
    WindowId first_window = 0;

    Result<std::shared_ptr<Window>> create_window(const WindowAttributes& attributes) override;
    void set_wait() override { flow = ControlFlow::Wait; }
    void set_wait_until(Instant instant) override {
        // The mode stays in force over later rounds until the handler sets another.
        flow = ControlFlow::WaitUntil;
        wait_until = instant;
    }
    void exit() override { exit_requested = true; }
    bool exiting() const override { return exit_requested; }

    std::string clipboard_text() const override {
        // SDL allocates the text for the caller, so it is copied and then given back with
        // `SDL_free`.
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    }
    Status set_clipboard_text(std::string_view text) override {
        // A `string_view` need not end in a null byte, which SDL's C interface requires.
        const std::string copy(text);
        if (SDL_SetClipboardText(copy.c_str()) != 0) return fail("could not set the clipboard: {}", sdl_error());
        return {};
    }

    void dispatch(ApplicationHandler& handler, SDL_Event& event);
    void window_event(ApplicationHandler& handler, const SDL_WindowEvent& event);
    void key_event(ApplicationHandler& handler, const SDL_KeyboardEvent& event);
    void sync_modifiers(ApplicationHandler& handler, WindowId id, Modifiers now);
    void wait();
    std::shared_ptr<SdlWindow> window(WindowId id) {
        const auto found = windows.find(id);
        // Gives null for an unknown id and also for a window the program has already released, so
        // callers have one case to check.
        return found == windows.end() ? nullptr : found->second.lock();
    }
};

Result<EventLoop> EventLoop::create(const EventLoopOptions& options) {
    // The environment and thread checks come before the claim on `loop_created`, so failing them
    // does not use it up.
    if (!display_named_in_environment([](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        }))
        return fail("neither WAYLAND_DISPLAY nor WAYLAND_SOCKET nor DISPLAY is set.");
    // On Linux the main thread is the one whose thread id equals the process id.
    if (::syscall(SYS_gettid) != ::getpid()) return fail("the event loop must be created on the main thread");
    // An exchange rather than a test and a store, so that of two simultaneous callers one is
    // refused.
    if (loop_created.exchange(true)) return fail("the event loop can be created only once per process");

    // SDL reads the class names from the environment while it starts the video subsystem; a value the user
    // set is kept.
    if (!options.application_id.empty()) {
        ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", options.application_id.c_str(), 0);
        ::setenv("SDL_VIDEO_X11_WMCLASS", options.application_id.c_str(), 0);
    }
    // Hints go in before `SDL_Init`, since the video subsystem reads the screensaver one while
    // starting.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");  // a close is the program's to decide
    // The click that brings a window to the front is delivered as a button event too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        loop_created = false;
        return fail("could not connect to the display: {}", sdl_error());
    }
    auto state = std::make_unique<State>();
    // A missing Vulkan loader is not an error: windows are then created without the Vulkan flag,
    // and sizes are read the other way.
    state->vulkan = SDL_Vulkan_LoadLibrary(nullptr) == 0;
    // Reserves two consecutive numbers: the first for redraws, the next for deferred window
    // destruction.
    const Uint32 first = SDL_RegisterEvents(2);
    if (first == static_cast<Uint32>(-1)) {
        SDL_Quit();
        loop_created = false;
        return fail("no event types left for the event loop");
    }
    state->link->redraw_event = first;
    state->link->destroy_event = first + 1;
    return EventLoop(std::move(state));
}

// Moving an `EventLoop` moves this pointer and leaves the source empty, which the destructor
// checks for.
EventLoop::EventLoop(std::unique_ptr<State> state) : state_(std::move(state)) {}
EventLoop::EventLoop(EventLoop&&) noexcept = default;
EventLoop& EventLoop::operator=(EventLoop&&) noexcept = default;

EventLoop::~EventLoop() {
    // A moved-from loop has nothing to shut down.
    if (!state_) return;
    {
        // Taking the lock waits for a window that is inside an SDL call under it. Windows that
        // lock afterwards see `alive` as false and stay away from SDL. The scope ends before
        // `SDL_Quit`, so the lock is not held during shutdown.
        std::lock_guard lock(state_->link->mutex);
        state_->link->alive = false;
    }
    // Cursors belong to the video subsystem and have to be freed while it is still running.
    for (auto*& cursor : SdlWindow::cursors()) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    // Balances the successful `SDL_Vulkan_LoadLibrary` in `create`.
    if (state_->vulkan) SDL_Vulkan_UnloadLibrary();
    SDL_Quit();
}

std::string EventLoop::backend() const {
    // SDL returns null while no video driver is running; that becomes an empty string.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver ? driver : "";
}

Result<std::shared_ptr<Window>> EventLoop::State::create_window(const WindowAttributes& attributes) {
    // Created hidden and shown at the end, so that size, icon and class are in place before the
    // window appears.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (attributes.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!attributes.decorations) flags |= SDL_WINDOW_BORDERLESS;
    if (attributes.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    if (vulkan) flags |= SDL_WINDOW_VULKAN;
    const PhysicalSize size = attributes.inner_size.value_or(PhysicalSize{800, 600});
    // The clamp keeps the casts to int in range: a size of 0 is asked for as 1, and anything above
    // INT_MAX as INT_MAX.
    SDL_Window* native =
        SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         static_cast<int>(std::clamp<std::uint32_t>(size.width, 1, INT_MAX)),
                         static_cast<int>(std::clamp<std::uint32_t>(size.height, 1, INT_MAX)), flags);
    if (!native) return fail("could not create the window: {}", sdl_error());
    // From here on the `SdlWindow` owns the native window and destroys it when the last reference
    // goes.
    auto made = std::make_shared<SdlWindow>(link, native, vulkan);
    made->set_initial_title(attributes.title);

    // Sizes are asked in physical pixels; SDL counts window units.
    const double scale = made->scale_factor();
    // The scale is known only once the window exists, so the size is corrected afterwards: 1600 ×
    // 1200 pixels at scale 2 become 800 × 600 units. The default size is left as it is, in window
    // units.
    if (scale > 1.0 && attributes.inner_size)
        SDL_SetWindowSize(native, static_cast<int>(std::lround(size.width / scale)),
                          static_cast<int>(std::lround(size.height / scale)));
    if (attributes.min_inner_size)
        SDL_SetWindowMinimumSize(native, static_cast<int>(std::lround(attributes.min_inner_size->width / scale)),
                                 static_cast<int>(std::lround(attributes.min_inner_size->height / scale)));
    if (attributes.icon) {
        auto& icon = *attributes.icon;
        // The surface borrows the icon's pixels, with 4 bytes per pixel and no padding between
        // rows. The `const_cast` is there because SDL's parameter is a plain `void*`.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(icon.rgba().data()), static_cast<int>(icon.width()),
            static_cast<int>(icon.height()), 32, static_cast<int>(icon.width() * 4), SDL_PIXELFORMAT_RGBA32);
        if (surface) {
            SDL_SetWindowIcon(native, surface);  // SDL keeps its own copy
            SDL_FreeSurface(surface);
        }
    }
    // Set before the window is shown, because window managers read the class when a window is
    // mapped.
    if (attributes.application_name) detail::set_x11_class(native, *attributes.application_name);
    SDL_ShowWindow(native);

    // Stored as a weak reference: dropping the returned pointer destroys the window even while the
    // loop runs.
    windows[made->id()] = made;
    if (first_window == 0) first_window = made->id();
    return std::shared_ptr<Window>(made);
}

namespace {

// `mouse_button_from_number` uses these numbers literally; this stops the build should SDL's
// constants differ.
static_assert(SDL_BUTTON_LEFT == 1 && SDL_BUTTON_MIDDLE == 2 && SDL_BUTTON_RIGHT == 3 && SDL_BUTTON_X1 == 4 &&
              SDL_BUTTON_X2 == 5);

Modifiers modifiers_of(SDL_Keymod mod) {
    // Each mask covers the left and the right key, so either one sets the modifier.
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

}  // namespace

// Reports modifiers just when they change, and ahead of the key or button event that revealed the
// change. The new value is stored before the handler runs.
void EventLoop::State::sync_modifiers(ApplicationHandler& handler, WindowId id, Modifiers now) {
    if (now == modifiers) return;
    modifiers = now;
    handler.window_event(*this, id, {WindowEvent::ModifiersChanged{now}});
}

void EventLoop::State::key_event(ApplicationHandler& handler, const SDL_KeyboardEvent& event) {
    // The modifiers as they were when this key went down or up. SDL's current state may already include keys
    // queued behind it: a Ctrl+Z typed during a slow frame would otherwise arrive as Ctrl released, then Z.
    sync_modifiers(handler, event.windowID, modifiers_of(static_cast<SDL_Keymod>(event.keysym.mod)));
    WindowEvent::KeyboardInput input;
    input.key = detail::key_from_usb_usage(static_cast<std::uint32_t>(event.keysym.scancode));
    input.state = event.state == SDL_PRESSED ? ElementState::Pressed : ElementState::Released;
    input.repeat = event.repeat != 0;
    // SDL reports the text of a key press as its own event right behind the key: join them.
    if (event.state == SDL_PRESSED) {
        SDL_Event next;
        // `SDL_PeepEvents` looks only at what is already queued, so fresh input has to be gathered
        // first.
        SDL_PumpEvents();
        // Peeks at the head of the queue across all event types: the text is joined only if it
        // comes directly after the key and is for the same window. Otherwise it stays queued and
        // arrives as `TextCommitted`.
        if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
            next.type == SDL_TEXTINPUT && next.text.windowID == event.windowID) {
            // Takes the first text event out of the queue, which is the one just peeked at, so
            // that it is not delivered a second time.
            SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
            input.text = std::string(next.text.text);
        }
    }
    handler.window_event(*this, event.windowID, {std::move(input)});
}

void EventLoop::State::window_event(ApplicationHandler& handler, const SDL_WindowEvent& event) {
    const WindowId id = event.windowID;
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const auto made = window(id);
            // Asks the window for its size in pixels, because the event's own numbers are in
            // window units. A window already released reports 0 × 0.
            const PhysicalSize size = made ? made->inner_size() : PhysicalSize{};
            handler.window_event(*this, id, {WindowEvent::Resized{size.width, size.height}});
            break;
        }
        case SDL_WINDOWEVENT_CLOSE: handler.window_event(*this, id, {WindowEvent::CloseRequested{}}); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: handler.window_event(*this, id, {WindowEvent::Focused{true}}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: handler.window_event(*this, id, {WindowEvent::Focused{false}}); break;
        case SDL_WINDOWEVENT_ENTER: handler.window_event(*this, id, {WindowEvent::CursorEntered{}}); break;
        case SDL_WINDOWEVENT_LEAVE: handler.window_event(*this, id, {WindowEvent::CursorLeft{}}); break;
        case SDL_WINDOWEVENT_MOVED:
            handler.window_event(*this, id, {WindowEvent::Moved{event.data1, event.data2}});
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Goes through the normal request, so an exposure merges with a redraw that is already
            // pending.
            if (const auto made = window(id)) made->request_redraw();
            break;
        case SDL_WINDOWEVENT_MINIMIZED: handler.window_event(*this, id, {WindowEvent::Occluded{true}}); break;
        case SDL_WINDOWEVENT_RESTORED: handler.window_event(*this, id, {WindowEvent::Occluded{false}}); break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            if (const auto made = window(id))
                handler.window_event(*this, id, {WindowEvent::ScaleFactorChanged{made->scale_factor()}});
            break;
        default: break;
    }
}

void EventLoop::State::dispatch(ApplicationHandler& handler, SDL_Event& event) {
    // These two types are numbers handed out at run time and cannot be case labels, so they are
    // tested before the switch.
    if (event.type == link->redraw_event) {
        const auto id = static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(event.user.data1));
        if (const auto made = window(id)) {
            // Cleared before the handler draws: a request made during drawing then queues a new
            // event instead of being swallowed.
            made->take_redraw_request();
            handler.window_event(*this, id, {WindowEvent::RedrawRequested{}});
        }
        return;
    }
    if (event.type == link->destroy_event) {
        // The `SdlWindow` is already gone, so the event carries the SDL pointer itself and no
        // lookup by id is possible.
        auto* native = static_cast<SDL_Window*>(event.user.data1);
        SDL_SetWindowHitTest(native, nullptr, nullptr);
        SDL_DestroyWindow(native);
        return;
    }
    // Converts SDL's window units to pixels; a window that has been released counts as scale 1.
    const auto scale_of = [&](WindowId id) {
        const auto made = window(id);
        return made ? made->scale_factor() : 1.0;
    };
    switch (event.type) {
        case SDL_QUIT:
            // A termination request (SIGINT, SIGTERM, the session ending) goes to the first window as a close.
            if (first_window != 0) handler.window_event(*this, first_window, {WindowEvent::CloseRequested{}});
            break;
        case SDL_WINDOWEVENT: window_event(handler, event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: key_event(handler, event.key); break;
        case SDL_TEXTINPUT:
            // Text that `key_event` did not join to a key press, such as text committed by an
            // input method.
            handler.window_event(*this, event.text.windowID, {WindowEvent::TextCommitted{event.text.text}});
            break;
        case SDL_MOUSEMOTION: {
            // The position is scaled to pixels, so x = 100 at scale 2 is reported as 200. The
            // relative motion sent after it stays as SDL gives it.
            const double scale = scale_of(event.motion.windowID);
            handler.window_event(*this, event.motion.windowID,
                                 {WindowEvent::CursorMoved{event.motion.x * scale, event.motion.y * scale}});
            handler.device_event(*this, {DeviceEvent::MouseMotion{static_cast<double>(event.motion.xrel),
                                                                  static_cast<double>(event.motion.yrel)}});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Button events carry no modifiers. SDL's current state already holds the keys still queued behind
            // this button, so while any are queued the state the key events so far left is the one of its
            // moment; with none queued the current state is, and it also knows keys held before the window
            // had the keyboard.
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP) <= 0)
                sync_modifiers(handler, event.button.windowID, modifiers_of(SDL_GetModState()));
            const auto state = event.type == SDL_MOUSEBUTTONDOWN ? ElementState::Pressed : ElementState::Released;
            handler.window_event(*this, event.button.windowID,
                                 {WindowEvent::MouseInput{state, detail::mouse_button_from_number(event.button.button)}});
            break;
        }
        case SDL_MOUSEWHEEL: {
            // The precise values keep the fractions of a step that high-resolution wheels and
            // touchpads report.
            handler.window_event(*this, event.wheel.windowID,
                                 {detail::wheel_in_lines(event.wheel.preciseX, event.wheel.preciseY,
                                                 event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)});
            break;
        }
        case SDL_DROPFILE:
        case SDL_DROPTEXT: {
            // Wayland drops carry no window id: they go to the first window.
            const WindowId id = event.drop.windowID != 0 ? event.drop.windowID : first_window;
            // Dropped text is not passed on, but it shares this branch because its string has to
            // be freed as well.
            if (event.type == SDL_DROPFILE && event.drop.file)
                handler.window_event(*this, id, {WindowEvent::DroppedFile{std::filesystem::path(event.drop.file)}});
            // SDL leaves the string to the receiver. The handler got a path built from it, so it
            // can be freed once the call returns.
            SDL_free(event.drop.file);
            break;
        }
        default: break;
    }
}

void EventLoop::State::wait() {
    if (flow == ControlFlow::Wait) {
        // With a null pointer SDL waits but leaves the event in the queue, where the next round of
        // `run` picks it up.
        SDL_WaitEvent(nullptr);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A deadline that has passed does not block, so the loop goes straight on to its next round.
    if (wait_until <= now) return;
    // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and the loop would
    // spin until the deadline.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(wait_until - now).count();
    // Caps very distant deadlines at what SDL's int timeout holds. Waking early does no harm, as
    // the next round works out the remaining time again.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<long long>(remaining, INT_MAX)));
}

Status EventLoop::run(ApplicationHandler& handler) {
    State& s = *state_;
    // Cleared so that `run` can be called again after an earlier exit.
    s.exit_requested = false;
    handler.resumed(s);
    while (!s.exit_requested) {
        // The queue is emptied before `about_to_wait`, so the handler sees all pending input
        // before it chooses how long to sleep. `exit_requested` is tested between events too,
        // which leaves the rest of the queue undelivered after an exit.
        SDL_Event event;
        while (!s.exit_requested && SDL_PollEvent(&event)) s.dispatch(handler, event);
        if (s.exit_requested) break;
        handler.about_to_wait(s);
        // An exit asked for in `about_to_wait` must not fall into the wait below, which could
        // block until some unrelated event arrives.
        if (s.exit_requested) break;
        s.wait();
    }
    // Reached by each way out of the loop, with SDL and the windows still up.
    handler.exiting(s);
    return {};
}

}  // namespace vantric::platform::window
