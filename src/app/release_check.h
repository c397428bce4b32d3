// Once per run, a background request asks the release endpoint which version is the latest; a newer one
// than ours is kept for the start screen's update notice. The request runs on an io-worker thread and
// comes back through a one-message channel that the frame polls; a failure is only logged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/main_window.h"
#include "common/error.h"

namespace vantric::app {

struct App;

inline constexpr std::string_view release_check_log_target = "Vantric::app::release_check";
inline constexpr std::string_view release_user_agent = "Vantric/0.3.0";
inline constexpr std::uint64_t release_body_limit = 64 * 1024;

struct ReleaseEndpoint {
    std::string base_url;                        // scheme and host, such as "https://host"
    std::optional<std::filesystem::path> ca_file;  // trust these roots instead of the built-in public ones
    std::chrono::milliseconds timeout{5000};     // the whole exchange, name lookup to last byte
    std::chrono::milliseconds connect_timeout{3000};  // name lookup and connection, within `timeout`
};

// The endpoint of this build (its host is a build setting).
ReleaseEndpoint default_release_endpoint();
std::string latest_release_url(const ReleaseEndpoint& endpoint);
std::string downloads_url(const ReleaseEndpoint& endpoint);

struct ReleaseCheckOutcome {
    struct Success {
        std::optional<std::string> newer_version;  // present only when newer than ours
    };
    struct Failure {
        Error error;
    };
    std::variant<Success, Failure> value;
};

// The request, the body, and the comparison with our own version; runs on a worker thread. The request gives
// up, as a failure "requesting the latest release: Cancelled" (or "reading ..." once the answer has begun),
// as soon as `cancel` is set (the end of the program sets it).
ReleaseCheckOutcome check_for_release(const ReleaseEndpoint& endpoint, std::string_view current_version = "0.3.0",
                                      const std::atomic<bool>* cancel = nullptr);

// Compares a release text (white space around it allowed) with our version: the newer version's text, or
// nothing when it is not newer; errors name which version was not valid.
Result<std::optional<std::string>> newer_release(std::string_view body, std::string_view current_version);

// The proxy the environment names: the first usable value of ALL_PROXY, all_proxy, HTTPS_PROXY,
// https_proxy, HTTP_PROXY, http_proxy; and the hosts reached directly (NO_PROXY, then no_proxy).
using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;
std::optional<std::string> proxy_from_environment(const EnvironmentLookup& lookup);
std::optional<std::string> no_proxy_from_environment(const EnvironmentLookup& lookup);

// Interface thread. Starts the check unless one is pending.
void start_release_check(App& app, ReleaseEndpoint endpoint = default_release_endpoint());
// Interface thread, every frame; never blocks.
void poll_release_check(App& app);

}  // namespace vantric::app
