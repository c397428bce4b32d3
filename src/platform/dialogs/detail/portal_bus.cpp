/*
 * Speaks to the desktop portal over a private D-Bus connection, with every wait going through one
 * poll loop that also watches a cancel signal. That loop moves incoming messages into two stores,
 * replies by call serial and Response signals in a list, so a message that arrives during a
 * different wait is kept until someone asks for it. A portal request takes several steps in a
 * fixed order: subscribe to the predicted path, send the call, read the handle from the reply,
 * then wait for the Response on that handle. Failures carry a kind, which decides whether the
 * portal counts as unavailable.
 */
#include "platform/dialogs/detail/portal_bus.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>

#include <fmt/format.h>

namespace vantric::platform::dialogs::detail::portal {
namespace {

constexpr std::chrono::milliseconds kCloseTimeout{2'000};
// After a cancel during the call, run_request spends up to this long on the late reply and then up
// to kCloseTimeout on closing, about 4 seconds together.
constexpr std::chrono::milliseconds kLateReplyTimeout{2'000};

// Pairs dbus_error_init with dbus_error_free, so the error's strings are released on each way out
// of the scope.
struct BusError {
    DBusError error;
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    bool set() const { return dbus_error_is_set(&error); }
    std::string text() const {
        return fmt::format("{}: {}", error.name ? error.name : "error", error.message ? error.message : "");
    }
};

void init_threads_once() {
    static std::once_flag once;
    // SDL calls it too; repeated calls are harmless.
    std::call_once(once, [] { dbus_threads_init_default(); });
}

// The result is null when libdbus runs out of memory; callers check it, or pass it to send, which
// does.
Message method_call(const char* destination, const char* path, const char* interface, const char* member) {
    return Message(dbus_message_new_method_call(destination, path, interface, member));
}

template <typename T>
CallResult<T> failed(CallFailure::Kind kind, std::string message, std::string name = {}) {
    CallResult<T> result;
    result.failure = CallFailure{kind, std::move(name), std::move(message)};
    return result;
}

template <typename T>
CallResult<T> failed(const CallFailure& failure) {
    CallResult<T> result;
    result.failure = failure;
    return result;
}

template <typename T>
CallResult<T> succeeded(T value) {
    CallResult<T> result;
    result.value = std::move(value);
    return result;
}

}  // namespace

void MessageUnref::operator()(DBusMessage* message) const {
    if (message) dbus_message_unref(message);
}

// The remote error's name is kept in front of its message, while the other kinds fall back to a
// fixed text when they carry no message.
std::string CallFailure::describe() const {
    switch (kind) {
    case Kind::Remote: return message.empty() ? name : fmt::format("{}: {}", name, message);
    case Kind::Timeout: return message.empty() ? "no answer in time" : message;
    case Kind::Cancelled: return "cancelled";
    case Kind::Disconnected: return message.empty() ? "the bus connection was lost" : message;
    case Kind::Local: return message;
    }
    return message;
}

// Separates "there is no working portal" from "the portal refused". A remote error outside the
// names below, such as AccessDenied, is a real answer and gives false, as does a cancel.
bool CallFailure::means_unavailable() const {
    switch (kind) {
    case Kind::Timeout:
    case Kind::Disconnected:
    case Kind::Local: return true;
    case Kind::Cancelled: return false;
    case Kind::Remote: break;
    }
    static constexpr std::string_view absent[] = {
        "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
        "org.freedesktop.DBus.Error.UnknownMethod",  "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.UnknownObject",  "org.freedesktop.DBus.Error.NoReply",
        "org.freedesktop.DBus.Error.TimedOut",       "org.freedesktop.DBus.Error.Timeout",
        "org.freedesktop.DBus.Error.NoServer",       "org.freedesktop.DBus.Error.Disconnected",
    };
    if (std::find(std::begin(absent), std::end(absent), name) != std::end(absent)) return true;
    // Activation failures: org.freedesktop.DBus.Error.Spawn.*
    return name.starts_with("org.freedesktop.DBus.Error.Spawn.");
}

Bus::Bus(DBusConnection* connection) : connection_(connection) {}

Bus::~Bus() {
    replies_.clear();
    responses_.clear();
    if (connection_) {
        // Private connections are closed before the last reference goes; dbus_shutdown is never called
        // because other parts of the process (SDL) use libdbus too.
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }
}

CallResult<std::unique_ptr<Bus>> Bus::connect(const std::string& address, const CancelSignal* cancel) {
    if (address.empty()) return failed<std::unique_ptr<Bus>>(CallFailure::Kind::Local, "no session bus");
    init_threads_once();
    BusError error;
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error.error);
    if (!connection)
        return failed<std::unique_ptr<Bus>>(CallFailure::Kind::Local,
                                            fmt::format("cannot connect to the session bus: {}", error.text()));
    // Keeps libdbus from ending the whole process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // From here on the Bus owns the connection, so each early return below also closes it.
    std::unique_ptr<Bus> bus(new Bus(connection));
    // The Hello call that registers the connection, made through our own wait (as dbus_bus_register would
    // make it, but without blocking beyond the cancel signal).
    Message hello = method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    auto reply = bus->call(std::move(hello), kCallTimeout, cancel);
    if (!reply) {
        // Cancel keeps its kind so that it is not mistaken for a missing bus; other failures
        // become Local, which means_unavailable accepts whatever error the bus named.
        if (reply.failure.kind == CallFailure::Kind::Cancelled) return failed<std::unique_ptr<Bus>>(reply.failure);
        return failed<std::unique_ptr<Bus>>(CallFailure::Kind::Local,
                                            fmt::format("cannot register on the session bus: {}", reply.failure.describe()));
    }
    const char* name = nullptr;
    if (!dbus_message_get_args(reply.value->get(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) || !name ||
        !*name)
        return failed<std::unique_ptr<Bus>>(CallFailure::Kind::Local, "the session bus gave no unique name");
    // libdbus learns the name only through this call, because the registration did not go through
    // dbus_bus_register.
    if (!dbus_bus_set_unique_name(connection, name))
        return failed<std::unique_ptr<Bus>>(CallFailure::Kind::Local, "out of memory registering on the session bus");
    // `name` points into the reply message, so it is copied while the reply is still alive.
    bus->unique_name_ = name;
    return succeeded(std::move(bus));
}

// Takes a reference of its own to what it stores; the caller keeps and releases its own. Other
// signals, such as the bus's NameAcquired, are dropped.
void Bus::absorb(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        replies_[dbus_message_get_reply_serial(message)] = Message(dbus_message_ref(message));
    } else if (dbus_message_is_signal(message, kRequest, "Response")) {
        const char* path = dbus_message_get_path(message);
        const char* sender = dbus_message_get_sender(message);
        responses_.push_back({path ? path : "", sender ? sender : "", Message(dbus_message_ref(message))});
    } else if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
        disconnected_ = true;
    }
}

void Bus::drain() {
    // Popping hands over a reference, which is released once absorb has taken what it needs.
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        absorb(message);
        dbus_message_unref(message);
    }
}

// Returns for the first condition that holds, in the order ready, disconnected, cancelled,
// deadline. An answer that is already here therefore wins over a lost connection, a raised cancel
// or a passed deadline.
Bus::WaitEnd Bus::wait(const std::function<bool()>& ready, std::optional<Clock::time_point> deadline,
                       const CancelSignal* cancel) {
    for (;;) {
        // Queued messages must be taken before polling: libdbus may already have read them from
        // the socket, and poll would then not report them.
        drain();
        if (ready()) return WaitEnd::Ready;
        if (disconnected_ || !dbus_connection_get_is_connected(connection_)) return WaitEnd::Disconnected;
        if (cancel && cancel->raised()) return WaitEnd::Cancelled;
        int timeout_ms = -1;
        if (deadline) {
            const auto now = Clock::now();
            if (now >= *deadline) return WaitEnd::Deadline;
            // Rounded up, since 0.4 ms cut down to 0 would make poll return at once and the loop
            // spin until the deadline. The clamp keeps a very long limit within poll's int.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
            timeout_ms = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        int fd = -1;
        if (!dbus_connection_get_unix_fd(connection_, &fd) && !dbus_connection_get_socket(connection_, &fd))
            return WaitEnd::Disconnected;
        pollfd fds[2] = {{fd, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        if (cancel) {
            if (cancel->fd() >= 0) {
                // The second entry is counted only when there is a descriptor. Its events are not
                // examined, as the flag is checked at the top of the next turn.
                fds[count++].fd = cancel->fd();
            } else if (timeout_ms < 0 || timeout_ms > 50) {
                timeout_ms = 50;  // no descriptor to wake on: look at the flag now and then
            }
        }
        const int polled = ::poll(fds, count, timeout_ms);
        if (polled < 0 && errno != EINTR) return WaitEnd::Disconnected;
        if (polled > 0 && fds[0].revents != 0) {
            // A timeout of 0 reads what is there without blocking; the messages are picked up by
            // drain on the next turn.
            if (!dbus_connection_read_write(connection_, 0)) disconnected_ = true;
        }
    }
}

CallResult<std::uint32_t> Bus::send(Message call) {
    if (!call) return failed<std::uint32_t>(CallFailure::Kind::Local, "out of memory building a bus message");
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(connection_, call.get(), &serial))
        return failed<std::uint32_t>(CallFailure::Kind::Local, "out of memory sending a bus message");
    // The loop in wait polls for input only, so the call has to be written out completely here.
    dbus_connection_flush(connection_);
    return succeeded<std::uint32_t>(serial);
}

// Finds the reply by serial, also when it came in during an earlier wait. After a timeout or
// cancel the same serial can be waited for again, which run_request relies on to get a late
// handle.
CallResult<Message> Bus::wait_for_reply(std::uint32_t serial, std::chrono::milliseconds timeout,
                                        const CancelSignal* cancel) {
    const WaitEnd end = wait([&] { return replies_.contains(serial); }, Clock::now() + timeout, cancel);
    switch (end) {
    case WaitEnd::Ready: break;
    case WaitEnd::Deadline: return failed<Message>(CallFailure::Kind::Timeout, "no answer in time");
    case WaitEnd::Cancelled: return failed<Message>(CallFailure::Kind::Cancelled, "cancelled");
    case WaitEnd::Disconnected: return failed<Message>(CallFailure::Kind::Disconnected, {});
    }
    // Taken out of the map, so a reply can be collected only once.
    auto node = replies_.extract(serial);
    Message reply = std::move(node.mapped());
    if (dbus_message_get_type(reply.get()) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* name = dbus_message_get_error_name(reply.get());
        std::string text;
        DBusMessageIter it;
        // By D-Bus convention the first argument of an error, when it is a string, is its message;
        // an error without one leaves the text empty.
        if (dbus_message_iter_init(reply.get(), &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
            const char* value = nullptr;
            dbus_message_iter_get_basic(&it, &value);
            if (value) text = value;
        }
        return failed<Message>(CallFailure::Kind::Remote, std::move(text), name ? name : "");
    }
    return succeeded(std::move(reply));
}

CallResult<Message> Bus::call(Message call, std::chrono::milliseconds timeout, const CancelSignal* cancel) {
    auto serial = send(std::move(call));
    if (!serial) return failed<Message>(serial.failure);
    return wait_for_reply(*serial.value, timeout, cancel);
}

namespace {

// Waits for the bus's own answer instead of only sending, so once this succeeds the rule is in
// force.
CallResult<bool> bus_match_call(Bus& bus, const char* member, const std::string& rule, const CancelSignal* cancel) {
    Message message = method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, member);
    if (!message) return failed<bool>(CallFailure::Kind::Local, "out of memory building a bus message");
    const char* text = rule.c_str();
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    auto reply = bus.call(std::move(message), kCallTimeout, cancel);
    if (!reply) return failed<bool>(reply.failure);
    return succeeded(true);
}

}  // namespace

CallResult<bool> Bus::add_match(const std::string& rule, const CancelSignal* cancel) {
    return bus_match_call(*this, "AddMatch", rule, cancel);
}
CallResult<bool> Bus::remove_match(const std::string& rule) { return bus_match_call(*this, "RemoveMatch", rule, nullptr); }

// Matches both the path and the sender, so a Response from another peer on the same path is not
// accepted. Non-matching ones are discarded, so a Bus serves one open request at a time.
CallResult<Message> Bus::wait_for_response(const std::string& path, const std::string& sender,
                                           std::optional<std::chrono::milliseconds> limit,
                                           const CancelSignal* cancel) {
    std::optional<Message> found;
    auto ready = [&] {
        for (auto it = responses_.begin(); it != responses_.end(); ++it) {
            if (it->path == path && it->sender == sender) {
                found = std::move(it->message);
                responses_.erase(it);
                return true;
            }
        }
        // Responses for other requests or from other peers are of no use to this one.
        responses_.clear();
        return false;
    };
    std::optional<Clock::time_point> deadline;
    // Without a limit the wait has no deadline, and only a Response, a cancel or a lost connection
    // ends it.
    if (limit) deadline = Clock::now() + *limit;
    switch (wait(ready, deadline, cancel)) {
    case WaitEnd::Ready: return succeeded(std::move(*found));
    case WaitEnd::Deadline: return failed<Message>(CallFailure::Kind::Timeout, "the portal gave no answer in time");
    case WaitEnd::Cancelled: return failed<Message>(CallFailure::Kind::Cancelled, "cancelled");
    case WaitEnd::Disconnected:
        return failed<Message>(CallFailure::Kind::Disconnected,
                               "the connection to the desktop portal was lost while its request was open");
    }
    return failed<Message>(CallFailure::Kind::Local, "unreachable");
}

// Follows the portal's rule for request handles: unique name ":1.42" with token "vantric_77_1"
// ends in "/request/1_42/vantric_77_1".
std::string predicted_request_path(const std::string& unique_name, const std::string& token) {
    std::string sender = unique_name;
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    std::replace(sender.begin(), sender.end(), '.', '_');
    return fmt::format("{}/request/{}/{}", kObjectPath, sender, token);
}

// The process id and a counter keep tokens distinct among threads and requests. fetch_add returns
// the old value, so process 77 starts with "vantric_77_1".
std::string next_handle_token() {
    static std::atomic<std::uint64_t> counter{0};
    return fmt::format("vantric_{}_{}", static_cast<long>(::getpid()), counter.fetch_add(1) + 1);
}

std::string response_match_rule(const std::string& path) {
    return fmt::format("type='signal',interface='{}',member='Response',path='{}'", kRequest, path);
}

std::optional<Response> parse_response(DBusMessage* message) {
    // With the whole signature checked here, the code and the dictionary keys below can be read
    // without testing their types; only the variants' contents still need it.
    if (!dbus_message_has_signature(message, "ua{sv}")) return std::nullopt;
    Response response;
    DBusMessageIter it;
    dbus_message_iter_init(message, &it);
    dbus_uint32_t code = 0;
    dbus_message_iter_get_basic(&it, &code);
    response.code = code;
    dbus_message_iter_next(&it);
    DBusMessageIter dict;
    dbus_message_iter_recurse(&it, &dict);
    while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&dict, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        DBusMessageIter variant;
        dbus_message_iter_recurse(&entry, &variant);
        // Other keys are skipped, and so is a "uris" value that is not an array of strings. The
        // list then stays empty, as it does for a Response without files.
        if (key && std::string_view(key) == "uris" && dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_ARRAY &&
            dbus_message_iter_get_element_type(&variant) == DBUS_TYPE_STRING) {
            DBusMessageIter uris;
            dbus_message_iter_recurse(&variant, &uris);
            while (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
                const char* uri = nullptr;
                dbus_message_iter_get_basic(&uris, &uri);
                response.uris.emplace_back(uri ? uri : "");
                dbus_message_iter_next(&uris);
            }
        }
        dbus_message_iter_next(&dict);
    }
    return response;
}

// Reads the property through the standard Properties interface. An interface the portal lacks
// comes back as a remote error, while a value of the wrong type is a Local failure.
CallResult<std::uint32_t> interface_version(Bus& bus, const char* interface, const CancelSignal& cancel) {
    Message message = method_call(kBusName, kObjectPath, DBUS_INTERFACE_PROPERTIES, "Get");
    if (!message) return failed<std::uint32_t>(CallFailure::Kind::Local, "out of memory building a bus message");
    const char* property = "version";
    // libdbus wants the address of each string pointer, not the pointer itself.
    dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    auto reply = bus.call(std::move(message), kCallTimeout, &cancel);
    if (!reply) return failed<std::uint32_t>(reply.failure);
    DBusMessageIter it;
    DBusMessageIter variant;
    if (!dbus_message_iter_init(reply.value->get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
        return failed<std::uint32_t>(CallFailure::Kind::Local, "the portal's version property is not a variant");
    dbus_message_iter_recurse(&it, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_UINT32)
        return failed<std::uint32_t>(CallFailure::Kind::Local, "the portal's version property is not a number");
    dbus_uint32_t version = 0;
    dbus_message_iter_get_basic(&variant, &version);
    return succeeded<std::uint32_t>(version);
}

namespace {

// Closes an open request from the connection that made it; the portal then ends it without a Response.
void close_request(Bus& bus, const std::string& destination, const std::string& handle) {
    Message message = method_call(destination.c_str(), handle.c_str(), kRequest, "Close");
    // Best effort: a portal that does not answer the Close still ends the request when the connection closes.
    if (message) (void)bus.call(std::move(message), kCloseTimeout, nullptr);
}

}  // namespace

// Runs one request from subscription to Response and blocks throughout. A cancel at any stage
// gives CancelledByApp; other failures are put in `failure`. `build` must place the token it
// receives in the call's options, as the predicted path depends on it.
RequestEnd run_request(Bus& bus, const std::function<Message(const std::string& token)>& build,
                       std::optional<std::chrono::milliseconds> response_limit, const CancelSignal& cancel) {
    RequestEnd end;
    const std::string token = next_handle_token();
    const std::string expected = predicted_request_path(bus.unique_name(), token);
    // Subscribed before calling: a portal that broadcasts the Response could otherwise send it before the
    // match exists.
    auto matched = bus.add_match(response_match_rule(expected), &cancel);
    if (!matched) {
        if (matched.failure.kind == CallFailure::Kind::Cancelled) end.kind = RequestEnd::Kind::CancelledByApp;
        end.failure = matched.failure;
        return end;
    }
    auto serial = bus.send(build(token));
    if (!serial) {
        end.failure = serial.failure;
        return end;
    }
    auto reply = bus.wait_for_reply(*serial.value, kCallTimeout, &cancel);
    if (!reply && reply.failure.kind == CallFailure::Kind::Cancelled) {
        // The request may exist already: wait briefly for its handle and close it. Without an answer the
        // connection closes soon, which ends the portal's requests of this sender too.
        auto late = bus.wait_for_reply(*serial.value, kLateReplyTimeout, nullptr);
        const char* handle = nullptr;
        // `handle` points into the late reply, which stays alive until this branch is left.
        if (late && dbus_message_get_args(late.value->get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle,
                                          DBUS_TYPE_INVALID)) {
            const char* sender = dbus_message_get_sender(late.value->get());
            // Addressed to the connection that answered, falling back to the well-known name when
            // the reply names no sender.
            close_request(bus, sender ? sender : kBusName, handle);
            end.handle = handle;
        }
        end.kind = RequestEnd::Kind::CancelledByApp;
        return end;
    }
    if (!reply) {
        end.failure = reply.failure;
        return end;
    }
    const char* handle_text = nullptr;
    if (!dbus_message_get_args(reply.value->get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle_text, DBUS_TYPE_INVALID)) {
        end.failure = {CallFailure::Kind::Local, {}, "the portal answered without a request handle"};
        return end;
    }
    end.handle = handle_text;
    const char* sender_text = dbus_message_get_sender(reply.value->get());
    // Kept because the Response must come from the same connection that returned the handle.
    const std::string portal_sender = sender_text ? sender_text : "";
    std::string subscribed = expected;
    if (end.handle != expected) {
        // The predicted path was taken and the portal chose another: follow it, keeping any Response that
        // already came for it.
        if (bus.add_match(response_match_rule(end.handle))) {
            // A match rule left behind only lets through a signal nobody waits for; it ends with the connection.
            (void)bus.remove_match(response_match_rule(expected));
            // Changed only when the new rule was accepted, so that the removal further down names
            // a rule that was really added.
            subscribed = end.handle;
        }
    }
    auto response = bus.wait_for_response(end.handle, portal_sender, response_limit, &cancel);
    if (!response && response.failure.kind == CallFailure::Kind::Cancelled) {
        // Closed before the match is removed, so the dialog disappears without waiting for the
        // bus's answer about the rule.
        close_request(bus, portal_sender.empty() ? kBusName : portal_sender, end.handle);
        (void)bus.remove_match(response_match_rule(subscribed));  // best effort, as above
        end.kind = RequestEnd::Kind::CancelledByApp;
        return end;
    }
    if (!response) {
        end.failure = response.failure;
        return end;
    }
    (void)bus.remove_match(response_match_rule(subscribed));  // best effort, as above
    auto parsed = parse_response(response.value->get());
    if (!parsed) {
        end.failure = {CallFailure::Kind::Local, {}, "the portal's Response has an unexpected layout"};
        return end;
    }
    // Says only that the portal answered; whether the user chose something or dismissed the dialog
    // is in the response's code.
    end.kind = RequestEnd::Kind::Responded;
    end.response = std::move(*parsed);
    return end;
}

}  // namespace vantric::platform::dialogs::detail::portal
