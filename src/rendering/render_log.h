// Where the renderer's reports go. The application shell fills this with its console and structured log; the
// renderer never formats a console line itself. Levels are the console's: 0 and 1 information, 2 warning,
// 3 and above error.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/error.h"

namespace vantric::rendering {

inline constexpr std::uint8_t kLevelInfo = 0;
inline constexpr std::uint8_t kLevelDebug = 1;  // structured lines only, written when the target wants them
inline constexpr std::uint8_t kLevelWarning = 2;
inline constexpr std::uint8_t kLevelError = 3;

struct RenderLog {
    // A user-visible console line that also goes to the structured log.
    std::function<void(std::uint8_t level, std::string_view target, std::string_view text)> user_message;
    // A line for the structured log only.
    std::function<void(std::uint8_t level, std::string_view target, std::string_view text)> structured;

    void user(std::uint8_t level, std::string_view target, std::string_view text) const {
        if (user_message) user_message(level, target, text);
    }
    void log(std::uint8_t level, std::string_view target, std::string_view text) const {
        if (structured) structured(level, target, text);
    }
    // Whether the log filter lets debug lines of the target through; such lines are only composed then.
    std::function<bool(std::string_view target)> debug_enabled;
    bool wants_debug(std::string_view target) const { return debug_enabled && debug_enabled(target); }
};

// Whether a queue write went through. A failed one leaves the GPU copy with its old contents, so it is reported
// as a GPU layer error and counted in `failures` (when given) rather than dropped.
inline bool write_went_through(const Status& write, const RenderLog* log, std::string_view target,
                               std::uint64_t* failures = nullptr) {
    if (write) return true;
    if (failures) ++*failures;
    if (log) log->user(kLevelError, target, "GPU layer error: " + write.error().chain());
    return false;
}

inline constexpr std::string_view kInitTarget = "Vantric::rendering::graphics::init";
inline constexpr std::string_view kBuffersTarget = "Vantric::rendering::graphics::buffers";

}  // namespace vantric::rendering
