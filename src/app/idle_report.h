// A switch for the tests that drive the real window. With VANTRIC_TEST_IDLE_REPORT naming a file, the program
// appends the line "idle N" to it each time it has presented its N-th frame and then waits with nothing left to
// do: no frame asked for, none due at once, no job running, no save, dialog or completion to poll. A test then
// takes its screenshot of the finished picture instead of after a fixed pause. Without the variable nothing is
// written. Only tests set it.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantric::app {

struct App;

class IdleReport {
public:
    // Off unless VANTRIC_TEST_IDLE_REPORT is set and not empty.
    static IdleReport from_environment();
    explicit IdleReport(std::optional<std::filesystem::path> file = std::nullopt) : file_(std::move(file)) {}

    // Called where the event loop is about to wait: writes a line when the App is idle and has presented a
    // frame since the last line.
    void loop_waits(const App& app);

private:
    std::optional<std::filesystem::path> file_;
    std::uint64_t reported_frames_ = 0;
};

// Nothing is due: no frame is asked for or due soon, the camera is still, and no job, save, queued file dialog,
// completion or draw of loaded data is outstanding. The text cursor's blink, half a second on, does not count.
bool app_is_idle(const App& app);

}  // namespace vantric::app
