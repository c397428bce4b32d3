// The insert-point commands: vertices inserted into the selected polylines without moving any existing one,
// where two of them cross in plan or where their segments pass through an elevation. Arcs keep their shape: a
// split arc's pieces carry the bulges of their share of the sweep. Also whether "At intersection" has
// anything to insert.
//
// Interface thread only.
#pragma once

#include <span>
#include <vector>

#include "model/design_object.h"
#include "model/ids.h"

namespace vantric::app {
struct App;
}

namespace vantric::app::commands::design {

// The selected design objects that are polylines of the active project, in the selection's order.
std::vector<const model::DesignPolyline*> collect_selected_polylines(const App& app);

// Keeps the App's `insert_intersections_available` up to date: recomputed when the open projects or the
// selected design objects have changed since the last call.
void update_intersection_availability(App& app);

// The vertex list with new vertices at the given parameters of each segment (one list a segment, in segment
// order); heights are linear in the parameter.
std::vector<model::PolyVertex> split_segments_at_parameters(std::span<const model::PolyVertex> vertices, bool closed,
                                                             const std::vector<std::vector<double>>& parameters);

void insert_intersection_points(App& app);
void open_insert_point_at_elevation(App& app);
void insert_points_at_elevation(App& app, std::span<const model::ObjectId> polylines, double elevation);

}  // namespace vantric::app::commands::design
