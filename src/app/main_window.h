// The main window as the application shell and its background work see it. The window-system layer
// implements it; a worker thread may ask for a redraw at any time.
#pragma once

#include <string_view>

namespace vantric::app {

class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Any thread: wakes the interface thread for another frame.
    virtual void request_redraw() = 0;
    // Interface thread only.
    virtual void set_title(std::string_view title) = 0;
};

}  // namespace vantric::app
