/*
 * Hands messages to the logger the way an outside library would and checks that the installed
 * filter decides which become JSON lines, and which most verbose level is reported back. Both
 * answers depend on the subscriber installed at that moment, so each test sets up its own and puts
 * the earlier one back.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "logging/init_logging.h"
#include "logging/log_capture.h"

namespace vantric::logging {
namespace {

TEST(LibraryForwarding, LibraryMessagesBecomeEventsUnderTheirOwnTarget) {
    vantric::testing::LogCapture capture("info");
    forward_library_log(Level::Error, vulkan_validation_log_target, "VUID-vkCmdDraw-None-02699");
    forward_library_log(Level::Debug, vulkan_validation_log_target, "below the filter");
    ASSERT_EQ(capture.lines().size(), 1u);
    const auto validation = nlohmann::json::parse(capture.lines().back());
    EXPECT_EQ(validation["target"], "vulkan::validation");
    EXPECT_EQ(validation["level"], "ERROR");
    EXPECT_EQ(validation["fields"]["message"], "VUID-vkCmdDraw-None-02699");
}

TEST(LibraryForwarding, TheMostVerboseLevelFollowsTheInstalledFilter) {
    struct Case {
        const char* filter;
        std::optional<Level> most_verbose;
    };
    // The second filter asks for warn on one target and debug on another; the more verbose of the
    // two is the answer, although it holds for sdl2 alone.
    const Case cases[] = {{"info", Level::Info}, {"Vantric::model=warn,sdl2=debug", Level::Debug}, {"error", Level::Error},
                          {"trace", Level::Trace}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        vantric::testing::LogCapture capture(c.filter);
        EXPECT_EQ(most_verbose_level(), c.most_verbose);
    }
    auto previous = exchange_subscriber(nullptr);
    EXPECT_EQ(most_verbose_level(), std::nullopt);  // nothing is written without a subscriber
    exchange_subscriber(std::move(previous));
}

}  // namespace
}  // namespace vantric::logging
