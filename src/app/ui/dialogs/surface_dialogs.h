// The surface dialogs of the dialog host: Create Triangulation and Triangulation Failed, Generate Terrain
// TIN, the five triangulation editing dialogs, Generate Contour Lines, and the two pick prompts ("Pick from
// View", "Pick Polyline") that stand in for a dialog while the viewport picks one of its inputs. They read the
// App and the frame's overview, edit dialog fields of the App and push commands; the model is never changed
// here.
//
// Interface thread only, inside the toolkit's frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/command.h"
#include "model/ids.h"

namespace vantric::ui::toolkit {
class Region;
}
namespace vantric::app {
struct App;
struct ProjectOverview;
}  // namespace vantric::app

namespace vantric::app::ui::dialogs {

// A loaded triangulation offered by a surface input, in the overview's order.
struct SurfaceChoice {
    model::TriangulationId id;
    std::string name;
};
std::vector<SurfaceChoice> loaded_surface_choices(const ProjectOverview& overview);

// "{n} polylines, {m} string selected" and so on, for the objects the Create Triangulation dialog collected;
// objects no longer found are not counted, and with nothing counted the text is "{n} objects selected".
std::string collected_objects_summary(const App& app, const std::vector<model::ObjectId>& objects);

// Vertex target and peak-memory estimate of the terrain TIN dialog for a cloud of `points` points.
std::uint64_t terrain_tin_dialog_target(const App& app, std::uint64_t points);
std::uint64_t terrain_tin_memory_estimate(const App& app, std::uint64_t target);
// The estimate's size text: gibibytes with one decimal and " GB".
std::string memory_size_text(std::uint64_t bytes);

// Draws the surface dialogs and pick prompts that the App's state asks for. Returns whether the Create
// Triangulation dialog was drawn.
bool show_surface_dialogs(vantric::ui::toolkit::Region& root, App& app, const ProjectOverview& overview,
                          std::vector<commands::Command>& commands);

}  // namespace vantric::app::ui::dialogs
