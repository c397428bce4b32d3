/*
 * Requests to open a web page go through app.jobs.web_address_launcher and wait in
 * app.jobs.web_addresses until poll_web_addresses finds their result. A poll drops finished
 * entries, logs a warning for a failed one, and also opens the page left in
 * app.frame.web_address_request. Two tests put in a launcher that records addresses; the refusal
 * test keeps the App's own.
 */
#include "app/web_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "logging/log_capture.h"

namespace vantric::app {
namespace {

using platform::dialogs::PendingWebAddress;
using platform::dialogs::WebAddressOutcome;
using platform::dialogs::WebAddressResult;

TEST(WebAddresses, OpeningsGoThroughTheLauncherAndFailuresBecomeOneWarning) {
    vantric::testing::LogCapture capture("warn");
    App app;
    std::vector<std::string> asked;
    // Kept here so that the test decides when each opening ends; the sender at index i belongs to
    // the address at index i in asked.
    std::vector<OneShotSender<WebAddressResult>> senders;
    app.jobs.web_address_launcher = [&](std::string_view address) {
        asked.emplace_back(address);
        auto [sender, receiver] = make_one_shot_channel<WebAddressResult>();
        senders.push_back(std::move(sender));
        return PendingWebAddress(std::move(receiver), nullptr);
    };

    open_web_address(app, "https://vantric.example/");
    open_web_address(app, "https://www.gnu.org/licenses/gpl-3.0.html");
    EXPECT_EQ(asked, (std::vector<std::string>{"https://vantric.example/", "https://www.gnu.org/licenses/gpl-3.0.html"}));
    ASSERT_EQ(app.jobs.web_addresses.size(), 2u);

    // Still running: nothing happens.
    poll_web_addresses(app);
    EXPECT_EQ(app.jobs.web_addresses.size(), 2u);

    senders[0].send(WebAddressOutcome{});
    senders[1].send(WebAddressResult(Error("no browser answered")));
    poll_web_addresses(app);
    EXPECT_TRUE(app.jobs.web_addresses.empty());
    EXPECT_TRUE(capture.lines_containing("Could not open https://vantric.example/").empty());
    EXPECT_EQ(capture.lines_containing("Could not open https://www.gnu.org/licenses/gpl-3.0.html: no browser answered").size(),
              1u);
}

TEST(WebAddresses, ThePageTheInterfaceAskedForOpensOnceAtTheNextPoll) {
    App app;
    std::vector<std::string> asked;
    app.jobs.web_address_launcher = [&](std::string_view address) {
        asked.emplace_back(address);
        return PendingWebAddress();
    };
    app.frame.web_address_request = "https://vantric.example/downloads/";
    poll_web_addresses(app);
    // The second poll shows that the first one took the request; if it stayed set, asked would
    // hold the address twice.
    poll_web_addresses(app);
    EXPECT_EQ(asked, std::vector<std::string>{"https://vantric.example/downloads/"});
    EXPECT_FALSE(app.frame.web_address_request);
}

TEST(WebAddresses, AnAddressThatIsNoWebPageIsRefusedWithoutStartingAnything) {
    vantric::testing::LogCapture capture("warn");
    App app;
    open_web_address(app, "file:///etc/passwd");
    ASSERT_EQ(app.jobs.web_addresses.size(), 1u);
    // The refusal comes back through a pending entry like any other result, so it must have
    // arrived before the single poll below can report it.
    ASSERT_TRUE(app.jobs.web_addresses.front().pending.wait_for(std::chrono::seconds(5)));
    poll_web_addresses(app);
    EXPECT_TRUE(app.jobs.web_addresses.empty());
    EXPECT_EQ(capture.lines_containing("Could not open file:///etc/passwd").size(), 1u);
}

}  // namespace
}  // namespace vantric::app
