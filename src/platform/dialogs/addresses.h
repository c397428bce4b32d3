// The two kinds of address the dialog layer handles: `file://` URIs that the portal returns for chosen
// files, and the web addresses it opens in the browser. Pure; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantric::platform::dialogs {

// The local path of a `file://` URI: the host must be empty or "localhost", percent escapes are decoded
// to bytes (the result is in the file-system encoding, not necessarily UTF-8), and the path must be
// absolute. A malformed escape, an encoded NUL, a raw '?' or '#', or another host is an error.
Result<std::filesystem::path> path_from_file_uri(std::string_view uri);

// The address as it will be opened, when it is a web address: "http://" or "https://" (scheme in any case,
// given back in lower case) with a non-empty host, and only printable ASCII (no spaces, control characters,
// backslashes or unencoded non-ASCII bytes). Anything else is refused, so that no file, program or other
// scheme is ever opened this way.
Result<std::string> checked_web_address(std::string_view address);

}  // namespace vantric::platform::dialogs
