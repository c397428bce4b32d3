/*
 * Adds vertices to polylines of the active project by turning plan crossings or an elevation into
 * parameters along each segment, then splitting the segments there. Both inserting commands work
 * on copies of the vertices, build a list of parameters for each segment and hand them to
 * split_segments_at_parameters. commit_inserted_points then compares old and new vertex lists and
 * records the changed polylines as one edit. The elevation command runs in two steps: one function
 * fills the dialog state with ids and a range of heights, the other inserts at the ids and height
 * its caller gives.
 */
#include "app/commands/design/insert_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/design/design_edits.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include "model/plan_crossings.h"
#include "model/project_document.h"
#include "model/siphash.h"

namespace vantric::app::commands::design {
namespace {

// The gap between 1 and the next larger double; here the limit below which a segment counts as
// level or a parameter as its start.
constexpr double epsilon = 2.220446049250313e-16;
// A distance along a segment, in the unit of its length; accepts() divides it by that length to
// compare it with parameters, which run from 0 to 1.
constexpr double tolerance = 1e-4;
constexpr std::string_view insert_log_target = "Vantric::app::commands::drawing::insert_point";

using model::PlanSegment;

// A copy of a polyline's geometry, so the commands hold no pointers into the project's store while
// they work. A closed polyline has one more segment, from the last vertex back to the first, which
// the modulo in segment() provides: with 4 vertices, segment 3 joins vertices 3 and 0.
struct Collected {
    model::ObjectId id;
    std::vector<model::PolyVertex> verts;
    bool closed = false;
    std::size_t segments() const {
        // Also keeps size() - 1 from wrapping round on an empty list.
        if (verts.size() < 2) return 0;
        return closed ? verts.size() : verts.size() - 1;
    }
    PlanSegment segment(std::size_t i) const { return model::plan_segment(verts[i], verts[(i + 1) % verts.size()]); }
};

void warn(std::string_view text) { logging::log_user_text(logging::MessageLevel::Warning, insert_log_target, std::string(text)); }

// The selected polylines by id, in id order: the selection keeps no order of its own, and the ids give one
// that does not change between runs.
std::vector<model::ObjectId> selected_polyline_ids(const App& app) {
    std::vector<model::ObjectId> ids;
    for (const auto* line : collect_selected_polylines(app)) ids.push_back(line->id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<Collected> collect(const App& app, std::span<const model::ObjectId> ids) {
    std::vector<Collected> out;
    const auto* project = active_document(app);
    if (!project) return out;
    for (const auto id : ids) {
        // Ids that the project lacks, or that are not polylines, are left out, so the result can
        // be shorter than ids and must not be indexed in step with it.
        const auto* object = model::find_design_object(project->design, id);
        const auto* line = object ? object->get_if<model::DesignObject::Polyline>() : nullptr;
        if (line) out.push_back({id, line->verts, line->closed});
    }
    return out;
}

// Whether a crossing at parameter t lies clear of the segment's ends and of the parameters it already has.
bool accepts(double length, double t, const std::vector<double>& existing) {
    if (!model::insertable_crossing(t, length)) return false;
    // The spacing is judged as a distance: on a segment of length 10 the limit is 1e-5, so with
    // 0.5 present 0.500005 is refused and 0.5001 passes. The negated comparison also refuses NaN.
    for (const double e : existing)
        if (!(std::abs(e - t) > tolerance / length)) return false;
    return true;
}

// The parameters' point and height on a segment.
model::PolyVertex point_at(const PlanSegment& s, const model::PolyVertex& from, const model::PolyVertex& to, double t) {
    model::PolyVertex v;
    if (s.arc) {
        // An arc's parameter is a share of its sweep, so equal steps in t are equal steps in
        // angle. The bulge is left to the caller.
        const double angle = s.start_angle + s.sweep * t;
        v.pos.x = s.centre.x + s.radius * std::cos(angle);
        v.pos.y = s.centre.y + s.radius * std::sin(angle);
    } else {
        v.pos.x = from.pos.x + t * (to.pos.x - from.pos.x);
        v.pos.y = from.pos.y + t * (to.pos.y - from.pos.y);
    }
    v.pos.z = from.pos.z + t * (to.pos.z - from.pos.z);
    return v;
}

// Expects lists to run parallel to polylines, one vertex list for each entry.
void commit_inserted_points(App& app, const std::vector<Collected>& polylines,
                            const std::vector<std::vector<model::PolyVertex>>& lists, std::string_view kind) {
    auto* project = active_document(app);
    if (!project) return;
    model::EditRecord::Batch batch;
    std::size_t total = 0;
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        // Splitting adds vertices and drops none, so an equal size means nothing was inserted into
        // this polyline.
        if (lists[i].size() == polylines[i].verts.size()) continue;
        const auto* stored = model::find_design_object(project->design, polylines[i].id);
        const auto* line = stored ? stored->get_if<model::DesignObject::Polyline>() : nullptr;
        if (!line) continue;
        // The whole object is copied and only its vertices are replaced, so its other properties
        // stay as stored.
        model::DesignObject after = *stored;
        after.get_if<model::DesignObject::Polyline>()->verts = lists[i];
        total += lists[i].size() - line->verts.size();
        batch.records.emplace_back(model::EditRecord::Replace{*stored, std::move(after)});
    }
    if (batch.records.empty()) {
        warn(fmt::format("No new {} points were found", kind));
        return;
    }
    if (!vantric::app::record_design_edit(app, model::EditRecord(std::move(batch)))) return;
    logging::log_in_activity({"Insert Points", fmt::format("{} {} point(s)", total, kind)},
                             fmt::format("Inserted {} {} point(s)", total, kind));
    refresh_selection_state(app);
}

}  // namespace

// The pointers lead to objects held by the project, so use them before its design store changes.
std::vector<const model::DesignPolyline*> collect_selected_polylines(const App& app) {
    std::vector<const model::DesignPolyline*> out;
    const model::ProjectDocument* project = active_document(app);
    if (!project) return out;
    for (const model::ItemKey& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        const model::DesignObject* object = model::find_design_object(project->design, model::ObjectId{key.id});
        if (const auto* polyline = object ? object->get_if<model::DesignPolyline>() : nullptr) out.push_back(polyline);
    }
    return out;
}

void update_intersection_availability(App& app) {
    std::uint64_t selected_mix = 0, selected_count = 0;
    for (const model::ItemKey& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        // Exclusive-or gives the same mix in whatever order the selection is walked. The count is
        // hashed as well, because an id of 0 would add nothing to the mix.
        selected_mix ^= key.id * 0x9E3779B97F4A7C15ull;
        ++selected_count;
    }
    model::SipHasher13 hasher;
    hasher.write_u64(model::project_state_fingerprint(app.session.projects));
    hasher.write_u64(selected_mix);
    hasher.write_u64(selected_count);
    const std::uint64_t fingerprint = hasher.finish();
    auto& tools = app.tools;
    // The same fingerprint keeps the previous answer and saves testing the polylines against each
    // other again.
    if (tools.insert_intersections_fingerprint == fingerprint) return;
    tools.insert_intersections_fingerprint = fingerprint;
    const auto polylines = collect_selected_polylines(app);
    tools.insert_intersections_available = model::polylines_have_insertable_crossing(polylines);
}

// The result has one more vertex for each parameter used. Parameters must lie strictly between 0
// and 1 but may come unsorted; a segment without a list stays whole.
std::vector<model::PolyVertex> split_segments_at_parameters(std::span<const model::PolyVertex> verts, bool closed,
                                                             const std::vector<std::vector<double>>& parameters) {
    const std::size_t n = verts.size();
    if (n < 2) return {verts.begin(), verts.end()};
    const std::size_t segments = closed ? n : n - 1;
    std::vector<model::PolyVertex> out;
    for (std::size_t i = 0; i < segments; ++i) {
        const auto& from = verts[i];
        const auto& to = verts[(i + 1) % n];
        std::vector<double> ts = i < parameters.size() ? parameters[i] : std::vector<double>{};
        std::sort(ts.begin(), ts.end());
        // A bulge is the tangent of a quarter of the arc's sweep, so it is the angle that is
        // shared out, not the bulge. A half circle has bulge 1 and a quarter of 45 degrees; split
        // at 0.5, both pieces get tan(22.5 degrees), about 0.414. A straight segment has bulge 0,
        // and so do its pieces.
        const double quarter = std::atan(from.bulge);
        model::PolyVertex first = from;
        first.bulge = std::tan(quarter * (ts.empty() ? 1.0 : ts.front()));
        out.push_back(first);
        const PlanSegment s = model::plan_segment(from, to);
        for (std::size_t k = 0; k < ts.size(); ++k) {
            model::PolyVertex v = point_at(s, from, to, ts[k]);
            // A piece ends at the next parameter, the last one at the segment's end, 1.0.
            const double next = k + 1 < ts.size() ? ts[k + 1] : 1.0;
            v.bulge = std::tan(quarter * (next - ts[k]));
            out.push_back(v);
        }
    }
    // The last vertex of an open polyline starts no segment, so the loop has not written it; in a
    // closed one it starts the closing segment and is already there.
    if (!closed) out.push_back(verts[n - 1]);
    return out;
}

void insert_intersection_points(App& app) {
    const auto ids = selected_polyline_ids(app);
    if (ids.size() < 2) {
        warn("Select at least two polylines before inserting intersection points");
        return;
    }
    const auto polylines = collect(app, ids);
    std::vector<std::vector<std::vector<double>>> inserts(polylines.size());
    for (std::size_t i = 0; i < polylines.size(); ++i) inserts[i].resize(polylines[i].segments());
    for (std::size_t p = 0; p < polylines.size(); ++p) {
        // Starting q after p tests each pair of different polylines once; a polyline is not tested
        // against itself.
        for (std::size_t q = p + 1; q < polylines.size(); ++q) {
            if (polylines[p].verts.size() < 2 || polylines[q].verts.size() < 2) continue;
            for (std::size_t i = 0; i < polylines[p].segments(); ++i) {
                const PlanSegment a = polylines[p].segment(i);
                for (std::size_t j = 0; j < polylines[q].segments(); ++j) {
                    const PlanSegment b = polylines[q].segment(j);
                    for (const auto& c : model::intersect_plan_segments(a, b).view()) {
                        // Each side is judged by itself: where the end of one polyline touches the
                        // middle of another, only the other gets a vertex. The lists grow during
                        // the search, so of two crossings that nearly coincide the first found is
                        // kept.
                        if (accepts(a.length(), c.t_first, inserts[p][i])) inserts[p][i].push_back(c.t_first);
                        if (accepts(b.length(), c.t_second, inserts[q][j])) inserts[q][j].push_back(c.t_second);
                    }
                }
            }
        }
    }
    std::vector<std::vector<model::PolyVertex>> lists;
    for (std::size_t i = 0; i < polylines.size(); ++i)
        lists.push_back(split_segments_at_parameters(polylines[i].verts, polylines[i].closed, inserts[i]));
    commit_inserted_points(app, polylines, lists, "intersection");
}

void open_insert_point_at_elevation(App& app) {
    const auto ids = selected_polyline_ids(app);
    if (ids.empty()) {
        warn("Select one or more polylines before inserting a point at elevation");
        return;
    }
    // An inverted range lets the first height set both limits.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const auto& line : collect(app, ids)) {
        for (const auto& v : line.verts) {
            if (std::isnan(v.pos.z)) continue;
            low = std::min(low, v.pos.z);
            high = std::max(high, v.pos.z);
        }
    }
    // Without a usable height the range is still inverted, and std::clamp needs low to be no
    // greater than high, so the full finite range stands in.
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = -std::numeric_limits<double>::max();
        high = std::numeric_limits<double>::max();
    }
    InsertAtElevationDialogState state;
    state.polylines = ids;
    // With heights from 10 to 25, a working elevation of 40 is proposed as 25.
    state.elevation = std::clamp(app.tools.working_elevation, low, high);
    state.text = fmt::format("{}", state.elevation);
    state.z_min = low;
    state.z_max = high;
    app.dialogs.insert_at_elevation_dialog = std::move(state);
    app.view.redraw_requested = true;
}

void insert_points_at_elevation(App& app, std::span<const model::ObjectId> ids, double elevation) {
    if (!std::isfinite(elevation)) {
        warn("Insert Point at Elevation requires a finite elevation");
        return;
    }
    const auto polylines = collect(app, ids);
    std::vector<std::vector<model::PolyVertex>> lists;
    for (const auto& line : polylines) {
        std::vector<std::vector<double>> inserts(line.segments());
        for (std::size_t i = 0; i < line.segments(); ++i) {
            const double zi = line.verts[i].pos.z, zj = line.verts[(i + 1) % line.verts.size()].pos.z;
            // A level segment has no single point at the elevation, and its height difference
            // could not serve as a divisor below.
            if (std::abs(zj - zi) <= epsilon) continue;
            // Height is linear along the segment, so there is at most one such point: from 10 to
            // 20, elevation 12.5 gives t = 0.25.
            const double t = (elevation - zi) / (zj - zi);
            // An end that already stands at the elevation gets no second vertex. A NaN height
            // makes t NaN, which fails the test.
            if (t > epsilon && t < 0.9999999999999998) inserts[i].push_back(t);
        }
        lists.push_back(split_segments_at_parameters(line.verts, line.closed, inserts));
    }
    commit_inserted_points(app, polylines, lists, "elevation");
}

}  // namespace vantric::app::commands::design
