/*
 * Starts the opening of web pages and collects the results later. Each opening is kept in
 * `app.jobs.web_addresses` until a poll finds it finished or invalid. Failures are logged as
 * warnings; successes are removed silently.
 */
#include "app/web_addresses.h"

#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/jobs/job_runner.h"
#include "logging/activity.h"

namespace vantric::app {
namespace {

constexpr std::string_view web_log_target = "Vantric::app::web_addresses";

}  // namespace

void open_web_address(App& app, std::string_view address) {
    OpeningWebAddress opening;
    // Copied because the opening outlives this call, while the view's text may not; the failure
    // message needs it.
    opening.address = std::string(address);
    if (app.jobs.web_address_launcher) {
        opening.pending = app.jobs.web_address_launcher(address);
    } else {
        platform::dialogs::DialogContext context;
        context.executor = &jobs::job_runner();
        if (auto window = app.view.window) {
            // The callback holds its own copy of the window handle and asks for a redraw; without
            // a window no wake is set.
            context.wake = [window] { window->request_redraw(); };
        }
        opening.pending = platform::dialogs::open_web_address(address, {}, std::move(context));
    }
    app.jobs.web_addresses.push_back(std::move(opening));
}

void poll_web_addresses(App& app) {
    // A page the previous frame's interface asked for.
    if (auto request = std::exchange(app.frame.web_address_request, std::nullopt)) open_web_address(app, *request);

    auto& openings = app.jobs.web_addresses;
    for (auto it = openings.begin(); it != openings.end();) {
        if (!it->pending.valid()) {
            it = openings.erase(it);
            continue;
        }
        auto result = it->pending.poll();
        // An empty result means still running, so the entry is kept. Only then is the inner value
        // tested for failure.
        if (!result) {
            ++it;
            continue;
        }
        if (!*result) {
            logging::log_user_message(logging::MessageLevel::Warning, web_log_target, "Could not open {}: {}",
                                      it->address, result->error().chain());
        }
        it = openings.erase(it);
    }
}

}  // namespace vantric::app
