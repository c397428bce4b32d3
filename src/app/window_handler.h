// The App as the event loop's handler: on the first resume it creates the main window, starts the renderer
// on it and the release check; every window event goes to the event handling; raw pointer motion drives the
// camera; before each wait it polls the work that has no event of its own, paces frames, says how long the
// loop may sleep and, on the tests' switch, reports that a frame is presented and nothing is left to do
// (idle_report.h). Also the small window utilities: the icon, the application id, the frame interval of a
// cap and the title.
//
// Interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/idle_report.h"
#include "platform/window/window.h"

namespace vantric::app {

struct App;
struct ProjectSummary;

// The reverse-domain identifier the window system groups our windows by (WM_CLASS, app_id).
inline constexpr const char* application_id = "io.vantric.Vantric";

class AppEventHandler final : public platform::window::ApplicationHandler {
public:
    explicit AppEventHandler(App& app) : app_(app) {}

    void resumed(platform::window::ActiveEventLoop& loop) override;
    void window_event(platform::window::ActiveEventLoop& loop, platform::window::WindowId window,
                      platform::window::WindowEvent event) override;
    void device_event(platform::window::ActiveEventLoop& loop, const platform::window::DeviceEvent& event) override;
    void about_to_wait(platform::window::ActiveEventLoop& loop) override;
    void exiting(platform::window::ActiveEventLoop& loop) override;

private:
    App& app_;
    IdleReport idle_report_ = IdleReport::from_environment();
};

// The main window's attributes: "Vantric", the icon, 900 × 500 physical pixels and no smaller, maximized,
// the application id.
platform::window::WindowAttributes main_window_attributes();

// 1/fps seconds to the nearest nanosecond; a cap of 0 counts as 1 and caps above 1000 as 1000.
std::chrono::nanoseconds frame_interval(std::uint32_t cap);

// "Vantric", or "Vantric: {name without .omf}{ *}" for the open project.
std::string window_title(const ProjectSummary* summary);

// "Vantric 0.3.0".
std::string app_name_and_version();

// Both parts of the application name are the application id.
platform::window::WindowAttributes set_application_id(platform::window::WindowAttributes attributes);

// The embedded logo at 120 × 120 pixels, straight alpha; none (with an ERROR line) when it cannot be made.
std::optional<platform::window::Icon> rasterize_window_icon();

// Premultiplied RGBA to straight alpha: colour × (255 / alpha) + 0.5 in f32, clamped, truncated; pixels
// with alpha 0 or 255 unchanged.
void unpremultiply_rgba(std::vector<std::uint8_t>& pixels);

}  // namespace vantric::app
