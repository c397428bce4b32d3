/*
 * Draws the properties page for one tab and sends changed viewer settings on as commands.
 * settings_page opens a one-column table and routes the tab either to settings_tab or to the
 * selection views. settings_tab lets the rows write into an edit copy that stays in the App's
 * dialog state between frames, and gathers in Commits whether a row finished an edit. One call
 * pushes at most one UpdateSettings command, from the restore button or from the rows; the live
 * settings are read but not written.
 */
#include "app/ui/dialogs/settings_page.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/ui/dialogs/property_views.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/labelled_rows.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;
using widgets::commit_edit;
using widgets::labelled_row_float;
using widgets::labelled_row_integer;
using widgets::labelled_row_toggle;

// The absent help text, for rows whose label says enough.
const std::optional<std::string> no_setting_hint;

// Whether any row of a tab committed an edit this frame.
struct Commits {
    bool any = false;
    // The row is the argument and has been drawn by the time this runs. The short circuit
    // therefore skips just the commit test, and no row goes missing after the first commit.
    void operator+=(const widgets::RowResponse& response) { any = any || commit_edit(response); }
};

// The rows write straight into s, which is the edit copy and not the live settings; commits tells
// the caller when to send it. The other tab functions work the same way.
void interface_tab(AppSettings& s, Commits& commits) {
    widgets::section_heading("Interface");
    commits += widgets::labelled_row_colour("Background", no_setting_hint, s.renderer_background_color, true);
    commits += labelled_row_toggle("Dark mode", no_setting_hint, s.dark_mode);
    commits += labelled_row_toggle("Show console", no_setting_hint, s.show_console);
    commits += labelled_row_toggle("Panel chrome", no_setting_hint, s.panel_chrome);
    commits += labelled_row_toggle("World axis gizmo", no_setting_hint, s.show_world_axis_gizmo);
    commits += labelled_row_toggle("XY grid", no_setting_hint, s.show_xy_grid);
    commits += labelled_row_toggle("Scale bar", no_setting_hint, s.show_scale_bar);
}

// A field added here also belongs in with_camera_defaults, or the restore button neither notices
// nor resets it.
void camera_tab(AppSettings& s, Commits& commits) {
    widgets::section_heading("Camera");
    widgets::section_heading("Plan Mode");
    // Limits, step and number of decimals go together: a step of 0.0001 needs 4 decimals to be
    // seen.
    commits += labelled_row_float("", "Orbit sensitivity", no_setting_hint, std::nullopt, 0.0001, 0.02, s.plan_orbit_sensitivity,
                                  0.0001, 4);
    commits += labelled_row_float("", "Zoom sensitivity", no_setting_hint, std::nullopt, 0.0001, 0.05, s.plan_zoom_sensitivity,
                                  0.0001, 4);
    commits += labelled_row_toggle("Invert vertical", no_setting_hint, s.plan_invert_vertical_look);
    commits += labelled_row_toggle("Invert horizontal", no_setting_hint, s.plan_invert_horizontal_look);
    commits += labelled_row_toggle("Zoom to cursor", no_setting_hint, s.plan_zoom_towards_cursor);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    widgets::section_heading("Fly Mode");
    // The two bytes are the UTF-8 form of the degree sign, used as the unit.
    commits += labelled_row_float("\xC2\xB0", "Field of view", no_setting_hint, std::nullopt, 20.0, 120.0,
                                  s.fly_field_of_view_degrees, 0.1, 2);
    commits += labelled_row_float("", "Look sensitivity", no_setting_hint, std::nullopt, 0.0001, 0.02,
                                  s.fly_mouse_look_sensitivity, 0.0001, 4);
    commits += labelled_row_toggle("Invert vertical", no_setting_hint, s.fly_invert_vertical_look);
    commits += labelled_row_toggle("Invert horizontal", no_setting_hint, s.fly_invert_horizontal_look);
    commits += labelled_row_float("m", "Near clip limit", no_setting_hint, std::nullopt, 0.01, 100.0, s.fly_near_clip_limit,
                                  0.01, 2);
    commits += labelled_row_float("m", "Max clip span", no_setting_hint, std::nullopt, 100.0, 1000000.0, s.fly_max_clip_span,
                                  100.0, 2);
}

// The fields edited here are the ones with_performance_defaults resets; the two lists have to be
// kept in step.
void performance_tab(AppSettings& s, Commits& commits) {
    widgets::section_heading("Performance");
    commits += labelled_row_integer(" Hz", "Snap polling", no_setting_hint, std::nullopt, s.snap_poll_rate, 5, 1000, 1.0f);
    commits += labelled_row_integer(" FPS", "Frame rate cap", no_setting_hint, std::nullopt, s.frame_rate_cap, 20, 1000, 1.0f);
    commits += labelled_row_integer(" FPS", "Cap while resizing", no_setting_hint, std::nullopt, s.resize_frame_rate_cap, 20, 1000,
                                    1.0f);
    commits += labelled_row_integer("x", "Block model downscale", no_setting_hint, std::nullopt,
                                    s.block_model_interaction_resolution_divisor, 1, 64, 1.0f);
    commits += labelled_row_toggle("Reflective block edges",
                                   "Adds a view-dependent rim highlight at block and material boundaries. Leaving "
                                   "this off slightly reduces volume-rendering work.",
                                   s.show_block_model_boundary_highlights);
    commits += labelled_row_toggle("Downscale rasters",
                                   "Limits newly loaded GeoTIFF previews to 4096 pixels on their longest side. "
                                   "Disable to use full resolution up to the GPU's texture limit, which uses more "
                                   "memory.",
                                   s.downscale_raster_previews);
}

void developer_tab(AppSettings& s, Commits& commits) {
    widgets::section_heading("Developer");
    commits += labelled_row_toggle("Frame counter", no_setting_hint, s.frame_counter_enabled);
    commits += labelled_row_toggle("Colour GPU chunks", "Visualises the Morton spatial chunking used for frustum culling.",
                                   s.debug_chunk_coloring);
    commits += labelled_row_toggle("Camera clip planes", "Shows the live near and far projection distances in the status bar.",
                                   s.debug_clip_planes);
}

void settings_tab(App& app, PropertiesTab tab, std::vector<Command>& commands) {
    // The copy is made on the first draw and then kept, so a value halfway through a drag lasts
    // from frame to frame without touching the live settings.
    if (!app.dialogs.settings_window_copy) app.dialogs.settings_window_copy = app.settings;
    // Taken before the rows run, as the state to compare the edited copy with at the end.
    const AppSettings live = app.settings;
    AppSettings& edit = *app.dialogs.settings_window_copy;

    Commits commits;
    switch (tab) {
        case PropertiesTab::Interface: interface_tab(edit, commits); break;
        case PropertiesTab::Camera: camera_tab(edit, commits); break;
        case PropertiesTab::Performance: performance_tab(edit, commits); break;
        case PropertiesTab::Developer: developer_tab(edit, commits); break;
        // Leaves before the button and the final check; settings_page sends just the four settings
        // tabs here.
        default: return;
    }

    bool restored = false;
    if (tab == PropertiesTab::Camera || tab == PropertiesTab::Performance) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        // Built from the edit copy after the rows have run, so the two differ at most in this
        // tab's fields. With a changed frame rate cap in the copy, a restore on the Camera tab
        // carries that cap along.
        const AppSettings defaults =
            tab == PropertiesTab::Camera ? with_camera_defaults(edit) : with_performance_defaults(edit);
        if (settings_restore_defaults_button(edit, defaults, tab == PropertiesTab::Camera ? "Camera" : "Performance")) {
            commands.emplace_back(CommandKind::UpdateSettings, commands::payload::Settings{defaults});
            // Keeps the check below from pushing the edit copy as well, which would follow the
            // defaults in the same frame and undo them.
            restored = true;
        }
    }
    // A commit alone is not enough: a value dragged away and back leaves the copy equal to the
    // live settings and sends nothing. The whole struct is compared, so a difference from another
    // tab counts too once a row here commits.
    if (!restored && commits.any && edit != live)
        commands.emplace_back(CommandKind::UpdateSettings, commands::payload::Settings{edit});
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

}  // namespace

// Works on its own copy and takes the values from a default-built AppSettings, so the defaults are
// written down in that struct and not repeated here.
AppSettings with_camera_defaults(AppSettings s) {
    const AppSettings d;
    s.plan_orbit_sensitivity = d.plan_orbit_sensitivity;
    s.plan_zoom_sensitivity = d.plan_zoom_sensitivity;
    s.plan_invert_vertical_look = d.plan_invert_vertical_look;
    s.plan_invert_horizontal_look = d.plan_invert_horizontal_look;
    s.plan_zoom_towards_cursor = d.plan_zoom_towards_cursor;
    s.fly_field_of_view_degrees = d.fly_field_of_view_degrees;
    s.fly_mouse_look_sensitivity = d.fly_mouse_look_sensitivity;
    s.fly_invert_vertical_look = d.fly_invert_vertical_look;
    s.fly_invert_horizontal_look = d.fly_invert_horizontal_look;
    s.fly_near_clip_limit = d.fly_near_clip_limit;
    s.fly_max_clip_span = d.fly_max_clip_span;
    return s;
}

// Works as the camera version does, for the fields of the Performance tab; the rest of s passes
// through unchanged.
AppSettings with_performance_defaults(AppSettings s) {
    const AppSettings d;
    s.snap_poll_rate = d.snap_poll_rate;
    s.frame_rate_cap = d.frame_rate_cap;
    s.resize_frame_rate_cap = d.resize_frame_rate_cap;
    s.block_model_interaction_resolution_divisor = d.block_model_interaction_resolution_divisor;
    s.show_block_model_boundary_highlights = d.show_block_model_boundary_highlights;
    s.downscale_raster_previews = d.downscale_raster_previews;
    return s;
}

bool settings_restore_defaults_button(const AppSettings& current, const AppSettings& defaults,
                                      std::string_view section_title) {
    // The caller passes current with one tab reset as defaults, so the two are equal exactly when
    // that tab is at its defaults. Edits on other tabs do not enable the button.
    const bool enabled = current != defaults;
    const bool clicked =
        widgets::dialog_button({"Restore Defaults", 72.0f, enabled, false, widgets::DialogButtonStyle::Secondary}).clicked;
    // Has to follow the button directly, as the hover test looks at the last item drawn. The flag
    // lets the tooltip appear while the button is disabled.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", fmt::format("Reset the {} settings to their defaults", section_title).c_str());
    return enabled && clicked;
}

void settings_page(vantric::ui::toolkit::Region&, App& app, const ProjectOverview& overview, PropertiesTab tab,
                   std::vector<Command>& commands, bool& edited, const SelectionSummary* targets) {
    // The page keeps 10 points free at its right edge; a one-column table gives its rows that width.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 10.0f, 1.0f);
    // When BeginTable returns false no table is open and EndTable must not be called, hence the
    // return before the rows.
    if (!ImGui::BeginTable("##settings_page", 1, ImGuiTableFlags_None, ImVec2(width, 0.0f))) return;
    // With 300 points available the column is 290 wide; below 11 the floor of 1 holds, so the
    // width cannot become zero or negative.
    ImGui::TableSetupColumn("##page", ImGuiTableColumnFlags_WidthFixed, width);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // There is no default case: the tabs are all listed, and a new one would draw an empty page
    // until it gets a case here.
    switch (tab) {
        case PropertiesTab::Interface:
        case PropertiesTab::Camera:
        case PropertiesTab::Performance:
        case PropertiesTab::Developer: settings_tab(app, tab, commands); break;
        case PropertiesTab::BlockModel:
        case PropertiesTab::Triangulation:
        case PropertiesTab::DesignObjects: selection_property_view(app, overview, tab, commands, edited, targets); break;
    }
    ImGui::EndTable();
}

}  // namespace vantric::app::ui::dialogs
