// Start-up of the diagnostic log: the daily JSON-lines file in the given folder written by its own thread,
// the filter from VANTRIC_LOG and VANTRIC_INCLUDE_DIAG, and the panic hook that writes every invariant failure
// with its backtrace into the log. Messages of libraries (the window system, the GPU layer, the model's
// diagnostics) come in through `forward_library_log`, which the program wires up after this.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "common/panic.h"
#include "logging/log.h"
#include "logging/log_writer.h"

namespace vantric::logging {

inline constexpr std::string_view panic_log_target = "vantric::panic";
inline constexpr std::string_view include_log_target = "vantric::include";
// Library messages forwarded into the log keep the library's own target.
inline constexpr std::string_view vulkan_validation_log_target = "vulkan::validation";

struct LoggingOptions {
    WallClock clock;  // empty: the system clock (tests roll the day with their own)
};

// Called once, first thing in main, with the "logs" entry of the configuration directory (or the error
// that it could not be determined). Installs the subscriber and the panic hook in every case; returns the
// writer's guard, or nothing when no log file could be opened (the reason is on standard error and every
// event is then discarded). A second call is a programming error.
std::optional<LogWriterGuard> init_logging(Result<std::filesystem::path> log_directory, LoggingOptions options = {});

// Puts the panic hook in front of the handler installed now, which it calls after logging.
void install_panic_hook();

// Logs the panic report ("Vantric panicked", the location and message, the backtrace), then runs the previous
// handler. A thread that suppresses its panic reports (common/panic.h) never reaches it.
void panic_hook(const PanicInfo& info);

// A message a library reported through its own logging hook, as a log event under the library's target.
void forward_library_log(Level level, std::string_view target, std::string_view text);

// The backtrace of the calling thread as multi-line text.
std::string capture_backtrace();

}  // namespace vantric::logging
