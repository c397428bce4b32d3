/*
 * Runs triangulation builds as jobs and brings their results, or the reasons they failed, back to
 * the interface thread. For polylines, the selection is flattened into a job input while a
 * separate request record waits with the completion; an error and that record are combined into
 * the failure report kept in the app's dialog state. Refusals before the job take the same route,
 * so both kinds of failure end up in one place. Point clouds take a shorter path: the job holds on
 * to the cloud's points and a failure is only logged. Successful builds of both kinds go through
 * `add_triangulation_to_session`.
 */
#include "app/commands/datasets/triangulation_creation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "app/app_state.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/datasets/geometry_job.h"
#include "app/commands/datasets/triangulation_session.h"
#include "logging/activity.h"
#include "model/design_database.h"
#include "model/polyline_geometry.h"
#include "model/segment_intersection.h"
#include "triangulation/job_context.h"
#include "triangulation/polyline_surface.h"

namespace vantric::app::commands::datasets {
namespace {

using model::Vec3;
using triangulation::CreationError;
using triangulation::CreationResult;
using triangulation::SurfaceType;
using triangulation::TriangulationBuild;

// One NaN or infinite coordinate rejects the whole point.
bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Elevation is interpolated along with the plan position, so a parameter found in plan gives a
// point at that edge's own height: from z 10 to z 20, t 0.25 gives z 12.5.
Vec3 lerp(const Vec3& a, const Vec3& b, double t) {
    return Vec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

model::Vec2 plan_point(const Vec3& p) { return model::Vec2{p.x, p.y}; }

// Highlight points are finite and each is listed once.
void add_point(std::vector<Vec3>& points, const Vec3& p) {
    if (!finite(p)) return;
    // A linear search by equality with no tolerance: a ring that repeats its first point at the
    // end is listed without the repeat, but points a hair apart both stay.
    if (std::find(points.begin(), points.end(), p) != points.end()) return;
    points.push_back(p);
}

void add_segment(std::vector<std::array<Vec3, 2>>& segments, const Vec3& a, const Vec3& b) {
    if (finite(a) && finite(b)) segments.push_back({a, b});
}

// Collects a ring's vertices and edges. A, B, C gives AB and BC from the loop and CA from the
// closing step; A, B, C, A already gets CA from the loop, so the closing step is skipped. With two
// points the closing edge would only be AB reversed.
void ring_highlights(const std::vector<Vec3>& ring, TriangulationFailureReport& report) {
    for (const Vec3& p : ring) add_point(report.points, p);
    for (std::size_t i = 1; i < ring.size(); ++i)
        if (ring[i - 1] != ring[i]) add_segment(report.segments, ring[i - 1], ring[i]);
    if (ring.size() > 2 && ring.back() != ring.front()) add_segment(report.segments, ring.back(), ring.front());
}

// The parameter of the plan projection of p onto the segment, clamped to [0, 1].
double plan_parameter(const Vec3& p, const Vec3& start, const Vec3& end) {
    const double dx = end.x - start.x, dy = end.y - start.y;
    const double length2 = dx * dx + dy * dy;
    // Written as a negated comparison so that a NaN length is caught along with zero. An edge that
    // is a single spot in plan then maps to its start instead of causing a division by zero.
    if (!(length2 > 0.0)) return 0.0;
    // For an edge from (0, 0) to (10, 0) and p at (12, 3), t is 120 / 100 = 1.2, which is clamped
    // to 1, the edge's end.
    const double t = ((p.x - start.x) * dx + (p.y - start.y) * dy) / length2;
    return std::clamp(t, 0.0, 1.0);
}

// Adds both edges, then points that depend on how the edges meet in plan. The intersection test
// sees only x and y, so each contact is interpolated on both edges separately; where their
// elevations differ, two points stacked in plan show the gap.
void conflict_highlights(const triangulation::BreaklineConflictFailure& conflict, TriangulationFailureReport& report) {
    const auto& [a, b] = conflict.edges;
    add_segment(report.segments, a[0], a[1]);
    add_segment(report.segments, b[0], b[1]);
    const model::SegmentIntersection meet = model::intersect_segments_xy(plan_point(a[0]), plan_point(a[1]), plan_point(b[0]), plan_point(b[1]));
    if (const auto* crossing = meet.get_if<model::SegmentIntersection::Crossing>()) {
        add_point(report.points, lerp(a[0], a[1], crossing->t));
        add_point(report.points, lerp(b[0], b[1], crossing->u));
    } else if (const auto* touching = meet.get_if<model::SegmentIntersection::Touching>()) {
        add_point(report.points, lerp(a[0], a[1], touching->t));
        add_point(report.points, lerp(b[0], b[1], touching->u));
    } else if (const auto* overlap = meet.get_if<model::SegmentIntersection::CollinearOverlap>()) {
        // The overlap's parameters are applied to edge a, so its ends have to be projected to find
        // their place on b. With a from x 0 to 10 and b from x 4 to 14 on one line, t 0.4 and 1
        // give x 4 and 10, which are 0 and 0.6 along b.
        for (const double t : {overlap->t_start, overlap->t_end}) {
            const Vec3 on_a = lerp(a[0], a[1], t);
            add_point(report.points, on_a);
            add_point(report.points, lerp(b[0], b[1], plan_parameter(on_a, b[0], b[1])));
        }
    } else {
        // No contact in plan: the nearest pair of ends, one on each edge (the first of equal pairs).
        double best = std::numeric_limits<double>::infinity();
        std::optional<std::pair<Vec3, Vec3>> pair;
        for (const Vec3& p : a)
            for (const Vec3& q : b) {
                const double d = std::hypot(p.x - q.x, p.y - q.y);
                // False for NaN as well, so when no distance is a finite number the pair stays
                // empty and no point is added.
                if (d < best) {
                    best = d;
                    pair.emplace(p, q);
                }
            }
        if (pair) {
            add_point(report.points, pair->first);
            add_point(report.points, pair->second);
        }
    }
}

// The parameter is a copy for the trial weld to work on, so the caller's polylines go to the build
// unchanged.
bool trial_weld_would_help(std::vector<triangulation::TriangulationPolyline> copy) {
    return triangulation::weld_vertices(copy, triangulation::weld_retry_tolerance) > 0;
}

void store_failure(App& app, TriangulationRequest request, const CreationError& error) {
    app.dialogs.triangulation_failure = triangulation_failure_report(std::move(request), error);
    app.view.redraw_requested = true;
}

// A job that failed: the failure record for the dialog, and a warning in the command's activity, whose
// submission alone had succeeded, so that the console does not show the failed creation as done.
void report_job_failure(App& app, TriangulationRequest request, const CreationError& error) {
    store_failure(app, std::move(request), error);
    logging::log_user_message(logging::MessageLevel::Warning, triangulation::creation_log_target,
                              "Triangulation failed: {}", app.dialogs.triangulation_failure->message);
}

void apply_triangulation_result(App& app, std::optional<TriangulationRequest>& slot,
                                Result<CreationResult<TriangulationBuild>> delivered) {
    // The slot is emptied on first use, so a second delivery would find nothing and return.
    if (!slot) return;
    TriangulationRequest request = std::move(*slot);
    slot.reset();
    // Two layers of failure are folded into one: an error of the job itself is wrapped as a
    // creation error, and the code below treats it like the builder's own.
    CreationResult<TriangulationBuild> result =
        delivered ? std::move(*delivered) : triangulation::creation_failure(CreationError(std::move(delivered.error())));
    if (!result) return report_job_failure(app, std::move(request), result.error());
    // Cleared before the install, because a failed install stores a new record that has to
    // survive.
    app.dialogs.triangulation_failure.reset();
    app.view.redraw_requested = true;
    if (auto added = add_triangulation_to_session(app, std::move(*result)); !added)
        report_job_failure(app, std::move(request), CreationError(std::move(added.error())));
}

}  // namespace

TriangulationFailureReport triangulation_failure_report(TriangulationRequest request, const CreationError& error) {
    TriangulationFailureReport report;
    const bool open_surface = request.surface_type == SurfaceType::Surface;
    report.message = error.chain();
    report.name = std::move(request.name);
    report.objects = std::move(request.objects);
    report.surface_type = static_cast<std::uint8_t>(request.surface_type);
    report.trial_weld_helps = request.trial_weld_helps;
    report.weld = request.weld;
    // The start leaves `trial_weld_helps` false for a request that already welds, so welding is
    // not suggested a second time.
    report.weld_recommended = open_surface && !request.upper_surface && request.trial_weld_helps;
    report.upper_surface_recommended =
        open_surface && !request.upper_surface && error.conflict &&
        error.conflict->kind == triangulation::BreaklineConflictKind::ConflictingElevation;
    // The boundary takes precedence: for an error that carries both, only the ring is highlighted.
    if (error.degenerate_boundary) {
        ring_highlights(error.degenerate_boundary->ring, report);
    } else if (error.conflict) {
        conflict_highlights(*error.conflict, report);
    }
    return report;
}

GatheredPolylines gather_triangulation_polylines(const App& app, std::span<const model::ObjectId> ids) {
    GatheredPolylines gathered;
    const model::ProjectDocument* project = active_document(app);
    if (!project) return gathered;
    for (const model::ObjectId id : ids) {
        const model::DesignObject* object = model::find_design_object(project->design, id);
        if (!object) continue;
        const auto* polyline = object->get_if<model::DesignPolyline>();
        if (!polyline) {
            ++gathered.ignored;
            continue;
        }
        std::vector<Vec3> points = model::flatten_polyline(polyline->verts, polyline->closed);
        // Counted after flattening: a closed polyline needs three points to enclose an area, an
        // open one two to form a segment.
        if (points.size() < (polyline->closed ? 3u : 2u)) {
            ++gathered.ignored;
            continue;
        }
        gathered.polylines.push_back({std::move(points), polyline->closed});
    }
    return gathered;
}

CreationResult<TriangulationBuild> run_triangulation_creation(CreationJobInput input, const std::atomic<bool>& cancel) {
    if (cancel.load()) return triangulation::creation_failure(CreationError(Error("Cancelled")));
    auto built = triangulation::build_surface_from_polylines(std::move(input.polylines), std::move(input.name),
                                                             input.surface_type, input.weld, input.upper,
                                                             triangulation::console_message_sink(), &cancel);
    // A cancel that arrives during the build drops a finished surface, while a failure of the
    // builder is passed on as it is.
    if (built && cancel.load()) return triangulation::creation_failure(CreationError(Error("Cancelled")));
    return built;
}

Status start_triangulation_creation(App& app, std::string name, std::vector<model::ObjectId> ids,
                                    SurfaceType surface_type, bool weld, bool upper) {
    // The false here is the trial-weld flag; it gets its value later, in `refuse` or just before
    // the job starts, once the polylines are known.
    TriangulationRequest request{name, ids, upper, surface_type, false, weld};
    // A refused request becomes the failure record too, with what the selection yields for the weld trial.
    const auto refuse = [&](const GatheredPolylines& gathered, std::string_view message) -> Status {
        request.trial_weld_helps = !weld && trial_weld_would_help(gathered.polylines);
        const Error error{std::string(message)};
        store_failure(app, request, CreationError(error));
        return fail(error);
    };
    if (ids.empty()) return refuse({}, "No objects selected for triangulation");
    const model::ProjectDocument* project = active_document(app);
    if (!project) return refuse({}, "Open a project before creating a triangulation");
    // Taken before gathering, so the change counter belongs to the design the polylines are read
    // from; an edit made while the job runs can then be told by a different counter.
    const jobs::JobSource source{jobs::JobSourceKind::ProjectDesign, project->document_number,
                                 project->design.change_counter};
    GatheredPolylines gathered = gather_triangulation_polylines(app, ids);
    if (gathered.polylines.empty())
        return refuse(gathered, "No usable polylines selected; triangulation requires a closed boundary, or open "
                                "strings whose endpoints form one");
    if (gathered.ignored > 0)
        logging::log_user_message(logging::MessageLevel::Warning, triangulation::creation_log_target,
                                  "Ignored {} non-polyline or degenerate object(s) during triangulation",
                                  gathered.ignored);
    request.trial_weld_helps = !weld && trial_weld_would_help(gathered.polylines);
    app.dialogs.triangulation_failure.reset();

    CreationJobInput input{std::move(gathered.polylines), std::move(name), surface_type, weld, upper};
    // The completion is a const lambda, and holding the request through a pointer still lets it
    // empty the optional. The request is moved only here, after the last check that can call
    // `refuse`, which reads it by reference.
    auto slot = std::make_shared<std::optional<TriangulationRequest>>(std::move(request));
    start_geometry_job<CreationResult<TriangulationBuild>>(
        app, std::string(creation_job_label), {source},
        [input = std::move(input)](const std::atomic<bool>& cancel,
                                   JobProgress&) mutable -> Result<CreationResult<TriangulationBuild>> {
            // Moves the captured input out, so this body can run only once.
            return run_triangulation_creation(std::move(input), cancel);
        },
        [slot](App& a, Result<CreationResult<TriangulationBuild>> result) {
            apply_triangulation_result(a, *slot, std::move(result));
        });
    return {};
}

Status start_point_cloud_tin(App& app, model::PointCloudId cloud, triangulation::TerrainTinSettings settings) {
    const auto* entry = find_dataset(app.datasets.point_clouds, cloud.value);
    if (!entry || !entry->points) return fail("The selected point cloud is no longer loaded");
    // The source names the cloud by id, and the job captures the points pointer rather than the
    // entry, so the worker does not reach into the app's list.
    start_geometry_job<TriangulationBuild>(
        app, std::string(point_cloud_tin_job_label),
        {jobs::JobSource{jobs::JobSourceKind::LoadedPointCloud, 0, cloud.value}},
        [settings = std::move(settings), points = entry->points](const std::atomic<bool>& cancel,
                                                                 JobProgress& progress) -> Result<TriangulationBuild> {
            // The builder reads plain positions; the cloud's own records are converted here, on the worker.
            auto positions = std::make_shared<std::vector<Vec3>>();
            positions->reserve(points->size());
            for (const auto& p : *points) positions->push_back(Vec3{p.x, p.y, p.z});
            return triangulation::reconstruct_terrain_tin(settings, std::move(positions), cancel, &progress,
                                                          triangulation::console_message_sink());
        },
        [](App& a, Result<TriangulationBuild> result) {
            if (!result) {
                logging::log_user_message(logging::MessageLevel::Warning, triangulation::point_cloud_tin_log_target,
                                          "Point cloud TIN failed: {}", result.error().chain());
                return;
            }
            if (auto added = add_triangulation_to_session(a, std::move(*result)); !added)
                logging::log_user_message(logging::MessageLevel::Warning, triangulation::point_cloud_tin_log_target,
                                          "Point cloud TIN failed: {}", added.error().chain());
        });
    return {};
}

}  // namespace vantric::app::commands::datasets
