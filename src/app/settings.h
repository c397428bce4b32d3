// The viewer settings (config.toml): 27 values with their missing-key defaults, the ranges applied at start
// and on every update, the reading rules and the exact text written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace vantric::app {

struct AppSettings {
    bool dark_mode = false;
    bool show_console = true;
    bool panel_chrome = true;
    std::array<float, 4> renderer_background_color{0.016807375f, 0.025186857f, 0.036889445f, 1.0f};
    std::uint32_t snap_poll_rate = 30;
    std::uint32_t frame_rate_cap = 144;
    std::uint32_t resize_frame_rate_cap = 80;
    std::uint32_t block_model_interaction_resolution_divisor = 1;
    bool show_block_model_boundary_highlights = true;
    bool downscale_raster_previews = true;
    bool frame_counter_enabled = false;
    bool show_world_axis_gizmo = true;
    bool show_xy_grid = true;
    bool show_scale_bar = false;
    bool debug_chunk_coloring = false;
    bool debug_clip_planes = false;
    double plan_orbit_sensitivity = 0.003;
    double plan_zoom_sensitivity = 0.005;
    bool plan_invert_vertical_look = false;
    bool plan_invert_horizontal_look = false;
    bool plan_zoom_towards_cursor = true;
    double fly_field_of_view_degrees = 40.0;
    double fly_mouse_look_sensitivity = 0.003;
    bool fly_invert_vertical_look = false;
    bool fly_invert_horizontal_look = false;
    double fly_near_clip_limit = 0.25;
    double fly_max_clip_span = 150000.0;

    bool operator==(const AppSettings&) const = default;
};

// Reads the text of config.toml. Unknown keys are skipped; a value of the wrong type or range, a colour
// with fewer than four numbers, a syntax error, or a missing show_block_model_boundary_highlights rejects
// the whole file. Missing keys take their defaults; no ranges are applied.
Result<AppSettings> load_settings(std::string_view toml_text);

// Unsigned values clamped into their ranges; non-finite floats replaced by their defaults, finite ones
// clamped. The colour is kept as it is.
AppSettings apply_settings_ranges(AppSettings settings);

// The file text: one "key = value" line per setting in the fixed order, the colour as a multi-line array.
std::string settings_file_text(const AppSettings& settings);

// Shortest decimal text that reads back to the same value, never with an exponent; ".0" added to whole
// numbers; nan, -nan, inf, -inf for non-finite values.
std::string shortest_decimal(double value);
std::string shortest_decimal(float value);

}  // namespace vantric::app
