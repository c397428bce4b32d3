// Snapping the cursor onto nearby geometry by the cursor mode (design points, vertices and circle centres,
// design lines and arcs, triangulation vertices, edges and faces), with the test that a candidate is not
// hidden behind a surface or an opaque fill; and the pick of the design vertex nearest the cursor.
//
// Interface thread only; reads the design, the pick tree and the surfaces, changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/spatial_tree.h"
#include "model/design_database.h"
#include "model/item_refs.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/projections.h"
#include "rendering/scene/scene_state.h"

namespace vantric::app {

enum class CursorMode : std::uint8_t;

using rendering::scene::ItemKeySet;

// Candidates farther than this from the cursor on screen are not taken (strictly nearer only).
inline constexpr double kSnapRadiusPixels = 15.0;

struct SnapQuery {
    const model::DesignDatabase* design = nullptr;  // none: no design candidates or fills
    const SpatialTree* pick_tree = nullptr;         // over `design`'s objects
    std::span<const model::triangulation::LoadedTriangulation> triangulations;
    const ItemKeySet* hidden = nullptr;
    const ItemKeySet* locked = nullptr;
    rendering::DMat4 view_projection;  // world to clip, reversed depth
    float viewport_width = 1.0f;
    float viewport_height = 1.0f;
    float cursor_x = 0.0f;  // viewport pixels, origin top left
    float cursor_y = 0.0f;
    bool skip_occlusion = false;  // the x-ray view
};

// The snapped world point, or none (no candidate within the radius, or the candidate is hidden).
std::optional<model::Vec3> snap_cursor(const SnapQuery& query, CursorMode mode);

// Whether a shown surface (when asked) or an opaque design fill lies in front of the point along the ray
// through its place on the screen.
bool hidden_behind_surfaces(const SnapQuery& query, const model::Vec3& point, bool test_triangulations);

struct VertexPick {
    enum class Kind : std::uint8_t { Vertex = 0, CircleCentre = 1 };
    Kind kind = Kind::Vertex;
    std::uint64_t vertex = 0;  // index within the polyline; 0 for points and circle centres
    model::ObjectId object;
    model::Vec3 position;
};

// The design vertex (a point, a polyline vertex, a circle's centre in place of its vertices) nearest the
// cursor on screen within 20 px; hidden and locked objects and objects of hidden layers are skipped.
std::optional<VertexPick> pick_vertex_near_cursor(std::span<const model::DesignObject> objects,
                                                  std::span<const model::Layer> layers, const ItemKeySet* hidden,
                                                  const ItemKeySet* locked,
                                                  const rendering::DMat4& view_projection, float cursor_x,
                                                  float cursor_y, float viewport_width, float viewport_height);

}  // namespace vantric::app
