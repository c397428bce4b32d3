#include "platform/dialogs/web_address.h"

#include <exception>
#include <memory>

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
                     const CancelSignal& stop) {
    PortalTry attempt;
    auto connected = portal::Bus::connect(environment.session_bus_address, &stop);
    if (!connected && connected.failure.kind == portal::CallFailure::Kind::Cancelled) {
        attempt.result = fail("The opening of {} was cancelled", address);
        return attempt;
    }
    if (!connected) {
        attempt.unavailable = true;
        attempt.reason = connected.failure.describe();
        return attempt;
    }
    portal::RequestEnd end = portal::run_request(
        **connected.value,
        [&](const std::string& token) { return portal::open_uri_call(parent, address, token); },
        kPortalAnswerLimit, stop);
    if (end.kind == portal::RequestEnd::Kind::CancelledByApp) {
        attempt.result = fail("The opening of {} was cancelled", address);
        return attempt;
    }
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

// Waits for a browser that xdg-open runs in the foreground, so that it is reaped when it ends. Cancelling
// gives up the wait without ending the browser: it is the user's, not ours.
void wait_for_browser(ChildProcess child, Executor& executor) {
    auto shared = std::make_shared<ChildProcess>(std::move(child));
    auto stop = std::make_shared<CancelSignal>();
    BlockingWork work;
    work.name = "browser-wait";
    work.cancel = [stop] { stop->raise(); };
    work.run = [shared, stop] {
        auto ended = shared->wait(stop.get());
        if (!ended || !*ended) shared->release();
    };
    if (!executor.execute(std::move(work))) shared->release();
}

WebAddressResult open_now(const std::string& address, const ParentWindow& parent, const DialogEnvironment& environment,
                          const CancelSignal& stop, Executor& executor) {
    PortalTry portal = try_portal(address, parent, environment, stop);
    if (!portal.unavailable) return std::move(portal.result);

    WebAddressOutcome outcome;
    outcome.opener = WebOpener::XdgOpen;
    outcome.skipped.push_back("portal: " + portal.reason);
    const auto program = environment.find_program("xdg-open");
    if (!program)
        return fail(Error("portal: " + portal.reason + "; xdg-open: not found").context("Cannot open {}", address));
    if (stop.raised()) return fail("The opening of {} was cancelled", address);
    auto child = ChildProcess::spawn(*program, {"xdg-open", address}, false);
    if (!child) return fail(std::move(child.error()).context("Cannot open {}", address));
    auto status = child->wait(&stop, kXdgOpenLimit);
    if (!status) return fail(std::move(status.error()).context("Cannot open {}", address));
    if (!*status) {
        if (stop.raised()) {
            // xdg-open may be starting the browser right now: let it go rather than end it.
            child->release();
            return fail("The opening of {} was cancelled", address);
        }
        // Still running: the browser was started in the foreground. Reap it whenever it ends.
        wait_for_browser(std::move(*child), executor);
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
    if (!context.executor) {
        completer.complete(fail("No executor to open {} on", *checked));
        return std::move(pending);
    }
    // Dropping the handle does not stop the opening, so the work has a stop signal of its own, which only
    // the executor raises.
    auto shared = std::make_shared<Completer<WebAddressResult>>(std::move(completer));
    auto stop = std::make_shared<CancelSignal>();
    Executor& executor = *context.executor;
    BlockingWork work;
    work.name = "web-address";
    work.cancel = [stop] { stop->raise(); };
    work.run = [address = *checked, parent = std::move(parent), environment = std::move(context.environment), shared,
                stop, &executor]() mutable {
        try {
            shared->complete(open_now(address, parent, environment, *stop, executor));
        } catch (const std::exception& error) {
            shared->complete(fail("Cannot open {}: {}", address, error.what()));
        }
    };
    if (!executor.execute(std::move(work)))
        shared->complete(fail("Cannot open {}: the program is shutting down", *checked));
    return std::move(pending);
}

}  // namespace vantric::platform::dialogs
