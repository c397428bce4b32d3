#include "platform/dialogs/web_address.h"

#include <exception>
#include <thread>

#include "platform/dialogs/addresses.h"
#include "platform/dialogs/detail/child_process.h"
#include "platform/dialogs/detail/pending_result.h"
#include "platform/dialogs/detail/portal_requests.h"

namespace vantric::platform::dialogs {

using namespace detail;

namespace {

// The application chooser may wait for the user; after this the outcome is no longer waited for (the
// portal still opens the address if the user picks an application later).
constexpr std::chrono::minutes kPortalAnswerLimit{2};
// How long xdg-open may take before it counts as launched: without a detected desktop it runs the browser
// in the foreground and only ends when the browser does.
constexpr std::chrono::seconds kXdgOpenLimit{10};

struct PortalTry {
    bool unavailable = false;
    std::string reason;
    WebAddressResult result = WebAddressOutcome{};
};

PortalTry try_portal(const std::string& address, const ParentWindow& parent, const DialogEnvironment& environment,
                     const CancelSignal& never) {
    PortalTry attempt;
    auto connected = portal::Bus::connect(environment.session_bus_address);
    if (!connected) {
        attempt.unavailable = true;
        attempt.reason = connected.failure.describe();
        return attempt;
    }
    portal::RequestEnd end = portal::run_request(
        **connected.value,
        [&](const std::string& token) { return portal::open_uri_call(parent, address, token); },
        kPortalAnswerLimit, never);
    if (end.kind == portal::RequestEnd::Kind::Responded) {
        WebAddressOutcome outcome;
        outcome.opener = WebOpener::Portal;
        outcome.portal_response = end.response.code;
        outcome.opened = end.response.code == 0;
        attempt.result = outcome;
        return attempt;
    }
    if (end.handle.empty() && end.failure.means_unavailable()) {
        attempt.unavailable = true;
        attempt.reason = end.failure.describe();
        return attempt;
    }
    // A refusal such as NotAllowed (opening applications is locked down) is final: xdg-open would get
    // around it.
    attempt.result = fail("The desktop portal did not open {}: {}", address, end.failure.describe());
    return attempt;
}

const char* xdg_open_meaning(int code) {
    switch (code) {
    case 1: return "bad command line";
    case 2: return "a file it was given does not exist";
    case 3: return "a tool it needs is missing";
    case 4: return "the action failed";
    default: return "failed";
    }
}

WebAddressResult open_now(const std::string& address, const ParentWindow& parent, const DialogEnvironment& environment) {
    const CancelSignal never;
    PortalTry portal = try_portal(address, parent, environment, never);
    if (!portal.unavailable) return std::move(portal.result);

    WebAddressOutcome outcome;
    outcome.opener = WebOpener::XdgOpen;
    outcome.skipped.push_back("portal: " + portal.reason);
    const auto program = environment.find_program("xdg-open");
    if (!program)
        return fail(Error("portal: " + portal.reason + "; xdg-open: not found").context("Cannot open {}", address));
    auto child = ChildProcess::spawn(*program, {"xdg-open", address}, false);
    if (!child) return fail(std::move(child.error()).context("Cannot open {}", address));
    auto status = child->wait(nullptr, kXdgOpenLimit);
    if (!status) return fail(std::move(status.error()).context("Cannot open {}", address));
    if (!*status) {
        // Still running: the browser was started in the foreground. Reap it whenever it ends.
        std::thread([child = std::move(*child)]() mutable { (void)child.wait(nullptr); }).detach();
        return outcome;
    }
    const ExitStatus ended = **status;
    if (!ended.exited) return fail("xdg-open was ended by signal {} while opening {}", ended.code, address);
    if (ended.code != 0)
        return fail("xdg-open could not open {}: {} (exit status {})", address, xdg_open_meaning(ended.code), ended.code);
    return outcome;
}

}  // namespace

PendingWebAddress open_web_address(std::string_view address, ParentWindow parent, DialogContext context) {
    auto [pending, completer] = make_pending<WebAddressResult>(std::move(context.wake));
    auto checked = checked_web_address(address);
    if (!checked) {
        completer.complete(fail(std::move(checked.error())));
        return std::move(pending);
    }
    std::thread([address = std::move(*checked), parent = std::move(parent), environment = std::move(context.environment),
                 completer = std::move(completer)]() mutable {
        try {
            completer.complete(open_now(address, parent, environment));
        } catch (const std::exception& error) {
            completer.complete(fail("Cannot open {}: {}", address, error.what()));
        }
    }).detach();
    return std::move(pending);
}

}  // namespace vantric::platform::dialogs
