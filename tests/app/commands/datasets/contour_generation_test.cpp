// Generate Contour Lines from the command to the design edit: the contours of a surface land in a new or an
// existing layer as one undoable edit, or are discarded with a message when the project or the layer changed
// while the job ran.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/contour_generation.h"
#include "app/commands/datasets/triangulation_session.h"
#include "app/commands/dispatch.h"
#include "app/jobs/completions.h"
#include "app/jobs/job_runner.h"
#include "app/project_session.h"
#include "logging/log_capture.h"
#include "model/design_database.h"
#include "model/edit_history.h"
#include "model/edit_record.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands {
namespace {

using namespace std::chrono_literals;
using K = CommandKind;
using model::TriangulationId;
using model::Vec3;

// Two clearly different colours, so that a contour coloured with the wrong one of them fails the
// comparison.
constexpr std::array<float, 4> major_colour{1.0f, 0.0f, 0.0f, 1.0f}, minor_colour{0.0f, 0.0f, 1.0f, 1.0f};

// Gives each test an App with an empty open project and one ramp surface. Contours are started
// through run() or start_contour_generation(), and finish_jobs() then brings the outcome into the
// design. Whatever a test does between those two steps happens "while the job runs".
class Contours : public ::testing::Test {
public:
    // Two triangles form the ramp. Since z = y on it, the contour at level 3 must run along y = 3,
    // which lets the tests check positions without a second contouring method. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        install_opened_project(app, model::ProjectDocument{});
        // The 10 × 10 square with z = y.
        auto build = triangulation::build_result_triangulation(
            "Ramp.obj", {{0, 0, 0}, {10, 0, 0}, {10, 10, 10}, {0, 10, 10}}, {{0, 1, 2}, {0, 2, 3}},
            triangulation::SurfaceType::Surface);
        ASSERT_TRUE(build);
        ASSERT_TRUE(datasets::add_triangulation_to_session(app, std::move(*build)));
        surface = app.datasets.triangulations.back().id;
    }
    // Sends the command the way a frame does, through the queue, and so returns no status. The
    // test of refused settings calls execute_command() itself to read the error.
    void run(Command command) {
        std::vector<Command> frame;
        frame.push_back(std::move(command));
        drain_commands(app, std::move(frame));
    }
    // Fails after 60 s rather than hanging. The ASSERT leaves only this helper, so the calling
    // test goes on after a failure.
    void finish_jobs() { ASSERT_TRUE(test::finish_job_completions(app, 60s)) << "the jobs did not finish"; }
    // The pattern includes the opening quote of the message but no closing one, so `start` must
    // match from the message's first character and may stop before its end.
    std::size_t logged(std::string_view start) const {
        return capture.lines_containing("\"message\":\"" + std::string(start)).size();
    }
    // Levels 1 to 9 m: every fifth metre is a major one.
    ContourSettings settings(std::string layer = "Ramp Contours") const {
        ContourSettings s;
        s.surface = surface;
        s.major_interval = 5.0;
        s.minor_interval = 1.0;
        // The ramp spans 0 to 10 m. Limits at half metres leave out the levels 0 and 10, which
        // would lie on its edges, and keep every wanted level well away from a limit.
        s.z_range = std::pair{0.5, 9.5};
        s.new_layer_name = std::move(layer);
        s.major_color = major_colour;
        s.minor_color = minor_colour;
        return s;
    }
    // Needs an active project, which SetUp installs; without one there is no document to
    // dereference.
    model::DesignDatabase& design() { return active_document(app)->design; }
    // Applies the record straight to the design and past the edit history. The tests rely on this:
    // the undo list then holds nothing but the contour edit.
    model::LayerId add_layer(std::string name) {
        auto id = model::allocate_layer_id(design());
        EXPECT_TRUE(id);
        model::Layer layer;
        layer.id = *id;
        layer.name = std::move(name);
        model::EditRecord record(model::EditRecord::AddLayer{layer, {}});
        model::apply_edit_record(record, design());
        return *id;
    }
    // The pointers lead into the design's own objects and are good only until those change, for
    // instance by an undo.
    std::vector<const model::DesignPolyline*> polylines_in(model::LayerId layer) {
        std::vector<const model::DesignPolyline*> found;
        for (const auto& object : design().objects)
            if (const auto* line = object.get_if<model::DesignPolyline>(); line && line->layer == layer) found.push_back(line);
        return found;
    }

    // Members are destroyed in reverse order, so the App goes first, while the log capture and the
    // temporary home still exist.
    testing::TempHome home;
    testing::LogCapture capture;
    App app;
    TriangulationId surface;
};

TEST_F(Contours, ContoursFillANewLayerAsOneUndoableEdit) {
    app.dialogs.contours.open = true;
    // The new layer is named as it was checked: without the blanks around it.
    run(Command(K::GenerateContours, payload::Contours{settings(" Ramp Contours  ")}));
    // An accepted command closes the dialog at once, before the job has finished; a refused one
    // leaves it open.
    EXPECT_FALSE(app.dialogs.contours.open);
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Generating contours…");
    // The layer is not created ahead of its contours: the design stays untouched until the outcome
    // is applied.
    EXPECT_TRUE(design().layers.empty());
    finish_jobs();

    ASSERT_EQ(design().layers.size(), 1u);
    const model::Layer& layer = design().layers[0];
    EXPECT_EQ(layer.name, "Ramp Contours");
    // The layer itself stays white with no colour index, as the major and minor colours are set on
    // each polyline.
    EXPECT_EQ(layer.color, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_FALSE(layer.color_index);
    EXPECT_TRUE(layer.visible);
    const auto lines = polylines_in(layer.id);
    ASSERT_FALSE(lines.empty());
    std::set<double> levels;
    for (const auto* line : lines) {
        EXPECT_FALSE(line->closed);
        EXPECT_EQ(line->fill, model::FillStyle::Clear);
        EXPECT_EQ(line->line_weight, 1.0f);
        ASSERT_GE(line->verts.size(), 2u);
        const double z = line->verts[0].pos.z;
        levels.insert(z);
        for (const auto& v : line->verts) {
            EXPECT_EQ(v.bulge, 0.0);
            EXPECT_NEAR(v.pos.z, z, 1e-12);
            EXPECT_NEAR(v.pos.y, z, 1e-9);  // on the ramp z = y
        }
        // Between 0.5 and 9.5 only 5 is a multiple of the major interval, so the other eight
        // levels take the minor colour.
        const bool major = std::abs(z - 5.0) < 1e-9;
        EXPECT_EQ(line->color, model::ObjectColor::fixed(major ? major_colour : minor_colour)) << z;
    }
    // Compared exactly, without a tolerance: a level off by a rounding error would show up as an
    // extra entry in the set.
    EXPECT_EQ(levels, (std::set<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(active_document(app)->loaded_layers.contains(layer.id));
    EXPECT_EQ(app.session.active_layer, layer.id);
    EXPECT_EQ(logged("Generated " + std::to_string(lines.size()) +
                     " contour polyline(s) for triangulation 'Ramp.obj' in layer 'Ramp Contours'"),
              1u);

    // One undo takes the layer and all its contours; redo brings both back.
    ASSERT_EQ(app.edit_history.undo().size(), 1u);
    ASSERT_TRUE(model::undo_edit(app.edit_history, design()));
    EXPECT_TRUE(design().layers.empty());
    EXPECT_TRUE(design().objects.empty());
    ASSERT_TRUE(model::redo_edit(app.edit_history, design()));
    EXPECT_EQ(design().layers.size(), 1u);
    // Only the size of `lines` may still be used here, since the undo removed the objects its
    // pointers led to.
    EXPECT_EQ(design().objects.size(), lines.size());
}

TEST_F(Contours, ContoursJoinAnExistingLayerAndLoadIt) {
    const model::LayerId benches = add_layer("Benches");
    auto s = settings();
    // The settings still carry the new name "Ramp Contours". A chosen existing layer takes
    // precedence over it, which is why the design ends with one layer.
    s.existing_layer = benches;
    run(Command(K::GenerateContours, payload::Contours{s}));
    finish_jobs();
    EXPECT_EQ(design().layers.size(), 1u);
    const auto lines = polylines_in(benches);
    EXPECT_FALSE(lines.empty());
    // add_layer() changes the design only, so it is the contour edit that loads the layer.
    EXPECT_TRUE(active_document(app)->loaded_layers.contains(benches));
    EXPECT_EQ(app.session.active_layer, benches);
    EXPECT_EQ(logged("Generated " + std::to_string(lines.size()) +
                     " contour polyline(s) for triangulation 'Ramp.obj' in layer 'Benches'"),
              1u);
    ASSERT_EQ(app.edit_history.undo().size(), 1u);
    ASSERT_TRUE(model::undo_edit(app.edit_history, design()));
    EXPECT_TRUE(design().objects.empty());
    // Undo removes the contours but not "Benches", which was there before the edit.
    EXPECT_EQ(design().layers.size(), 1u);
}

// The requested name is stripped of outer blanks and then compared exactly. The names of existing
// layers are taken as they are, so "Ramp Contours " with its blank counts as a different name.
TEST_F(Contours, ANameDifferingOnlyInCaseOrTrailingSpaceIsNotAConflict) {
    add_layer("ramp contours");
    add_layer("Ramp Contours ");
    run(Command(K::GenerateContours, payload::Contours{settings()}));
    finish_jobs();
    ASSERT_EQ(design().layers.size(), 3u);
    EXPECT_EQ(design().layers[2].name, "Ramp Contours");
}

TEST_F(Contours, ALayerThatChangedWhileTheJobRanDiscardsTheWholeOutcome) {
    // The requested name was taken meanwhile.
    ASSERT_TRUE(datasets::start_contour_generation(app, settings()));
    // The name was free when the job started and passed the check then, so it has to be checked
    // again when the outcome is applied.
    add_layer("Ramp Contours");
    // Read after add_layer(), which takes a layer id itself. A discarded outcome must not use up
    // ids either, so both counters have to stay where they are now.
    const model::ObjectId next_object = design().next_object_id;
    const model::LayerId next_layer = design().next_layer_id;
    finish_jobs();
    EXPECT_EQ(logged("Contours for 'Ramp.obj' were discarded: layer 'Ramp Contours' now exists"), 1u);
    EXPECT_TRUE(design().objects.empty());
    EXPECT_EQ(design().next_object_id, next_object);
    EXPECT_EQ(design().next_layer_id, next_layer);
    EXPECT_TRUE(app.edit_history.undo().empty());

    // The chosen layer was deleted meanwhile.
    const model::LayerId benches = add_layer("Benches");
    // "Ramp Contours" is taken since the first part, but that does not get in the way here because
    // an existing layer is chosen.
    auto s = settings();
    s.existing_layer = benches;
    ASSERT_TRUE(datasets::start_contour_generation(app, s));
    // Erased directly and not through an edit, so the undo list stays empty for the check below.
    std::erase_if(design().layers, [&](const model::Layer& l) { return l.id == benches; });
    finish_jobs();
    EXPECT_EQ(logged("Contours for 'Ramp.obj' were discarded: the selected output layer was deleted"), 1u);
    EXPECT_TRUE(design().objects.empty());
    EXPECT_TRUE(app.edit_history.undo().empty());

    // The surface left the list: stale.
    ASSERT_TRUE(datasets::start_contour_generation(app, settings("Other")));
    // The start needed a free name, hence "Other". With the surface gone, the message is the
    // general one for stale jobs and names the job's label instead of the surface.
    app.datasets.triangulations.clear();
    finish_jobs();
    EXPECT_EQ(logged("Discarded stale background result for 'Generating contours…' because a source changed or closed"),
              1u);
    EXPECT_TRUE(design().objects.empty());
}

TEST_F(Contours, RefusedSettingsNameTheirReason) {
    const model::LayerId benches = add_layer("Benches");
    struct Case {
        std::function<void(ContourSettings&)> change;
        std::string error;
    };
    // Each case spoils one setting of an otherwise valid set, so the error can have no other
    // cause. A minor interval of 6 exceeds the major one of 5, for example, and the range 20 to 30
    // lies above the ramp's top at 10.
    const std::vector<Case> cases = {
        {[](ContourSettings& s) { s.major_interval = 0; }, "Intervals must be positive finite numbers"},
        {[](ContourSettings& s) { s.minor_interval = std::nan(""); }, "Intervals must be positive finite numbers"},
        {[](ContourSettings& s) { s.minor_interval = -1; }, "Intervals must be positive finite numbers"},
        {[](ContourSettings& s) { s.minor_interval = 1e-7; },
         "Minor contour interval is too small (minimum 0.000001); this would generate an unbounded number of contour "
         "levels"},
        {[](ContourSettings& s) { s.minor_interval = 6; }, "Major interval must be >= minor interval"},
        {[](ContourSettings& s) { s.surface = TriangulationId{42}; }, "Triangulation not found"},
        {[](ContourSettings& s) { s.z_range = std::pair{5.0, 5.0}; }, "Contour Z range must be finite with min < max"},
        {[](ContourSettings& s) { s.z_range = std::pair{20.0, 30.0}; }, "Contour Z range does not overlap the triangulation"},
        {[](ContourSettings& s) {
             // Without a range the whole height counts: 10 m / 0.00001 m gives 1000000 levels. The
             // interval itself is above the minimum of 0.000001, so it is the number of levels
             // that is refused.
             s.z_range.reset();
             s.minor_interval = 0.00001;
         },
         "These settings would generate about 1000000 contour levels over a Z extent of 10.0 m. Increase the minor "
         "interval, or restrict the Z range to contour a slice of the triangulation."},
        {[](ContourSettings& s) { s.new_layer_name = " \t"; }, "Enter a name for the new contour layer"},
        {[](ContourSettings& s) { s.new_layer_name = "Benches"; },
         "A layer named 'Benches' already exists; select it as the output layer or choose a different name"},
        {[](ContourSettings& s) { s.new_layer_name = "  Benches\t"; },
         "A layer named 'Benches' already exists; select it as the output layer or choose a different name"},
        {[](ContourSettings& s) { s.existing_layer = model::LayerId{999}; }, "The selected contour output layer no longer exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ContourSettings s = settings();
        c.change(s);
        app.dialogs.contours.open = true;
        const Status status = execute_command(app, Command(K::GenerateContours, payload::Contours{s}));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().chain(), c.error);
        EXPECT_TRUE(app.dialogs.contours.open);
        // The refusal comes before any job is started, so nothing is left to wait for between
        // cases.
        EXPECT_TRUE(app.jobs.completions.empty());
    }
    (void)benches;
    // Exactly 100,000 levels pass; without a project there is nowhere to store them.
    ContourSettings exact = settings();
    // The full 10 m at 0.0001 m gives the 100,000 levels.
    exact.z_range.reset();
    exact.minor_interval = 0.0001;
    EXPECT_TRUE(datasets::start_contour_generation(app, exact));
    // Only the start matters here, so the job is told to stop instead of working through all its
    // levels. It is the front entry because the refused cases queued none.
    app.jobs.completions.front().cancel->store(true);
    App empty;
    // With the surface copied over, the missing project is the one thing left to refuse.
    empty.datasets.triangulations = app.datasets.triangulations;
    const Status none = datasets::start_contour_generation(empty, settings());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().chain(), "No active project to store the contours in");
    // Waits for the cancelled job as well, so that it is finished before the fixture is taken
    // down.
    finish_jobs();
}

}  // namespace
}  // namespace vantric::app::commands
