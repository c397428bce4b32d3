// The panic handler runs for every invariant failure except on a thread that suppresses its reports.
#include "common/panic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/error.h"

namespace vantric {
namespace {

TEST(PanicReport, SuppressionSkipsTheHandlerOnThisThreadOnly) {
    std::atomic<int> reports{0};
    PanicHandler original = set_panic_handler([&](const PanicInfo&) { ++reports; });
    EXPECT_THROW(invariant_failure("reported"), InvariantFailure);
    EXPECT_EQ(reports.load(), 1);
    {
        PanicReportSuppression quiet;
        EXPECT_TRUE(suppress_panic_report());
        EXPECT_THROW(invariant_failure("hidden"), InvariantFailure);  // still thrown, only not reported
        std::thread other([] {
            EXPECT_FALSE(suppress_panic_report());
            EXPECT_THROW(invariant_failure("from another thread"), InvariantFailure);
        });
        other.join();
    }
    EXPECT_FALSE(suppress_panic_report());
    EXPECT_EQ(reports.load(), 2);
    set_panic_handler(std::move(original));
}

}  // namespace
}  // namespace vantric
