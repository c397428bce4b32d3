// Import DXF: drawings written by ezdxf merged into the project the import was started for, layer by layer
// name, every object new; stale and unreadable imports change nothing.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/dxf_import.h"
#include "app/jobs/completions.h"
#include "app/project_session.h"
#include "ezdxf_fixtures.h"
#include "logging/log_capture.h"
#include "model/edit_history.h"
#include "model/model_builders.h"
#include "job_waiting.h"
#include "support/test_support.h"

namespace vantric::app::commands::projects {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vantric::model;
namespace mt = vantric::model::test;

// Runs the job completions on the calling thread. The import changes the project only in here, so
// checks on the design belong after this call.
bool poll_import_until_done(App& app, std::chrono::milliseconds timeout = 20s) {
    return test::finish_job_completions(app, timeout);
}

// Installs the design as the only project and marks its layers as loaded. The layer ids are read
// back from the installed project, because the design was moved into it and the argument no longer
// holds them.
App app_with(DesignDatabase design) {
    App app;
    ProjectDocument document;
    document.design = std::move(design);
    install_opened_project(app, std::move(document));
    auto& active = app.session.projects[0];
    for (const auto& l : active.design.layers) active.loaded_layers.insert(l.id);
    return app;
}

// Two drawings: layers Pit, dump and Ramps with a line, a point and a text; and one without entities.
void write_drawings(const fs::path& full, const fs::path& empty) {
    // The order of the entities matters: line, point, text become objects 2, 3 and 4 in the merged
    // design, and the tests look them up by those positions. 'dump' is in lower case so that it
    // differs from an existing layer "Dump" in case only.
    const std::string script = "import ezdxf\n"
                               "d = ezdxf.new('R2010')\n"
                               "d.layers.add('Pit', color=1)\n"
                               "d.layers.add('dump')\n"
                               "d.layers.add('Ramps')\n"
                               "m = d.modelspace()\n"
                               "m.add_line((0, 0, 0), (10, 0, 5), dxfattribs={'layer': 'Pit'})\n"
                               "m.add_point((1, 2, 3), dxfattribs={'layer': 'dump'})\n"
                               "m.add_text('Ramp', dxfattribs={'layer': 'Ramps', 'height': 2.5}).set_placement((5, 5))\n"
                               "d.saveas('" + full.string() + "')\n"
                               "ezdxf.new('R2010').saveas('" + empty.string() + "')\n";
    // ASSERT_EQ can stand only in a function returning void, and a failure leaves this helper, not
    // the test that called it. The script's own output is shown with the failure.
    auto result = vantric::testing::dxf::run_ezdxf_script(script);
    ASSERT_EQ(result.status, 0) << result.out;
}

// Compares names exactly, case included, and returns the first match or null. The pointer goes
// into the store's layer list, so it holds only until that list changes.
const Layer* find_layer_named(const DesignDatabase& store, std::string_view name) {
    for (const auto& l : store.layers)
        if (l.name == name) return &l;
    return nullptr;
}

TEST(DxfImport, LayersJoinByExactNameAndEveryObjectIsNew) {
    VANTRIC_REQUIRE_EZDXF();
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    const fs::path full = dir / "site.dxf", empty = dir / "empty.dxf";
    write_drawings(full, empty);

    Layer pit = mt::layer(1, "Pit");
    // Colour and visibility are set apart from what the drawing has for its own Pit layer, so a
    // merge that took over the drawing's style would show up below.
    pit.color = {0.1f, 0.2f, 0.3f, 1.0f};
    pit.visible = false;
    App app = app_with(mt::store_with({pit, mt::layer(2, "Dump")}, {mt::point(1, 1), mt::point(2, 2)}));
    // With one entry in the history beforehand, a count of 1 at the end rules out both a cleared
    // history (0) and an entry added by the import (2).
    model::push_undo_entry(app.edit_history, model::EditRecord::AddObject{mt::point(99, 1)});
    const std::uint32_t number = app.session.projects[0].document_number;

    vantric::testing::LogCapture capture;
    ASSERT_TRUE(execute_command(app, Command(CommandKind::ImportDxf, payload::Paths{{full, empty}})));
    // Both drawings are read by a single job, so the two paths give one pending item and one
    // label.
    ASSERT_EQ(app.jobs.pending_items.size(), 1u);
    EXPECT_EQ(app.jobs.pending_items[0].label, "Parsing DXF import…");
    ASSERT_TRUE(poll_import_until_done(app));

    const ProjectDocument& project = app.session.projects[0];
    const DesignDatabase& design = project.design;
    EXPECT_EQ(project.document_number, number);
    // The existing layer keeps its own style; the one differing only in case is a new layer.
    const Layer* kept = find_layer_named(design, "Pit");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_FALSE(kept->visible);
    ASSERT_TRUE(find_layer_named(design, "dump"));
    ASSERT_TRUE(find_layer_named(design, "Ramps"));
    // Existing layers keep places 0 and 1 and new ones follow them, which makes layers[2] the
    // first new layer in the check of the active layer.
    EXPECT_EQ(design.layers[0].name, "Pit");
    EXPECT_EQ(design.layers[1].name, "Dump");
    // Two objects were there and three came from the full drawing, 2 + 3 = 5; the empty drawing
    // adds none. The imported ones follow the existing ones in drawing order.
    ASSERT_EQ(design.objects.size(), 5u);
    EXPECT_EQ(design.objects[2].layer(), kept->id);
    EXPECT_EQ(design.objects[3].layer(), find_layer_named(design, "dump")->id);
    EXPECT_EQ(design.objects[4].layer(), find_layer_named(design, "Ramps")->id);
    const auto* line = design.objects[2].get_if<DesignPolyline>();
    ASSERT_TRUE(line);
    // The LINE entity arrives as a polyline, and its end keeps the elevation 5.
    EXPECT_EQ(line->verts.back().pos, (Vec3{10, 0, 5}));
    // The set drops duplicates, so five entries mean that no imported object reused an id.
    std::set<ObjectId> ids;
    for (const auto& o : design.objects) ids.insert(o.id());
    EXPECT_EQ(ids.size(), 5u);
    // The validation runs on a copy whose document number is set to 0, which leaves the open
    // project's own ids as they are.
    DesignDatabase local = design;
    apply_document_number(local, 0);
    EXPECT_TRUE(validate_design_database(local));

    // The new layers are shown and the first of them is the active layer.
    for (const auto& l : design.layers) {
        // Pit and Dump are skipped because app_with had already loaded them, so finding them
        // loaded would say nothing about the import.
        if (l.name != "Pit" && l.name != "Dump") {
            EXPECT_TRUE(project.loaded_layers.contains(l.id)) << l.name;
        }
    }
    ASSERT_TRUE(app.session.active_layer);
    EXPECT_EQ(app.session.active_layer, design.layers[2].id);

    EXPECT_EQ(capture.lines_containing("Imported 3 object(s) from " + full.string()).size(), 1u);
    EXPECT_EQ(capture.lines_containing("Imported 0 object(s) from " + empty.string()).size(), 1u);
    // A drawing without entities still counts as imported, hence 2 drawings but only 3 objects in
    // the summary.
    EXPECT_EQ(capture.lines_containing("Imported 2 DXF(s) into the project: 3 object(s)").size(), 1u);
    // The import records no undo entry and leaves the history alone; the project has unsaved changes.
    EXPECT_EQ(app.edit_history.undo().size(), 1u);
    EXPECT_TRUE(project_has_unsaved_changes(app, number));
}

TEST(DxfImport, AnEditWhileReadingMakesTheResultStale) {
    VANTRIC_REQUIRE_EZDXF();
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    const fs::path full = dir / "site.dxf", empty = dir / "empty.dxf";
    write_drawings(full, empty);
    App app = app_with(mt::store_with({mt::layer(1, "Pit")}, {}));
    ASSERT_TRUE(start_dxf_import(app, {full}));
    auto& design = app.session.projects[0].design;
    // The edit falls between the start and the poll. The result is taken up only in the poll, so
    // the test does not depend on how fast the drawing is read. The id comes from the design's own
    // allocator.
    upsert_design_object(design, copy_design_object_as(mt::point(1, 1), allocate_object_id(design).value(),
                                                       design.layers[0].id));
    vantric::testing::LogCapture capture;
    ASSERT_TRUE(poll_import_until_done(app));
    EXPECT_EQ(capture.lines_containing("Discarded stale background result for 'Parsing DXF import…' because a source "
                                       "changed or closed").size(),
              1u);
    // The one object is the edit itself, and the drawing's other layers were not added either.
    EXPECT_EQ(app.session.projects[0].design.objects.size(), 1u);
    EXPECT_EQ(app.session.projects[0].design.layers.size(), 1u);
}

TEST(DxfImport, UnreadableDrawingsFailWholeAndChangeNothing) {
    vantric::testing::TempHome home;
    vantric::testing::TempDir dir;
    // A drawing in its smallest form, as pairs of group code and value: one POINT on layer A at
    // (1, 2, 3). Written by hand, it needs no ezdxf.
    vantric::testing::write_file(dir / "good.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nA\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n");
    // The length is given because the text begins with a zero byte; without it the string would
    // end there and the file would be empty.
    vantric::testing::write_file(dir / "bad.dxf", std::string("\x00\x01garbage\xff", 10));
    struct Case {
        std::vector<fs::path> paths;
        std::string message;
    };
    // The first case puts a readable drawing before a missing one: its point must not reach the
    // project, since one failed file fails the whole import.
    const std::vector<Case> cases{
        {{dir / "good.dxf", dir / "missing.dxf"}, "DXF import failed: read " + (dir / "missing.dxf").string()},
        {{dir / "bad.dxf"}, "DXF import failed: parse " + (dir / "bad.dxf").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        App app = app_with(mt::store_with({mt::layer(1, "Pit")}, {}));
        const std::uint64_t content = hash_project_content(app.session.projects[0]);
        vantric::testing::LogCapture capture;
        ASSERT_TRUE(start_dxf_import(app, c.paths));
        ASSERT_TRUE(poll_import_until_done(app));
        EXPECT_EQ(capture.lines_containing(c.message).size(), 1u);
        EXPECT_EQ(hash_project_content(app.session.projects[0]), content);
    }
    // Without a project the import is refused by the call itself, through its return value, and
    // there is no job to wait for.
    App none;
    auto refused = start_dxf_import(none, {dir / "good.dxf"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "No active .omf to import into");
}

}  // namespace
}  // namespace vantric::app::commands::projects
