/*
 * Builds the text lines that describe the running process, from program and build target to locale
 * and desktop session, and logs them at startup under one activity. Environment variables are read
 * through a callable passed in, so the same formatting works on the real environment or on a
 * substitute. Locale and session values pass through an escaping step that keeps each on one line
 * and tells an unset variable from an empty one.
 */
#include "app/environment_report.h"

#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "app/version.h"
#include "app/window_handler.h"
#include "common/utf8_text.h"
#include "logging/activity.h"

namespace vantric::app {
namespace {

// Printable: not a control character, and not a line or paragraph separator nor a format character that
// would hide in a console line.
bool printable(char32_t c) {
    // The second range is DEL and the C1 controls, U+007F to U+009F; U+00A0 passes.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    if (c == 0x2028 || c == 0x2029 || c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF)
        return false;
    return true;
}

void append_scalar(std::string& out, std::string_view bytes) { out.append(bytes); }

// The processor architecture this program was built for.
constexpr std::string_view build_architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__riscv) && __riscv_xlen == 64
    // Only 64-bit RISC-V is named; a 32-bit build falls through to "unknown".
    return "riscv64";
#else
    return "unknown";
#endif
}

}  // namespace

RawEnvironment process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        // Null must be tested before a string is built from it. The copy stays valid if the
        // environment changes later.
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
}

// Unset gives None, an empty value gives Some(""), and the literal text None gives Some("None"),
// so the three stay distinct. Quotes and backslashes are escaped so that the closing quote is
// unambiguous: a"b becomes Some("a\"b").
std::string optional_value_form(const std::optional<std::string>& value) {
    if (!value) return "None";
    std::string out = "Some(\"";
    const std::string_view text = *value;
    for (std::size_t i = 0; i < text.size();) {
        const auto decoded = decode_utf8(text, i);
        if (!decoded) {
            // An undecodable byte is written alone, 0xFF as \xFF, and decoding resumes at the very
            // next byte, so valid text after it survives.
            out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        const char32_t c = decoded->value;
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (printable(c)) {
                    append_scalar(out, text.substr(i, decoded->length));
                } else {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                }
        }
        // Steps over the whole sequence, escaped or not; a smaller step would land on continuation
        // bytes.
        i += decoded->length;
    }
    out += "\")";
    return out;
}

std::vector<std::string> environment_report_lines(const RawEnvironment& env) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("APPLICATION NAME: {}", kProductName));
    lines.push_back(fmt::format("Application ID: {}", application_id));
    lines.push_back(fmt::format("Release Version: {}", kVersion));
    lines.push_back(fmt::format("Build Target: linux-{}", build_architecture()));
    lines.push_back(fmt::format("Pointer Width: {}-bit", sizeof(void*) * 8));
    const auto host = env("HOST");
    lines.push_back(fmt::format("Build Host: {}",
                                host && is_valid_utf8(*host) ? *host : std::string("unknown")));
    lines.push_back(fmt::format("Process ID: {}", ::getpid()));
    lines.push_back(fmt::format("Locale Env: LANG={}, LC_ALL={}, TZ={}", optional_value_form(env("LANG")),
                                optional_value_form(env("LC_ALL")), optional_value_form(env("TZ"))));
    lines.push_back("Operating System: GNU / Linux");
    lines.push_back(fmt::format(
        "Desktop Session: XDG_SESSION_TYPE={}, XDG_CURRENT_DESKTOP={}, WAYLAND_DISPLAY={}, DISPLAY={}",
        optional_value_form(env("XDG_SESSION_TYPE")), optional_value_form(env("XDG_CURRENT_DESKTOP")),
        optional_value_form(env("WAYLAND_DISPLAY")), optional_value_form(env("DISPLAY"))));
    return lines;
}

void record_startup_activity(const RawEnvironment& environment) {
    const std::uint64_t id = logging::start_activity({"Application Startup", "Initialising Vantric"});
    {
        // The inner block ends this scope before finish_activity runs, so the activity is no
        // longer current when it is finished.
        logging::CurrentActivityScope scope(id);
        // The loop keeps the returned vector alive, so its lines can be moved out.
        for (auto& line : environment_report_lines(environment))
            logging::log_user_text(logging::MessageLevel::Info, logging::logging_log_target, std::move(line));
    }
    logging::finish_activity(id);
}

}  // namespace vantric::app
