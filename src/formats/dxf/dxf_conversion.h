// Conversion of parsed DXF entities into design objects and layers: visibility, layers (with placeholder
// layers for undefined names), colours, and per kind points, polylines with bulges or tessellated curves,
// and texts. Block instances are expanded in place. Never fails: what cannot be used is skipped, some of it
// with a warning kept in the context, and two budgets stop runaway drawings.
//
// Runs on a worker thread; a context and its database belong to one call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formats/dxf/dxf_frames.h"
#include "model/design_database.h"
#include "platform/dxf/drawing.h"

namespace vantric::formats::dxf {

using model::DesignDatabase;
using model::LayerId;
using model::ObjectColor;
using model::PolyVertex;
using model::Vec3;

namespace pdxf = vantric::platform::dxf;

// The console target under which the caller of the import logs its warnings, each at level 2 (warning).
inline constexpr std::string_view log_target = "Vantric::model::formats::dxf";

inline constexpr std::uint64_t max_generated_vertices = 50'000'000;
inline constexpr std::uint64_t max_block_instances = 65'536;
inline constexpr std::size_t max_block_depth = 32;
inline constexpr double chord_tolerance = 0.15;

struct DxfConversionContext {
    std::vector<std::string> active_block_names;  // outermost first
    DesignDatabase* database = nullptr;
    std::map<std::string, LayerId, std::less<>> defined_layers;
    std::map<std::string, const pdxf::Block*, std::less<>> blocks;
    std::map<std::string, LayerId, std::less<>> placeholder_layers;
    std::uint64_t placeholder_counter = 0;
    // Every layer name of the database, filled at the first undefined name, so that naming placeholders
    // costs a hash look-up however many layers a drawing has.
    std::unordered_set<std::string> layer_names;
    bool layer_names_known = false;
    // Entity kinds (and POLYLINE meshes) that the conversion passed over, with how often each was met.
    std::map<std::string, std::uint64_t, std::less<>> ignored_kinds;
    std::uint64_t block_instances = 0;
    std::uint64_t generated_vertices = 0;
    std::uint64_t offered_vertices = 0;  // every vertex sampled and handed to the budget, taken or not
    bool budget_warning_issued = false;
    std::vector<std::string> warnings;  // in the order raised

    void warning(std::string message) { warnings.push_back(std::move(message)); }
};

struct DxfInheritedStyle {
    std::optional<std::string> layer_name;  // replaces "0"; absent at top level
    std::optional<std::uint8_t> color_index;  // for ByBlock colours; absent at top level
};

// A vertex in entity (local) coordinates with the bulge of the segment that starts at it.
struct DxfVertex {
    double x = 0.0, y = 0.0, z = 0.0, bulge = 0.0;
};

void convert_dxf_entities(std::span<const pdxf::Entity> entities, DxfConversionContext& context,
                          const TransformStack& stack, const DxfInheritedStyle& style);

// The one warning that lists the entity kinds the conversion passed over, each with its count, in name
// order; nothing when every entity was converted.
std::optional<std::string> ignored_kinds_warning(const DxfConversionContext& context);

// Adds one polyline (world coordinates) under the generated-vertex budget; fewer than two vertices: nothing.
void push_dxf_polyline_within_budget(DxfConversionContext& context, LayerId layer, std::vector<PolyVertex> vertices,
                                     bool closed, ObjectColor color);

// Whether a polyline of `count` vertices would still fit in the generated-vertex budget; when it would not,
// the budget warning is raised (once). Curves whose vertex count is known before sampling ask first, so that
// a drawing far past the budget does not pay for vertices that would be dropped.
bool dxf_vertices_fit(DxfConversionContext& context, std::uint64_t count);

// Adds one text unless its content is blank.
void push_dxf_text(DesignDatabase& database, LayerId layer, const Vec3& position, std::string content,
                   ObjectColor color, double height, double rotation);

// Appends a point object (no budget).
void push_dxf_point(DesignDatabase& database, LayerId layer, const Vec3& position, ObjectColor color);

// --- coordinate frames and arcs ---

// Adds a polyline given in local coordinates: drops a repeated closing vertex, keeps bulges when the
// transform keeps arcs (sign-corrected for mirrors), otherwise tessellates the arc segments.
void emit_dxf_bulge_polyline(DxfConversionContext& context, LayerId layer, std::vector<DxfVertex> vertices,
                             bool closed, const TransformStack& stack, ObjectColor color);

// Appends the points of one bulge segment from `start` to `end` (local coordinates), transformed; the start
// only when `out` is empty.
void tessellate_dxf_bulge_segment(std::vector<PolyVertex>& out, const Vec3& start, const Vec3& end,
                                  const TransformStack& stack, double bulge);

void convert_dxf_arc(DxfConversionContext& context, const pdxf::Entity& arc, LayerId layer, ObjectColor color,
                     const TransformStack& stack);
void convert_dxf_circle(DxfConversionContext& context, const pdxf::Entity& circle, LayerId layer,
                        ObjectColor color, const TransformStack& stack);

// --- block expansion ---

void expand_dxf_insert(const pdxf::Entity& insert, DxfConversionContext& context, const TransformStack& stack,
                       const DxfInheritedStyle& style);

// --- ellipses and splines (world coordinates under the current transform) ---

void convert_dxf_ellipse(DxfConversionContext& context, const pdxf::Entity& ellipse, LayerId layer,
                         ObjectColor color, const TransformStack& stack);
void convert_dxf_spline(DxfConversionContext& context, const pdxf::Entity& spline, LayerId layer,
                        ObjectColor color, const TransformStack& stack);

// Segment count for an arc-like curve: ceil(value), saturating, clamped to 32..4096.
std::size_t clamp_segment_count(double value);

// --- reading helpers shared by the conversions ---

// The point of groups x_code, x_code + 10, x_code + 20 (first occurrence each).
Vec3 dxf_point(const pdxf::Entity& entity, int x_code, Vec3 fallback = {});
// Repeated points in file order: each x_code tag starts one, the y and z codes fill the last.
std::vector<Vec3> dxf_repeated_points(const pdxf::Entity& entity, int x_code);
std::vector<double> dxf_repeated_reals(const pdxf::Entity& entity, int code);
bool is_finite_point(const Vec3& p);
// Sets the shared budget flag and raises the budget warning, once per file for both budgets.
void warn_budget_once(DxfConversionContext& context, std::string_view budget, std::uint64_t limit);

}  // namespace vantric::formats::dxf
