/*
 * Checks addresses given as text: a file address becomes a local path with its percent escapes
 * decoded, and a web address is returned with its scheme in lower case. Anything that breaks a
 * rule comes back as an error that quotes the address.
 */
#include "platform/dialogs/addresses.h"

#include <optional>

#include "common/text.h"

namespace vantric::platform::dialogs {
namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Only the text is lowered, so the prefix must already be in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

Result<std::filesystem::path> path_from_file_uri(std::string_view uri) {
    if (!starts_with_ignoring_case(uri, "file://")) return fail("Not a local file address: {}", uri);
    std::string_view rest = uri.substr(7);
    // The host ends at the first slash, which itself begins the path. Three slashes after the
    // scheme therefore mean an empty host, accepted as local.
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return fail("A file address without a path: {}", uri);
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return fail("A file address on another host: {}", uri);
    rest.remove_prefix(slash);
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '?' || c == '#') return fail("A file address with a query or fragment: {}", uri);
        if (c != '%') {
            path.push_back(c);
            continue;
        }
        // The length tests come first, so an escape cut off at the end of the text fails as
        // malformed instead of reading past it.
        const auto high = i + 1 < rest.size() ? hex_value(rest[i + 1]) : std::nullopt;
        const auto low = i + 2 < rest.size() ? hex_value(rest[i + 2]) : std::nullopt;
        if (!high || !low) return fail("A malformed escape in the file address {}", uri);
        // For example, %41 gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not examined
        // again, so %23 puts a # in the path where a bare one is refused.
        const char byte = static_cast<char>(*high * 16 + *low);
        // Functions that take C strings would end the path at this byte.
        if (byte == '\0') return fail("A file address holding a NUL byte: {}", uri);
        path.push_back(byte);
        i += 2;
    }
    return std::filesystem::path(std::move(path));
}

Result<std::string> checked_web_address(std::string_view address) {
    std::size_t scheme_length = 0;
    if (starts_with_ignoring_case(address, "https://")) {
        scheme_length = 8;
    } else if (starts_with_ignoring_case(address, "http://")) {
        scheme_length = 7;
    } else {
        return fail("Only http and https addresses are opened: {}", address);
    }
    for (const char c : address) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could compare as
        // negative.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '\\')
            return fail("A web address may hold only printable ASCII without spaces: {}", address);
    }
    const std::string_view after = address.substr(scheme_length);
    // The authority ends at the first slash, question mark or #. The host starts after its last @,
    // so a@b:80 yields b:80, and a leading colon means a port without a host.
    const std::string_view authority = after.substr(0, after.find_first_of("/?#"));
    const std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos
                                                        ? 0
                                                        : authority.rfind('@') + 1);
    if (host.empty() || host.front() == ':') return fail("A web address without a host: {}", address);
    std::string checked(address);
    // The rest keeps its case, since paths and queries can depend on it.
    for (std::size_t i = 0; i < scheme_length; ++i) checked[i] = ascii_lower(checked[i]);
    return checked;
}

}  // namespace vantric::platform::dialogs
