// A private libdbus connection to the session bus, used by one dialog thread from start to end, and the
// request protocol of the desktop portal on top of it (internal to the dialog layer).
//
// Every message is read with pop_message and sorted here: method replies by their reply serial, portal
// Response signals by object path, so that a Response that overtakes the reply of the call that caused it
// is kept. Waiting polls the bus socket together with the request's cancel signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/detail/cancel_signal.h"

struct DBusConnection;
struct DBusMessage;

namespace vantric::platform::dialogs::detail::portal {

struct MessageUnref {
    void operator()(DBusMessage* message) const;
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

using Clock = std::chrono::steady_clock;

// The portal's own names.
inline constexpr const char* kBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
inline constexpr const char* kOpenUri = "org.freedesktop.portal.OpenURI";
inline constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The default D-Bus method timeout; the first call may also be starting the portal.
inline constexpr std::chrono::milliseconds kCallTimeout{25'000};

// Why a call or wait did not give its answer.
struct CallFailure {
    enum class Kind { Remote, Timeout, Cancelled, Disconnected, Local } kind = Kind::Local;
    std::string name;     // the D-Bus error name for Remote
    std::string message;  // text for people

    std::string describe() const;
    // Whether the failure means "no usable portal here" (fall back) rather than a refused request.
    bool means_unavailable() const;
};

template <typename T>
struct CallResult {
    std::optional<T> value;
    CallFailure failure;
    explicit operator bool() const { return value.has_value(); }
};

class Bus {
public:
    // Connects privately (never the shared connection SDL also uses) and registers on the bus, giving up
    // when `cancel` (if given) is raised or the bus does not answer in time. A dropped bus never ends the
    // process.
    static CallResult<std::unique_ptr<Bus>> connect(const std::string& address, const CancelSignal* cancel = nullptr);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    const std::string& unique_name() const { return unique_name_; }

    // Sends a method call and waits for its reply until `timeout` has passed or `cancel` is raised (when
    // given). An error reply comes back as a Remote failure with its name and first text argument.
    CallResult<Message> call(Message call, std::chrono::milliseconds timeout, const CancelSignal* cancel);
    // The two halves of `call`: sending gives the serial that the reply will name.
    CallResult<std::uint32_t> send(Message call);
    CallResult<Message> wait_for_reply(std::uint32_t serial, std::chrono::milliseconds timeout,
                                       const CancelSignal* cancel);

    // Adds or removes a match rule on the bus; adding gives up when `cancel` (if given) is raised.
    CallResult<bool> add_match(const std::string& rule, const CancelSignal* cancel = nullptr);
    CallResult<bool> remove_match(const std::string& rule);

    // Waits for a portal Response signal on `path` sent by `sender` (one already received counts); signals
    // from any other peer are ignored. No deadline when `limit` is empty.
    CallResult<Message> wait_for_response(const std::string& path, const std::string& sender,
                                          std::optional<std::chrono::milliseconds> limit,
                                          const CancelSignal* cancel);

private:
    explicit Bus(DBusConnection* connection);
    void absorb(DBusMessage* message);
    void drain();
    enum class WaitEnd { Ready, Deadline, Cancelled, Disconnected };
    WaitEnd wait(const std::function<bool()>& ready, std::optional<Clock::time_point> deadline,
                 const CancelSignal* cancel);

    DBusConnection* connection_ = nullptr;
    std::string unique_name_;
    std::map<std::uint32_t, Message> replies_;
    struct ReceivedResponse {
        std::string path;
        std::string sender;
        Message message;
    };
    std::vector<ReceivedResponse> responses_;
    bool disconnected_ = false;
};

// The results of one portal request.
struct Response {
    std::uint32_t code = 2;
    std::vector<std::string> uris;
};

// How a portal request ended.
struct RequestEnd {
    enum class Kind { Responded, CancelledByApp, Failed } kind = Kind::Failed;
    Response response;
    CallFailure failure;  // for Failed
    std::string handle;   // the request object, once known
};

// The request order that cannot miss a Response: choose a token, predict the request path, subscribe to
// it, call, re-subscribe when the returned handle differs, wait. On cancel the request is closed from this
// same connection. `build` makes the method call for a handle token.
RequestEnd run_request(Bus& bus, const std::function<Message(const std::string& token)>& build,
                       std::optional<std::chrono::milliseconds> response_limit, const CancelSignal& cancel);

// The request path the portal gives a token: ".../request/SENDER/TOKEN", SENDER being the unique name without
// its ':' and with '.' replaced by '_'.
std::string predicted_request_path(const std::string& unique_name, const std::string& token);

// A new token "vantric_<pid>_<counter>", unique within the process.
std::string next_handle_token();

std::string response_match_rule(const std::string& path);

// Reads a Response signal (signature "ua{sv}"): the code and the "uris" entry when present.
std::optional<Response> parse_response(DBusMessage* message);

// Reads the version property of a portal interface (nothing when the portal has no such interface).
CallResult<std::uint32_t> interface_version(Bus& bus, const char* interface, const CancelSignal& cancel);

}  // namespace vantric::platform::dialogs::detail::portal
