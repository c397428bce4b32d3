// Opening a web address in the user's browser, without blocking the caller: the portal's OpenURI on the
// session bus first, then xdg-open started without a shell. Only http and https addresses are opened
// (`checked_web_address`); anything else fails at once.
//
// The opening runs on a thread of the context's executor. The result may be ignored: dropping the handle does
// not stop the opening; only the executor's cancel does. xdg-open can run the browser in the foreground when
// it detects no desktop; it is then reaped whenever it ends by a further work of the executor
// ("browser-wait"), and the result says it was launched. Cancelling that wait lets the browser run on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "platform/dialogs/file_dialog.h"

namespace vantric::platform::dialogs {

enum class WebOpener : std::uint8_t { Portal, XdgOpen };

struct WebAddressOutcome {
    WebOpener opener = WebOpener::Portal;
    // False when the user declined (the portal's application chooser was dismissed).
    bool opened = true;
    std::optional<std::uint32_t> portal_response;
    // Why the portal was passed over, when it was.
    std::vector<std::string> skipped;
};

using WebAddressResult = Result<WebAddressOutcome>;
using PendingWebAddress = Pending<WebAddressResult>;

PendingWebAddress open_web_address(std::string_view address, ParentWindow parent = {}, DialogContext context = {});

}  // namespace vantric::platform::dialogs
