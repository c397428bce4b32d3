#include "logging/init_logging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "common/error.h"

namespace vantric::logging {
namespace {

// The set-up runs once per process, so it is tried in a child process of its own.
TEST(InitLoggingDeathTest, WithoutAConfigurationDirectoryOneLineGoesToStandardErrorAndNothingIsLogged) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Without a log file the filter is never built, so this invalid item is never reported.
            ::setenv("VANTRIC_LOG", "Vantric::app=loud", 1);
            auto guard = init_logging(fail("no platform config directory"));
            const bool silent = !guard && !enabled(Level::Error, "Vantric::app") && !enabled(Level::Error, panic_log_target);
            info("Vantric::app", "discarded");
            std::fflush(stderr);
            ::_exit(silent ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^Failed to determine the diagnostic log directory\n$");
}

}  // namespace
}  // namespace vantric::logging
