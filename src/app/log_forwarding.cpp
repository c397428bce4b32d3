/*
 * Points three outside sources of log lines at the program's log by handing each a callback: model
 * diagnostics, model user messages and SDL's own lines. Levels are translated by switches, inwards
 * for incoming lines and outwards once, to tell SDL how verbose it may be. That limit is read from
 * the log at the moment of installation, so the log has to be started first.
 */
#include "app/log_forwarding.h"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "logging/activity.h"
#include "logging/init_logging.h"
#include "logging/log.h"
#include "model/diagnostics.h"
#include "platform/window/sdl_log.h"

namespace vantric::app {
namespace {

namespace window = platform::window;

logging::Level level_of(model::DiagnosticLevel level) {
    switch (level) {
        case model::DiagnosticLevel::Debug: return logging::Level::Debug;
        case model::DiagnosticLevel::Info: return logging::Level::Info;
        case model::DiagnosticLevel::Warn: return logging::Level::Warn;
        case model::DiagnosticLevel::Error: return logging::Level::Error;
    }
    // Reached only by a value outside the enumerators, which is then logged as an error rather
    // than dropped.
    return logging::Level::Error;
}

logging::Level level_of(window::SdlLogPriority priority) {
    switch (priority) {
        case window::SdlLogPriority::Verbose: return logging::Level::Trace;
        case window::SdlLogPriority::Debug: return logging::Level::Debug;
        case window::SdlLogPriority::Info: return logging::Level::Info;
        case window::SdlLogPriority::Warn: return logging::Level::Warn;
        // Critical folds into Error, so going back through `priority_of` gives Error, not
        // Critical.
        case window::SdlLogPriority::Error:
        case window::SdlLogPriority::Critical: return logging::Level::Error;
    }
    return logging::Level::Error;
}

window::SdlLogPriority priority_of(logging::Level level) {
    switch (level) {
        case logging::Level::Trace: return window::SdlLogPriority::Verbose;
        case logging::Level::Debug: return window::SdlLogPriority::Debug;
        case logging::Level::Info: return window::SdlLogPriority::Info;
        case logging::Level::Warn: return window::SdlLogPriority::Warn;
        case logging::Level::Error: return window::SdlLogPriority::Error;
    }
    return window::SdlLogPriority::Error;
}

}  // namespace

void install_model_diagnostics_forwarding() {
    model::set_diagnostic_sink([](model::DiagnosticLevel level, std::string_view target, std::string_view message) {
        logging::forward_library_log(level_of(level), target, message);
    });
}

void install_user_message_forwarding() {
    model::set_user_message_sink([](MessageLevel level, std::string_view target, std::string_view text) {
        // The text is copied into a string, so the view needs to last only for this call.
        logging::log_user_text(level, target, std::string(text));
    });
}

void install_sdl_log_forwarding() {
    // Stays empty when the log reports no level, and is passed on in that state. A most verbose
    // level of Trace becomes the Verbose priority.
    std::optional<window::SdlLogPriority> most_verbose;
    if (auto level = logging::most_verbose_level()) most_verbose = priority_of(*level);
    window::forward_sdl_log(most_verbose, [](const window::SdlLogLine& line) {
        logging::forward_library_log(level_of(line.priority), fmt::format("{}::{}", sdl_log_target, line.category),
                                     line.text);
    });
}

void install_log_forwarding() {
    install_model_diagnostics_forwarding();
    install_user_message_forwarding();
    install_sdl_log_forwarding();
}

}  // namespace vantric::app
