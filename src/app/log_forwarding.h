// Where the lines of the libraries below the app go once the log is started: the model's diagnostics become
// log events under their own targets, the model's user messages console lines in the calling thread's current
// activity, and SDL's log lines log events under "sdl2::<category>". The libraries cannot reach the log
// themselves; the app points them at it.
//
//     auto guard = logging::init_logging(config_dir(logs_entry));
//     install_log_forwarding();
//
// Called on the main thread before other threads start; a later call re-reads the log's level for SDL.
#pragma once

#include <string_view>

namespace vantric::app {

// SDL's lines keep the library's own target, with the category after it.
inline constexpr std::string_view sdl_log_target = "sdl2";

// The three below, in that order.
void install_log_forwarding();

void install_model_diagnostics_forwarding();
void install_user_message_forwarding();
// SDL's own limit follows the most verbose level the installed log writes.
void install_sdl_log_forwarding();

}  // namespace vantric::app
