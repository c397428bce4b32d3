// The dialog commands: opening the surface, model and axis-value dialogs with their starting values, the
// confirmations that ask before a layer or item is deleted, the rename dialog, and the viewport picks the
// dialogs wait on.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/commands/command.h"
#include "common/error.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::dialogs {

// Runs one command of the Dialogs domain; a command of another domain is an invariant failure.
Status execute(App& app, Command command);

// The dialog input a viewport surface pick fills. The pairs 2 and 3, 4 and 5, 6 and 7 are the two inputs of
// one dialog.
enum class SurfacePickTarget : std::uint8_t {
    ClipSurface = 0,
    SliceSurface = 1,
    TrimReference = 2,
    TrimTarget = 3,
    PitShellTopology = 4,
    PitShell = 5,
    MergeTopology = 6,
    MergeSolid = 7,
    ContourSurface = 8,
};

// "Click the surface in the viewport." and the like: what the "Pick from View" prompt asks for.
std::string_view surface_pick_prompt(SurfacePickTarget target);

// A viewport click on loaded triangulation `id` while a surface pick runs: the id goes to the input the pick
// names (the partner input is cleared when it holds the same id), the output name follows the surface while
// the dialog names automatically ("{stem} {suffix}"; the contour dialog's new layer name instead), and the
// pick ends.
void apply_surface_pick(App& app, model::TriangulationId id, std::string_view name);

// Ends a surface pick without a choice ("Cancel Pick", the prompt's close cross).
void cancel_surface_pick(App& app);

// Closes Create Triangulation with its reset: the collection, the name, the type and the selection emptied.
void close_create_triangulation_dialog(App& app);

// While the contour dialog names its new layer automatically: "{stem} Contours" of the surface's name, with
// "Surface" for a blank stem.
void update_contour_layer_name(App& app, std::string_view surface_name);

// Drops the clip dialog's boundary when it no longer names a closed polyline of at least three vertices in
// the active project.
void check_clip_boundary(App& app);

}  // namespace vantric::app::commands::dialogs
