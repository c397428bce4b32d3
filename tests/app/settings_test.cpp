/*
 * Checks the settings file from defaults to corrected values: settings_file_text writes an
 * AppSettings as TOML, load_settings reads one back, and apply_settings_ranges brings the numbers
 * into range. Reading and range correction are separate steps, so a loaded value can have the
 * right type and still be out of range until the second step has run. shortest_decimal, tested on
 * its own, defines how numbers look in the file.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "app/toml_check.h"

namespace vantric::app {
namespace {

// The whole file for default settings, byte by byte, so the order of the keys and the form of each
// number are fixed here. A new setting or a changed default has to be entered here as well.
constexpr const char* kDefaultText =
    "dark_mode = false\n"
    "show_console = true\n"
    "panel_chrome = true\n"
    "renderer_background_color = [\n"
    "    0.016807375,\n"
    "    0.025186857,\n"
    "    0.036889445,\n"
    "    1.0,\n"
    "]\n"
    "snap_poll_rate = 30\n"
    "frame_rate_cap = 144\n"
    "resize_frame_rate_cap = 80\n"
    "block_model_interaction_resolution_divisor = 1\n"
    "show_block_model_boundary_highlights = true\n"
    "downscale_raster_previews = true\n"
    "frame_counter_enabled = false\n"
    "show_world_axis_gizmo = true\n"
    "show_xy_grid = true\n"
    "show_scale_bar = false\n"
    "debug_chunk_coloring = false\n"
    "debug_clip_planes = false\n"
    "plan_orbit_sensitivity = 0.003\n"
    "plan_zoom_sensitivity = 0.005\n"
    "plan_invert_vertical_look = false\n"
    "plan_invert_horizontal_look = false\n"
    "plan_zoom_towards_cursor = true\n"
    "fly_field_of_view_degrees = 40.0\n"
    "fly_mouse_look_sensitivity = 0.003\n"
    "fly_invert_vertical_look = false\n"
    "fly_invert_horizontal_look = false\n"
    "fly_near_clip_limit = 0.25\n"
    "fly_max_clip_span = 150000.0\n";

TEST(Settings, DefaultTextIsExact) {
    const std::string text = settings_file_text(AppSettings{});
    EXPECT_EQ(text, kDefaultText);
    // There are 27 keys: 26 take one line each and the colour takes six, which makes 32. A new
    // one-line key raises this count and the key count in the Python test.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
    const auto read = load_settings(text);
    ASSERT_TRUE(read) << read.error().chain();
    EXPECT_EQ(*read, AppSettings{});
}

TEST(Settings, ShortestDecimalsWithoutExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers keep a ".0" so that TOML reads them as floats and not integers, and very large
    // or small ones are written out in full instead of with an exponent. The sign of negative zero
    // survives. Comparing text also lets NaN be checked, which never equals itself as a number.
    for (const auto& c : {Case{40.0, "40.0"}, Case{1000000.0, "1000000.0"}, Case{0.0, "0.0"}, Case{-0.0, "-0.0"},
                          Case{0.1, "0.1"}, Case{1e-7, "0.0000001"}, Case{1e21, "1000000000000000000000.0"},
                          Case{std::numeric_limits<double>::infinity(), "inf"},
                          Case{-std::numeric_limits<double>::infinity(), "-inf"}, Case{std::nan(""), "nan"}}) {
        EXPECT_EQ(shortest_decimal(c.value), c.text);
    }
    // A float gets the shortest digits that identify it as a float. Widened to double first it
    // would need more of them: 0.1f would come out as 0.10000000149011612.
    EXPECT_EQ(shortest_decimal(0.016807375f), "0.016807375");
    EXPECT_EQ(shortest_decimal(1.0f), "1.0");
}

TEST(Settings, PythonReadsBackTheSameValues) {
    if (!vantric::testing::have_tomllib()) GTEST_SKIP() << "Python 3.11 tomllib is not available; skipping";
    AppSettings s;
    s.dark_mode = true;
    s.renderer_background_color = {0.1f, 1e-8f, 123456.78f, 0.5f};
    s.snap_poll_rate = 1000;
    s.frame_rate_cap = 20;
    s.plan_orbit_sensitivity = 0.0001;
    // One third has no finite decimal, so the exact comparison below holds only if enough digits
    // are written to lead back to the same double.
    s.plan_zoom_sensitivity = 1.0 / 3.0;
    s.fly_field_of_view_degrees = 120.0;
    s.fly_near_clip_limit = 0.01;
    s.fly_max_clip_span = 1000000.0;
    vantric::testing::TempDir dir;
    vantric::testing::write_file(dir / "config.toml", settings_file_text(s));
    const auto json_text = vantric::testing::toml_as_json(dir / "config.toml");
    ASSERT_TRUE(json_text);
    const auto json = nlohmann::json::parse(*json_text);
    EXPECT_EQ(json.size(), 27u);
    EXPECT_EQ(json["dark_mode"], true);
    EXPECT_EQ(json["snap_poll_rate"], 1000);
    EXPECT_EQ(json["frame_rate_cap"], 20);
    EXPECT_EQ(json["plan_zoom_sensitivity"].get<double>(), 1.0 / 3.0);
    EXPECT_EQ(json["plan_orbit_sensitivity"].get<double>(), 0.0001);
    EXPECT_EQ(json["fly_max_clip_span"].get<double>(), 1000000.0);
    ASSERT_EQ(json["renderer_background_color"].size(), 4u);
    // Python reads each decimal as a double, and the double nearest to 0.1 is not 0.1f. The value
    // is therefore narrowed to float before the comparison.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<float>(json["renderer_background_color"][i].get<double>()), s.renderer_background_color[i]);
    // And our own reader agrees with the file.
    const auto read = load_settings(settings_file_text(s));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, s);
}

TEST(Settings, ReadingRules) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        const char* error_fragment;
    };
    // show_block_model_boundary_highlights is the one key these cases show to be required, so the
    // other well-formed texts include it and fail only for their own reason. 4294967296 is 2^32,
    // one more than 32 bits can hold. Of five colour numbers the fifth is dropped, but three are
    // too few.
    const Case cases[] = {
        {"minimal file", "frame_rate_cap = 5\nshow_block_model_boundary_highlights = false\n", true, ""},
        {"boundary highlights missing", "frame_rate_cap = 5\n", false, "show_block_model_boundary_highlights"},
        {"float for an integer key", "frame_rate_cap = 144.0\nshow_block_model_boundary_highlights = true\n", false,
         "frame_rate_cap"},
        {"string for a boolean", "dark_mode = \"yes\"\nshow_block_model_boundary_highlights = true\n", false,
         "dark_mode"},
        {"negative unsigned", "snap_poll_rate = -1\nshow_block_model_boundary_highlights = true\n", false,
         "snap_poll_rate"},
        {"unsigned above 32 bits", "snap_poll_rate = 4294967296\nshow_block_model_boundary_highlights = true\n",
         false, "snap_poll_rate"},
        {"three colour numbers", "renderer_background_color = [0.1, 0.2, 0.3]\nshow_block_model_boundary_highlights = true\n",
         false, "renderer_background_color"},
        {"five colour numbers", "renderer_background_color = [0.1, 0.2, 0.3, 1, 9]\nshow_block_model_boundary_highlights = true\n",
         true, ""},
        {"integer for a float key", "fly_field_of_view_degrees = 90\nshow_block_model_boundary_highlights = true\n",
         true, ""},
        {"unknown key of any type", "future_table = { a = 1 }\nshow_block_model_boundary_highlights = true\n", true, ""},
        {"key given twice", "dark_mode = true\ndark_mode = false\nshow_block_model_boundary_highlights = true\n",
         false, "TOML"},
        {"syntax error", "dark_mode = \n", false, "TOML"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = load_settings(c.text);
        EXPECT_EQ(read.has_value(), c.ok) << (read ? "" : read.error().chain());
        if (!c.ok && !read.has_value()) {
            // The message must name the offending key, or TOML where the text itself cannot be
            // parsed, so that a refusal for the wrong reason does not pass.
            EXPECT_NE(read.error().chain().find(c.error_fragment), std::string::npos) << read.error().chain();
        }
    }
    // The cases are picked by position: 0 is the minimal file and 7 the one with five colour
    // numbers. A row inserted before them shifts these indices.
    const auto minimal = load_settings(cases[0].text);
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->frame_rate_cap, 5u);  // ranges come later
    EXPECT_FALSE(minimal->show_block_model_boundary_highlights);
    // The reader lets 5 through and the range step raises it to the lower limit of 20.
    EXPECT_EQ(apply_settings_ranges(*minimal).frame_rate_cap, 20u);
    const auto five = load_settings(cases[7].text);
    ASSERT_TRUE(five);
    // The fourth number is written as the integer 1 in the file, so integers are accepted inside
    // the colour array too.
    EXPECT_EQ(five->renderer_background_color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
}

TEST(Settings, RangesClampAndReplaceNonFiniteValues) {
    // Finite values move to the nearest limit: 0 becomes 5, 200 becomes 64, 70000 becomes 1000,
    // and a span of -5 becomes 100. Infinity and NaN are not clamped but replaced by the defaults,
    // so an infinite field of view gives 40 and not the upper limit.
    AppSettings s;
    s.fly_field_of_view_degrees = std::numeric_limits<double>::infinity();
    s.snap_poll_rate = 0;
    s.block_model_interaction_resolution_divisor = 200;
    s.resize_frame_rate_cap = 70000;
    s.fly_near_clip_limit = 1000;
    s.plan_zoom_sensitivity = std::nan("");
    s.fly_max_clip_span = -5;
    s.renderer_background_color = {std::nanf(""), 2.0f, -1.0f, 0.0f};
    const AppSettings r = apply_settings_ranges(s);
    EXPECT_EQ(r.fly_field_of_view_degrees, 40.0);
    EXPECT_EQ(r.snap_poll_rate, 5u);
    EXPECT_EQ(r.block_model_interaction_resolution_divisor, 64u);
    EXPECT_EQ(r.resize_frame_rate_cap, 1000u);
    EXPECT_EQ(r.fly_near_clip_limit, 100.0);
    EXPECT_EQ(r.plan_zoom_sensitivity, 0.005);
    EXPECT_EQ(r.fly_max_clip_span, 100.0);
    EXPECT_TRUE(std::isnan(r.renderer_background_color[0]));  // the colour is kept as it is
    EXPECT_EQ(r.renderer_background_color[1], 2.0f);
    AppSettings zero;
    // The lower end of the same range: 0 becomes 1, so a corrected divisor is never zero.
    zero.block_model_interaction_resolution_divisor = 0;
    EXPECT_EQ(apply_settings_ranges(zero).block_model_interaction_resolution_divisor, 1u);
}

}  // namespace
}  // namespace vantric::app
