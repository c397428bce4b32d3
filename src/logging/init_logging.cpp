#include "logging/init_logging.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <SDL2/SDL_log.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "logging/log_filter.h"
#include "model/diagnostics.h"

namespace vantric::logging {
namespace {

thread_local bool suppress_panic_report_flag = false;

std::mutex& previous_handler_mutex() {
    static std::mutex mutex;
    return mutex;
}

PanicHandler& previous_handler() {
    static PanicHandler handler;
    return handler;
}

Level level_of_sdl_priority(SDL_LogPriority priority) {
    switch (priority) {
        case SDL_LOG_PRIORITY_VERBOSE: return Level::Trace;
        case SDL_LOG_PRIORITY_DEBUG: return Level::Debug;
        case SDL_LOG_PRIORITY_INFO: return Level::Info;
        case SDL_LOG_PRIORITY_WARN: return Level::Warn;
        default: return Level::Error;
    }
}

std::string_view sdl_category_name(int category) {
    switch (category) {
        case SDL_LOG_CATEGORY_APPLICATION: return "application";
        case SDL_LOG_CATEGORY_ERROR: return "error";
        case SDL_LOG_CATEGORY_ASSERT: return "assert";
        case SDL_LOG_CATEGORY_SYSTEM: return "system";
        case SDL_LOG_CATEGORY_AUDIO: return "audio";
        case SDL_LOG_CATEGORY_VIDEO: return "video";
        case SDL_LOG_CATEGORY_RENDER: return "render";
        case SDL_LOG_CATEGORY_INPUT: return "input";
        case SDL_LOG_CATEGORY_TEST: return "test";
        default: return "custom";
    }
}

void sdl_log_output(void*, int category, SDL_LogPriority priority, const char* message) {
    const std::string target = fmt::format("{}::{}", sdl_log_target, sdl_category_name(category));
    forward_library_log(level_of_sdl_priority(priority), target, message ? message : "");
}

}  // namespace

// The library's own level limit follows the most verbose level of the filter, so that it does not format
// messages that would be dropped anyway.
void install_sdl_log_forwarding(std::optional<Level> most_verbose) {
    SDL_LogPriority priority = SDL_LOG_PRIORITY_CRITICAL;
    if (most_verbose) {
        switch (*most_verbose) {
            case Level::Trace: priority = SDL_LOG_PRIORITY_VERBOSE; break;
            case Level::Debug: priority = SDL_LOG_PRIORITY_DEBUG; break;
            case Level::Info: priority = SDL_LOG_PRIORITY_INFO; break;
            case Level::Warn: priority = SDL_LOG_PRIORITY_WARN; break;
            case Level::Error: priority = SDL_LOG_PRIORITY_ERROR; break;
        }
    }
    SDL_LogSetAllPriority(priority);
    SDL_LogSetOutputFunction(sdl_log_output, nullptr);
}

bool suppress_panic_report() { return suppress_panic_report_flag; }
void set_suppress_panic_report(bool suppress) { suppress_panic_report_flag = suppress; }

std::string capture_backtrace() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    char** symbols = ::backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line = symbols ? symbols[i] : fmt::format("{}", frames[i]);
        // "binary(mangled+0x12) [0x...]": demangle the name between '(' and '+'.
        const auto open = line.find('(');
        const auto plus = line.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (status == 0 && demangled) line.replace(open + 1, plus - open - 1, demangled);
            std::free(demangled);
        }
        text += fmt::format("{:4}: {}\n", i, line);
    }
    std::free(symbols);
    return text;
}

void panic_hook(const PanicInfo& info) {
    if (suppress_panic_report_flag) return;
    const std::string backtrace = capture_backtrace();
    std::string panic = fmt::format("panicked at {}:{}:{}", info.location.file, info.location.line,
                                    info.location.column);
    if (info.message) {
        panic += ":\n";
        panic += *info.message;
    }
    if (enabled(Level::Error, panic_log_target)) {
        emit(Level::Error, panic_log_target,
             {{"message", std::string_view("Vantric panicked")},
              {"panic", std::string_view(panic)},
              {"backtrace", std::string_view(backtrace)}});
    }
    PanicHandler previous;
    {
        std::lock_guard lock(previous_handler_mutex());
        previous = previous_handler();
    }
    if (previous) previous(info);
}

void install_model_diagnostics_forwarding() {
    model::set_diagnostic_sink([](model::DiagnosticLevel level, std::string_view target, std::string_view message) {
        const Level mapped = level == model::DiagnosticLevel::Debug  ? Level::Debug
                             : level == model::DiagnosticLevel::Info ? Level::Info
                             : level == model::DiagnosticLevel::Warn ? Level::Warn
                                                                     : Level::Error;
        forward_library_log(mapped, target, message);
    });
}

void install_panic_hook() {
    PanicHandler taken = set_panic_handler(panic_hook);
    std::lock_guard lock(previous_handler_mutex());
    previous_handler() = std::move(taken);
}

void forward_library_log(Level level, std::string_view target, std::string_view text) {
    if (!enabled(level, target)) return;
    emit(level, target, {{"message", text}});
}

std::optional<LogWriterGuard> init_logging(Result<std::filesystem::path> log_directory, LoggingOptions options) {
    static std::atomic<bool> initialised{false};
    if (initialised.exchange(true)) invariant_failure("the logging subscriber is installed twice");

    std::optional<LogWriterGuard> guard;
    auto subscriber = std::make_shared<Subscriber>();
    if (!log_directory) {
        std::fputs("Failed to determine the diagnostic log directory\n", stderr);
    } else {
        DailyFileOptions file_options;
        file_options.directory = *log_directory;
        file_options.clock = options.clock;
        auto file = DailyFile::open(std::move(file_options));
        if (!file) {
            std::fprintf(stderr, "Failed to initialise diagnostic file logging: %s\n", file.error().chain().c_str());
        } else {
            auto started = start_log_writer(std::move(*file));
            guard.emplace(std::move(started.guard));
            subscriber->sink = std::move(started.sink);
            subscriber->filter = std::make_shared<const LogFilter>(filter_from_environment());
        }
    }
    // Without a log file the subscriber has no sink: every event is discarded.
    install_sdl_log_forwarding(subscriber->filter ? subscriber->filter->max_level() : std::nullopt);
    exchange_subscriber(std::move(subscriber));
    install_model_diagnostics_forwarding();
    install_panic_hook();
    return guard;
}

}  // namespace vantric::logging
