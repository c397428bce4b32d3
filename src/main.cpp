#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "app/config_dir.h"
#include "app/log_forwarding.h"
#include "app/run_application.h"
#include "common/error.h"
#include "logging/init_logging.h"

int main() {
    std::optional<vantric::logging::LogWriterGuard> guard =
        vantric::logging::init_logging(vantric::app::config_dir(vantric::app::logs_entry));
    vantric::app::install_log_forwarding();

    vantric::Status result;
    try {
        result = vantric::app::run_application();
    } catch (...) {
        // The panic report is already queued: stop the writer so that it reaches the file, then let the
        // failure end the process.
        guard.reset();
        throw;
    }
    guard.reset();

    if (!result) {
        const std::string text = "Error: " + result.error().detailed() + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    }
    return 0;
}
