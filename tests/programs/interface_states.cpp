// The program itself, with its App put into one interface state before the first frame: the window tests
// photograph what a user sees there. VANTRIC_INTERFACE_STATE names the state:
//   settings      the start screen dismissed, the settings page in the side bar over the empty scene
//   confirmation  the exit confirmation open
//   about         the About window open, as its menu entry opens it
//   create_triangulation  the Create Triangulation dialog open as its menu entry opens it
// Any other value (or none) starts the program as it is.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/config_dir.h"
#include "app/log_forwarding.h"
#include "app/run_application.h"
#include "logging/init_logging.h"

int main() {
    using vantric::app::App;
    std::optional<vantric::logging::LogWriterGuard> guard =
        vantric::logging::init_logging(vantric::app::config_dir(vantric::app::logs_entry));
    vantric::app::install_log_forwarding();
    const char* chosen = std::getenv("VANTRIC_INTERFACE_STATE");
    const std::string_view state = chosen ? chosen : "";
    const vantric::Status result = vantric::app::run_application([state](App& app) {
        if (state == "settings" || state == "confirmation") app.view.start_screen_dismissed = true;
        if (state == "confirmation") app.dialogs.exit_confirmation_open = true;
        if (state == "about") {
            app.view.start_screen_dismissed = true;
            app.dialogs.about_dialog_open = true;
        }
        if (state == "create_triangulation") {
            app.view.start_screen_dismissed = true;
            app.dialogs.create_triangulation.open = true;
            app.dialogs.create_triangulation.output_name = "Surface";
        }
    });
    guard.reset();
    if (!result) {
        const std::string text = "Error: " + result.error().detailed() + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    }
    return 0;
}
