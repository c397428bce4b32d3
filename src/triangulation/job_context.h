// What the triangulation builders need of the job that runs them: a place to put console messages, a
// progress record to fill and a cancel flag to poll. The builders take these as plain values so that a
// job of the command machinery, a test or a benchmark can run them alike.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/job_progress.h"
#include "common/message_level.h"

namespace vantric::triangulation {

// Receives one finished console line with its level and log target. An empty sink drops the line.
using MessageSink = std::function<void(MessageLevel level, std::string_view target, const std::string& text)>;

// The sink of a job: each line goes to the model's user-message seam, which the app points at the console,
// where it is filed under the calling thread's current activity.
MessageSink console_message_sink();

// The log targets of the four modules.
inline constexpr std::string_view creation_log_target = "Vantric::app::commands::triangulation::creation";
inline constexpr std::string_view session_log_target = "Vantric::app::commands::triangulation::session";
inline constexpr std::string_view contours_log_target = "Vantric::app::commands::triangulation::contours";
inline constexpr std::string_view point_cloud_tin_log_target =
    "Vantric::app::commands::triangulation::point_cloud_tin";

inline void emit(const MessageSink& sink, MessageLevel level, std::string_view target, const std::string& text) {
    if (sink) sink(level, target, text);
}

// The progress record of a pending item, filled by a job and read by the interface thread.
using vantric::JobProgress;

}  // namespace vantric::triangulation
