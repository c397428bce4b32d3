// The state of the geometry editing tools between their steps: the fuse chain, the split and Bezier vertex
// picks, the offset parameters and preview, the chamfer corner and radius, the relimit source, target and
// candidates, the batter-berm parameters and preview, and the drape stages. The panels write the typed
// parameters; the tools' commands read and reset the rest.
//
// Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "model/ids.h"
#include "model/polyline_editing.h"
#include "model/vector_math.h"

namespace vantric::app {

// One line of the fuse chain and how it joined.
struct FuseChainEntry {
    model::ObjectId object;
    std::size_t vertex = 0;  // the chosen end's vertex index
    bool reverse = false;
    bool closed = false;     // the object was closed when it joined
    bool proximity = false;  // its end met the chain on screen rather than exactly
};

struct FuseToolState {
    std::vector<FuseChainEntry> chain;             // at most two entries, one after each join
    std::optional<model::Vec3> join_point;         // the chain's open end
    std::optional<model::Vec3> ring_marker;        // the other end; a click on it closes a one-line chain
};

struct SplitToolState {
    std::optional<std::size_t> first_vertex;
    std::optional<std::size_t> second_vertex;  // closed sources only
};

struct BezierToolState {
    std::optional<model::ObjectId> source;
    bool source_closed = false;
    std::optional<std::size_t> start_vertex, end_vertex;
    std::array<model::Vec3, 2> control_points{};
    std::uint32_t segment_count = 16;  // below 2 counts as 2
    bool use_longest_path = false;
    bool panel_open = false;
    std::optional<std::size_t> dragged_handle;  // 0 = first control point, 1 = second
    std::optional<std::size_t> hovered_handle;
};

// Heights as a gradient down or up to one elevation, in place of the horizontal distance and shift.
struct OffsetToElevation {
    double gradient = 0.0;
    double target_elevation = 0.0;
};

// How the typed offset value is measured, in its stored byte order (3 is not used).
enum class OffsetMeasure : std::uint8_t { HeightRelative = 0, HeightAbsolute = 1, SlopeDistance = 2, Horizontal = 4 };

struct OffsetPreviewRange {
    std::size_t first = 0, end = 0;
    bool closed = false;

    friend constexpr bool operator==(const OffsetPreviewRange&, const OffsetPreviewRange&) = default;
};

struct OffsetToolState {
    // The panel's typed values.
    bool panel_open = false;
    double angle = 60.0;  // degrees, −90 .. 90
    OffsetMeasure measure = OffsetMeasure::SlopeDistance;
    double value = 0.0;
    bool collide = false;
    // The tool's steps.
    std::vector<model::ObjectId> sources;
    std::optional<model::ObjectId> primary_source;
    bool primary_closed = false;
    bool sources_chosen = false;
    bool preview_active = false;
    double horizontal_distance = 0.0;
    double vertical_shift = 0.0;
    std::optional<OffsetToElevation> to_elevation;
    bool drape_to_surfaces = false;
    // What the view draws while the preview runs.
    std::vector<model::Vec3> preview_sources;
    std::vector<model::Vec3> preview_points;
    std::vector<OffsetPreviewRange> preview_ranges;
    std::vector<std::vector<model::Vec3>> preview_lines;  // the offset points cut by range, for drawing
};

struct ChamferToolState {
    std::optional<model::ObjectId> source;
    std::optional<std::size_t> corner;
    double radius = 1.0;
    double radius_limit = std::numeric_limits<double>::max();
    std::uint32_t segments = 8;  // 0 counts as 1
    bool dragging = false;
    double radius_at_press = 0.0;
    std::array<float, 2> pointer_at_press{};
    bool handle_hovered = false;
};

struct RelimitToolState {
    std::optional<model::ObjectId> source;
    std::optional<model::ObjectId> target;
    std::vector<model::RelimitCandidate> candidates;
    bool active = false;
    bool waiting_for_source = false;
    bool waiting_for_target = false;
    bool choosing_side = false;
    bool length_at_end = true;
    // While a crossing is being chosen: the one nearest the pointer, and whether it moves the last vertex
    // (else the first), so the panel and the view can say which end a click would move.
    bool hovered_at_end = true;
    std::optional<std::size_t> hovered_candidate;
    // The panel's typed values.
    bool panel_open = false;
    model::RelimitMode mode = model::RelimitMode::Intersect;
    double length = 0.0;
};

// The inputs a batter-berm preview was computed from; a preview is recomputed only when they change.
struct BatterBermPreviewKey {
    model::ObjectId source;
    std::size_t object_count = 0;
    double berm_width = 0.0, batter_angle = 0.0, bench_height = 0.0;
    std::uint32_t bench_count = 0;
    bool upward = false;

    friend bool operator==(const BatterBermPreviewKey&, const BatterBermPreviewKey&) = default;
};

struct BatterBermToolState {
    std::optional<model::ObjectId> source;
    bool source_closed = false;
    bool panel_open = false;
    double berm_width = 8.0;
    double batter_angle = 60.0;
    double bench_height = 12.0;
    std::uint32_t bench_count = 1;
    std::uint32_t bench_count_possible = 0;
    bool upward = false;  // stockpile; else pit
    std::vector<std::vector<model::Vec3>> preview;  // toe and berm ring of each shown bench
    std::vector<model::Vec3> source_points;         // the flattened source, for drawing
    std::optional<BatterBermPreviewKey> preview_key;  // none: stale
};

struct DrapeToolState {
    std::uint8_t stage = 0;  // 0 selecting the design objects, 1 selecting the surfaces
    std::vector<model::ObjectId> objects;
};

struct EditToolState {
    FuseToolState fuse;
    SplitToolState split;
    BezierToolState bezier;
    OffsetToolState offset;
    ChamferToolState chamfer;
    RelimitToolState relimit;
    BatterBermToolState batter_berm;
    DrapeToolState drape;
};

// Ends every tool's steps in progress (picks, previews, chains) and keeps the values typed in the panels.
inline void clear_edit_tool_steps(EditToolState& state) {
    EditToolState fresh;
    fresh.bezier.segment_count = state.bezier.segment_count;
    fresh.offset.angle = state.offset.angle;
    fresh.offset.measure = state.offset.measure;
    fresh.offset.value = state.offset.value;
    fresh.offset.collide = state.offset.collide;
    fresh.chamfer.radius = state.chamfer.radius;
    fresh.chamfer.segments = state.chamfer.segments;
    fresh.relimit.mode = state.relimit.mode;
    fresh.relimit.length = state.relimit.length;
    fresh.relimit.length_at_end = state.relimit.length_at_end;
    auto& b = fresh.batter_berm;
    const auto& old = state.batter_berm;
    b.berm_width = old.berm_width;
    b.batter_angle = old.batter_angle;
    b.bench_height = old.bench_height;
    b.bench_count = old.bench_count;
    b.upward = old.upward;
    state = std::move(fresh);
}

}  // namespace vantric::app
