// The geometry jobs end to end: a command through the dispatcher (or the start function), the job body on
// the real job workers, and the completion that adds its result to the project, reports its failure, or
// drops it because a source went away meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/block_model_jobs.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/commands/datasets/drill_hole_commands.h"
#include "app/commands/datasets/triangulation_edits.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/project_install.h"
#include "app/commands/projects/project_reading.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "formats/block_model_csv/csv_block_model.h"
#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/project_writer.h"
#include "logging/log_capture.h"
#include "model/design_database.h"
#include "rendering/scene/block_model_surface.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands {
namespace {

using namespace std::chrono_literals;
using K = CommandKind;
using model::TriangulationId;
using model::Vec3;
using model::triangulation::Face;
using model::triangulation::LoadedTriangulation;

// Plan area of a surface: the sum of its faces' plan areas.
double plan_area(const LoadedTriangulation& surface) {
    // The mesh is reached through a pointer that is not checked, so the surface must have its mesh
    // loaded.
    const auto& v = surface.mesh->vertices();
    double area = 0.0;
    for (const Face& f : surface.mesh->faces()) {
        const Vec3 &a = v[f[0]], &b = v[f[1]], &c = v[f[2]];
        // Half the cross product of two edges, taken in x and y only. The absolute value is per
        // face, so winding does not matter and overlapping faces add up instead of cancelling. The
        // ramp's first face (0,0), (10,0), (10,10) gives |10 * 10 - 10 * 0| / 2 = 50, and both
        // faces together give 100. A vertical face gives 0.
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
    }
    return area;
}

// Lowest and highest z over the mesh's vertices, whether or not a face uses them. A stray vertex
// left behind by a cut would therefore widen the range and fail the checks. A mesh without
// vertices gives (infinity, -infinity).
std::pair<double, double> z_range(const LoadedTriangulation& surface) {
    // The second initialiser reads the first, which works because declarators in one declaration
    // are initialised from left to right.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Vec3& p : surface.mesh->vertices()) {
        lo = std::min(lo, p.z);
        hi = std::max(hi, p.z);
    }
    return {lo, hi};
}

// Fixture shared by the tests below: a fresh App with an empty project, helpers that put surfaces
// and polylines straight into it, and checks on the log and the job state. A test usually starts a
// job, looks at the state while the job is pending, calls finish_jobs, and then looks at what was
// installed or logged. The helpers add their input without a job, so a pending item comes from the
// command under test.
class GeometryJobs : public ::testing::Test {
public:
    // An open project is needed before anything else, since add_polyline and several tests
    // dereference active_document without checking it.
    void SetUp() override { install_opened_project(app, model::ProjectDocument{}); }

    // Sends one command through the dispatcher as a frame holding just that command. No status
    // comes back, so a test that needs the refusal text calls execute_command instead.
    void run(Command command) {
        std::vector<Command> frame;
        frame.push_back(std::move(command));
        drain_commands(app, std::move(frame));
    }

    // Waits on the workers and polls, as the frames do, until no completion is left.
    void finish_jobs() { ASSERT_TRUE(test::finish_job_completions(app, 60s)) << "the jobs did not finish"; }

    // Counts log lines whose message begins with the given text, because the pattern includes the
    // opening of the message field. The count covers the whole test so far, so a second identical
    // event is expected as 2, not as 1 again.
    std::size_t logged(std::string_view start) const {
        return capture.lines_containing("\"message\":\"" + std::string(start)).size();
    }

    // Adds a surface as the builders do and returns its id.
    TriangulationId add_surface(std::string name, std::vector<Vec3> vertices, std::vector<Face> faces,
                                triangulation::SurfaceType type = triangulation::SurfaceType::Surface) {
        // The build can fail, so its result is checked before it is unwrapped. EXPECT is used here
        // because the ASSERT macros return without a value and cannot stand in a function that
        // returns an id.
        auto build = triangulation::build_result_triangulation(std::move(name), std::move(vertices), std::move(faces), type);
        EXPECT_TRUE(build) << build.error().chain();
        EXPECT_TRUE(datasets::add_triangulation_to_session(app, std::move(*build)));
        // Takes the id from the end of the list, which relies on new surfaces being appended.
        return app.datasets.triangulations.back().id;
    }
    // The 10 × 10 square with z = y, two faces.
    TriangulationId ramp(std::string name = "Ramp") {
        // Since z equals y, a Z band cuts out the same band of y, and plan areas can be worked out
        // by hand: the band from 2 to 8 is 10 wide and 6 deep, so 60.
        return add_surface(std::move(name), {{0, 0, 0}, {10, 0, 0}, {10, 10, 10}, {0, 10, 10}}, {{0, 1, 2}, {0, 2, 3}});
    }
    // A level square at height z. The bounds lo and hi serve for both x and y, so the plan area is
    // (hi - lo) squared.
    TriangulationId flat(std::string name, double z, double lo = 0.0, double hi = 10.0) {
        return add_surface(std::move(name), {{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}}, {{0, 1, 2}, {0, 2, 3}});
    }
    // Puts a polyline directly into the project's design, without a command or a job. Closing is a
    // flag on the line, so callers do not repeat the first point at the end.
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
    // Refers to an entry inside the list, so use it before the next surface is added or removed,
    // and call it again afterwards.
    const LoadedTriangulation& newest() const { return app.datasets.triangulations.back(); }
    // True when the app has no pending item, no running id and no completion left to apply. It
    // says nothing about the worker threads: a withdrawn job leaves these lists at once while its
    // body may still be running, which is why some tests also wait for the workers to go idle.
    bool nothing_pending() const {
        return app.jobs.pending_items.empty() && app.jobs.running_job_ids.empty() && app.jobs.completions.empty();
    }

    testing::TempHome home;
    // Members are built in this order and destroyed in reverse, so the capture and the home
    // directory exist for the whole life of the App declared after them.
    testing::LogCapture capture;
    App app;
};

// --- Triangulation edits ---

TEST_F(GeometryJobs, EachEditKindAddsItsSurfaceWithItsSummaryLine) {
    struct Case {
        const char* what;
        // A function rather than a ready command, because the surface ids are known only once the
        // surfaces are added, and the clip cases add their own ring when they are called.
        std::function<Command(GeometryJobs&, TriangulationId ramp, TriangulationId level)> command;
        const char* label;
        const char* summary;
        double area;
        double z_min, z_max;
    };
    const std::vector<Case> cases = {
        {"slice",
         [](GeometryJobs&, TriangulationId r, TriangulationId) {
             // The band keeps y from 2 to 8 on the ramp: 10 * 6 = 60 in plan, with z from 2 to 8.
             return Command(K::SliceTriangulationByZ, payload::SliceByZ{"slice", r, 2.0, 8.0});
         },
         "Cutting triangulation by Z…", "Cut triangulation 'Ramp' by Z band [2.000, 8.000]", 60.0, 2.0, 8.0},
        {"clip inside",
         [](GeometryJobs& t, TriangulationId r, TriangulationId) {
             // The ring lies at z = 0, below the part of the ramp it selects, so the clip has to
             // work in plan. The 4 × 4 square keeps an area of 16, and its z from 2 to 6 comes
             // from the ramp, not from the ring.
             const auto ring = t.add_polyline({{2, 2, 0}, {6, 2, 0}, {6, 6, 0}, {2, 6, 0}}, true);
             return Command(K::ClipSurfaceByPolyline, payload::ClipSurface{"clip inside", r, ring, true});
         },
         "Clipping surface by polyline…", "Clipped surface 'Ramp' by polyline (keep inside)", 16.0, 2.0, 6.0},
        {"clip outside",
         [](GeometryJobs& t, TriangulationId r, TriangulationId) {
             // The same ring with the other side kept: 100 - 16 = 84. The outer corners survive,
             // so z still runs from 0 to 10.
             const auto ring = t.add_polyline({{2, 2, 0}, {6, 2, 0}, {6, 6, 0}, {2, 6, 0}}, true);
             return Command(K::ClipSurfaceByPolyline, payload::ClipSurface{"clip outside", r, ring, false});
         },
         "Clipping surface by polyline…", "Clipped surface 'Ramp' by polyline (keep outside)", 84.0, 0.0, 10.0},
        {"trim below",
         [](GeometryJobs&, TriangulationId r, TriangulationId level) {
             // The level surface at z = 5 meets the ramp along y = 5 and splits it into halves of
             // 50. With the flag false the lower half stays, z from 0 to 5.
             return Command(K::TrimToTopology, payload::TrimToTopology{"trim below", r, level, false});
         },
         "Trimming surface to topology…", "Trimmed surface 'Ramp' to topology 'Level' (trim below)", 50.0, 0.0, 5.0},
        {"trim above",
         [](GeometryJobs&, TriangulationId r, TriangulationId level) {
             // With the flag true the upper half stays, z from 5 to 10. The area is 50 in both
             // trim cases, so only the z range tells the two sides apart.
             return Command(K::TrimToTopology, payload::TrimToTopology{"trim above", r, level, true});
         },
         "Trimming surface to topology…", "Trimmed surface 'Ramp' to topology 'Level' (trim above)", 50.0, 5.0, 10.0},
    };
    // The ramp has to be added first: the check at the end of each round reads the source at index
    // 0.
    const TriangulationId source = ramp();
    const TriangulationId level = flat("Level", 5.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Results of earlier rounds stay in the list, so the expected size is taken afresh each
        // time: 2 in the first round, 3 in the second.
        const std::size_t before = app.datasets.triangulations.size();
        run(c.command(*this, source, level));
        ASSERT_EQ(app.jobs.pending_items.size(), 1u);
        EXPECT_EQ(app.jobs.pending_items[0].label, c.label);
        EXPECT_EQ(app.datasets.triangulations.size(), before);  // nothing until the completion applies
        finish_jobs();

        ASSERT_EQ(app.datasets.triangulations.size(), before + 1);
        const LoadedTriangulation& made = newest();
        EXPECT_EQ(made.name, c.what);
        // Ids count up from 1 and nothing is removed in this test, so the new id is one more than
        // the number of surfaces before it. In the first round that is 3.
        EXPECT_EQ(made.id.value, before + 1);
        EXPECT_EQ(app.datasets.current_triangulation, made.id);
        EXPECT_NEAR(plan_area(made), c.area, 1e-9);
        const auto [lo, hi] = z_range(made);
        EXPECT_NEAR(lo, c.z_min, 1e-9);
        EXPECT_NEAR(hi, c.z_max, 1e-9);
        // Each case has a different summary text, so a count of 1 holds even though the log is
        // never reset between rounds.
        EXPECT_EQ(logged(c.summary), 1u);
        EXPECT_EQ(logged("Created triangulation '" + std::string(c.what) + "' ("), 1u);
        // The source is unchanged.
        EXPECT_EQ(app.datasets.triangulations[0].mesh->faces().size(), 2u);
        EXPECT_TRUE(nothing_pending());
    }
}

// Both inputs have simple plan areas, so the expected remainder is exact: the topology covers 100
// × 100 and the shell's rim 60 × 60, which leaves 10000 - 3600 = 6400.
TEST_F(GeometryJobs, PitShellCutRemovesTheTopologyInsideTheShellsFootprint) {
    const TriangulationId topology = flat("Topo", 10.0, 0.0, 100.0);
    // An inverted pyramid whose rim lies on the topology.
    const TriangulationId shell = add_surface(
        "Pit", {{20, 20, 10}, {80, 20, 10}, {80, 80, 10}, {20, 80, 10}, {50, 50, 0}},
        {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    // The topology comes first in the payload and the shell second. Both are plain triangulation
    // ids, so the compiler would not notice a swap.
    run(Command(K::CutTopologyWithPitShell, payload::CutPitShell{"Topo Cut", topology, shell}));
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Cutting topology by pit shell…");
    finish_jobs();
    ASSERT_EQ(app.datasets.triangulations.size(), 3u);
    EXPECT_EQ(newest().name, "Topo Cut");
    // The tolerance is wider than in the ramp tests because the areas, and with them the rounding
    // errors, are larger.
    EXPECT_NEAR(plan_area(newest()), 10000.0 - 3600.0, 1e-6);
    EXPECT_EQ(logged("Cut topology 'Topo' to pit shell"), 1u);
}

// These requests are refused while the command starts, before a job exists. Several cases are
// wrong in two ways at once, which fixes the order of the checks as well as their texts.
TEST_F(GeometryJobs, RefusedEditsNameTheirReasonAndStartNothing) {
    const TriangulationId surface = ramp();
    const TriangulationId missing{99};
    // Three points, enough for a boundary, so being open is the only thing wrong with it.
    const auto open_line = add_polyline({{0, 0, 0}, {5, 5, 0}, {9, 1, 0}}, false);
    // Closed, so the number of points is the only thing wrong with it.
    const auto two_points = add_polyline({{0, 0, 0}, {5, 5, 0}}, true);
    struct Case {
        Command command;
        const char* error;
    };
    std::vector<Case> cases;
    // Equal bounds are refused too: the minimum must be strictly below the maximum.
    cases.push_back({Command(K::SliceTriangulationByZ, payload::SliceByZ{"S", surface, 5.0, 5.0}), "Z min must be less than Z max"});
    // Both the band and the surface are wrong, and the band is the one reported, so the bounds are
    // checked before the surface is looked up.
    cases.push_back({Command(K::SliceTriangulationByZ, payload::SliceByZ{"S", missing, 8.0, 2.0}), "Z min must be less than Z max"});
    // Comparisons with NaN are false, so a check of the form min >= max would let this through.
    // The check has to refuse whatever is not plainly min < max.
    cases.push_back({Command(K::SliceTriangulationByZ, payload::SliceByZ{"S", surface, std::nan(""), 2.0}),
                     "Z min must be less than Z max"});
    cases.push_back({Command(K::SliceTriangulationByZ, payload::SliceByZ{"S", missing, 1.0, 2.0}), "Triangulation not found"});
    // The surface is missing and the line is open. The surface is reported, so it is looked up
    // first.
    cases.push_back({Command(K::ClipSurfaceByPolyline, payload::ClipSurface{"C", missing, open_line, true}), "Triangulation not found"});
    cases.push_back({Command(K::ClipSurfaceByPolyline, payload::ClipSurface{"C", surface, open_line, true}),
                     "Selected object is not a closed polyline"});
    // An id that names no object gets the same message as an object of the wrong shape.
    cases.push_back({Command(K::ClipSurfaceByPolyline, payload::ClipSurface{"C", surface, model::ObjectId{12345}, true}),
                     "Selected object is not a closed polyline"});
    cases.push_back({Command(K::ClipSurfaceByPolyline, payload::ClipSurface{"C", surface, two_points, true}),
                     "Selected polyline has fewer than 3 boundary points"});
    cases.push_back({Command(K::TrimToTopology, payload::TrimToTopology{"T", surface, surface, false}),
                     "Surface to trim and topology must be different triangulations"});
    cases.push_back({Command(K::TrimToTopology, payload::TrimToTopology{"T", missing, surface, false}), "Surface to trim not found"});
    cases.push_back({Command(K::TrimToTopology, payload::TrimToTopology{"T", surface, missing, false}), "Reference topology not found"});
    cases.push_back({Command(K::CutTopologyWithPitShell, payload::CutPitShell{"P", surface, surface}),
                     "Topology and pit shell must be different triangulations"});
    cases.push_back({Command(K::CutTopologyWithPitShell, payload::CutPitShell{"P", missing, surface}), "Topology not found"});
    cases.push_back({Command(K::CutTopologyWithPitShell, payload::CutPitShell{"P", surface, missing}), "Pit shell not found"});
    cases.push_back({Command(K::MergeShellIntoTopology, payload::MergeShell{"M", surface, surface, false, true}),
                     "Topology and pit/stockpile solid must be different triangulations"});
    cases.push_back({Command(K::MergeShellIntoTopology, payload::MergeShell{"M", missing, surface, false, true}),
                     "Topology triangulation not found"});
    cases.push_back({Command(K::MergeShellIntoTopology, payload::MergeShell{"M", surface, missing, false, true}),
                     "Pit/stockpile solid triangulation not found"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Set again in each round, so the check below always starts from open dialogs and no case
        // depends on the one before it.
        app.dialogs.slice_by_z.open = app.dialogs.clip_surface.open = true;
        const Status status = execute_command(app, std::move(c.command));
        // ASSERT, because the next line reads the error, which exists only when the status is a
        // failure.
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), c.error);
        EXPECT_TRUE(nothing_pending());
        // A refused command keeps its dialog open.
        EXPECT_TRUE(app.dialogs.slice_by_z.open && app.dialogs.clip_surface.open);
    }
    EXPECT_EQ(app.datasets.triangulations.size(), 1u);
}

// Unlike the refused commands, this request is well formed: 20 is below 30 and the surface exists.
// That the ramp only reaches z = 10 is found out in the job, so the failure arrives through the
// completion and the log, after the dialog has closed.
TEST_F(GeometryJobs, AFailedEditIsReportedAndAddsNothing) {
    const TriangulationId surface = ramp();
    app.dialogs.slice_by_z.open = true;
    run(Command(K::SliceTriangulationByZ, payload::SliceByZ{"High", surface, 20.0, 30.0}));
    EXPECT_FALSE(app.dialogs.slice_by_z.open);  // the start succeeded
    finish_jobs();
    EXPECT_EQ(logged("Triangulation operation failed: No triangulation geometry lies within the specified Z range"), 1u);
    EXPECT_EQ(app.datasets.triangulations.size(), 1u);
    EXPECT_TRUE(nothing_pending());
}

// The completion looks its source up again before it installs anything. When the source is gone,
// the result is dropped with one message that quotes the job's label.
TEST_F(GeometryJobs, AResultWhoseSourceLeftIsDiscardedAsStale) {
    const TriangulationId surface = ramp();
    ASSERT_TRUE(datasets::start_z_range_slice(app, "Band", surface, 2.0, 8.0));
    // The entry leaves the list without withdrawing the job (as a project replacement could).
    app.datasets.triangulations.clear();
    finish_jobs();
    EXPECT_EQ(logged("Discarded stale background result for 'Cutting triangulation by Z…' because a source changed or closed"),
              1u);
    EXPECT_TRUE(app.datasets.triangulations.empty());
    // The summary line belongs to an installed result, so a discarded one must not log it.
    EXPECT_EQ(logged("Cut triangulation"), 0u);
}

// Unloading withdraws the job itself, so neither the failure message nor the stale message
// appears. This differs from the test above, where the entry vanished while its job was still
// registered.
TEST_F(GeometryJobs, UnloadingTheSourceWhileASliceRunsEndsItSilently) {
    const TriangulationId surface = ramp();
    ASSERT_TRUE(datasets::start_z_range_slice(app, "Band", surface, 2.0, 8.0));
    datasets::unload_triangulation(app, surface);
    // Checked before waiting: the withdrawal takes effect at once and does not depend on the
    // worker having finished.
    EXPECT_TRUE(nothing_pending());
    // The job's body may still be running. Waiting for it and then polling once gives a late
    // completion the chance to show up, and without both steps the checks below could pass too
    // early.
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(60s));
    jobs::poll_job_completions(app);
    // Unloading keeps the entry in the list and only marks it as not loaded.
    EXPECT_EQ(app.datasets.triangulations.size(), 1u);
    EXPECT_FALSE(app.datasets.triangulations[0].header.loaded);
    EXPECT_FALSE(app.datasets.current_triangulation);
    EXPECT_EQ(logged("Unloaded triangulation 'Ramp'"), 1u);
    EXPECT_EQ(logged("Triangulation operation failed"), 0u);
    EXPECT_EQ(logged("Discarded stale"), 0u);
}

// The name "Band" is still free when both jobs start, so a check at the start would let both have
// it. The name has to be made unique when a result is installed.
TEST_F(GeometryJobs, TwoSlicesOfOneSurfaceInstallTwoUniquelyNamedResults) {
    const TriangulationId surface = ramp();
    ASSERT_TRUE(datasets::start_z_range_slice(app, "Band", surface, 2.0, 8.0));
    ASSERT_TRUE(datasets::start_z_range_slice(app, "Band", surface, 1.0, 3.0));
    EXPECT_EQ(app.jobs.pending_items.size(), 2u);
    finish_jobs();
    ASSERT_EQ(app.datasets.triangulations.size(), 3u);
    EXPECT_EQ(app.datasets.triangulations[1].name, "Band");
    EXPECT_EQ(app.datasets.triangulations[2].name, "Band (2)");
    // The areas tell the results apart: 10 * (8 - 2) = 60 for the first slice and 10 * (3 - 1) =
    // 20 for the second. The results are thus expected in the order the jobs were started.
    EXPECT_NEAR(plan_area(app.datasets.triangulations[1]), 60.0, 1e-9);
    EXPECT_NEAR(plan_area(app.datasets.triangulations[2]), 20.0, 1e-9);
}

// --- The list commands ---

TEST_F(GeometryJobs, ListCommandsSelectShowHideRecolourAndUndrapeThroughTheDispatcher) {
    const TriangulationId ramp_id = ramp(), flat_id = flat("Flat", 5.0);
    auto& items = app.items;
    // A reference into the list, which holds because this test neither adds nor removes a surface
    // after this point.
    const auto& first = app.datasets.triangulations[0];
    const auto project_revision = [&] { return active_document(app)->revision; };

    // Activating while a design object is selected leaves only the surface; again deselects it; again selects.
    items.selection = {model::item_key(add_polyline({{0, 0, 0}, {5, 5, 0}}, false))};
    // Taken after the polyline was added, so that the addition does not count as a change made by
    // the selection commands.
    const auto revision_before = project_revision();
    run(Command(K::SetActiveTriangulation, payload::Triangulation{ramp_id}));
    EXPECT_EQ(app.datasets.current_triangulation, ramp_id);
    // The whole set is compared, so the polyline selected before must be gone, not merely joined
    // by the surface.
    EXPECT_EQ(items.selection, ItemKeySet{model::item_key(ramp_id)});
    run(Command(K::SetActiveTriangulation, payload::Triangulation{ramp_id}));
    EXPECT_FALSE(app.datasets.current_triangulation);
    EXPECT_TRUE(items.selection.empty());
    run(Command(K::SetActiveTriangulation, payload::Triangulation{ramp_id}));
    EXPECT_EQ(app.datasets.current_triangulation, ramp_id);
    // The log is cumulative: the first and the third command activated the surface, the second
    // deselected it.
    EXPECT_EQ(logged("Activated triangulation 'Ramp'"), 2u);
    EXPECT_EQ(logged("Deselected triangulation 'Ramp'"), 1u);
    EXPECT_EQ(project_revision(), revision_before) << "selecting is no change of the project";

    // Visible but among the hidden items: one toggle shows it; the next hides it by its own flag.
    items.hidden_items.insert(model::item_key(ramp_id));
    // At this point the surface's own flag says visible while the hidden set says otherwise. The
    // toggle has to go by what is actually shown, or the first command would hide the surface a
    // second time.
    const auto surface_revision = first.header.revision;
    run(Command(K::SetTriangulationVisibility, payload::Triangulation{ramp_id}));
    EXPECT_TRUE(first.visible);
    EXPECT_FALSE(items.hidden_items.contains(model::item_key(ramp_id)));
    run(Command(K::SetTriangulationVisibility, payload::Triangulation{ramp_id}));
    EXPECT_FALSE(first.visible);
    EXPECT_EQ(logged("Shown triangulation 'Ramp'"), 1u);
    EXPECT_EQ(logged("Hidden triangulation 'Ramp'"), 1u);
    // Each of the two toggles moves the surface's revision by one, even the first, which only took
    // the key out of the hidden set. The project's revision moves along with it.
    EXPECT_EQ(first.header.revision, surface_revision + 2);
    EXPECT_EQ(project_revision(), revision_before + 2);

    run(Command(K::SetTriangulationColor, payload::TriangulationColor{ramp_id, {0.25f, 0.5f, 0.75f, 1.0f}}));
    EXPECT_EQ(first.color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    // This message names the surface by its id, not by its name. The ramp was added first, so its
    // id is 1.
    EXPECT_EQ(logged("Set triangulation TriangulationId(1) color to [0.25, 0.5, 0.75, 1]"), 1u);

    // Undraping takes the raster off the surfaces it covers only; an unused raster changes nothing.
    app.datasets.triangulations[1].raster_texture_id = model::RasterTextureId{5};
    // Read after the raster was set by hand, so the difference below comes from the command alone.
    const auto flat_revision = app.datasets.triangulations[1].header.revision;
    run(Command(K::UndrapeRaster, payload::Raster{model::RasterTextureId{5}}));
    EXPECT_FALSE(app.datasets.triangulations[1].raster_texture_id);
    EXPECT_EQ(app.datasets.triangulations[1].header.revision, flat_revision + 1);
    const auto settled = project_revision();
    // Raster 6 lies on no surface, so the project must not count as changed.
    run(Command(K::UndrapeRaster, payload::Raster{model::RasterTextureId{6}}));
    EXPECT_EQ(project_revision(), settled);

    // An id that is not in the list changes nothing and logs nothing.
    const std::size_t lines = capture.lines_containing("triangulation").size();
    const TriangulationId gone{99};
    for (const K kind : {K::SetActiveTriangulation, K::SetTriangulationVisibility, K::UnloadTriangulation,
                         K::RemoveTriangulation})
        run(Command(kind, payload::Triangulation{gone}));
    run(Command(K::SetTriangulationColor, payload::TriangulationColor{gone, {1, 0, 0, 1}}));
    // Counts every line with the lower-case word, whatever the message, so a log line about a
    // triangulation from any of the five commands would show here.
    EXPECT_EQ(capture.lines_containing("triangulation").size(), lines);
    EXPECT_EQ(app.datasets.triangulations.size(), 2u);
    EXPECT_EQ(project_revision(), settled);
    EXPECT_EQ(app.datasets.current_triangulation, ramp_id);
    (void)flat_id;
}

// Unloading and deleting share the clean-up of dialogs and jobs but treat the entry differently:
// the unloaded ramp stays in the list, the deleted one leaves it.
TEST_F(GeometryJobs, UnloadingOrDeletingASurfaceClosesTheDialogsThatChoseItAndWithdrawsItsJobs) {
    const TriangulationId ramp_id = ramp(), flat_id = flat("Flat", 5.0);
    auto& d = app.dialogs;
    d.trim_to_topology = {};
    d.trim_to_topology.open = true;
    // The two surfaces are spread over the dialogs on purpose of contrast: this dialog names both,
    // the contour dialog only the ramp, and the clip dialog only the flat one.
    d.trim_to_topology.surface_to_trim = flat_id;
    d.trim_to_topology.reference_topology = ramp_id;
    d.contours.open = true;
    d.contours.surface = ramp_id;
    d.clip_surface.open = true;
    d.clip_surface.surface = flat_id;
    d.surface_pick = 0;
    ASSERT_TRUE(datasets::start_z_range_slice(app, "Band", ramp_id, 2.0, 8.0));

    run(Command(K::UnloadTriangulation, payload::Triangulation{ramp_id}));
    EXPECT_FALSE(d.trim_to_topology.open) << "a dialog closes when either of its choices leaves";
    // This choice named the surface that is still there. It is cleared as well, because the dialog
    // is reset as a whole.
    EXPECT_FALSE(d.trim_to_topology.surface_to_trim);
    EXPECT_FALSE(d.trim_to_topology.reference_topology);
    EXPECT_FALSE(d.contours.open);
    EXPECT_FALSE(d.surface_pick);
    EXPECT_TRUE(d.clip_surface.open) << "it chose the other surface";
    EXPECT_TRUE(nothing_pending()) << "the slice of the unloaded surface is withdrawn";
    EXPECT_FALSE(app.datasets.triangulations[0].header.loaded);

    const auto revision = active_document(app)->revision;
    run(Command(K::RemoveTriangulation, payload::Triangulation{flat_id}));
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    // The ramp is still listed although it was unloaded above.
    EXPECT_EQ(app.datasets.triangulations[0].id, ramp_id);
    EXPECT_FALSE(d.clip_surface.open);
    EXPECT_FALSE(app.datasets.current_triangulation);
    EXPECT_TRUE(app.items.selection.empty());
    EXPECT_EQ(logged("Deleted triangulation 'Flat' from project"), 1u);
    EXPECT_GT(active_document(app)->revision, revision);
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(60s));
    jobs::poll_job_completions(app);
    EXPECT_EQ(logged("Cut triangulation"), 0u) << "the withdrawn slice never installs";
    // Ids are never reused.
    EXPECT_EQ(flat("Next", 1.0).value, flat_id.value + 1);
}

// --- Kriging and ore ---

// Four vertical holes at the corners of a 20 m square, two 10 m intervals each with the same grade.
model::drill_hole::DrillHoleCollection grade_holes(double grade) {
    auto dataset = std::make_shared<model::drill_hole::DrillHoleDataset>();
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{5, 5}, {15, 5}, {5, 15}, {15, 15}}) {
        model::drill_hole::DrillHole hole;
        // The size is read before the hole is added, so the names run from H1 to H4.
        hole.dhid = "H" + std::to_string(dataset->holes.size() + 1);
        hole.collar = {x, y, 20};
        // Depth along the hole against position: depth 0 is the collar at z = 20 and depth 20 is
        // the bottom at z = 0.
        hole.trace = {{0.0, {x, y, 20}}, {20.0, {x, y, 0}}};
        // Depths run downwards, so these intervals have their middles at z = 15 and z = 5. With x
        // and y at 5 and 15, the eight samples sit at the centres of the eight blocks that
        // kriging_request asks for.
        for (const double from : {0.0, 10.0}) {
            model::drill_hole::DrillInterval interval;
            interval.from = from;
            interval.to = from + 10.0;
            interval.values["Au"] = grade;
            interval.values["Cu"] = from / 10.0;  // 0 in the upper interval, 1 in the lower
            interval.values["Rock"] = std::string("Basalt");
            hole.intervals.push_back(std::move(interval));
        }
        dataset->holes.push_back(std::move(hole));
    }
    dataset->fields.push_back({"Au", "Au", model::drill_hole::NumericFieldRange{grade, grade}});
    dataset->fields.push_back({"Cu", "Cu", model::drill_hole::NumericFieldRange{0.0, 1.0}});
    // A text field among the numeric ones, used to show that kriging refuses it.
    dataset->fields.push_back({"Rock", "Rock", model::drill_hole::TextFieldCategories{{"Basalt"}}});
    model::drill_hole::DrillHoleCollection collection;
    // The id is fixed, so two collections made here carry the same one. The project-switch test
    // depends on that.
    collection.id = model::DrillHoleId{1};
    collection.name = "Holes";
    collection.dataset = std::move(dataset);
    return collection;
}

// A request that passes the start checks as long as the fields are numeric and collection 1 is
// loaded. Tests change single members to make it fail.
payload::Kriging kriging_request(std::vector<std::string> fields) {
    payload::Kriging k;
    k.source = model::DrillHoleId{1};
    k.fields = std::move(fields);
    k.output_name = "Grade";
    // A 20 m cube in 10 m blocks: 2 per axis, 8 in all.
    k.grid_min = {0, 0, 0};
    k.grid_max = {20, 20, 20};
    k.block_size = {10, 10, 10};
    // Longer than any distance between two samples, the farthest being about 17 m apart, and with
    // 8 samples the limit of 16 is never reached.
    k.range = 100.0;
    k.sill = 1.0;
    k.nugget = 0.0;
    k.min_samples = 1;
    k.max_samples = 16;
    return k;
}

TEST_F(GeometryJobs, KrigingMakesABlockModelAndItsOreShellBecomesAClosedSurface) {
    app.datasets.drill_holes.push_back(grade_holes(2.5));
    app.dialogs.kriging.open = true;
    run(Command(K::CreateKrigedBlockModel, kriging_request({"Au"})));
    EXPECT_FALSE(app.dialogs.kriging.open);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Ordinary Kriging…");
    finish_jobs();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    const auto& model = app.datasets.block_models[0];
    EXPECT_EQ(model.name, "Grade");
    // The local variable has the same name as the namespace. This still compiles because only
    // namespaces and types are considered for a name in front of a double colon.
    EXPECT_EQ(model.id, model::BlockModelId{1});
    EXPECT_EQ(model.content.block_count, 8u);
    const auto* values = model.content.find_values("Au");
    // Two levels to check: whether the model has a variable of that name, and whether its values
    // are there. The loop below dereferences both.
    ASSERT_TRUE(values && *values);
    for (const double v : **values) EXPECT_NEAR(v, 2.5, 1e-9);  // one grade everywhere estimates that grade
    EXPECT_EQ(logged("Created block model 'Grade' by Ordinary Kriging"), 1u);

    // The ore shell of every block at or above 2.5 is the 20 m cube. The estimates carry rounding noise of
    // about 1e-15, so the threshold lies just below the grade: a block left out would leave the others
    // touching along an edge only, which is not a closed solid.
    run(Command(K::CreateOreTriangulation,
                payload::OreTriangulation{model.id, "Au", commands::OreFilter{0, 2.5 - 1e-9, 0.0}, "Grade Ore"}));
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Building ore mesh…");
    finish_jobs();
    ASSERT_EQ(app.datasets.triangulations.size(), 1u);
    const LoadedTriangulation& ore = newest();
    EXPECT_EQ(ore.name, "Grade Ore");
    EXPECT_EQ(logged("Generated ore mesh from block model 'Grade'"), 1u);
    EXPECT_EQ(logged("Created triangulation 'Grade Ore' ("), 1u);
    EXPECT_FALSE(capture.lines_containing("from surface type SolidClosed").empty())
        << ::testing::PrintToString(capture.lines_containing("Generated ore mesh"));
    const auto [lo, hi] = z_range(ore);
    EXPECT_NEAR(lo, 0.0, 1e-9);
    EXPECT_NEAR(hi, 20.0, 1e-9);
    // Top and bottom faces cover the square twice in plan; the walls add nothing.
    EXPECT_NEAR(plan_area(ore), 2 * 400.0, 1e-6);

    // No block reaches 3: reported through the operation path, nothing added.
    run(Command(K::CreateOreTriangulation,
                payload::OreTriangulation{model.id, "Au", commands::OreFilter{0, 3.0, 0.0}, "Rich"}));
    // The threshold of 3 is a valid request, so the command starts a job, and only the job finds
    // that all blocks are at 2.5.
    finish_jobs();
    EXPECT_EQ(logged("Triangulation operation failed: No blocks match the ore filter"), 1u);
    EXPECT_EQ(app.datasets.triangulations.size(), 1u);
    EXPECT_TRUE(nothing_pending());
}

// As with the surface edits, these are refused before a job exists, and the dialogs that sent them
// stay open.
TEST_F(GeometryJobs, RefusedKrigingAndOreRequestsNameTheirReason) {
    app.datasets.drill_holes.push_back(grade_holes(1.0));
    struct Case {
        Command command;
        const char* error;
    };
    std::vector<Case> cases;
    // Only collection 1 is loaded, so source 7 is not found.
    auto other = kriging_request({"Au"});
    other.source = model::DrillHoleId{7};
    cases.push_back({Command(K::CreateKrigedBlockModel, other), "The selected Drill Holes collection is no longer loaded"});
    cases.push_back({Command(K::CreateKrigedBlockModel, kriging_request({})), "Select at least one numeric drill-hole variable"});
    cases.push_back({Command(K::CreateKrigedBlockModel, kriging_request({"Au", "Au"})),
                     "Drill-hole variable 'Au' was selected more than once"});
    cases.push_back({Command(K::CreateKrigedBlockModel, kriging_request({"Au", "Rock"})), "Drill-hole variable 'Rock' is not numeric"});
    // A field that does not exist gets the same message as the text field above, so the message
    // alone does not tell whether the name is known.
    cases.push_back({Command(K::CreateKrigedBlockModel, kriging_request({"Ag"})), "Drill-hole variable 'Ag' is not numeric"});
    cases.push_back({Command(K::CreateOreTriangulation,
                             payload::OreTriangulation{model::BlockModelId{3}, "Au", commands::OreFilter{}, "Ore"}),
                     "The selected block model is no longer loaded"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.error);
        app.dialogs.kriging.open = app.dialogs.ore_triangulation.open = true;
        const Status status = execute_command(app, std::move(c.command));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), c.error);
        EXPECT_TRUE(nothing_pending());
        EXPECT_TRUE(app.dialogs.kriging.open && app.dialogs.ore_triangulation.open);
    }
}

// Two ways for a job to end without a model. One is a real failure and is logged once, the other
// is a withdrawal and leaves no trace.
TEST_F(GeometryJobs, KrigingFailuresAreReportedButACancelledJobIsSilent) {
    app.datasets.drill_holes.push_back(grade_holes(1.0));
    auto bad = kriging_request({"Au"});
    bad.block_size = {0, 10, 10};
    // The start accepts the zero cell width, since the sizes are checked in the job. The error
    // therefore comes through the log and not through this status.
    ASSERT_TRUE(datasets::start_ordinary_kriging(app, bad));
    finish_jobs();
    EXPECT_EQ(logged("Could not create block model: Block-model bounds and cell sizes must be finite and positive"), 1u);

    // Closing the collection withdraws the job: no model, no message.
    ASSERT_TRUE(datasets::start_ordinary_kriging(app, kriging_request({"Au"})));
    datasets::close_drill_hole_collection(app, model::DrillHoleId{1});
    EXPECT_TRUE(nothing_pending());
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(60s));
    jobs::poll_job_completions(app);
    EXPECT_TRUE(app.datasets.block_models.empty());
    // Still the single line from the bad request above; the withdrawn job adds none.
    EXPECT_EQ(logged("Could not create block model"), 1u);
    EXPECT_EQ(logged("Created block model"), 0u);
}

// A job computed for one project never lands in the next one, even when the next project's collection and
// block model carry the same ids as the ones the jobs read.
TEST_F(GeometryJobs, ResultsFinishingAfterAProjectSwitchAreDropped) {
    app.datasets.drill_holes.push_back(grade_holes(2.5));
    // This first job runs to its end because the ore and colour jobs below need a finished block
    // model to read.
    ASSERT_TRUE(datasets::start_ordinary_kriging(app, kriging_request({"Au"})));
    finish_jobs();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    const auto model_id = app.datasets.block_models[0].id;
    // Three jobs of different kinds are now under way, reading the collection or the block model,
    // and none has been applied when the project is replaced.
    ASSERT_TRUE(datasets::start_ordinary_kriging(app, kriging_request({"Au"})));
    ASSERT_TRUE(datasets::start_ore_mesh_build(app, model_id, "Au", model::block_model::OreFilter::AtLeast, "Ore", 1.0, 1.0));
    ASSERT_TRUE(datasets::set_block_model_colour_variable(app, model_id, "Au"));

    install_opened_project(app, model::ProjectDocument{});
    // Different grades under the same id, so a completion that looked only for its source's id
    // would find one and install a result computed from the old grades.
    app.datasets.drill_holes.push_back(grade_holes(7.0));
    EXPECT_EQ(app.datasets.drill_holes[0].id, model::DrillHoleId{1}) << "the same id as in the closed project";
    EXPECT_TRUE(nothing_pending());
    ASSERT_TRUE(jobs::job_runner().wait_until_idle(60s));
    // Without this poll a late completion would stay in the queue, and the empty lists below would
    // prove nothing.
    jobs::poll_job_completions(app);
    EXPECT_TRUE(app.datasets.block_models.empty());
    EXPECT_TRUE(app.datasets.triangulations.empty());
    EXPECT_EQ(logged("Created block model"), 1u) << "only the first project's";
}

// --- Block-model colour variable ---

TEST_F(GeometryJobs, AChosenColourVariableIsDecodedOffTheInterfaceThreadAndOnlyTheLatestChoiceIsInstalled) {
    app.datasets.drill_holes.push_back(grade_holes(2.5));
    ASSERT_TRUE(datasets::start_ordinary_kriging(app, kriging_request({"Au", "Cu"})));
    finish_jobs();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    auto& model = app.datasets.block_models[0];
    // Removes the map so that the command has to supply a default one, which is checked further
    // down.
    model.color_maps.erase("Cu");
    const std::uint64_t revision = model.header.revision;

    run(Command(K::SetBlockModelVariable, payload::BlockModelVariable{model.id, "Cu"}));
    // Chosen at once, decoded later.
    EXPECT_EQ(model.active_color_variable, std::optional<std::string>("Cu"));
    // A cache that has a name but no values marks a decode still under way. Code that draws the
    // model has to expect this state.
    ASSERT_TRUE(model.decode_cache);
    EXPECT_EQ(model.decode_cache->name, "Cu");
    EXPECT_FALSE(model.decode_cache->values);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Decoding block-model colour variable…");
    finish_jobs();
    ASSERT_TRUE(model.decode_cache && model.decode_cache->values);
    EXPECT_EQ(model.decode_cache->name, "Cu");
    ASSERT_TRUE(model.decode_cache->range);
    // Cu is 0 in the upper intervals and 1 in the lower ones, so the estimates differ between the
    // two layers of blocks and the range has some width. Au, with one grade everywhere, could not
    // show this.
    EXPECT_LT(model.decode_cache->range->first, model.decode_cache->range->second);
    EXPECT_TRUE(model.color_maps.contains("Cu"));  // the default map for a variable without one
    EXPECT_EQ(model.header.revision, revision + 1);

    // A, then B before A's decode is in: only B's is installed.
    ASSERT_TRUE(datasets::set_block_model_colour_variable(app, model.id, "Au"));
    ASSERT_TRUE(datasets::set_block_model_colour_variable(app, model.id, "Cu"));
    finish_jobs();
    EXPECT_EQ(model.active_color_variable, std::optional<std::string>("Cu"));
    ASSERT_TRUE(model.decode_cache && model.decode_cache->values);
    EXPECT_EQ(model.decode_cache->name, "Cu");
    // Two choices but one step: the revision moves when a decode is installed, not when a variable
    // is chosen, and the overtaken decode of Au does not count.
    EXPECT_EQ(model.header.revision, revision + 2);

    // A choice that differs only by case counts as another variable: the decode is dropped, still pending.
    ASSERT_TRUE(datasets::set_block_model_colour_variable(app, model.id, "Au"));
    // Written past the normal path, so the active name no longer equals the name the running
    // decode was started for.
    model.active_color_variable = "au";
    finish_jobs();
    EXPECT_EQ(model.decode_cache->name, "Au");
    EXPECT_FALSE(model.decode_cache->values);
    EXPECT_EQ(model.header.revision, revision + 2);
    EXPECT_EQ(logged("Could not decode"), 0u);

    // An unknown model is refused at the start, with the error in the status and no job.
    const Status missing = datasets::set_block_model_colour_variable(app, model::BlockModelId{9}, "Au");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain(), "The selected block model is no longer loaded");
}

// A category variable first chosen after the project was saved and opened again colours each block by its
// category, as it does in the model freshly imported.
TEST_F(GeometryJobs, ACategoryVariableChosenAfterReopeningColoursItsBlocksByCategory) {
    namespace bm = model::block_model;
    // Three unit blocks in a row along x. Two share a category and the third differs, so both
    // equal and different colours can be checked.
    const std::string csv =
        "x,y,z,dx,dy,dz,Au,Rock\n"
        "0.5,0.5,0.5,1,1,1,1.5,Basalt\n"
        "1.5,0.5,0.5,1,1,1,2.5,Basalt\n"
        "2.5,0.5,0.5,1,1,1,0.5,Granite\n";
    auto load = formats::block_model_csv::load_csv_block_model_bytes(
        csv, bm::CsvBlockModelSource{"pit/model.csv", {4, 5, 6, 7, 8, 9, 0, 1}}, "model");
    ASSERT_TRUE(load) << load.error().chain();
    // The import makes Au active. Rock has therefore never been chosen when the project is saved.
    ASSERT_EQ(load->model.active_color_variable, std::optional<std::string>("Au"));
    ASSERT_TRUE(datasets::install_loaded_block_model(app, std::move(load->model)));

    const auto path = home.home() / "pit.omf";
    const auto snapshot = formats::omf_project::snapshot_project_for_write(
        "Vantric", active_document(app)->design, app.datasets.triangulations, app.datasets.block_models,
        app.datasets.drill_holes, app.datasets.point_clouds, app.datasets.rasters);
    // The save has to come before the first choice of Rock. Saved later, the archive would hold
    // Rock as the active variable and the reopened model would no longer test a first choice.
    auto saved = formats::omf_project::save_omf_project(path, *snapshot, {});
    ASSERT_TRUE(saved) << saved.error().chain();

    // Each block's colour as the surface build classifies it; none for the plain colour.
    const auto block_colours = [&] {
        const auto& model = app.datasets.block_models.at(0);
        const auto snap = rendering::scene::snapshot_block_model(model);
        std::vector<std::optional<bm::Rgba>> out;
        for (std::uint64_t b = 0; b < snap.block_count; ++b) {
            const auto c = rendering::scene::classify_block_value(snap.render_state, snap.table, b, snap.hide_empty);
            // A negative position means that the block has no place in the colour table and is
            // drawn in the plain colour, reported here as an empty optional.
            out.push_back(c.t < 0.0f ? std::nullopt
                                     : std::optional<bm::Rgba>(rendering::scene::sample_block_colour_table(snap.table, c.t)));
        }
        return out;
    };
    // Looks the model up on each call, because the list is replaced when the project is opened
    // again.
    const auto choose_rock = [&] {
        run(Command(K::SetBlockModelVariable, payload::BlockModelVariable{app.datasets.block_models.at(0).id, "Rock"}));
        finish_jobs();
    };
    // The colour the model's map gives each block's category.
    const auto category_colours = [&] {
        const auto& model = app.datasets.block_models.at(0);
        const auto& map = std::get<bm::CategoryColorMap>(model.color_maps.at("Rock"));
        const auto& values = **model.content.find_values("Rock");
        std::vector<std::optional<bm::Rgba>> out;
        // The values of a category variable are category codes stored as doubles. The lookup
        // throws for a code the map does not hold, so a missing category fails the test instead of
        // passing as some default colour.
        for (double v : values) out.push_back(map.colors.at(static_cast<std::uint32_t>(v)));
        return out;
    };

    choose_rock();
    const auto fresh = block_colours();
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh, category_colours());
    EXPECT_EQ(fresh[0], fresh[1]);
    EXPECT_NE(fresh[0], fresh[2]);

    auto read = projects::read_project_archive(path, "pit.omf", {});
    ASSERT_TRUE(read) << read.error().chain();
    ASSERT_TRUE(projects::apply_opened_project(app, path, "pit.omf", std::move(*read), false));
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    // The choice of Rock made after the save is gone, as it should be, so the next call chooses it
    // for the first time in this model.
    EXPECT_EQ(app.datasets.block_models[0].active_color_variable, std::optional<std::string>("Au"));
    choose_rock();
    const auto& reopened = app.datasets.block_models[0];
    ASSERT_TRUE(reopened.decode_cache && reopened.decode_cache->values);
    const auto colours = block_colours();
    ASSERT_EQ(colours.size(), 3u);
    for (const auto& c : colours) EXPECT_TRUE(c) << "a block drawn in the plain colour";
    // The expected colours are read from the reopened model's own map and values, so the check
    // does not depend on the codes being the same as at import.
    EXPECT_EQ(colours, category_colours());
}

TEST_F(GeometryJobs, AnUnloadedOrRemovedBlockModelIsNamedByNothingAndItsFailedDecodeCanBeChosenAgain) {
    app.datasets.drill_holes.push_back(grade_holes(2.5));
    run(Command(K::CreateKrigedBlockModel, kriging_request({"Au", "Cu"})));
    finish_jobs();
    ASSERT_EQ(app.datasets.block_models.size(), 1u);
    // Copied, not referenced, because the model itself is removed further down while its id is
    // still needed.
    const model::BlockModelId id = app.datasets.block_models[0].id;
    const model::ItemKey key = model::item_key(id);

    // A failed decode drops the choice, so choosing the variable again decodes anew.
    ASSERT_TRUE(datasets::set_block_model_colour_variable(app, id, "Cu"));
    // Called directly, in place of a decode that really fails. The decode started above may still
    // be running at this point.
    datasets::drop_failed_colour_choice(app, id, "Cu");
    EXPECT_FALSE(app.datasets.block_models[0].active_color_variable);
    // Either no cache at all or one with finished values is acceptable. What must not remain is a
    // cache waiting for a decode that no longer has a choice behind it.
    EXPECT_FALSE(app.datasets.block_models[0].decode_cache && !app.datasets.block_models[0].decode_cache->values);
    // Lets the decode of the dropped choice run out, so that the values checked below come from
    // the second choice.
    finish_jobs();
    ASSERT_TRUE(datasets::set_block_model_colour_variable(app, id, "Cu"));
    finish_jobs();
    ASSERT_TRUE(app.datasets.block_models[0].decode_cache && app.datasets.block_models[0].decode_cache->values);

    // The ore shell needs the blocks loaded.
    app.datasets.block_models[0].header.loaded = false;
    // The model is still in the list and only its loaded flag is off, yet the message is the same
    // as for an id that does not exist.
    const Status unloaded = execute_command(
        app, Command(K::CreateOreTriangulation, payload::OreTriangulation{id, "Au", commands::OreFilter{}, "Ore"}));
    ASSERT_FALSE(unloaded);
    EXPECT_EQ(unloaded.error().chain(), "The selected block model is no longer loaded");
    EXPECT_TRUE(nothing_pending());
    app.datasets.block_models[0].header.loaded = true;

    // Removing forgets it everywhere, as unloading does, the explicit lock included.
    for (auto* set : {&app.items.selection, &app.items.hidden_items, &app.items.locked_items,
                      &app.items.explicitly_locked_items, &app.items.highlighted_items})
        set->insert(key);
    // Besides the five key sets, the model is named by the current choice and by two dialogs. A
    // reference added elsewhere needs the same clean-up on removal, and a line here.
    app.datasets.current_block_model = id;
    app.dialogs.ore_triangulation.block_model = id;
    app.dialogs.export_dialog.block_model = id;
    run(Command(K::RemoveBlockModel, payload::BlockModel{id}));
    EXPECT_TRUE(app.datasets.block_models.empty());
    for (const auto* set : {&app.items.selection, &app.items.hidden_items, &app.items.locked_items,
                            &app.items.explicitly_locked_items, &app.items.highlighted_items})
        EXPECT_FALSE(set->contains(key));
    EXPECT_FALSE(app.datasets.current_block_model);
    EXPECT_FALSE(app.dialogs.ore_triangulation.block_model);
    EXPECT_FALSE(app.dialogs.export_dialog.block_model);
}

}  // namespace
}  // namespace vantric::app::commands
