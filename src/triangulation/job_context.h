// What the triangulation builders need of the job that runs them: a place to put console messages, a
// progress record to fill and a cancel flag to poll. The builders take these as plain values so that a
// job of the command machinery, a test or a benchmark can run them alike.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logging/activity.h"

namespace vantric::triangulation {

using logging::MessageLevel;

// Receives one finished console line with its level and log target. An empty sink drops the line.
using MessageSink = std::function<void(MessageLevel level, std::string_view target, const std::string& text)>;

// The sink of a job: each line goes to the console, filed under the calling thread's current activity.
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

// The progress record of a pending item, filled by a job and read by the interface thread. The fraction is
// in millionths; all ones means "no value yet".
struct JobProgress {
    static constexpr std::uint64_t no_fraction = ~std::uint64_t{0};
    std::atomic<std::uint64_t> fraction_millionths{no_fraction};
    std::atomic<std::uint64_t> items_done{0};
    std::atomic<std::uint64_t> items_total{0};

    // A fraction of 1, clamped to [0, 1] and stored in millionths.
    void set_fraction(double fraction);
    void set(std::uint64_t millionths, std::uint64_t done, std::uint64_t total);
};

}  // namespace vantric::triangulation
