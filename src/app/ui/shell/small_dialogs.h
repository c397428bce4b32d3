// The small windows the frame builder opens itself: Move to Layer, the axis value dialog "Set {}", Insert Point
// at Elevation, About, Rename "{}" and the object context window "{} Properties" at the pointer. Each shows
// while its request is in the App; when the user confirms, the builder appends the command that carries the
// request out and drops the request, which it also drops on cancel or the close cross.
//
// Interface thread only.
#pragma once

#include <string>
#include <vector>

#include "app/commands/command.h"
#include "model/item_refs.h"

namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::ui::toolkit {
class Region;
}

namespace vantric::app::ui::shell {

// What a dialog's contents reported in this frame.
struct DialogOutcome {
    bool confirmed = false;
    bool cancelled = false;
    bool closed = false;  // the close cross
    bool appeared = false;  // the window's first frame, in which it is measured rather than shown
};

// "Layer", "Triangulation", "Raster", "Point Cloud", "Block Model" or "Drill Holes".
const char* rename_kind_label(const model::DatasetRef& item);
// "X", "Y" or "Z".
const char* axis_letter(std::uint8_t axis);

// The object context window's title from the selection: "{} Properties" with the shared label, "Object" for
// a mixture of design objects, "Properties" alone for an empty selection or any other mixture.
std::string object_context_title(const App& app);

// The Move to Layer target's name, "Choose a layer" when the chosen layer is not in the active project.
std::string move_to_layer_target_name(const App& app, const ProjectOverview& overview);

// What the builder does once a dialog's window has been drawn, from what its contents reported.
void settle_move_to_layer(App& app, const ProjectOverview& overview, const DialogOutcome& outcome,
                          std::vector<commands::Command>& commands);
void settle_axis_value(App& app, const DialogOutcome& outcome, std::vector<commands::Command>& commands);
void settle_insert_at_elevation(App& app, const DialogOutcome& outcome, std::vector<commands::Command>& commands);
void settle_rename(App& app, const DialogOutcome& outcome, std::vector<commands::Command>& commands);

// Gives a Move to Layer request without a target the active project's first layer, and drops the request
// when no project is active. Runs before the window is drawn.
void prepare_move_to_layer(App& app, const ProjectOverview& overview);

// The steps of the builder: Move to Layer, the axis value dialog, Insert Point at Elevation and About, in that
// order; the Rename dialog comes later in the frame. True when a window appeared and needs another frame.
bool show_small_dialogs(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview, std::vector<commands::Command>& commands);
bool show_rename_dialog(vantric::ui::toolkit::Region& root, App& app, std::vector<commands::Command>& commands);

// The object context window at the stored pointer position (physical pixels ÷ `pixels_per_point`, plus 4
// points right and down), while the context menu is open.
void show_object_context_window(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                                std::vector<commands::Command>& commands, bool& scene_invalidated);

}  // namespace vantric::app::ui::shell
