/*
 * Writes the session's project paths as TOML text and reads such text back into a SessionFile. On
 * the way out each path is checked for valid UTF-8 and then quoted by toml_path_string; on the way
 * in the parsed table is walked key by key and each string becomes a path. Both directions work on
 * text in memory, and the first error ends the call without a partial result.
 */
#include "app/session_file.h"

#include <fmt/format.h>

#include "app/toml_reading.h"
#include "common/utf8_text.h"
#include "logging/json_line.h"

namespace vantric::app {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

Result<std::filesystem::path> read_path(std::string_view key, const toml::node& node) {
    if (auto text = node.value_exact<std::string>()) return std::filesystem::path(*text);
    return fail("invalid type for key `{}`: expected a string, found {}", key, detail::toml_kind(node));
}

}  // namespace

std::string toml_path_string(std::string_view path) {
    // One pass finds out which quoting can hold the path unchanged. C:\data has a backslash, which
    // rules out the basic form, and becomes 'C:\data'; adding an apostrophe rules out both and
    // leads to the escaped form.
    bool basic_ok = true, literal_ok = true;
    for (unsigned char c : path) {
        if (c == '"' || c == '\\' || (is_control(c) && c != '\t')) basic_ok = false;
        if (c == '\'' || (is_control(c) && c != '\t')) literal_ok = false;
    }
    std::string out;
    if (basic_ok) {
        out.push_back('"');
        for (char c : path) {
            if (c == '\t') out += "\\t";
            else out.push_back(c);
        }
        out.push_back('"');
        return out;
    }
    if (literal_ok) return "'" + std::string(path) + "'";
    // TOML basic strings share JSON's escapes (\" \\ \n \r \t \b \f \uXXXX, DEL included).
    logging::append_json_string(out, path);
    return out;
}

Result<std::string> session_file_text(std::span<const std::filesystem::path> project_paths,
                                      const std::optional<std::filesystem::path>& current_project_path) {
    // Checks the encoding before quoting, since toml_path_string copies bytes through without
    // looking at their validity.
    const auto string_of = [](const std::filesystem::path& path) -> Result<std::string> {
        if (!is_valid_utf8(path.native())) return fail("path contains invalid UTF-8 characters");
        return toml_path_string(path.native());
    };
    // The layout depends on the count: none gives [], one stays on a single line, and more get a
    // line each with a trailing comma, which TOML arrays allow.
    std::string text = "project_paths = ";
    if (project_paths.empty()) {
        text += "[]\n";
    } else if (project_paths.size() == 1) {
        text += "[" + VANTRIC_TRY(string_of(project_paths.front())) + "]\n";
    } else {
        text += "[\n";
        for (const auto& path : project_paths) text += "    " + VANTRIC_TRY(string_of(path)) + ",\n";
        text += "]\n";
    }
    // Without a current path the key is left out, and load_session then leaves the optional empty.
    if (current_project_path) text += "current_project_path = " + VANTRIC_TRY(string_of(*current_project_path)) + "\n";
    return text;
}

Result<SessionFile> load_session(std::string_view toml_text) {
    const toml::table table = VANTRIC_TRY(detail::parse_toml_document(toml_text));
    SessionFile session;
    bool saw_current = false;
    // With several bad keys, document order decides which error is reported: the first one in the
    // file.
    for (const auto& [key, node] : detail::entries_in_document_order(table)) {
        if (key == "project_paths") {
            const toml::array* array = node->as_array();
            if (!array)
                return fail("invalid type for key `project_paths`: expected an array, found {}", detail::toml_kind(*node));
            for (const auto& element : *array) session.project_paths.push_back(VANTRIC_TRY(read_path(key, element)));
        } else if (key == "current_project_path" || key == "active_path") {
            // Both names fill one field: giving it twice is a duplicate.
            if (saw_current) return fail("duplicate field `current_project_path`");
            saw_current = true;
            session.current_project_path = VANTRIC_TRY(read_path(key, *node));
        }
    }
    return session;
}

}  // namespace vantric::app
