#include "app/run_application.h"

#include "app/app_state.h"

namespace vantric::app {

Status run_application() {
    // The window and its event loop join here; until then the App is built and released at once.
    App app = new_app();
    (void)app;
    return {};
}

}  // namespace vantric::app
