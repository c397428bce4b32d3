// Triangulation creation from design polylines, its failure record, the terrain TIN of a point cloud and
// the include of a solid into a topology, from the command to the applied result.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/triangulation_creation.h"
#include "app/commands/datasets/triangulation_edits.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/commands/dispatch.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "model/design_database.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands {
namespace {

using namespace std::chrono_literals;
using K = CommandKind;
using datasets::TriangulationRequest;
using model::TriangulationId;
using model::Vec3;
using triangulation::BreaklineConflictFailure;
using triangulation::BreaklineConflictKind;
using triangulation::CreationError;
using triangulation::SurfaceType;

// Stands for a coordinate or elevation that is not known. NaN compares unequal to itself, so a NaN
// that reached a highlight would also break the vector comparisons below.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Segment = std::array<Vec3, 2>;

// Sums half the absolute cross product of two edges of each face, using x and y only. For (0,0),
// (100,0), (100,100) that is |100·100 − 100·0| / 2 = 5000. The absolute value makes winding
// irrelevant, and faces lying above one another in plan are each counted.
double plan_area_of(const model::triangulation::LoadedTriangulation& surface) {
    const auto& v = surface.mesh->vertices();
    double area = 0.0;
    for (const auto& f : surface.mesh->faces()) {
        const Vec3 &a = v[f[0]], &b = v[f[1]], &c = v[f[2]];
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
    }
    return area;
}

// Wraps a ring in the failure type for an open boundary, so the report has a point list to draw
// rather than a pair of segments.
CreationError ring_failure(std::vector<Vec3> ring) {
    return CreationError::from(triangulation::DegenerateOpenBoundary{std::move(ring)});
}

// The two segments keep their order, and the report is expected to list its highlights in that
// same order. The default kind is the one for which an upper surface can be recommended.
CreationError conflict(Segment a, Segment b, BreaklineConflictKind kind = BreaklineConflictKind::ConflictingElevation) {
    return CreationError::from(BreaklineConflictFailure{"Breaklines conflict", {a, b}, kind});
}

// The values are positional, so they must follow the field order of TriangulationRequest. The
// defaults describe a plain open surface with no upper-surface attempt and no helpful trial weld,
// and each case changes only what it tests.
TriangulationRequest request(bool upper = false, SurfaceType type = SurfaceType::Surface, bool trial = false) {
    return TriangulationRequest{"Pad", {model::ObjectId{3}}, upper, type, trial, false};
}

// --- The failure record ---

TEST(TriangulationFailureReport, HighlightsFollowTheKindOfFailure) {
    struct Case {
        const char* what;
        CreationError error;
        std::vector<Vec3> points;
        std::vector<Segment> segments;
    };
    // The expected highlights are worked out in plan. Touching: at x = 4 the first line has
    // climbed from 0 to 4 while the second starts at 20, which gives (4,0,4) and (4,0,20).
    // Overlapping: the shared stretch is x 5 to 10, where the lines stand at 5 and 20, then at 10
    // and 25. Apart: the nearest pair of points is marked. In the NaN ring only the closing
    // segment joins two finite points, so it alone survives.
    const std::vector<Case> cases = {
        {"a point list repeats itself", ring_failure({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}}),
         {{0, 0, 0}, {1, 0, 0}},
         {{Vec3{0, 0, 0}, Vec3{1, 0, 0}}, {Vec3{1, 0, 0}, Vec3{0, 0, 0}}}},
        {"an open ring is closed", ring_failure({{0, 0, 0}, {2, 0, 0}, {2, 2, 1}}),
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 1}},
         {{Vec3{0, 0, 0}, Vec3{2, 0, 0}}, {Vec3{2, 0, 0}, Vec3{2, 2, 1}}, {Vec3{2, 2, 1}, Vec3{0, 0, 0}}}},
        {"two points make no closing segment", ring_failure({{0, 0, 0}, {2, 0, 0}}),
         {{0, 0, 0}, {2, 0, 0}},
         {{Vec3{0, 0, 0}, Vec3{2, 0, 0}}}},
        {"a NaN position is never highlighted", ring_failure({{0, 0, 0}, {nan, 0, 0}, {2, 0, nan}, {2, 2, 0}}),
         {{0, 0, 0}, {2, 2, 0}},
         {{Vec3{2, 2, 0}, Vec3{0, 0, 0}}}},
        {"crossing breaklines", conflict({Vec3{0, 0, 10}, Vec3{10, 10, 10}}, {Vec3{0, 10, 12}, Vec3{10, 0, 12}}),
         {{5, 5, 10}, {5, 5, 12}},
         {{Vec3{0, 0, 10}, Vec3{10, 10, 10}}, {Vec3{0, 10, 12}, Vec3{10, 0, 12}}}},
        {"touching breaklines", conflict({Vec3{0, 0, 0}, Vec3{10, 0, 10}}, {Vec3{4, 0, 20}, Vec3{4, 5, 20}}),
         {{4, 0, 4}, {4, 0, 20}},
         {{Vec3{0, 0, 0}, Vec3{10, 0, 10}}, {Vec3{4, 0, 20}, Vec3{4, 5, 20}}}},
        {"overlapping breaklines", conflict({Vec3{0, 0, 0}, Vec3{10, 0, 10}}, {Vec3{5, 0, 20}, Vec3{15, 0, 30}}),
         {{5, 0, 5}, {5, 0, 20}, {10, 0, 10}, {10, 0, 25}},
         {{Vec3{0, 0, 0}, Vec3{10, 0, 10}}, {Vec3{5, 0, 20}, Vec3{15, 0, 30}}}},
        {"breaklines apart in plan", conflict({Vec3{0, 0, 0}, Vec3{1, 0, 0}}, {Vec3{5, 5, 1}, Vec3{3, 1, 2}}),
         {{1, 0, 0}, {3, 1, 2}},
         {{Vec3{0, 0, 0}, Vec3{1, 0, 0}}, {Vec3{5, 5, 1}, Vec3{3, 1, 2}}}},
        {"a crossing on an edge without an elevation",
         conflict({Vec3{0, 0, nan}, Vec3{10, 10, 10}}, {Vec3{0, 10, 12}, Vec3{10, 0, 12}}),
         {{5, 5, 12}},
         {{Vec3{0, 10, 12}, Vec3{10, 0, 12}}}},
        {"any other error", CreationError(Error("Triangulation produced no faces")), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TriangulationFailureReport report = datasets::triangulation_failure_report(request(), c.error);
        EXPECT_EQ(report.message, c.error.chain());
        // Vector equality also checks order and count, so a repeated point or a zero-length
        // segment left in the report fails the case. In the repeating list, the step from (1,0,0)
        // to itself and the closing step from (0,0,0) to itself must both vanish.
        EXPECT_EQ(report.points, c.points);
        EXPECT_EQ(report.segments, c.segments);
        EXPECT_EQ(report.name, "Pad");
        EXPECT_EQ(report.objects, std::vector<model::ObjectId>{model::ObjectId{3}});
    }
}

// Pins two independent rules. Welding is recommended when the trial weld helps and the request is
// an open surface that is not already an upper-surface attempt, whatever the error. The upper
// surface is recommended for the same kind of request, but only when the error is a conflict of
// elevation.
TEST(TriangulationFailureReport, RecommendationsDependOnTheRequestAndTheConflict) {
    // The two diagonals cross in plan at (5,5), one at elevation 10 and the other at 12, so they
    // disagree only in height.
    const Segment a{Vec3{0, 0, 10}, Vec3{10, 10, 10}}, b{Vec3{0, 10, 12}, Vec3{10, 0, 12}};
    struct Case {
        const char* what;
        TriangulationRequest request;
        CreationError error;
        bool weld, upper;
    };
    // Each row changes what decides one of the two flags. The plain error keeps the weld advice
    // but loses the upper-surface advice, while the last two rows lose both although the trial
    // weld helps and the elevations conflict.
    const std::vector<Case> cases = {
        {"trial weld helps an open surface", request(false, SurfaceType::Surface, true), conflict(a, b), true, true},
        {"no trial weld", request(false, SurfaceType::Surface, false), conflict(a, b), false, true},
        {"a geometric conflict", request(false, SurfaceType::Surface, false),
         conflict(a, b, BreaklineConflictKind::Geometric), false, false},
        {"trial weld and a plain error", request(false, SurfaceType::Surface, true),
         CreationError(Error("Triangulation produced no faces")), true, false},
        {"an upper-surface attempt", request(true, SurfaceType::Surface, true), conflict(a, b), false, false},
        {"a closed solid", request(false, SurfaceType::SolidClosed, true), conflict(a, b), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TriangulationFailureReport report = datasets::triangulation_failure_report(c.request, c.error);
        EXPECT_EQ(report.weld_recommended, c.weld);
        EXPECT_EQ(report.upper_surface_recommended, c.upper);
        // The trial result is carried over unchanged even where no weld is recommended: the last
        // two rows expect true here and false for the recommendation.
        EXPECT_EQ(report.trial_weld_helps, c.request.trial_weld_helps);
        EXPECT_EQ(report.surface_type, static_cast<std::uint8_t>(c.request.surface_type));
    }
}

// --- Jobs ---

class CreationJobs : public ::testing::Test {
public:
    // The helpers below dereference the active document, so a project has to be open before any of
    // them is called. It starts empty, which lets the tests count objects exactly.
    void SetUp() override { install_opened_project(app, model::ProjectDocument{}); }

    // Sends one command through the same draining path as a frame of commands. On return a job may
    // have been queued, but its result is not applied until finish_jobs, so tests can look at the
    // state in between.
    void run(Command command) {
        std::vector<Command> frame;
        frame.push_back(std::move(command));
        drain_commands(app, std::move(frame));
    }
    // Waits up to 60 seconds for the jobs and has their completions applied to the app. The gtest
    // ASSERT macros need a function returning void, and on a timeout they end this helper, not the
    // test that called it.
    void finish_jobs() { ASSERT_TRUE(test::finish_job_completions(app, 60s)) << "the jobs did not finish"; }
    // Counts the captured lines whose message begins with the given text. The key and the opening
    // quote are part of the search string, so the same words further into a message do not count.
    std::size_t logged(std::string_view start) const {
        return capture.lines_containing("\"message\":\"" + std::string(start)).size();
    }
    // Writes the line straight into the design without going through a command. The id is
    // allocated from the same design first, because the object is stored under it and the tests
    // later name the object by it.
    model::ObjectId add_polyline(std::vector<Vec3> points, bool closed) {
        model::ProjectDocument& project = *active_document(app);
        auto id = model::allocate_object_id(project.design);
        EXPECT_TRUE(id);
        model::DesignPolyline line;
        line.id = *id;
        for (const Vec3& p : points) line.verts.push_back({p, 0.0});
        line.closed = closed;
        model::upsert_design_object(project.design, model::DesignObject(std::move(line)));
        return *id;
    }
    model::ObjectId add_point(Vec3 at) {
        model::ProjectDocument& project = *active_document(app);
        auto id = model::allocate_object_id(project.design);
        EXPECT_TRUE(id);
        model::DesignPoint point;
        point.id = *id;
        point.pos = at;
        model::upsert_design_object(project.design, model::DesignObject(std::move(point)));
        return *id;
    }
    // Type 0 is the open surface, as the success message in the first job test shows. The kind is
    // a separate argument, because the welded retry is its own command with an otherwise identical
    // payload.
    Command create(std::vector<model::ObjectId> ids, K kind = K::CreateTriangulation, std::uint8_t type = 0,
                   bool weld = false) {
        return Command(kind, payload::TriangulationRequest{"Pad", std::move(ids), type, weld});
    }
    // Puts a ready-made mesh into the session with no job, so nothing is pending afterwards. The
    // id is read from the last entry, which holds because the new surface is appended and nothing
    // else is added in between.
    TriangulationId add_surface(std::string name, std::vector<Vec3> vertices, std::vector<model::triangulation::Face> faces) {
        auto build = triangulation::build_result_triangulation(std::move(name), std::move(vertices), std::move(faces),
                                                               SurfaceType::Surface);
        EXPECT_TRUE(build);
        EXPECT_TRUE(datasets::add_triangulation_to_session(app, std::move(*build)));
        return app.datasets.triangulations.back().id;
    }
    // A job can be listed as pending, be running, or have finished with its completion not yet
    // applied. All three places must be empty before it can be said that nothing will still change
    // the app.
    bool nothing_pending() const {
        return app.jobs.pending_items.empty() && app.jobs.running_job_ids.empty() && app.jobs.completions.empty();
    }

    // Members are built in this order and destroyed in reverse, so the app is created after the
    // temporary home and the log capture and is gone before they are.
    testing::TempHome home;
    testing::LogCapture capture;
    App app;
};

TEST_F(CreationJobs, AClosedBoundaryBecomesASurfaceAndClearsTheLastFailure) {
    // A record from an earlier attempt is planted so that its removal can be seen; with none set,
    // the checks below would pass without anything being cleared.
    app.dialogs.triangulation_failure = TriangulationFailureReport{};
    app.dialogs.triangulation_failure->message = "earlier";
    // Four corners of a simple ring give 4 − 2 = 2 triangles, which is the face count expected
    // below.
    const auto ring = add_polyline({{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 2}}, true);
    app.dialogs.create_triangulation.open = true;
    run(create({ring}));
    // Checked before the jobs finish: the dialog closes when the job is started, not when its
    // result arrives.
    EXPECT_FALSE(app.dialogs.create_triangulation.open);
    EXPECT_FALSE(app.dialogs.triangulation_failure);  // cleared at the start
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Creating triangulation…");
    finish_jobs();
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    const auto& made = app.datasets.triangulations[0];
    EXPECT_EQ(made.name, "Pad");
    EXPECT_EQ(made.mesh->faces().size(), 2u);
    EXPECT_EQ(logged("Created triangulation 'Pad' (4 vertices, 2 faces) from surface type Surface"), 1u);
    EXPECT_EQ(app.datasets.current_triangulation, made.id);
    EXPECT_FALSE(app.dialogs.triangulation_failure);
    // The design objects are untouched.
    EXPECT_EQ(active_document(app)->design.objects.size(), 1u);
}

TEST_F(CreationJobs, RefusedRequestsBecomeTheFailureRecord) {
    // Closed, but with only two points it encloses no area, so it counts as unusable just as the
    // point object does.
    const auto two_point_ring = add_polyline({{0, 0, 0}, {1, 0, 0}}, true);
    const auto point = add_point({3, 3, 3});
    struct Case {
        const char* what;
        std::vector<model::ObjectId> ids;
        const char* error;
        std::size_t ignored_warnings;
    };
    const std::vector<Case> cases = {
        {"nothing selected", {}, "No objects selected for triangulation", 0},
        {"ids that no longer exist", {model::ObjectId{900}, model::ObjectId{901}},
         "No usable polylines selected; triangulation requires a closed boundary, or open strings whose endpoints "
         "form one",
         0},
        {"a point and a two-point ring", {point, two_point_ring},
         "No usable polylines selected; triangulation requires a closed boundary, or open strings whose endpoints "
         "form one",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Executed directly rather than through run, because the returned status is compared with
        // the record. The type is 1 here so that the surface type check below cannot pass on a
        // default of 0.
        const Status status = execute_command(app, create(c.ids, K::CreateTriangulation, 1));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), c.error);
        ASSERT_TRUE(app.dialogs.triangulation_failure);
        EXPECT_EQ(app.dialogs.triangulation_failure->message, c.error);
        // The record keeps the ids as they were requested, including those that match no object.
        EXPECT_EQ(app.dialogs.triangulation_failure->objects, c.ids);
        EXPECT_EQ(app.dialogs.triangulation_failure->surface_type, 1u);
        EXPECT_TRUE(app.dialogs.triangulation_failure->points.empty());
        // A refusal happens before anything is queued, so there is no job whose later result could
        // overwrite the record.
        EXPECT_TRUE(nothing_pending());
    }
    // The last case has two unusable objects, yet no warning about ignored ones appears: when
    // nothing usable is left, the error alone is reported.
    EXPECT_EQ(logged("Ignored"), 0u);

    // A fresh app with no project open. The start function is called directly, and even this
    // refusal must leave a failure record behind.
    App closed;
    const Status status = datasets::start_triangulation_creation(closed, "Pad", {model::ObjectId{1}},
                                                                 SurfaceType::Surface, false, false);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain(), "Open a project before creating a triangulation");
    ASSERT_TRUE(closed.dialogs.triangulation_failure);
    // Another project drops the record: it names objects of the one before.
    install_opened_project(closed, model::ProjectDocument{});
    EXPECT_FALSE(closed.dialogs.triangulation_failure);
}

TEST_F(CreationJobs, UnusableObjectsAreCountedAndTheJobRunsWithTheRest) {
    const auto two_point_ring = add_polyline({{0, 0, 0}, {1, 0, 0}}, true);
    // Three points are enough for the string to be accepted as input, so the job starts. Whether
    // the strings bound an area is decided later, by the builder inside the job.
    const auto string = add_polyline({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, false);
    run(create({two_point_ring, string}));
    EXPECT_EQ(logged("Ignored 1 non-polyline or degenerate object(s) during triangulation"), 1u);
    EXPECT_EQ(app.jobs.pending_items.size(), 1u);
    finish_jobs();
    // One open string bounds nothing: the builder's failure is the record now.
    EXPECT_TRUE(app.datasets.triangulations.empty());
    // This record comes from the finished job, not from the start of the command, which had
    // succeeded with one object ignored.
    ASSERT_TRUE(app.dialogs.triangulation_failure);
    EXPECT_FALSE(app.dialogs.triangulation_failure->message.empty());
    EXPECT_EQ(app.dialogs.triangulation_failure->name, "Pad");
    // The console says so too, in the command's activity, rather than leaving it as done.
    EXPECT_EQ(logged("Triangulation failed: " + app.dialogs.triangulation_failure->message), 1u);
}

TEST_F(CreationJobs, ATrialWeldThatWouldMergeVerticesIsRecommendedOnFailure) {
    // Two strings whose ends miss each other by a centimetre: welding would join them.
    const auto first = add_polyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, false);
    // The gaps are at (10,10) against (10.01,10) and at (0,0) against (0,0.01), each 0.01 wide.
    // Without welding, the two strings do not form a closed boundary.
    const auto second = add_polyline({{10.01, 10, 0}, {0, 10, 0}, {0, 0.01, 0}}, false);
    run(create({first, second}));
    finish_jobs();
    ASSERT_TRUE(app.dialogs.triangulation_failure);
    // The trial result travels with the job's failure into the record. With an open surface and no
    // upper-surface attempt, it turns into the recommendation checked next.
    EXPECT_TRUE(app.dialogs.triangulation_failure->trial_weld_helps);
    EXPECT_TRUE(app.dialogs.triangulation_failure->weld_recommended);

    // Weld & Retry welds them in the job and builds the surface; no trial runs for it.
    run(create({first, second}, K::CreateTriangulationWelded));
    EXPECT_FALSE(app.dialogs.triangulation_failure);
    finish_jobs();
    EXPECT_FALSE(app.dialogs.triangulation_failure);
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    // Welding brings the six string points down to four corners, since each gap merges one pair,
    // and four corners make two triangles.
    EXPECT_EQ(app.datasets.triangulations[0].mesh->faces().size(), 2u);
}

TEST_F(CreationJobs, EditingTheDesignWhileTheJobRunsMakesTheResultStale) {
    const auto ring = add_polyline({{0, 0, 1}, {10, 0, 2}, {10, 10, 3}, {0, 10, 2}}, true);
    // Started directly so that the edit on the next line falls between the start of the job and
    // the moment its result is applied. Completions are applied in finish_jobs, so the order holds
    // however fast the job runs.
    ASSERT_TRUE(datasets::start_triangulation_creation(app, "Pad", {ring}, SurfaceType::Surface, false, false));
    add_point({50, 50, 0});  // moves the design's change counter on
    finish_jobs();
    EXPECT_EQ(logged("Discarded stale background result for 'Creating triangulation…' because a source changed or closed"),
              1u);
    EXPECT_TRUE(app.datasets.triangulations.empty());
    // A stale result is not a failure: it is logged and dropped, and the user gets no record to
    // act on.
    EXPECT_FALSE(app.dialogs.triangulation_failure);
}

// --- Point-cloud TIN ---

model::point_cloud::LoadedPointCloud cloud_of(std::vector<model::point_cloud::PointXyz> points) {
    model::point_cloud::LoadedPointCloud cloud;
    // Every cloud built here gets the same id. Commands find clouds by id, so a test that loads a
    // second one has to change it.
    cloud.id = model::PointCloudId{1};
    cloud.name = "Scan";
    cloud.points = std::make_shared<const std::vector<model::point_cloud::PointXyz>>(std::move(points));
    return cloud;
}

TEST_F(CreationJobs, APointCloudBecomesATerrainSurface) {
    // 50 × 50 points one unit apart with z = i + j, so any triangle between them lies in one plane
    // and the heights can be checked without knowing the triangulation.
    std::vector<model::point_cloud::PointXyz> grid;
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) grid.push_back({double(i), double(j), double(i + j)});
    app.datasets.point_clouds.push_back(cloud_of(grid));
    app.dialogs.terrain_tin.open = true;
    run(Command(K::CreatePointCloudTin, payload::PointCloudTin{model::PointCloudId{1}, {"Ground", 0.0}}));
    EXPECT_FALSE(app.dialogs.terrain_tin.open);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Point cloud TIN…");
    finish_jobs();
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    const auto& made = app.datasets.triangulations[0];
    EXPECT_EQ(made.name, "Ground");
    EXPECT_EQ(logged("Created triangulation 'Ground' ("), 1u);
    // Every point lies on the plane z = x + y, and so does the surface.
    for (const Vec3& p : made.mesh->vertices()) EXPECT_NEAR(p.z, p.x + p.y, 1e-12);
    // Only a lower bound, so the test does not fix how many of the 2500 points the surface keeps.
    // Two triangles are the least that can cover a square.
    EXPECT_GE(made.mesh->faces().size(), 2u);

    // Too few points: reported, nothing added.
    app.datasets.point_clouds.push_back(cloud_of({{0, 0, 0}, {1, 0, 0}}));
    // Gives the second cloud its own id, otherwise the command could not tell it from the grid
    // loaded above.
    app.datasets.point_clouds.back().id = model::PointCloudId{2};
    run(Command(K::CreatePointCloudTin, payload::PointCloudTin{model::PointCloudId{2}, {"Few", 0.0}}));
    finish_jobs();
    EXPECT_EQ(logged("Point cloud TIN failed: The point cloud has too few points to triangulate a terrain surface"), 1u);
    EXPECT_EQ(app.datasets.triangulations.size(), 1u);

    // An id that is not loaded is refused by the command itself through its status, so no job is
    // queued, as the last check confirms.
    const Status missing = execute_command(app, Command(K::CreatePointCloudTin, payload::PointCloudTin{model::PointCloudId{9}, {}}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain(), "The selected point cloud is no longer loaded");
    EXPECT_TRUE(nothing_pending());
}

// --- Include ---

class IncludeJobs : public CreationJobs {
public:
    // A flat topology at z 10 over 100 × 100 m and a closed pit solid: an inverted pyramid under its rim cap, which stands above
    // the topology.
    void make_sources() {
        // Two triangles share the diagonal from corner 0 to corner 2, so the open outline is the
        // four sides, 400 m in all.
        topology = add_surface("Topo", {{0, 0, 10}, {100, 0, 10}, {100, 100, 10}, {0, 100, 10}}, {{0, 1, 2}, {0, 2, 3}});
        // Vertices 0 to 3 are the rim and 4 is the apex. Four walls and two cap faces meet so that
        // each edge has exactly two faces. The walls wind clockwise in plan and so face down, out
        // of the solid, which means that a merge has to turn them to match the ground.
        solid = add_surface("Pit", {{20, 20, 15}, {80, 20, 15}, {80, 80, 15}, {20, 80, 15}, {50, 50, 0}},
                            {{0, 4, 1}, {1, 4, 2}, {2, 4, 3}, {3, 4, 0}, {0, 1, 2}, {0, 2, 3}});
    }
    // Set by make_sources and replaced on each call, so ids kept from an earlier call no longer
    // name the current sources.
    TriangulationId topology, solid;
};

TEST_F(IncludeJobs, OneOrTwoSurfacesAreAddedAndTheSourcesUnloadedWhenAsked) {
    struct Case {
        bool two_entities, unload;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {false, false, {"Merged"}},
        {true, true, {"Merged (Topology)", "Merged (Shell)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.two_entities);
        // Empties the list so that the sources always take indices 0 and 1 and the results start
        // at 2, which the checks below rely on.
        app.datasets.triangulations.clear();
        make_sources();
        run(Command(K::MergeShellIntoTopology, payload::MergeShell{"Merged", topology, solid, c.two_entities, c.unload}));
        ASSERT_EQ(app.jobs.pending_items.size(), 1u);
        EXPECT_EQ(app.jobs.pending_items[0].label, "Including pit/stockpile solid…");
        // Drops what the previous case and the start of this one logged, so the counts and the
        // order below cover only the applied result.
        capture.clear();
        finish_jobs();
            ASSERT_EQ(app.datasets.triangulations.size(), 2 + c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(app.datasets.triangulations[2 + i].name, c.names[i]);
        // The ground outside the pit's cut at z 10 (a 40 m square) is kept, whatever the mode.
        if (c.two_entities) {
            // The count in the message must equal the faces of the first created surface, which is
            // the topology part when two surfaces are asked for.
            EXPECT_EQ(logged("Included solid 'Pit' in topology 'Topo' (retained " +
                             std::to_string(app.datasets.triangulations[2].mesh->faces().size()) + " topology faces"),
                      1u);
            // The pit is 30 m wide on each side of its centre at z 15 and narrows to nothing at z
            // 0. At z 10 that is 30 · 10 / 15 = 20 m, a 40 m square of 1600 m², leaving 8400 m² of
            // ground.
            EXPECT_NEAR(plan_area_of(app.datasets.triangulations[2]), 10000.0 - 1600.0, 1e-6);
        }
        EXPECT_EQ(logged("Included solid 'Pit' in topology 'Topo' (retained "), 1u);
        // Unloading keeps the source entries in the list and only changes their loaded flag, which
        // is why the total above is the same sum with or without it.
        EXPECT_EQ(app.datasets.triangulations[0].header.loaded, !c.unload);
        EXPECT_EQ(app.datasets.triangulations[1].header.loaded, !c.unload);
        // The order of the console: success, the created surfaces, then the unloads, topology first.
        std::vector<std::string> order;
        // Walks the lines in the order they were logged and keeps the ones that begin with a known
        // text. No text here is the beginning of another, so a line adds at most one entry.
        for (const std::string& line : capture.lines_containing("\"message\":\"")) {
            for (const char* start : {"Included solid", "Created triangulation", "Unloaded triangulation 'Topo'",
                                      "Unloaded triangulation 'Pit'"})
                if (line.find(std::string("\"message\":\"") + start) != std::string::npos) order.push_back(start);
        }
        std::vector<std::string> expected{"Included solid"};
        // One creation line is expected for each resulting surface, so two when the topology and
        // the shell stay separate.
        for (std::size_t i = 0; i < c.names.size(); ++i) expected.push_back("Created triangulation");
        if (c.unload) {
            expected.push_back("Unloaded triangulation 'Topo'");
            expected.push_back("Unloaded triangulation 'Pit'");
        }
        EXPECT_EQ(order, expected);
    }
}

// The edges of a mesh: how many are met by more than two faces, how many shared edges two faces run the
// same way (an orientation flip), and the plan length of the edges met once (the open boundary).
struct EdgeCounts {
    std::size_t over_shared = 0, same_direction = 0;
    double boundary_length = 0.0;
};
// Gathers the uses of each edge under its lower and higher vertex index, then judges the edge by
// how many faces use it. Edges are matched by index and not by position, so two vertices at the
// same place that were not merged show up as open edges.
EdgeCounts count_edges(const model::triangulation::TriangulationMesh& mesh) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<bool>> uses;  // forward flags per undirected edge
    for (const auto& f : mesh.faces())
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = f[k], b = f[(k + 1) % 3];
            // The flag tells whether the face runs the edge from the lower index to the higher.
            // Faces 0,1,2 and 0,2,3 run their shared edge as 2 to 0 and as 0 to 2, so their flags
            // differ, as they should for neighbours wound alike.
            uses[{std::min(a, b), std::max(a, b)}].push_back(a < b);
        }
    EdgeCounts out;
    const auto& v = mesh.vertices();
    for (const auto& [edge, directions] : uses) {
        if (directions.size() > 2) ++out.over_shared;
        if (directions.size() == 2 && directions[0] == directions[1]) ++out.same_direction;
        // An edge with a single face is open. Its length is taken in plan, so the sum can be
        // compared with the outline whatever the elevations are.
        if (directions.size() == 1) out.boundary_length += std::hypot(v[edge.first].x - v[edge.second].x,
                                                                      v[edge.first].y - v[edge.second].y);
    }
    return out;
}

// The combined surface is one sheet: no edge between more than two faces, neighbours oriented alike, and no
// crack along the seam where the pit meets the ground, so its only open edges are the topology's outline.
TEST_F(IncludeJobs, TheMergedSurfaceIsOneConsistentlyOrientedSheetWithoutCracks) {
    make_sources();
    run(Command(K::MergeShellIntoTopology, payload::MergeShell{"Merged", topology, solid, false, false}));
    finish_jobs();
    ASSERT_EQ(app.datasets.triangulations.size(), 3u);
    const auto& merged = *app.datasets.triangulations[2].mesh;
    const EdgeCounts counts = count_edges(merged);
    EXPECT_EQ(counts.over_shared, 0u);
    EXPECT_EQ(counts.same_direction, 0u);
    // The outline is 4 · 100 m. A crack along the 160 m seam would add the open edges on its sides
    // and push the sum above 400.
    EXPECT_NEAR(counts.boundary_length, 400.0, 1e-6);
    // Every face looks up (the ground and the pit walls seen from above).
    for (const auto& f : merged.faces()) {
        const auto &a = merged.vertices()[f[0]], &b = merged.vertices()[f[1]], &c = merged.vertices()[f[2]];
        // This is twice the signed plan area, so unlike plan_area_of it does depend on winding.
        // The small negative tolerance allows for rounding on faces that are almost edge-on in
        // plan.
        EXPECT_GE((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), -1e-9);
    }
}

// The merge reads the replaced project's surfaces: replacing the project withdraws it, and nothing of it
// reaches the new project, neither a surface nor the unloading of its sources.
TEST_F(IncludeJobs, AMergeRunningWhenTheProjectIsReplacedAddsNothingToTheNewOne) {
    make_sources();
    // Unloading is requested so that the absence of an unload message further down means
    // something.
    run(Command(K::MergeShellIntoTopology, payload::MergeShell{"Merged", topology, solid, false, true}));
    // The project is replaced after the merge has been queued but before its completion can be
    // applied, which is the window this test is about.
    install_opened_project(app, model::ProjectDocument{});
    finish_jobs();
    EXPECT_TRUE(app.datasets.triangulations.empty());
    EXPECT_EQ(logged("Included solid"), 0u);
    EXPECT_EQ(logged("Unloaded triangulation"), 0u);
    EXPECT_TRUE(nothing_pending());
}

TEST_F(IncludeJobs, AFailedIncludeKeepsItsSourcesLoaded) {
    make_sources();
    // A solid far away from the topology leaves nothing to include.
    const TriangulationId away = add_surface("Away", {{1000, 1000, 0}, {1001, 1000, 0}, {1000, 1001, 0}}, {{0, 1, 2}});
    // Again asks for the unload, to show that it depends on the include succeeding and not on the
    // request alone.
    run(Command(K::MergeShellIntoTopology, payload::MergeShell{"Merged", topology, away, false, true}));
    finish_jobs();
    EXPECT_EQ(logged("Include failed: "), 1u);
    EXPECT_EQ(logged("Unloaded triangulation"), 0u);
    // The three are the topology, the pit and the distant surface; a merged one would make four.
    EXPECT_EQ(app.datasets.triangulations.size(), 3u);
    for (const auto& t : app.datasets.triangulations) EXPECT_TRUE(t.header.loaded);
}

}  // namespace
}  // namespace vantric::app::commands
