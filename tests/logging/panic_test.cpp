/*
 * Provokes panics and checks both ways they are reported: as an event in the captured log and as a
 * call to the handler that was there before the hook. Suppression stops both, while a filter stops
 * only the event. Each test starts the capture first and then places a counting handler beneath
 * the hook.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

#include "common/error.h"
#include "common/panic.h"
#include "logging/init_logging.h"
#include "logging/log_capture.h"

namespace vantric::logging {
namespace {

// Installs the panic hook in front of a recording handler for one test, then puts the old handler back.
class PanicHookScope {
public:
    PanicHookScope() {
        // The counter must be in place before the hook is installed, because the hook passes
        // panics on to the handler it finds at that moment.
        original_ = set_panic_handler([this](const PanicInfo&) { ++forwarded; });
        install_panic_hook();
    }
    // Restoring the original handler takes out the hook and the counter together. The counter
    // points to this object and must not be called after it is gone.
    ~PanicHookScope() { set_panic_handler(std::move(original_)); }
    // Atomic because a panic on another thread is counted here too.
    std::atomic<int> forwarded{0};

private:
    PanicHandler original_;
};

std::vector<nlohmann::json> panic_events(const vantric::testing::LogCapture& capture) {
    std::vector<nlohmann::json> events;
    // The quotes are part of the search, so a longer target that merely begins with this name does
    // not match.
    for (const auto& line : capture.lines_containing("\"vantric::panic\"")) events.push_back(nlohmann::json::parse(line));
    return events;
}

TEST(PanicHook, LogsTheLocationMessageAndBacktraceThenCallsThePreviousHandler) {
    vantric::testing::LogCapture capture("info");
    PanicHookScope hook;
    // The expected location is the statement on the very next line, so nothing may be put between
    // the two.
    const int line = __LINE__ + 1;
    EXPECT_THROW(invariant_failure("layer {} is missing", 7), InvariantFailure);

    const auto events = panic_events(capture);
    ASSERT_EQ(events.size(), 1u);
    const auto& event = events[0];
    EXPECT_EQ(event["level"], "ERROR");
    EXPECT_EQ(event["fields"]["message"], "Vantric panicked");
    const std::string panic = event["fields"]["panic"];
    EXPECT_TRUE(panic.starts_with("panicked at ")) << panic;
    EXPECT_NE(panic.find("panic_test.cpp:" + std::to_string(line) + ":"), std::string::npos) << panic;
    EXPECT_TRUE(panic.ends_with(":\nlayer 7 is missing")) << panic;
    const std::string backtrace = event["fields"]["backtrace"];
    EXPECT_NE(backtrace.find('\n'), std::string::npos);
    EXPECT_EQ(hook.forwarded.load(), 1);
}

TEST(PanicHook, APanicWithoutTextGivesTheLocationOnly) {
    vantric::testing::LogCapture capture("info");
    PanicHookScope hook;
    report_panic(PanicInfo{{"src/model/spatial.cpp", 12, 5}, std::nullopt});
    const auto events = panic_events(capture);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["fields"]["panic"], "panicked at src/model/spatial.cpp:12:5");
}

TEST(PanicHook, SuppressionHidesOnlyThisThreadsPanics) {
    vantric::testing::LogCapture capture("info");
    PanicHookScope hook;
    std::thread other;
    {
        PanicReportSuppression suppressed;
        // Another thread panics while this one suppresses its own reports.
        other = std::thread([] { EXPECT_THROW(invariant_failure("reported"), InvariantFailure); });
        EXPECT_THROW(invariant_failure("hidden"), InvariantFailure);
        // Joined inside the scope, so that the other thread's panic surely happens while this
        // thread's suppression is in force.
        other.join();
    }
    EXPECT_FALSE(suppress_panic_report());
    const auto events = panic_events(capture);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::string(events[0]["fields"]["panic"]).ends_with("\nreported"));
    // The suppressed panic also skipped the previous handler (nothing on standard error).
    EXPECT_EQ(hook.forwarded.load(), 1);
}

TEST(PanicHook, AFilterThatExcludesThePanicTargetDropsTheReport) {
    vantric::testing::LogCapture capture("Vantric::app=debug");
    PanicHookScope hook;
    EXPECT_THROW(invariant_failure("filtered"), InvariantFailure);
    EXPECT_TRUE(panic_events(capture).empty());
    EXPECT_EQ(hook.forwarded.load(), 1);
}

}  // namespace
}  // namespace vantric::logging
