/*
 * Routes SDL's log lines to one process-wide callback and can hand them back to the output SDL had
 * before. forward_sdl_log sets SDL's priority limit, then swaps the callback and the output
 * function; from then on SDL calls sdl_log_output, which translates each line and passes it on.
 */
#include "platform/window/sdl_log.h"

#include <SDL2/SDL_log.h>

#include <atomic>
#include <memory>

namespace vantric::platform::window {
namespace {

// Read by SDL's output function on any thread; replaced whole, so a line in flight keeps the callback it took.
std::atomic<std::shared_ptr<const SdlLogCallback>>& installed_callback() {
    // Built on first use and empty until a callback is stored.
    static std::atomic<std::shared_ptr<const SdlLogCallback>> callback;
    return callback;
}

SdlLogPriority priority_of(SDL_LogPriority priority) {
    switch (priority) {
        case SDL_LOG_PRIORITY_VERBOSE: return SdlLogPriority::Verbose;
        case SDL_LOG_PRIORITY_DEBUG: return SdlLogPriority::Debug;
        case SDL_LOG_PRIORITY_INFO: return SdlLogPriority::Info;
        case SDL_LOG_PRIORITY_WARN: return SdlLogPriority::Warn;
        case SDL_LOG_PRIORITY_ERROR: return SdlLogPriority::Error;
        // Takes critical lines and any value without a case above, so an unknown priority is
        // reported as the most severe.
        default: return SdlLogPriority::Critical;
    }
}

SDL_LogPriority sdl_priority(SdlLogPriority priority) {
    switch (priority) {
        case SdlLogPriority::Verbose: return SDL_LOG_PRIORITY_VERBOSE;
        case SdlLogPriority::Debug: return SDL_LOG_PRIORITY_DEBUG;
        case SdlLogPriority::Info: return SDL_LOG_PRIORITY_INFO;
        case SdlLogPriority::Warn: return SDL_LOG_PRIORITY_WARN;
        case SdlLogPriority::Error: return SDL_LOG_PRIORITY_ERROR;
        case SdlLogPriority::Critical: return SDL_LOG_PRIORITY_CRITICAL;
    }
    return SDL_LOG_PRIORITY_CRITICAL;
}

std::string_view category_name(int category) {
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

// The line only views SDL's message, so a callback that keeps the text must copy it.
void sdl_log_output(void*, int category, SDL_LogPriority priority, const char* message) {
    const auto callback = installed_callback().load();
    // A thread can still be in here while the callback is being removed; its line is dropped.
    if (!callback) return;
    (*callback)(SdlLogLine{priority_of(priority), category_name(category), message ? message : ""});
}

// SDL's own output function, kept once so that an empty callback can put it back.
struct DefaultOutput {
    SDL_LogOutputFunction function = nullptr;
    void* userdata = nullptr;
};

const DefaultOutput& default_output() {
    // Must first run before sdl_log_output is installed, or it would save that function as SDL's
    // own. Later calls return the saved pair.
    static const DefaultOutput output = [] {
        DefaultOutput original;
        SDL_LogGetOutputFunction(&original.function, &original.userdata);
        return original;
    }();
    return output;
}

}  // namespace

void forward_sdl_log(std::optional<SdlLogPriority> most_verbose, SdlLogCallback callback) {
    const DefaultOutput& original = default_output();
    // Applies to an empty callback too, so the restored output is limited as well. With Warn,
    // warnings, errors and critical lines pass and info is dropped.
    SDL_LogSetAllPriority(sdl_priority(most_verbose.value_or(SdlLogPriority::Critical)));
    if (!callback) {
        // An empty callback is kept as a null pointer, never as an empty function, so the null
        // check in sdl_log_output is enough before calling.
        installed_callback().store(nullptr);
        SDL_LogSetOutputFunction(original.function, original.userdata);
        return;
    }
    // Stored before the output function is switched, so the first line to arrive finds it.
    installed_callback().store(std::make_shared<const SdlLogCallback>(std::move(callback)));
    SDL_LogSetOutputFunction(sdl_log_output, nullptr);
}

}  // namespace vantric::platform::window
