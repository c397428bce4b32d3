// Waiting for background jobs in the shell tests: wait on the workers and poll the completions, as the
// frames do, instead of sleeping in a loop.
#pragma once

#include <chrono>

#include "app/app_state.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"

namespace vantric::app::test {

// True once no completion is left; false when `timeout` ran out first.
inline bool finish_job_completions(App& app, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!app.jobs.completions.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !jobs::job_runner().wait_until_idle(left)) return false;
        jobs::poll_job_completions(app);
    }
    return true;
}

}  // namespace vantric::app::test
