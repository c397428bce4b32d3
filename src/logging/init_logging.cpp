#include "logging/init_logging.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "logging/log_filter.h"

namespace vantric::logging {
namespace {

std::mutex& previous_handler_mutex() {
    static std::mutex mutex;
    return mutex;
}

PanicHandler& previous_handler() {
    static PanicHandler handler;
    return handler;
}

}  // namespace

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
    exchange_subscriber(std::move(subscriber));
    install_panic_hook();
    return guard;
}

}  // namespace vantric::logging
