// The placement and measuring tools: Create Point, Line, Polyline and Circle, Measure distance and Measure
// batter angle, and the rule by which a tool adds a polyline to the active layer in the drawing style.
//
// Interface thread only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/design_object.h"
#include "model/ids.h"

namespace vantric::app {

struct App;

// Left presses of the tools.
void place_point(App& app);
void line_click(App& app);
void circle_click(App& app);
// The Create Text tool: opens the text under the cursor for editing, or places a new one and opens it.
void text_tool_click(App& app);
void pick_distance_point(App& app);
void pick_batter_angle_point(App& app);

// Enter and a right click: the line tools finish what is placed, the circle tool drops its centre; with
// nothing placed the tool is left.
void finish_polyline_placement(App& app);
// The finish prompt's two choices (only while Create Polyline is active).
void commit_open_polyline(App& app);
void commit_closed_polyline(App& app);
// A circle of the typed radius, when the text reads as a positive decimal.
void commit_circle_typed_radius(App& app);
// A circle of that radius about the placed centre, its first vertex towards the pointer.
void commit_circle(App& app, double radius);
// Adds the polyline to the layer in the drawing style as one undo step; false (nothing added) with fewer than
// two vertices, without an active project, or when a vertex is not finite.
bool add_polyline_to_active_layer(App& app, std::vector<model::PolyVertex> vertices, bool closed, model::LayerId layer);
// Ends every placement and measurement and leaves the tool.
void reset_placement_tool(App& app);

// The batter angle in degrees from crest/toe points p0, p1 and the opposite berm point p2; none when p0 and p1
// coincide in plan or p2 lies on their line at its height.
std::optional<double> batter_angle_degrees(const model::Vec3& p0, const model::Vec3& p1, const model::Vec3& p2);

}  // namespace vantric::app
