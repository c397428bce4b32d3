/*
 * Builds the portal's method calls for file dialogs and for opening an address, and turns a portal
 * Response into a file selection. A file dialog attempt connects a private bus, reads the
 * FileChooser version, then hands run_request a builder that makes the call once the token is
 * known. Each stage can end the attempt as cancelled, as unavailable or with a result. Call
 * arguments are written through nested libdbus iterators, which must be closed innermost first;
 * OptionWriter ties that order to object lifetimes.
 */
#include "platform/dialogs/detail/portal_requests.h"

#include <dbus/dbus.h>

#include "common/utf8_text.h"
#include "platform/dialogs/addresses.h"

namespace vantric::platform::dialogs::detail::portal {
namespace {

// D-Bus strings must be UTF-8 without NUL bytes; libdbus aborts the process on anything else.
std::string bus_text(std::string_view text) {
    // U+0000 is itself valid UTF-8, so NUL bytes need their own pass. Replacing them keeps the
    // text after them, which c_str() readers would otherwise lose: "a", NUL, "b" becomes "a_b".
    std::string valid = to_valid_utf8(text);
    for (char& c : valid)
        if (c == '\0') c = '_';
    return valid;
}

// Expects text that has already been through bus_text. libdbus takes the address of the char
// pointer and copies the characters, so a temporary string may be passed.
void append_string(DBusMessageIter* it, const std::string& text) {
    const char* value = text.c_str();
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &value);
}

// Writes the a{sv} options of a portal call.
class OptionWriter {
public:
    // Opens the dictionary at once and leaves it open until destruction. Until then nothing else
    // may be appended to `args`, which must outlive the writer.
    explicit OptionWriter(DBusMessageIter* args) : args_(args) {
        dbus_message_iter_open_container(args_, DBUS_TYPE_ARRAY, "{sv}", &dict_);
    }
    ~OptionWriter() { dbus_message_iter_close_container(args_, &dict_); }

    void add_string(const char* key, const std::string& value) {
        Entry entry(dict_, key, "s");
        append_string(&entry.variant, bus_text(value));
    }
    void add_bool(const char* key, bool value) {
        Entry entry(dict_, key, "b");
        // A D-Bus boolean is read through a 32-bit dbus_bool_t, so the address of a one-byte C++
        // bool must not be passed.
        const dbus_bool_t flag = value ? TRUE : FALSE;
        dbus_message_iter_append_basic(&entry.variant, DBUS_TYPE_BOOLEAN, &flag);
    }
    // A NUL-terminated byte path ("ay").
    void add_path(const char* key, const std::string& path) {
        // Sent as bytes, not as a string, because a native path need not be valid UTF-8; it
        // therefore skips bus_text. The length counts the terminating NUL: "/tmp" is sent as 5
        // bytes.
        Entry entry(dict_, key, "ay");
        DBusMessageIter bytes;
        dbus_message_iter_open_container(&entry.variant, DBUS_TYPE_ARRAY, "y", &bytes);
        const char* data = path.c_str();
        dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(path.size() + 1));
        dbus_message_iter_close_container(&entry.variant, &bytes);
    }
    void add_filters(const char* key, const std::vector<FileFilter>& filters) {
        Entry entry(dict_, key, "a(sa(us))");
        DBusMessageIter list;
        dbus_message_iter_open_container(&entry.variant, DBUS_TYPE_ARRAY, "(sa(us))", &list);
        for (const FileFilter& filter : filters) append_filter(&list, filter);
        dbus_message_iter_close_container(&entry.variant, &list);
    }
    void add_filter(const char* key, const FileFilter& filter) {
        Entry entry(dict_, key, "(sa(us))");
        append_filter(&entry.variant, filter);
    }

private:
    // One key with its open variant. The value must be appended to `variant`, match `signature`
    // and be complete before the Entry goes out of scope, since the destructor closes the variant
    // and then the dictionary entry.
    struct Entry {
        DBusMessageIter& dict;
        DBusMessageIter entry;
        DBusMessageIter variant;
        Entry(DBusMessageIter& d, const char* key, const char* signature) : dict(d) {
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
        }
        ~Entry() {
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&dict, &entry);
        }
    };

    // Writes one (sa(us)) record into whichever container is open: the array in add_filters or the
    // variant itself in add_filter.
    static void append_filter(DBusMessageIter* list, const FileFilter& filter) {
        DBusMessageIter record;
        dbus_message_iter_open_container(list, DBUS_TYPE_STRUCT, nullptr, &record);
        append_string(&record, bus_text(filter.name));
        DBusMessageIter patterns;
        dbus_message_iter_open_container(&record, DBUS_TYPE_ARRAY, "(us)", &patterns);
        auto add_glob = [&](const std::string& glob) {
            DBusMessageIter pair;
            dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pair);
            const dbus_uint32_t kind = 0;  // 0: glob, 1: MIME type
            dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &kind);
            append_string(&pair, bus_text(glob));
            dbus_message_iter_close_container(&patterns, &pair);
        };
        // A filter without extensions becomes the single pattern "*", so it matches every file
        // instead of carrying an empty pattern list.
        if (filter.extensions.empty()) add_glob("*");
        for (const std::string& extension : filter.extensions) add_glob(extension_glob(extension));
        dbus_message_iter_close_container(&record, &patterns);
        dbus_message_iter_close_container(list, &record);
    }

    DBusMessageIter* args_;
    DBusMessageIter dict_;
};

}  // namespace

// Arguments go in the order the portal's signature "ssa{sv}" demands: parent window, title,
// options. The result is null when libdbus cannot allocate the message.
Message file_chooser_call(const FileDialogOptions& options, std::uint32_t version, const std::string& token) {
    const bool saving = options.mode == FileDialogMode::Save;
    Message message(dbus_message_new_method_call(kBusName, kObjectPath, kFileChooser, saving ? "SaveFile" : "OpenFile"));
    if (!message) return message;
    DBusMessageIter args;
    dbus_message_iter_init_append(message.get(), &args);
    append_string(&args, bus_text(options.parent.handle()));
    append_string(&args, bus_text(options.title.empty() ? default_dialog_title(options.mode) : options.title));
    {
        // The inner scope ends the writer, and so closes the dictionary, before the message is
        // returned.
        OptionWriter writer(&args);
        // Must be the token run_request supplied, because the request path it subscribes to is
        // predicted from that token.
        writer.add_string("handle_token", token);
        if (!options.accept_label.empty()) writer.add_string("accept_label", options.accept_label);
        if (options.mode == FileDialogMode::OpenSeveral) writer.add_bool("multiple", true);
        if (!options.filters.empty()) {
            writer.add_filters("filters", options.filters);
            // Goes through the same append_filter as the list, so the preselected filter is
            // identical to its first entry.
            writer.add_filter("current_filter", options.filters.front());
        }
        if (saving && !options.current_name.empty())
            writer.add_string("current_name", clean_suggested_name(options.current_name));
        // Saving sends the folder to any portal version, opening only from version 4: with version
        // 3 an open dialog starts wherever the portal chooses.
        if (!options.current_folder.empty() && (saving || version >= 4))
            writer.add_path("current_folder", options.current_folder.native());
    }
    return message;
}

Message open_uri_call(const ParentWindow& parent, const std::string& address, const std::string& token) {
    Message message(dbus_message_new_method_call(kBusName, kObjectPath, kOpenUri, "OpenURI"));
    if (!message) return message;
    DBusMessageIter args;
    dbus_message_iter_init_append(message.get(), &args);
    append_string(&args, bus_text(parent.handle()));
    append_string(&args, bus_text(address));
    {
        OptionWriter writer(&args);
        writer.add_string("handle_token", token);
    }
    return message;
}

FileDialogResult selection_from_response(const Response& response, FileDialogMode mode) {
    FileSelection selection;
    selection.backend = DialogBackend::Portal;
    selection.portal_response = response.code;
    // A non-zero code is not an error here: the caller gets a selection without paths and can read
    // the code from portal_response.
    if (response.code != 0) return selection;
    for (const std::string& uri : response.uris) {
        auto path = path_from_file_uri(uri);
        // One URI that cannot be turned into a path fails the whole selection, so the caller never
        // receives a silently shortened list.
        if (!path) return fail(std::move(path.error()).context("The file chooser returned an unusable file"));
        selection.paths.push_back(std::move(*path));
    }
    // Modes other than OpenSeveral yield at most one path; if three arrive, the first is kept.
    if (mode != FileDialogMode::OpenSeveral && selection.paths.size() > 1) selection.paths.resize(1);
    return selection;
}

Attempt try_file_dialog(const FileDialogOptions& options, const DialogEnvironment& environment,
                        const CancelSignal& cancel) {
    Attempt attempt;
    // Both helpers fill in the shared `attempt` and return a copy, so they serve as the final
    // statement of a branch.
    auto unavailable = [&](const CallFailure& failure) {
        attempt.unavailable = true;
        attempt.reason = failure.describe();
        return attempt;
    };
    auto cancelled = [&] {
        FileSelection selection;
        selection.cancelled_by_app = true;
        attempt.result = selection;
        return attempt;
    };
    auto connected = Bus::connect(environment.session_bus_address, &cancel);
    if (!connected) {
        if (connected.failure.kind == CallFailure::Kind::Cancelled) return cancelled();
        return unavailable(connected.failure);
    }
    Bus& bus = **connected.value;

    // Doubles as a probe: a portal without the FileChooser interface fails here, before any dialog
    // is requested. The value also decides whether current_folder is sent.
    auto version = interface_version(bus, kFileChooser, cancel);
    if (!version) {
        if (version.failure.kind == CallFailure::Kind::Cancelled) return cancelled();
        return unavailable(version.failure);
    }

    // No response limit, as the user may leave the dialog open indefinitely; `cancel` is how the
    // application ends the wait.
    RequestEnd end = run_request(
        bus, [&](const std::string& token) { return file_chooser_call(options, *version.value, token); },
        std::nullopt, cancel);
    switch (end.kind) {
    case RequestEnd::Kind::Responded: attempt.result = selection_from_response(end.response, options.mode); break;
    case RequestEnd::Kind::CancelledByApp: return cancelled();
    case RequestEnd::Kind::Failed:
        // Before a request exists a missing portal means "try the next backend"; once the request was
        // accepted the user saw a dialog, so its loss is an error.
        if (end.handle.empty() && end.failure.means_unavailable()) return unavailable(end.failure);
        attempt.result = fail("The file chooser portal failed: {}", end.failure.describe());
        break;
    }
    return attempt;
}

}  // namespace vantric::platform::dialogs::detail::portal
