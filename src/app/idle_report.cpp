#include "app/idle_report.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "app/app_state.h"
#include "app/renderer_state.h"
#include "app/view_navigation.h"

namespace vantric::app {

IdleReport IdleReport::from_environment() {
    const char* file = std::getenv("VANTRIC_TEST_IDLE_REPORT");
    if (!file || file[0] == '\0') return IdleReport();
    return IdleReport(std::filesystem::path(file));
}

// A repaint that the interface asks for this long after its frame or later is the text cursor's blink, which
// changes nothing else; sooner ones are frames of a picture still settling.
constexpr auto blink_repaint = std::chrono::milliseconds(500);

bool app_is_idle(const App& app) {
    const auto& view = app.view;
    const auto& frame = app.frame;
    const auto& jobs = app.jobs;
    if (view.redraw_requested || app.input.pending_resize || (view.renderer && camera_motion_active(app))) return false;
    if (frame.repaint_at && (!frame.last_frame_time || *frame.repaint_at - *frame.last_frame_time < blink_repaint))
        return false;
    return jobs.running_job_ids.empty() && jobs.awaiting_draw_job_ids.empty() && jobs.completions.empty() &&
           jobs.running_saves.empty() && jobs.file_dialog_queue.empty();
}

void IdleReport::loop_waits(const App& app) {
    if (!file_ || !app.view.renderer) return;
    const std::uint64_t frames = app.view.renderer->frame_counter;
    if (frames == reported_frames_ || !app_is_idle(app)) return;
    reported_frames_ = frames;
    // Opened for each line, so that the line is in the file before the loop sleeps.
    std::ofstream(*file_, std::ios::app) << "idle " << frames << '\n';
}

}  // namespace vantric::app
