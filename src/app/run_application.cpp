#include "app/run_application.h"

#include "app/app_state.h"
#include "app/environment_report.h"
#include "app/jobs/job_runner.h"
#include "app/window_handler.h"
#include "logging/log.h"
#include "platform/window/window.h"

namespace vantric::app {

Status run_application(const std::function<void(App&)>& prepare) {
    auto loop = platform::window::EventLoop::create({application_id});
    if (!loop) return std::unexpected(std::move(loop.error()));
    record_startup_activity(process_environment());
    Status ended;
    {
        // The loop goes first, then the App, so that the App is torn down after the display connection.
        std::optional<App> app(new_app());
        if (prepare) prepare(*app);
        {
            AppEventHandler handler(*app);
            ended = loop->run(handler);
        }
        // Every background thread ends here, cancelled and joined, while the window and the App they may
        // still refer to are alive; nothing of the program runs on after this but this thread and the log.
        (void)jobs::job_runner().shutdown();
        platform::window::EventLoop released = std::move(*loop);
        { [[maybe_unused]] auto gone = std::move(released); }
        app.reset();
    }
    if (ended) logging::info("Vantric::app", "Vantric shut down cleanly");
    return ended;
}

}  // namespace vantric::app
