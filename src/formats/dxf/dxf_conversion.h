// Conversion of parsed DXF entities into design objects and layers: visibility, layers (with placeholder
// layers for undefined names), colours, and per kind points, polylines with bulges or tessellated curves,
// and texts. Block instances are expanded in place. Never fails: what cannot be used is skipped, some of it
// with a warning kept in the context, and two budgets stop runaway drawings.
//
// Runs on a worker thread; a context and its database belong to one call. The top-level entities of a drawing
// convert in parallel runs (oneTBB) merged in entity order, with the same result as one after the other.
#pragma once

#include <atomic>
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
// Top-level entities per run of the parallel conversion: enough work per run to outweigh its merge.
inline constexpr std::size_t default_parallel_run_length = 256;

// The budgets of runs of a drawing's top-level entities that convert at the same time. They count across all
// runs, so that the runs together never take more than the budget; a run that would reach a budget stops every
// run, and the entities are converted again one after the other, where the order decides what is refused.
struct DxfSharedBudgets {
    std::atomic<std::uint64_t> generated_vertices{0};
    std::atomic<std::uint64_t> block_instances{0};
    std::atomic<std::uint64_t> largest_fit_request{0};  // the most vertices one curve asked for before sampling
    std::atomic<bool> reached{false};
};

// What the expansion of a block instance would take, counted before anything of it is built (see
// `expand_dxf_insert`): the vertices its polylines would offer and the block instances its INSERTs would take,
// one array cell counted for all. Counting stops once either passes what one cell may take.
struct DxfExpansionCount {
    std::uint64_t vertices = 0;
    std::uint64_t instances = 0;
    std::uint64_t vertex_limit = 0;
    std::uint64_t instance_limit = 0;
    bool over_vertices = false;
    bool over_instances = false;
    bool stopped() const { return over_vertices || over_instances; }
};

// What a run records, in its entity order, for the merge: a warning, or the first use of a layer name that
// neither the LAYER table nor a placeholder layer holds yet (the placeholder is made, and warned about, at the
// merge, where the order of all runs is known).
struct DxfOrderedEvent {
    std::size_t objects_before = 0;  // objects of the run converted before it
    bool undefined_layer = false;
    std::string text;  // the warning, or the layer name
};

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
    // Top-level entities per run when a drawing's entities convert in parallel; 0 converts them one after the
    // other. The result is the same either way.
    std::size_t parallel_run_length = default_parallel_run_length;

    // Set in the context of one run: the drawing's context, whose tables the run reads and never changes,
    // the shared budgets, and what the merge replays in order. Objects of a run have no ids yet, and a layer
    // first met in the run is a deferred id (`deferred_layer_bit` + index into `deferred_layer_names`).
    const DxfConversionContext* parent = nullptr;
    DxfSharedBudgets* shared = nullptr;
    std::vector<DxfOrderedEvent> ordered_events;
    std::vector<std::string> deferred_layer_names;

    // Set in a context that only counts what entities would take: it adds nothing to a database, makes no
    // layer, and its warnings are not kept.
    DxfExpansionCount* counting = nullptr;
    // Set while a block instance whose whole expansion was counted, and fits the budgets, is expanded.
    bool within_counted_expansion = false;

    void warning(std::string message) {
        if (shared) ordered_events.push_back({database->objects.size(), false, std::move(message)});
        else warnings.push_back(std::move(message));
    }
    // The context whose tables (defined layers, blocks, placeholder layers) and database layers apply.
    const DxfConversionContext& tables() const { return parent ? *parent : *this; }
};

inline constexpr std::uint64_t deferred_layer_bit = std::uint64_t{1} << 63;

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

// How many vertices the generated-vertex budget has left (across all runs when the entities convert in
// parallel). Curves whose vertex count shows only while sampling stop once they hold more.
std::uint64_t dxf_vertices_left(const DxfConversionContext& context);

// Takes `count` block instances from the block-instance budget; when they do not fit, nothing is taken and
// the budget warning is raised (once).
bool take_dxf_block_instances(DxfConversionContext& context, std::uint64_t count);

// How many block instances the budget has left (across all runs when the entities convert in parallel).
std::uint64_t dxf_block_instances_left(const DxfConversionContext& context);

// Adds one text unless its content is blank.
void push_dxf_text(DxfConversionContext& context, LayerId layer, const Vec3& position, std::string content,
                   ObjectColor color, double height, double rotation);

// Appends a point object (no budget).
void push_dxf_point(DxfConversionContext& context, LayerId layer, const Vec3& position, ObjectColor color);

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
