/*
 * Converts between AppSettings and the text of its TOML file, and limits values to their ranges.
 * The table setting_keys ties each key name to a pointer to member, and std::visit on that pointer
 * picks the reader or writer for the field's type. Loading starts from default values and
 * overwrites the fields whose keys appear; writing walks the table from top to bottom. Ranges are
 * a separate step, so a caller that needs limited values must run apply_settings_ranges on what
 * load_settings returns.
 */
#include "app/settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "app/toml_reading.h"

namespace vantric::app {
namespace {

using detail::toml_kind;

Error wrong_type(std::string_view key, std::string_view expected, const toml::node& node) {
    return Error::format("invalid type for key `{}`: expected {}, found {}", key, expected, toml_kind(node));
}

Result<bool> read_bool(std::string_view key, const toml::node& node) {
    // value_exact does no conversion, so an integer 1 is rejected rather than read as true.
    if (auto value = node.value_exact<bool>()) return *value;
    return wrong_type(key, "a boolean", node);
}

Result<std::uint32_t> read_u32(std::string_view key, const toml::node& node) {
    if (!node.is_integer()) return wrong_type(key, "an unsigned 32-bit integer", node);
    const std::int64_t value = node.as_integer()->get();
    // TOML integers are signed 64-bit, so the range is tested before narrowing; a bare cast would
    // turn -1 into 4294967295.
    if (value < 0 || value > 4294967295LL)
        return fail("invalid value for key `{}`: {} is not an unsigned 32-bit integer", key, value);
    return static_cast<std::uint32_t>(value);
}

// Accepts integers as well as floats, so a hand-written 40 works where 40.0 is meant. Integers
// beyond 2^53 may be rounded by the conversion.
std::optional<double> number_of(const toml::node& node) {
    if (node.is_floating_point()) return node.as_floating_point()->get();
    if (node.is_integer()) return static_cast<double>(node.as_integer()->get());
    return std::nullopt;
}

Result<double> read_f64(std::string_view key, const toml::node& node) {
    if (auto value = number_of(node)) return *value;
    return wrong_type(key, "a number", node);
}

// Takes the first four elements and ignores further ones. The length is tested first, so get(i)
// always has an element to return, and integers and floats may be mixed.
Result<std::array<float, 4>> read_color(std::string_view key, const toml::node& node) {
    const toml::array* array = node.as_array();
    if (!array) return wrong_type(key, "an array of four numbers", node);
    if (array->size() < 4)
        return fail("invalid length {} for key `{}`: expected an array of four numbers", array->size(), key);
    std::array<float, 4> color{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto value = number_of(*array->get(i));
        if (!value) return wrong_type(key, "a number in the array", *array->get(i));
        color[i] = static_cast<float>(*value);
    }
    return color;
}

// The 27 keys in file order, each bound to its field; reading and writing both walk this table.
using SettingField = std::variant<bool AppSettings::*, std::uint32_t AppSettings::*, double AppSettings::*,
                                  std::array<float, 4> AppSettings::*>;

// One row of the table. The alternative held by field carries the type, so a new setting of an
// existing type needs a row and no new reading code.
struct SettingKey {
    std::string_view name;
    SettingField field;
};

// Row order is the order of lines in the written file. A member of AppSettings without a row would
// keep its default on loading and be missing from the saved text.
const SettingKey setting_keys[] = {
    {"dark_mode", &AppSettings::dark_mode},
    {"show_console", &AppSettings::show_console},
    {"panel_chrome", &AppSettings::panel_chrome},
    {"renderer_background_color", &AppSettings::renderer_background_color},
    {"snap_poll_rate", &AppSettings::snap_poll_rate},
    {"frame_rate_cap", &AppSettings::frame_rate_cap},
    {"resize_frame_rate_cap", &AppSettings::resize_frame_rate_cap},
    {"block_model_interaction_resolution_divisor", &AppSettings::block_model_interaction_resolution_divisor},
    {"show_block_model_boundary_highlights", &AppSettings::show_block_model_boundary_highlights},
    {"downscale_raster_previews", &AppSettings::downscale_raster_previews},
    {"frame_counter_enabled", &AppSettings::frame_counter_enabled},
    {"show_world_axis_gizmo", &AppSettings::show_world_axis_gizmo},
    {"show_xy_grid", &AppSettings::show_xy_grid},
    {"show_scale_bar", &AppSettings::show_scale_bar},
    {"debug_chunk_coloring", &AppSettings::debug_chunk_coloring},
    {"debug_clip_planes", &AppSettings::debug_clip_planes},
    {"plan_orbit_sensitivity", &AppSettings::plan_orbit_sensitivity},
    {"plan_zoom_sensitivity", &AppSettings::plan_zoom_sensitivity},
    {"plan_invert_vertical_look", &AppSettings::plan_invert_vertical_look},
    {"plan_invert_horizontal_look", &AppSettings::plan_invert_horizontal_look},
    {"plan_zoom_towards_cursor", &AppSettings::plan_zoom_towards_cursor},
    {"fly_field_of_view_degrees", &AppSettings::fly_field_of_view_degrees},
    {"fly_mouse_look_sensitivity", &AppSettings::fly_mouse_look_sensitivity},
    {"fly_invert_vertical_look", &AppSettings::fly_invert_vertical_look},
    {"fly_invert_horizontal_look", &AppSettings::fly_invert_horizontal_look},
    {"fly_near_clip_limit", &AppSettings::fly_near_clip_limit},
    {"fly_max_clip_span", &AppSettings::fly_max_clip_span},
};

// Reads one node into the field its key is bound to. The call operators differ only in the
// pointer-to-member type, and a new alternative in SettingField needs an overload here and in the
// Writer of settings_file_text, or std::visit will not compile. A failed read returns before the
// assignment.
Status read_key(AppSettings& settings, const SettingKey& key, const toml::node& node) {
    struct Reader {
        AppSettings& settings;
        std::string_view name;
        const toml::node& node;
        Status operator()(bool AppSettings::*field) const {
            settings.*field = VANTRIC_TRY(read_bool(name, node));
            return {};
        }
        Status operator()(std::uint32_t AppSettings::*field) const {
            settings.*field = VANTRIC_TRY(read_u32(name, node));
            return {};
        }
        Status operator()(double AppSettings::*field) const {
            settings.*field = VANTRIC_TRY(read_f64(name, node));
            return {};
        }
        Status operator()(std::array<float, 4> AppSettings::*field) const {
            settings.*field = VANTRIC_TRY(read_color(name, node));
            return {};
        }
    };
    return std::visit(Reader{settings, key.name, node}, key.field);
}

std::uint32_t clamp_u32(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    return std::clamp(value, low, high);
}

double clamp_f64(double value, double low, double high, double fallback) {
    // std::clamp would let a NaN through, because its comparisons are false for it. Infinities
    // take the fallback too, rather than the nearer bound.
    if (!std::isfinite(value)) return fallback;
    return std::clamp(value, low, high);
}

template <typename T>
std::string shortest_fixed(T value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Large enough for any finite double in fixed notation: the largest have 309 digits, and the
    // smallest need fewer than 330 characters with their leading zeros. This is why the result's
    // error code is not looked at.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole value such as 30 prints without a point and would read back from TOML as an integer;
    // "30.0" keeps it a float.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::string shortest_decimal(double value) { return shortest_fixed(value); }
// Needs its own overload: the float 0.1f gives "0.1", but widened to double first it would give
// "0.10000000149011612".
std::string shortest_decimal(float value) { return shortest_fixed(value); }

Result<AppSettings> load_settings(std::string_view toml_text) {
    const toml::table table = VANTRIC_TRY(detail::parse_toml_document(toml_text));
    // Starts out with the defaults, so a key that does not appear needs no further handling.
    AppSettings settings;
    bool saw_boundary_highlights = false;
    for (const auto& [key, node] : detail::entries_in_document_order(table)) {
        const auto known = std::find_if(std::begin(setting_keys), std::end(setting_keys),
                                        [&](const SettingKey& k) { return k.name == key; });
        if (known == std::end(setting_keys)) continue;  // a key of another version
        VANTRIC_TRY(read_key(settings, *known, *node));
        if (key == "show_block_model_boundary_highlights") saw_boundary_highlights = true;
    }
    // Presence is tracked by a flag because the field's value cannot show it: its default, true,
    // is also a valid setting.
    if (!saw_boundary_highlights) return fail("missing field `show_block_model_boundary_highlights`");
    return settings;
}

// Works on its own copy and returns it. A frame_rate_cap of 0 becomes 20 and a field of view of
// 500 becomes 120, while NaN becomes 40. The last argument of each clamp_f64 call equals the
// member's default in AppSettings, and the two must be changed together. Booleans need no limits.
AppSettings apply_settings_ranges(AppSettings s) {
    s.snap_poll_rate = clamp_u32(s.snap_poll_rate, 5, 1000);
    s.frame_rate_cap = clamp_u32(s.frame_rate_cap, 20, 1000);
    s.resize_frame_rate_cap = clamp_u32(s.resize_frame_rate_cap, 20, 1000);
    s.block_model_interaction_resolution_divisor = clamp_u32(s.block_model_interaction_resolution_divisor, 1, 64);
    s.plan_orbit_sensitivity = clamp_f64(s.plan_orbit_sensitivity, 0.0001, 0.02, 0.003);
    s.plan_zoom_sensitivity = clamp_f64(s.plan_zoom_sensitivity, 0.0001, 0.05, 0.005);
    s.fly_field_of_view_degrees = clamp_f64(s.fly_field_of_view_degrees, 20.0, 120.0, 40.0);
    s.fly_mouse_look_sensitivity = clamp_f64(s.fly_mouse_look_sensitivity, 0.0001, 0.02, 0.003);
    s.fly_near_clip_limit = clamp_f64(s.fly_near_clip_limit, 0.01, 100.0, 0.25);
    s.fly_max_clip_span = clamp_f64(s.fly_max_clip_span, 100.0, 1000000.0, 150000.0);
    return s;
}

// Writes the values as given, without limiting them. The reader accepts each form written here, so
// loading the text gives back equal settings as long as no value is NaN, which never compares
// equal.
std::string settings_file_text(const AppSettings& s) {
    struct Writer {
        const AppSettings& s;
        std::string& text;
        std::string_view name;
        void operator()(bool AppSettings::*field) const { line(s.*field ? "true" : "false"); }
        void operator()(std::uint32_t AppSettings::*field) const { line(std::to_string(s.*field)); }
        void operator()(double AppSettings::*field) const { line(shortest_decimal(s.*field)); }
        void operator()(std::array<float, 4> AppSettings::*field) const {
            fmt::format_to(std::back_inserter(text), "{} = [\n", name);
            // component must stay a float so that the float overload of shortest_decimal is chosen
            // and the text stays short.
            for (float component : s.*field) fmt::format_to(std::back_inserter(text), "    {},\n", shortest_decimal(component));
            text += "]\n";
        }
        void line(std::string_view value) const { fmt::format_to(std::back_inserter(text), "{} = {}\n", name, value); }
    };
    std::string text;
    text.reserve(1024);
    for (const auto& key : setting_keys) std::visit(Writer{s, text, key.name}, key.field);
    return text;
}

}  // namespace vantric::app
