// Batter and berm, and drape.
#include <algorithm>
#include <utility>

#include "app/commands/design/edit_tool_support.h"
#include "app/commands/design/geometry_tools.h"
#include "app/project_session.h"
#include "app/renderer_state.h"
#include "model/batter_berm.h"
#include "model/design_database.h"
#include "model/design_drape.h"
#include "model/polyline_geometry.h"

namespace vantric::app::commands::design {

using support::active_polyline;
using support::warn;

// ---- Batter and berm ----

void batter_berm_pick_source(App& app, model::ObjectId object) {
    // Once a source is set, further picks are ignored until `reset_batter_berm_tool` clears it.
    // The object's project is activated first because the polyline is then looked up in the active
    // one.
    auto& bench = app.tools.edit.batter_berm;
    if (bench.source || !activate_project_of_object(app, object)) return;
    const auto* line = active_polyline(app, object);
    if (!line) return;
    bench.source = object;
    bench.panel_open = true;
    // Without a stored key the next `update_batter_berm_preview` cannot take its early return and
    // has to build the rings.
    bench.preview_key.reset();
    bench.source_closed = line->closed;
    app.tools.hovered_polyline = object;
    support::refresh_after_step(app);
}

// Takes the first usable polyline it meets and ignores the rest; with none selected nothing
// happens.
void start_batter_berm_from_selection(App& app) {
    for (const auto& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject || !active_polyline(app, model::ObjectId{key.id})) continue;
        return batter_berm_pick_source(app, model::ObjectId{key.id});
    }
}

void update_batter_berm_preview(App& app) {
    auto& bench = app.tools.edit.batter_berm;
    if (!bench.source || !activate_project_of_object(app, *bench.source)) return;
    const auto* project = active_document(app);
    // Holds the inputs the rings are compared by. When nothing in it differs from the stored key,
    // the function returns before generating anything, so it can be called repeatedly at little
    // cost.
    const BatterBermPreviewKey key{*bench.source, project->design.objects.size(), bench.berm_width, bench.batter_angle,
                                   bench.bench_height, bench.bench_count, bench.upward};
    if (bench.preview_key && *bench.preview_key == key) return;
    const auto* line = active_polyline(app, *bench.source);
    if (!line) return;
    bench.source_points = model::flatten_polyline(line->verts, line->closed);
    // The wanted bench count is not passed in: the generator reports how many benches are
    // possible, and the choice is applied afterwards by cutting the list of rings.
    auto result = model::generate_batter_berm(bench.source_points, line->closed,
                                              {bench.berm_width, bench.batter_angle, bench.bench_height, bench.upward});
    bench.bench_count_possible = result.benches;
    if (result.benches == 0) {
        bench.bench_count = 0;
    } else {
        // Keeps the count between 1 and what is possible. With 5 possible, 0 becomes 1 and 8
        // becomes 5; the branch above sets it to 0 when no bench fits.
        bench.bench_count = bench.bench_count == 0 ? 1 : std::min(bench.bench_count, result.benches);
    }
    // Each bench accounts for two rings, so 3 benches keep at most 6. The minimum stops `resize`
    // from adding empty rings.
    result.rings.resize(std::min<std::size_t>(result.rings.size(), 2 * std::size_t{bench.bench_count}));
    bench.preview = std::move(result.rings);
    auto stored = key;
    // The key was made before the count was limited. If 8 was cut to 5, storing 8 would make the
    // next call, which sees 5, miss the match and generate the rings again.
    stored.bench_count = bench.bench_count;
    bench.preview_key = stored;
    bench.source_closed = line->closed;
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

// Commits the preview rings as they stand and does not regenerate them.
void commit_batter_berm(App& app) {
    auto& bench = app.tools.edit.batter_berm;
    if (!bench.source || !activate_project_of_object(app, *bench.source) || bench.preview.empty()) return;
    const auto* line = active_polyline(app, *bench.source);
    if (!line) return;
    auto* project = active_document(app);
    model::EditRecord::Batch batch;
    for (const auto& ring : bench.preview) {
        auto id = model::allocate_object_id(project->design);
        // A failure on any ring drops the whole batch, so the design never receives only some of
        // the rings.
        if (!id) return warn(support::edit_target, fmt::format("Batter berm: {}", id.error().chain()));
        std::vector<model::PolyVertex> vertices;
        vertices.reserve(ring.size());
        for (const auto& p : ring) vertices.push_back({p, 0.0});
        batch.records.emplace_back(model::EditRecord::AddObject{support::derived_polyline(*line, *id, std::move(vertices), line->closed)});
    }
    // Copied because the reset below clears the tool's source, which the log line still needs.
    const model::ObjectId source = *bench.source;
    // When the edit is refused the tool is not reset, so its source and preview remain.
    if (!record_design_edit(app, std::move(batch))) return;
    reset_batter_berm_tool(app);
    logging::log_in_activity({"Create Batter Berm", fmt::format("{}", source)},
                             fmt::format("Created batter berm from object {}", source));
}

// Widths, angle, height, bench count and direction are not touched, so the next source starts with
// the last values used.
void reset_batter_berm_tool(App& app) {
    auto& bench = app.tools.edit.batter_berm;
    bench.source.reset();
    bench.panel_open = false;
    bench.preview.clear();
    bench.source_points.clear();
    bench.preview_key.reset();
    app.tools.hovered_polyline.reset();
    app.tools.active_tool = ToolKind::None;
    support::refresh_after_step(app);
}

// ---- Drape ----

void drape_selection_to_topology(App& app) {
    if (app.tools.active_tool != ToolKind::Drape) return;
    auto& drape = app.tools.edit.drape;
    // The same command serves both steps: stage 0 stores the selected design objects, and the next
    // call reads the selection as topologies. A warning returns without changing the stage, so the
    // step can be repeated.
    if (drape.stage == 0) {
        std::vector<model::ObjectId> objects;
        for (const auto& key : app.items.selection)
            if (key.kind == model::EntityKind::DesignObject && support::active_object(app, model::ObjectId{key.id}))
                objects.push_back(model::ObjectId{key.id});
        if (objects.empty()) return warn(support::drape_target, "Select one or more design objects to drape");
        // The selection set has no order of its own: the objects are draped in id order.
        std::sort(objects.begin(), objects.end());
        drape.objects = std::move(objects);
        drape.stage = 1;
        // Emptied so that the second step starts with a fresh selection.
        app.items.selection.clear();
        support::refresh_after_step(app);
        return;
    }
    std::vector<model::TriangulationId> triangulations;
    for (const auto& key : app.items.selection) {
        if (key.kind != model::EntityKind::Triangulation) continue;
        const model::TriangulationId id{key.id};
        if (std::any_of(app.datasets.triangulations.begin(), app.datasets.triangulations.end(),
                        [&](const auto& t) { return t.id == id; }))
            triangulations.push_back(id);
    }
    if (triangulations.empty()) return warn(support::drape_target, "Select one or more topologies to drape onto");
    drape_objects_onto_topologies(app, triangulations);
}

void drape_objects_onto_topologies(App& app, const std::vector<model::TriangulationId>& ids) {
    std::vector<model::spatial::SurfaceRef> surfaces;
    // A listed surface without a mesh or an index cannot be draped onto and is left out. The
    // pointers are borrowed from the entries, so the list must not change before the loop below
    // ends.
    for (const auto& t : app.datasets.triangulations)
        if (t.mesh && t.index && std::find(ids.begin(), ids.end(), t.id) != ids.end())
            surfaces.push_back({t.mesh.get(), t.index.get()});
    if (surfaces.empty()) return warn(support::drape_target, "The selected topologies are no longer loaded");
    auto& drape = app.tools.edit.drape;
    model::EditRecord::Batch batch;
    std::uint64_t hits = 0, changed = 0;
    for (const auto id : drape.objects) {
        const auto* object = support::active_object(app, id);
        // An object that is gone since the first step is skipped, and the others are still draped.
        if (!object) continue;
        auto draped = model::drape_design_object(*object, surfaces);
        hits += draped.hits;
        changed += draped.changed;
        // Only objects that really differ enter the batch, each with its state before and after,
        // so unchanged ones add nothing to the edit.
        if (!model::design_objects_equal(*object, draped.object))
            batch.records.emplace_back(model::EditRecord::Replace{*object, std::move(draped.object)});
    }
    // Counted now because the batch is moved into the edit below.
    const std::size_t changed_objects = batch.records.size();
    // Having nothing to record counts as success, so the function still reports the result instead
    // of returning silently.
    bool recorded = changed_objects == 0;
    if (!recorded) recorded = static_cast<bool>(record_design_edit(app, std::move(batch)));
    app.items.selection.clear();
    // Selects the draped objects again in place of the topologies. This has to come before `drape`
    // is reset, which empties the list being read.
    for (const auto id : drape.objects) app.items.selection.insert(model::item_key(id));
    drape = {};
    app.tools.active_tool = ToolKind::None;
    support::refresh_after_step(app);
    if (!recorded) return;
    // No hits means that no vertex met a surface. Hits without changes, for example 40 hits and 0
    // changed, are logged as a normal result.
    if (hits == 0)
        return warn(support::drape_target, "None of the selected design vertices intersect the selected topologies");
    logging::log_in_activity({"Drape to Topology", fmt::format("{} changed object(s) · {} of {} intersecting vertices moved",
                                                               changed_objects, changed, hits)},
                             fmt::format("Draped {} vertices; {} changed elevation", hits, changed));
}

// Leaves the active tool as it is, so draping can start again from the first step;
// `reset_drape_tool` also leaves the tool.
void clear_drape_state(App& app) {
    app.tools.edit.drape = {};
    app.tools.overlays.marquee_start.reset();
    app.tools.overlays.marquee_current.reset();
    app.items.selection.clear();
    support::refresh_after_step(app);
}

void reset_drape_tool(App& app) {
    clear_drape_state(app);
    app.tools.active_tool = ToolKind::None;
}

}  // namespace vantric::app::commands::design
