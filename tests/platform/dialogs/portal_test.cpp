// The portal path against the fake portal on a private bus: the message layout, the request handle order,
// response codes, cancellation, a Response from another peer, falling back, and OpenURI.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "desktop_fakes.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/web_address.h"

namespace vantric::platform::dialogs {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::FakePortal;
using testing::FakePrograms;
using testing::PrivateBus;

// Waits for the worker and takes its result, which uses the pending up: a second poll would throw.
// A timeout is recorded as a failure and then turned into an Error, so the calling test still gets
// a value and stops at its own check.
template <typename T>
T finish(Pending<T>& pending) {
    EXPECT_TRUE(pending.wait_for(15s)) << "no result in time";
    auto result = pending.poll();
    if (!result) return T(Error("no result"));
    return std::move(*result);
}

// Compares the native bytes of the paths, so that odd characters such as a newline in a name are
// checked exactly.
std::vector<std::string> path_texts(const FileSelection& selection) {
    std::vector<std::string> texts;
    for (const auto& path : selection.paths) texts.push_back(path.native());
    return texts;
}

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before a bus is started, and the test body then does not
        // run. This is why the bus is an optional filled here and not a plain member.
        if (auto missing = testing::missing_bus_tools()) GTEST_SKIP() << "skipping the portal tests: " << *missing;
        bus_.emplace(dir_.path());
        ASSERT_TRUE(bus_->running());
    }

    // Replaces any portal still running, so references from an earlier call are dead afterwards.
    // The check inside is an EXPECT because a fatal ASSERT cannot be used in a function that
    // returns a value.
    FakePortal& start_portal(const json& scenario) {
        portal_.emplace(*bus_, dir_.path(), scenario);
        EXPECT_TRUE(portal_->running());
        return *portal_;
    }

    // Points the dialog code at the private bus and the fake programs instead of the real desktop.
    // The context only borrows the executor, so it must not be used after the fixture is gone.
    DialogContext context() const {
        DialogContext context;
        context.environment = testing::fallback_environment(programs_);
        context.environment.session_bus_address = bus_->address();
        context.executor = &executor_;
        return context;
    }

    json call_of(const std::string& kind) const { return nth_call(kind, 0); }

    // Needs a portal started beforehand, since the optional is dereferenced unchecked; the same
    // holds for nth_call.
    bool wait_for_calls(const std::string& kind, std::size_t count) const { return portal_->wait_for_calls(kind, count); }

    // The n-th call of that kind (from 0).
    json nth_call(const std::string& kind, std::size_t n) const {
        // Counts only calls of the wanted kind, because the increment is skipped when the kind
        // differs. With Get, OpenFile, OpenFile and n = 1, the first OpenFile compares 0 with 1
        // and raises the count, and the second one matches.
        std::size_t seen = 0;
        for (const json& call : portal_->calls())
            if (call.value("call", "") == kind && seen++ == n) return call;
        ADD_FAILURE() << "the portal saw no " << kind << " number " << n;
        return json::object();
    }

    // Declared first because the program folder and the bus live under its path; members are
    // destroyed in reverse order, so the directory goes last.
    testing::TempDir dir_;
    FakePrograms programs_{dir_.path() / "bin"};
    std::optional<PrivateBus> bus_;
    std::optional<FakePortal> portal_;
    // Last, so that its threads are cancelled and joined before the portal and the bus go.
    mutable testing::ThreadExecutor executor_;
};

TEST_F(PortalTest, OpenDialogMessageCarriesFiltersParentAndFolderFromVersionFour) {
    // The two versions sit on either side of the limit at which the starting folder is sent.
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        start_portal({{"version", version},
                      {"answers",
                       {{{"code", 0},
                         {"uris", {"file:///home/user/zt/a%20b.tif", "file://localhost/home/user/zt/c%7Cd%0A.tif"}}}}}});
        FileDialogOptions options;
        options.mode = FileDialogMode::OpenSeveral;
        options.filters = {{"GeoTIFF", {"tif", "tiff"}}, {"Project", {"omf"}}};
        options.current_folder = "/data/pit one";
        options.accept_label = "_Import";
        options.parent = ParentWindow::x11(0x1a2b);
        auto dialog = start_file_dialog(options, context());
        const FileDialogResult result = finish(dialog);
        ASSERT_TRUE(result) << result.error().chain();
        // Both an empty host and "localhost" count as this machine. Percent escapes are decoded to
        // raw bytes: %20 is a space, %7C a bar and %0A a real newline inside the file name.
        EXPECT_EQ(path_texts(*result), (std::vector<std::string>{"/home/user/zt/a b.tif", "/home/user/zt/c|d\n.tif"}));
        EXPECT_EQ(result->backend, DialogBackend::Portal);
        EXPECT_EQ(result->portal_response, 0u);

        // The portal's version is looked up first, since it decides below whether current_folder
        // may be sent.
        const json get = call_of("Get");
        EXPECT_EQ(get["interface"], "org.freedesktop.portal.FileChooser");
        const json call = call_of("OpenFile");
        // Two strings, the parent window and the title, then a dictionary from option names to
        // variants.
        EXPECT_EQ(call["message_signature"], "ssa{sv}");
        EXPECT_EQ(call["parent_window"], "x11:1a2b");
        // No title was set, so this is the default for choosing several files.
        EXPECT_EQ(call["title"], "Open Files");
        const json& o = call["options"];
        ASSERT_EQ(o["handle_token"]["sig"], "s");
        const std::string token = o["handle_token"]["value"];
        EXPECT_TRUE(token.starts_with("vantric_")) << token;
        // The handle can be worked out before the call is made, which lets the caller listen for
        // the Response in time. The sender's unique name loses its colon and its dots become
        // underscores: ":1.42" gives "1_42", followed by the token.
        const std::string sender = call["sender"];
        std::string sender_part = sender.substr(1);
        std::replace(sender_part.begin(), sender_part.end(), '.', '_');
        EXPECT_EQ(call["handle"], "/org/freedesktop/portal/desktop/request/" + sender_part + "/" + token);
        EXPECT_EQ(o["multiple"], (json{{"sig", "b"}, {"value", true}}));
        EXPECT_EQ(o["accept_label"], (json{{"sig", "s"}, {"value", "_Import"}}));
        // Each letter becomes a class of both cases so that "a.TIF" matches as well as "a.tif".
        // The 0 in front marks the entry as a glob pattern, not a MIME type.
        const json geotiff = {"GeoTIFF", {{0, "*.[tT][iI][fF]"}, {0, "*.[tT][iI][fF][fF]"}}};
        const json project = {"Project", {{0, "*.[oO][mM][fF]"}}};
        // The explicit json::array matters: nlohmann::json reads a braced list of pairs that each
        // start with a string as an object, and these two filters are just such pairs.
        EXPECT_EQ(o["filters"], (json{{"sig", "a(sa(us))"}, {"value", json::array({geotiff, project})}}));
        // Repeats the first filter in full, which makes it the one selected when the dialog opens.
        EXPECT_EQ(o["current_filter"], (json{{"sig", "(sa(us))"}, {"value", geotiff}}));
        EXPECT_FALSE(o.contains("current_name"));
        if (version >= 4) {
            // The folder travels as a byte array with a closing zero, not as a string, since a
            // path need not be UTF-8. The 13 characters here therefore make 14 values.
            std::vector<int> bytes;
            for (const char c : std::string("/data/pit one")) bytes.push_back(c);
            bytes.push_back(0);
            EXPECT_EQ(o["current_folder"], (json{{"sig", "ay"}, {"value", bytes}}));
        } else {
            EXPECT_FALSE(o.contains("current_folder")) << "version 3 portals drop it; it is not sent";
        }
        portal_.reset();
    }
}

TEST_F(PortalTest, SaveDialogMessageCarriesNameAndFolderAsData) {
    start_portal({{"answers", {{{"code", 0}, {"uris", {"file:///data/out/-rf%20x.omf"}}}}}});
    FileDialogOptions options;
    options.mode = FileDialogMode::Save;
    options.filters = {{"Project", {"omf"}}};
    options.current_name = "-rf \"q\" 'x'\nline/../x.omf";
    options.current_folder = "/data/out";
    options.title = "Export \xE9";  // not UTF-8: libdbus would abort the process on it
    auto dialog = start_file_dialog(options, context());
    const FileDialogResult result = finish(dialog);
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(path_texts(*result), std::vector<std::string>{"/data/out/-rf x.omf"});

    const json call = call_of("SaveFile");
    EXPECT_EQ(call["message_signature"], "ssa{sv}");
    // Without a parent the argument is still sent, as an empty string, because the signature is
    // fixed.
    EXPECT_EQ(call["parent_window"], "");
    // The single byte E9 is replaced by U+FFFD, which takes three bytes in UTF-8.
    EXPECT_EQ(call["title"], "Export \xEF\xBF\xBD");
    const json& o = call["options"];
    // Only the slashes are changed, so "line/../x.omf" becomes "line_.._x.omf" and the suggested
    // name cannot point into another folder. Quotes, the newline and the leading dash pass through
    // as plain data.
    EXPECT_EQ(o["current_name"], (json{{"sig", "s"}, {"value", "-rf \"q\" 'x'\nline_.._x.omf"}}));
    EXPECT_EQ(o["current_folder"]["sig"], "ay");
    EXPECT_EQ(o["current_folder"]["value"].back(), 0);
    EXPECT_FALSE(o.contains("multiple"));
}

TEST_F(PortalTest, ResponseIsCaughtWhateverItsTimingAndHandle) {
    struct Case {
        const char* what;
        json answer;
    };
    const Case cases[] = {
        {"broadcast before the reply on the predicted path", {{"before_reply", true}, {"unicast", false}}},
        {"sent before the reply on a different handle", {{"before_reply", true}, {"collide", true}}},
        {"after the reply on a different handle", {{"collide", true}, {"delay_ms", 50}}},
    };
    // One portal serves all cases and uses up one answer per dialog, so the answers must be in the
    // order of the cases for the index below to find the matching call.
    json answers = json::array();
    for (const Case& c : cases) {
        json answer = c.answer;
        answer["code"] = 0;
        answer["uris"] = {"file:///data/a.omf"};
        answers.push_back(answer);
    }
    start_portal({{"answers", answers}});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        auto dialog = start_file_dialog(FileDialogOptions{}, context());
        const FileDialogResult result = finish(dialog);
        ASSERT_TRUE(result) << result.error().chain();
        EXPECT_EQ(path_texts(*result), std::vector<std::string>{"/data/a.omf"});
        const json call = nth_call("OpenFile", i);
        const std::string token = call["options"]["handle_token"]["value"];
        // A colliding answer gets a handle other than the predicted one, so only the remaining
        // case ends in the token. The caller has to accept the handle from the reply as well as
        // its own guess.
        EXPECT_EQ(std::string(call["handle"]).ends_with(token), !cases[i].answer.value("collide", false));
    }
}

TEST_F(PortalTest, ResponseCodesAndUnusableAnswers) {
    struct Case {
        int code;
        std::vector<std::string> uris;
        bool error;
        // Checked only for cases without an error, so its value in the failing ones has no effect.
        std::uint32_t response;
    };
    const Case cases[] = {
        {1, {}, false, 1},                                // Cancel
        {2, {}, false, 2},                                // Escape or closing the window
        {0, {}, false, 0},                                // accepted with nothing chosen
        {0, {"https://example.com/a.omf"}, true, 0},      // not a local file
        {0, {"file://elsewhere/a.omf"}, true, 0},         // a file on another host
        {0, {"file:///a.omf", "file:///b%2"}, true, 0},   // one broken URI spoils the answer
    };
    json answers = json::array();
    for (const Case& c : cases) answers.push_back({{"code", c.code}, {"uris", c.uris}});
    start_portal({{"answers", answers}});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << (c.uris.empty() ? "" : c.uris.back()));
        auto dialog = start_file_dialog(FileDialogOptions{}, context());
        const FileDialogResult result = finish(dialog);
        if (c.error) {
            ASSERT_FALSE(result);
            // Such answers fail as a whole; the valid "/a.omf" in the last case is not returned on
            // its own.
            EXPECT_NE(result.error().chain().find("unusable file"), std::string::npos) << result.error().chain();
        } else {
            ASSERT_TRUE(result) << result.error().chain();
            // Cancelling, closing the window and accepting nothing are all successes without a
            // path. The response code tells them apart, and cancelled_by_app stays false because
            // the user ended the dialog, not the program.
            EXPECT_FALSE(result->chosen());
            EXPECT_EQ(result->portal_response, c.response);
            EXPECT_FALSE(result->cancelled_by_app);
        }
    }
}

TEST_F(PortalTest, CancellingClosesTheRequestFromTheSameConnection) {
    // A held answer leaves the request open, so nothing but the cancellation can end it. There is
    // one for each round of the loop.
    start_portal({{"answers", {{{"hold", true}}, {{"hold", true}}}}});
    for (const bool drop_handle : {false, true}) {
        SCOPED_TRACE(drop_handle ? "handle dropped" : "cancel()");
        // Both rounds use the same portal and its calls add up, so the second round waits for two
        // calls and reads the one at index 1.
        const std::size_t n = drop_handle ? 1 : 0;
        std::optional<PendingFileDialog> dialog = start_file_dialog(FileDialogOptions{}, context());
        // The cancellation has to come after the portal has seen the call; before that there would
        // be no open request to close.
        ASSERT_TRUE(wait_for_calls("OpenFile", n + 1)) << "the dialog did not open";
        const json call = nth_call("OpenFile", n);
        ASSERT_TRUE(call.contains("handle"));
        if (drop_handle) {
            // Destroying the handle must cancel just like cancel() does, but leaves no result to
            // look at, so only the Close call can be checked.
            dialog.reset();
        } else {
            dialog->cancel();
            const FileDialogResult result = finish(*dialog);
            ASSERT_TRUE(result) << result.error().chain();
            // Cancelling from the program is reported as a success with this flag, not as an
            // Error.
            EXPECT_TRUE(result->cancelled_by_app);
            EXPECT_FALSE(result->chosen());
        }
        ASSERT_TRUE(wait_for_calls("Close", n + 1)) << "the request was not closed";
        const json close = nth_call("Close", n);
        EXPECT_EQ(close["path"], call["handle"]);
        // The request belongs to the bus connection that made it, so a Close sent over a second
        // connection would not do.
        EXPECT_EQ(close["sender"], call["sender"]);
    }
}

TEST_F(PortalTest, ResponseFromAnotherPeerIsIgnored) {
    start_portal({{"answers",
                   {{{"code", 0}, {"uris", {"file:///data/real.omf"}}, {"forge", {"file:///etc/passwd"}}, {"delay_ms", 300}}}}});
    // The genuine answer is held back for 300 ms, which gives the forged signal time to arrive
    // first; a caller that did not check the sender would return its path.
    auto dialog = start_file_dialog(FileDialogOptions{}, context());
    const FileDialogResult result = finish(dialog);
    ASSERT_TRUE(result) << result.error().chain();
    EXPECT_EQ(path_texts(*result), std::vector<std::string>{"/data/real.omf"});
    // Without this check the test would also pass if no forged signal had been sent at all.
    EXPECT_TRUE(portal_->wait_for_call("Forged", 1s)) << "the forged signal was never sent";
}

TEST_F(PortalTest, MissingPortalFallsBackButARefusalIsFinal) {
    struct Case {
        const char* what;
        std::optional<json> scenario;  // none: no portal on the bus at all
        bool falls_back;
        const char* reason;
    };
    const Case cases[] = {
        {"portal without a file chooser", json{{"file_chooser", false}}, true, "UnknownMethod"},
        {"no portal on the bus", std::nullopt, true, "ServiceUnknown"},
        {"portal refuses the call", json{{"answers", {{{"error", "org.freedesktop.portal.Error.InvalidArgument"}}}}}, false,
         "InvalidArgument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake program records its arguments in this file. The first two cases do run zenity,
        // so a leftover record would make the last case look as if a second dialog had opened.
        std::filesystem::remove(programs_.folder() / "zenity.argv");
        programs_.install("zenity", "/data/picked.omf\n", 0);
        if (c.scenario) start_portal(*c.scenario);
        auto dialog = start_file_dialog(FileDialogOptions{}, context());
        const FileDialogResult result = finish(dialog);
        if (c.falls_back) {
            ASSERT_TRUE(result) << result.error().chain();
            EXPECT_EQ(result->backend, DialogBackend::Zenity);
            EXPECT_EQ(path_texts(*result), std::vector<std::string>{"/data/picked.omf"});
            // Has to be fatal, since front() on an empty list is undefined.
            ASSERT_FALSE(result->skipped_backends.empty());
            EXPECT_NE(result->skipped_backends.front().find(c.reason), std::string::npos) << result->skipped_backends.front();
        } else {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().chain().find(c.reason), std::string::npos) << result.error().chain();
            EXPECT_FALSE(programs_.arguments("zenity")) << "a refused request must not open a second dialog";
        }
        // The next case may have no scenario and start no portal, so the old one must be gone from
        // the bus by then.
        portal_.reset();
    }
}

TEST_F(PortalTest, LosingTheBusWhileTheDialogIsOpenIsAnError) {
    start_portal({{"answers", {{{"hold", true}}}}});
    auto dialog = start_file_dialog(FileDialogOptions{}, context());
    // Makes sure that the bus is lost while a request is open and not during the connection, where
    // another path would be taken.
    ASSERT_TRUE(portal_->wait_for_call("OpenFile"));
    bus_->stop();
    const FileDialogResult result = finish(dialog);
    ASSERT_FALSE(result);
    // The loss is reported as an error of its own, so that it is not mistaken for a dismissal by
    // the user.
    EXPECT_NE(result.error().chain().find("lost"), std::string::npos) << result.error().chain();
}

TEST_F(PortalTest, WebAddressThroughThePortalOrXdgOpen) {
    const std::string address = "https://vantric.example/downloads/";
    // One portal answers the first three in turn.
    const json shared = {{"answers", {{{"code", 0}}, {{"code", 2}}, {{"error", "org.freedesktop.portal.Error.NotAllowed"}}}}};
    struct Case {
        const char* what;
        json scenario;
        bool ok;
        // Empty where the opening fails, and read through the pointer only when ok is set.
        std::optional<WebOpener> opener;
        bool opened;
    };
    const Case cases[] = {
        {"opened by the portal", shared, true, WebOpener::Portal, true},
        {"chooser dismissed", shared, true, WebOpener::Portal, false},
        {"locked down", shared, false, std::nullopt, false},
        {"no application chooser", {{"open_uri", false}}, true, WebOpener::XdgOpen, true},
    };
    // Index of the next OpenURI call in the current portal's list. It runs 0, 1, 2 over the shared
    // portal and starts again at 0 for the last case.
    std::size_t open_uri_calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(programs_.folder() / "xdg-open.argv");
        programs_.install("xdg-open", "", 0);
        // Scenarios are compared by value. The first case starts the shared portal, the next two
        // keep it so that they get its second and third answers, and the last one differs and
        // replaces it.
        if (!portal_ || c.scenario != cases[0].scenario) {
            portal_.reset();
            start_portal(c.scenario);
            open_uri_calls = 0;
        }
        auto opening = open_web_address(address, ParentWindow::x11(0x42), context());
        const WebAddressResult result = finish(opening);
        // Expected in the last case too: the portal is asked first, and xdg-open follows only once
        // that call has failed.
        const json call = nth_call("OpenURI", open_uri_calls++);
        EXPECT_EQ(call["uri"], address);
        EXPECT_EQ(call["parent_window"], "x11:42");
        EXPECT_EQ(call["message_signature"], "ssa{sv}");
        EXPECT_EQ(call["options"]["handle_token"]["sig"], "s");
        ASSERT_EQ(bool(result), c.ok) << (result ? "" : result.error().chain());
        if (c.ok) {
            EXPECT_EQ(result->opener, *c.opener);
            // A dismissed chooser is a success that opened nothing, so it must not lead to a
            // second attempt by another opener.
            EXPECT_EQ(result->opened, c.opened);
        }
        const auto xdg_args = programs_.arguments("xdg-open");
        // An empty optional is unequal to every value, so the locked-down case takes the other
        // branch: a refusal by the portal must not start xdg-open either.
        if (c.opener == WebOpener::XdgOpen) {
            ASSERT_TRUE(xdg_args);
            EXPECT_EQ(*xdg_args, std::vector<std::string>{address});
        } else {
            EXPECT_FALSE(xdg_args) << "xdg-open must not run after the portal answered";
        }
    }
}

TEST_F(PortalTest, TheExecutorsCancelEndsAWebAddressOpeningButNotWhatItLaunched) {
    const std::string address = "https://vantric.example/downloads/";
    // Through the portal: the open request is closed. Through xdg-open: the wait ends, the program runs on.
    for (const bool through_portal : {true, false}) {
        SCOPED_TRACE(through_portal ? "portal" : "xdg-open");
        portal_.reset();
        if (through_portal) {
            start_portal({{"answers", {{{"hold", true}}}}});
        } else {
            start_portal({{"open_uri", false}});
            // The last argument keeps the fake program running, so that there is still a wait to
            // cancel.
            programs_.install("xdg-open", "", 0, true);
        }
        // An executor of its own keeps the list of job names to this one opening. It is declared
        // before the pending result and so outlives it.
        testing::ThreadExecutor executor;
        DialogContext with_executor = context();
        with_executor.executor = &executor;
        auto opening = open_web_address(address, ParentWindow::x11(0x42), std::move(with_executor));
        std::optional<int> held;
        if (through_portal) {
            ASSERT_TRUE(wait_for_calls("OpenURI", 1)) << "the portal was not asked";
        } else {
            held = programs_.held_child("xdg-open", 10s);
            ASSERT_TRUE(held) << "xdg-open did not start";
        }
        // If the opening had already ended, the cancellation below would prove nothing.
        EXPECT_FALSE(opening.finished());
        executor.cancel_all();
        const WebAddressResult result = finish(opening);
        // Cancelling through the executor yields an Error here, unlike cancel() on a file dialog,
        // which yields a flagged success.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().chain(), "The opening of " + address + " was cancelled");
        EXPECT_EQ(executor.names(), std::vector<std::string>{"web-address"});
        if (through_portal) {
            ASSERT_TRUE(wait_for_calls("Close", 1)) << "the request was not closed";
            EXPECT_EQ(nth_call("Close", 0)["path"], nth_call("OpenURI", 0)["handle"]);
        } else {
            // The program is meant to survive the cancellation, so the test has to end it itself
            // afterwards.
            EXPECT_FALSE(testing::process_ended(*held)) << "what xdg-open started must run on";
            ::kill(*held, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace vantric::platform::dialogs
