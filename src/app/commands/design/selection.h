// Selection and picking in the viewport: the selection click of a Left press, the release that completes a
// click or a box, the two screen-space picks of the design objects, the hover of the Delete Points and Move
// tools, the Delete Points tool and deleting the selection.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/design_database.h"
#include "model/item_refs.h"
#include "rendering/projections.h"

namespace vantric::app {

struct App;

// The design object nearest the cursor on screen: kind 0 a point object or polyline vertex (with its index),
// kind 1 the nearest point of a polyline's curve; the world point and its place in viewport pixels.
struct ScreenPick {
    std::uint8_t kind = 0;
    model::ObjectId object;
    std::size_t vertex = 0;
    model::Vec3 position;
    std::array<double, 2> screen{0.0, 0.0};
};

// What the screen picks look at, taken from the App for one pick.
struct ScreenPickQuery {
    const model::DesignDatabase* design = nullptr;
    const std::unordered_set<model::ItemKey>* hidden = nullptr;
    const std::unordered_set<model::ItemKey>* locked = nullptr;
    rendering::DMat4 view_projection = rendering::DMat4::identity();
    double width = 1.0, height = 1.0;  // viewport pixels
    std::array<double, 2> cursor{0.0, 0.0};  // viewport pixels
};

// The nearest candidate strictly within `radius` pixels; texts, hidden layers and hidden or locked objects are
// skipped, and in vertex mode polylines that cannot lose a vertex (open below 3, closed below 4 vertices).
std::optional<ScreenPick> screen_pick_design_objects(const ScreenPickQuery& query, double radius, bool vertex_mode);

// The object pick at the cursor: 6 px times the window's scale factor, points and curves.
std::optional<ScreenPick> pick_item_at_cursor(App& app);
// The vertex pick at the cursor: 16 px, vertices and point objects only.
std::optional<ScreenPick> pick_design_object_at_cursor(App& app);

// Stores the hit point as the cursor point, then mode 0 replaces the selection by the key, 1 adds it, 2
// toggles it.
void update_selection_with_key(App& app, model::ItemKey key, const model::Vec3& hit, int mode);

// The Left press of the selection (no tool, the drape tool, a move-tool press that hit nothing).
void selection_click(App& app);
// The Left release: ends a box selection or a handle drag, or completes a click.
void handle_selection_pointer(App& app);
// Pointer motion during a direct drag of one design object (a plain press on a selected object with no tool):
// past the click's few pixels, the object moves with the cursor's point at the pressed elevation.
void update_drawing_drag(App& app);
// Ends a direct drag: an object that moved is one undo step from where it was pressed to where it is.
void finish_drawing_drag(App& app);
// The Delete Points tool's press: the anchor of its box or click.
void begin_delete_points_box(App& app);
// Pointer motion with the Delete Points or Move tool: the object under the cursor is hovered.
void update_hover_object(App& app);

// The keys of the items drawn in the rectangle between two window points: a crossing box keeps what any of its
// segments or triangles touches, a window box only what lies wholly inside. Locked items are skipped.
std::vector<model::ItemKey> box_select_items(const App& app, std::array<float, 2> anchor, std::array<float, 2> corner,
                                             bool crossing);

// Removes these design objects of the active project (locked ones stay) as one undo step and empties the
// selection.
void delete_selection(App& app, std::span<const model::ObjectId> targets);

}  // namespace vantric::app
