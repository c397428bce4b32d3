// A window without a window system, for driving the event loop's rules: it records what the program asked of
// it (title, pointer shape, grabs, redraw, minimise and maximise requests).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "app/main_window.h"

namespace vantric::app::test {

class FakeWindow : public MainWindow {
public:
    explicit FakeWindow(platform::window::WindowId id = 1, platform::window::PhysicalSize size = {900, 500})
        : id_(id), size_(size) {}

    platform::window::WindowId id() const override { return id_; }
    platform::window::PhysicalSize inner_size() const override { return size_; }
    double scale_factor() const override { return 1.0; }
    void request_redraw() override {
        std::lock_guard lock(mutex_);
        ++redraws_;
        changed_.notify_all();
    }
    void set_title(std::string_view title) override { title_ = std::string(title); }
    std::string title() const override { return title_; }
    void set_cursor(platform::window::CursorIcon icon) override { cursor = icon; }
    Status set_cursor_grab(bool grabbed) override {
        this->grabbed = grabbed;
        return {};
    }
    Status set_hit_test(platform::window::HitTest) override { return {}; }
    void set_maximized(bool on) override { maximise_request = on; }
    void set_minimized() override { ++minimise_requests; }
    bool is_maximized() const override { return false; }

    int redraws() {
        std::lock_guard lock(mutex_);
        return redraws_;
    }
    // Waits until at least one redraw was requested.
    bool wait_for_redraw(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return redraws_ > 0; });
    }

    platform::window::CursorIcon cursor = platform::window::CursorIcon::Default;
    bool grabbed = false;
    int minimise_requests = 0;
    std::optional<bool> maximise_request;  // the last one

private:
    platform::window::WindowId id_;
    platform::window::PhysicalSize size_;
    std::string title_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int redraws_ = 0;
};

}  // namespace vantric::app::test
