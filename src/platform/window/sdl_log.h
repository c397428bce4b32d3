// The window system's own log output, SDL's log lines, handed to a callback of the program's, so that they
// land in the program's log. The layer knows nothing of that log: each line comes with SDL's priority and the
// name of its category.
//
//     forward_sdl_log(SdlLogPriority::Info, [](const SdlLogLine& line) { /* log it */ });
//
// Any thread: SDL calls the callback on the thread that logged. Installing works before SDL is initialised.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vantric::platform::window {

// SDL's priorities, least severe first.
enum class SdlLogPriority : std::uint8_t { Verbose, Debug, Info, Warn, Error, Critical };

struct SdlLogLine {
    SdlLogPriority priority = SdlLogPriority::Info;
    // "application", "error", "assert", "system", "audio", "video", "render", "input", "test", or "custom".
    std::string_view category;
    std::string_view text;
};

using SdlLogCallback = std::function<void(const SdlLogLine& line)>;

// Sends every SDL log line of `most_verbose` or more severe to the callback, and sets SDL's own limit of every
// category there, so that SDL does not even format what would be dropped; without a level only critical lines
// pass. An empty callback puts SDL's own output (standard error) back. A later call replaces an earlier one.
void forward_sdl_log(std::optional<SdlLogPriority> most_verbose, SdlLogCallback callback);

}  // namespace vantric::platform::window
