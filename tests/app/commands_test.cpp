/*
 * Follows a command from its name and payload to its effect on the app. The first tests walk the
 * whole enumeration and check that names, payload shapes and activity labels agree with the
 * command table. The dispatch tests then run commands against a bare App, with or without an open
 * project, and look at the state the handlers leave behind. The last one drains a mixed frame of
 * commands and reads the log to see where each failure is reported. Most of the loops build their
 * commands with default_command, so a new kind is covered as soon as it is in the enumeration.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/app_state.h"
#include "app/commands/activity_labels.h"
#include "app/commands/command_table.h"
#include "app/commands/datasets/dataset_commands.h"
#include "app/commands/design/design_commands.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/project_commands.h"
#include "app/commands/view/view_commands.h"
#include "event_fakes.h"
#include "support/test_support.h"
#include "logging/log_capture.h"
#include "model/design_database.h"
#include "model/triangulation/triangulation_mesh.h"

namespace vantric::app::commands {
namespace {

using K = CommandKind;

// The project gate looks for an active project, so an empty one at index 0 is enough to open it.
void open_empty_project(App& app) {
    app.session.projects.emplace_back();
    app.session.active_project = 0;
}

// A command of each kind with its shape's default payload.
Command default_command(K kind) {
    // The variant alternative is known only at run time, while emplace wants it as a constant. The
    // fold below therefore tries each index in turn and emplaces the one that equals the shape;
    // the others do nothing.
    CommandPayload payload;
    const auto shape = static_cast<std::size_t>(payload_shape(kind));
    // Build the alternative of that index.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((I == shape ? (void)payload.emplace<I>() : (void)0), ...);
    }(std::make_index_sequence<std::variant_size_v<CommandPayload>>());
    // The Command constructor checks the payload's shape against the kind, so a wrong alternative
    // would throw here rather than in the test that uses it.
    return Command(kind, std::move(payload));
}

TEST(CommandEnumeration, EveryNameLeadsBackToItsKindAndNoOtherNameIsKnown) {
    // Kinds are taken as the consecutive values from 0 up to the count, which is what lets this
    // and the later loops cast an index to a kind.
    for (std::size_t i = 0; i < command_kind_count; ++i) {
        const auto kind = static_cast<K>(i);
        // The round trip also proves the names distinct: if two kinds shared one, the lookup could
        // give back just one of them.
        EXPECT_EQ(command_kind_named(command_name(kind)), kind) << i;
    }
    // Names are matched exactly; the identifiers spell colour one way.
    for (const char* unknown : {"", "SetObjectColour", "ColourDrillHoles", "selecttool", "Undo "})
        EXPECT_FALSE(command_kind_named(unknown)) << unknown;
}

TEST(CommandEnumeration, APayloadOfAnotherShapeIsRefused) {
    // The three triangulation requests share one payload.
    EXPECT_EQ(payload_shape(K::CreateTriangulation), payload_shape(K::CreateTriangulationWelded));
    // One shared shape lets the plain, the welded and the upper-surface request carry the same
    // fields, with the kind alone telling them apart.
    EXPECT_EQ(payload_shape(K::CreateTriangulation), payload_shape(K::GenerateUpperSurface));
    EXPECT_EQ(payload_shape(K::CreateTriangulation), shape_of<payload::TriangulationRequest>);
    // The constructor is where a mismatch is caught, so a handler can read its payload by the kind
    // without checking the alternative again.
    EXPECT_THROW(Command(K::ImportDxf, payload::None{}), InvariantFailure);
    EXPECT_THROW(Command(K::LoadRaster, payload::PointCloud{}), InvariantFailure);
    EXPECT_THROW(Command(K::Undo, payload::Flag{true}), InvariantFailure);
    EXPECT_THROW(Command(K::CreateTriangulation, payload::ClipSurface{}), InvariantFailure);
    // The count itself is one past the last kind and has no table row, so it is refused even with
    // an empty payload.
    EXPECT_THROW(Command(static_cast<K>(command_kind_count), payload::None{}), InvariantFailure);
    // The right shapes are taken, and read back typed by the kind.
    const Command load(K::LoadRaster, payload::Raster{model::RasterTextureId{7}});
    EXPECT_EQ(payload_of<K::LoadRaster>(load).id, model::RasterTextureId{7});
    // Leaving the payload out means payload::None, which is the shape Undo takes.
    EXPECT_NO_THROW(Command(K::Undo));
}

TEST(CommandLabels, EveryCommandButTheSilentOnesRunsInAnActivityTitledAsItsRowSays) {
    for (std::size_t i = 0; i < command_kind_count; ++i) {
        const auto kind = static_cast<K>(i);
        SCOPED_TRACE(command_name(kind));
        const CommandRow& row = command_row(kind);
        // A default payload has empty lists and zero ids, so this also shows that a label can be
        // made from a command that names nothing.
        const auto label = command_activity_label(default_command(kind));
        // A silent row yields no label at all, not an empty one; the label is what tells a command
        // with an activity from one without.
        if (row.label == LabelRule::Silent) {
            EXPECT_FALSE(label);
            continue;
        }
        ASSERT_TRUE(label);
        EXPECT_FALSE(label->title.empty());
        // A row's title is the activity's, except for the rules that make their own (their rows have none).
        if (!row.title.empty()) {
            EXPECT_EQ(label->title, row.title);
        }
        // Only a fixed row carries its detail as text in the table. The other rules work the
        // detail out from the payload, and the next test covers those.
        if (row.label == LabelRule::Fixed) {
            EXPECT_EQ(label->summary, row.detail);
        }
    }
}

TEST(CommandLabels, TitlesAndDetailsFollowTheCommand) {
    // The title and detail are compared as whole strings, so punctuation, number format and UTF-8
    // bytes count as well as the words.
    struct Case {
        Command command;
        const char* title;
        const char* detail;
    };
    model::DatasetRef layer{model::DatasetRef::Layer{model::LayerId{3}}};
    std::vector<Case> cases;
    cases.push_back({Command(K::SetFlyMode, payload::Flag{true}), "Fly Mode", "Enabled"});
    cases.push_back({Command(K::SetSlicePreviewDetached, payload::Flag{false}), "Slice Preview", "Docked"});
    cases.push_back({Command(K::ImportDxf, payload::Paths{{"a.dxf", "b.dxf"}}), "Import DXF", "2 file(s)"});
    cases.push_back({Command(K::LoadRaster, payload::Raster{model::RasterTextureId{7}}), "Load Raster",
                     "RasterTextureId(7)"});
    // The byte FF is not valid UTF-8, so the label shows the replacement character U+FFFD, bytes
    // EF BF BD, in its place. The literal is split because the a that follows would otherwise be
    // read as part of the hex escape.
    cases.push_back({Command(K::ActivateProject, payload::ProjectPath{"/p/\xff" "a.omf"}), "Activate Project",
                     "/p/\xEF\xBF\xBD" "a.omf"});
    // C2 B7 is the middle dot that joins the parts of a detail.
    cases.push_back({Command(K::ExportTriangulation, payload::TriangulationExport{model::TriangulationId{2}, MeshFormat::Stl}),
                     "Export Triangulation", "TriangulationId(2) \xC2\xB7 Stl"});
    cases.push_back({Command(K::SaveProjectAs, payload::ProjectRuntime{4}), "Save Project As", "Project 4"});
    // The title takes the kind of item from the reference, here a layer, and the new name stands
    // in curly quotes.
    cases.push_back({Command(K::RenameItem, payload::Rename{layer, "Pit"}), "Rename Layer",
                     "Layer(LayerId(3)) to \xE2\x80\x9cPit\xE2\x80\x9d"});
    // Numbers are written in full, without exponent or needless decimals: 1.0 becomes 1 and 1e21
    // becomes a one with 21 zeros.
    cases.push_back({Command(K::MoveSelection, payload::Translation{1.0, -0.5, 1e21}), "Move Selection",
                     "[1, -0.5, 1000000000000000000000]"});
    // Loading and unloading a layer share one title; the detail tells them apart by shown and
    // hidden.
    cases.push_back({Command(K::LoadLayer, payload::Layer{model::LayerId{5}}), "Set Layer Visibility", "LayerId(5) shown"});
    cases.push_back({Command(K::UnloadLayer, payload::Layer{model::LayerId{5}}), "Set Layer Visibility", "LayerId(5) hidden"});
    cases.push_back({Command(K::SetEntityLock, payload::Entity{model::item_key(model::BlockModelId{8})}), "Set Entity Lock",
                     "BlockModel(BlockModelId(8))"});
    // The flag chooses between locking and unlocking in the title, and the section number is
    // turned into the section's name.
    cases.push_back({Command(K::SetSectionLock, payload::Section{false, 3}), "Unlock All", "Point Clouds section"});
    cases.push_back({Command(K::SetPolylineClosed, payload::PolylineClosed{{model::ObjectId{1}}, true}),
                     "Set Polyline Closed", "1 object(s) \xC2\xB7 true"});
    // The weight is a float, and 0.1f widened to double is 0.100000001490116. The label has to
    // print the shortest form that fits the float, 0.1.
    cases.push_back({Command(K::SetLineWeight, payload::LineWeight{{}, 0.1f}), "Set Line Weight",
                     "0 object(s) \xC2\xB7 0.1"});
    cases.push_back({Command(K::MoveObjectsToLayer, payload::MoveToLayer{{}, model::LayerId{2}, true}),
                     "Copy Objects to Layer", "0 object(s) \xC2\xB7 LayerId(2)"});
    // Axis 2 is Z, counted from 0 for X.
    cases.push_back({Command(K::MoveToAxisValue, payload::AxisValue{{}, 12.5, 2}), "Move to Axis Value",
                     "0 object(s) \xC2\xB7 Z 12.5"});
    cases.push_back({Command(K::ColorDrillHoles, payload::DrillHoleColorField{}), "Colour Drillholes", "Uniform white"});
    cases.push_back({Command(K::SetDrillHoleColorPreset, payload::DrillHolePreset{{}, 3}), "Set Drillhole Colour Preset",
                     "Green\xE2\x80\x93Yellow\xE2\x80\x93Red"});
    // A drill-hole file is shown by its file name alone, whereas the block model below keeps its
    // whole path.
    cases.push_back({Command(K::ImportDrillHoles, payload::DrillHoleImport{model::drill_hole::DhdSource{"/d/holes.csv"}}),
                     "Import Drillholes", "holes.csv"});
    cases.push_back({Command(K::ImportDrillHoles, payload::DrillHoleImport{model::drill_hole::CsvSource{"Pit holes", {}, {}}}),
                     "Import Drillholes", "Pit holes"});
    cases.push_back({Command(K::ImportCsvBlockModel,
                             payload::BlockModelCsv{model::block_model::CsvBlockModelSource{"/d/pit model.csv", {4, 5}}}),
                     "Import CSV Block Model", "/d/pit model.csv"});
    cases.push_back({Command(K::ImportCsvBlockModel,
                             payload::BlockModelCsv{model::block_model::GeneratedBlockModelSource{"generated/k.blockmodel"}}),
                     "Import CSV Block Model", "generated/k.blockmodel"});
    // The welded request has the title of the plain one, so the detail and title do not reveal
    // which of the two ran.
    cases.push_back({Command(K::CreateTriangulationWelded, payload::TriangulationRequest{"Pit", {model::ObjectId{1}}, 0, true}),
                     "Create Triangulation", "Pit \xC2\xB7 1 object(s)"});
    cases.push_back({Command(K::SliceTriangulationByZ, payload::SliceByZ{"Bench", {}, 100.0, 112.25}),
                     "Cut Triangulation by Z", "Bench \xC2\xB7 100 to 112.25"});
    cases.push_back({Command(K::Undo), "Undo", "Previous edit"});
    for (const auto& c : cases) {
        SCOPED_TRACE(command_name(c.command.kind()));
        const auto label = command_activity_label(c.command);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->title, c.title);
        EXPECT_EQ(label->summary, c.detail);
    }
    EXPECT_FALSE(command_activity_label(Command(K::FitDrawingScale)));
    EXPECT_FALSE(command_activity_label(Command(K::SelectTool, payload::Tool{})));
}

TEST(CommandDispatch, TheProjectGateRefusesDataRequestsWithoutAProject) {
    // Declared ahead of the apps so that it is in place before the first handler runs and outlives
    // the last of them.
    vantric::testing::TempHome home;
    const std::string gate = "Create or open a project before importing, drawing, or generating data";
    // The list is written out by hand and compared with requires_open_project for every kind, so a
    // kind that gains or loses the gate has to be changed here too.
    const std::set<K> gated = {K::ImportOmf, K::ImportDxf, K::ImportTriangulation, K::ImportPointCloud, K::ImportRaster,
                               K::ChooseImportFiles, K::ImportCsvBlockModel, K::CreateLayer, K::ImportDrillHoles,
                               K::OpenCreateBlockModelDialog, K::OpenOreTriangulationDialog,
                               K::OpenCreateTriangulationDialog};
    for (std::size_t i = 0; i < command_kind_count; ++i) {
        const auto kind = static_cast<K>(i);
        SCOPED_TRACE(command_name(kind));
        EXPECT_EQ(requires_open_project(kind), gated.contains(kind));
        // A fresh app for each kind keeps one command's effects from opening the gate, or a
        // dialog, for the next.
        App app;
        const auto status = execute_command(app, default_command(kind));
        if (gated.contains(kind)) {
            ASSERT_FALSE(status);
            EXPECT_EQ(status.error().chain(), gate);
        } else if (!status) {
            // An ungated command may still fail on its default payload; what matters is that the
            // reason is another one.
            EXPECT_NE(status.error().chain(), gate);
        }
    }
    App app;
    EXPECT_FALSE(execute_command(app, Command(K::OpenCreateTriangulationDialog)));
    // The refusal comes before the handler, so the dialog is untouched and not opened and closed
    // again.
    EXPECT_FALSE(app.dialogs.create_triangulation.open);
    // Not gated: the triangulation request reaches its handler, which reports for itself.
    const auto reached = execute_command(app, default_command(K::CreateTriangulation));
    ASSERT_FALSE(reached);
    EXPECT_EQ(reached.error().chain(), "No objects selected for triangulation");
    // With a project the gated requests reach their handlers.
    open_empty_project(app);
    EXPECT_TRUE(execute_command(app, Command(K::OpenCreateTriangulationDialog)));
    EXPECT_TRUE(app.dialogs.create_triangulation.open);
}

TEST(CommandDispatch, EveryCommandReachesAHandlerOfItsDomain) {
    vantric::testing::TempHome home;
    // A kind without a case in its domain's dispatcher fails with "{name} is not available yet"; every kind
    // has one, so none may say so, whatever else its default payload makes it report.
    for (std::size_t i = 0; i < command_kind_count; ++i) {
        const auto kind = static_cast<K>(i);
        SCOPED_TRACE(command_name(kind));
        App app;
        // With the project open the gate lets every kind through; without it a gated kind would
        // fail early and a missing handler would go unseen.
        open_empty_project(app);
        const auto status = execute_command(app, default_command(kind));
        if (!status) {
            EXPECT_EQ(status.error().chain().find("not available yet"), std::string::npos) << status.error().chain();
        }
    }
}

TEST(CommandDispatch, EachCommandReachesTheDispatcherOfItsDomain) {
    vantric::testing::TempHome home;
    using D = CommandDomain;
    using Dispatcher = Status (*)(App&, Command);
    // Each row pairs a domain with a command whose effect can be read from the app. The predicate
    // has to be false before the command and true after it, which shows that the handler really
    // ran.
    struct Case {
        const char* name;
        D domain;
        Dispatcher dispatcher;
        Command command;
        bool (*acted)(const App&);
    };
    std::vector<Case> cases;
    cases.push_back({"projects", D::Projects, projects::execute, Command(K::CancelExit),
                     [](const App& app) { return !app.dialogs.exit_confirmation_open && !app.exit_flow.deferred_exit; }});
    // No raster 9 exists in the app; the lock is a set of ids and takes it all the same.
    cases.push_back({"datasets", D::Datasets, datasets::execute,
                     Command(K::SetRasterLock, payload::Raster{model::RasterTextureId{9}}),
                     [](const App& app) { return app.items.locked_rasters.contains(model::RasterTextureId{9}); }});
    cases.push_back({"design", D::Design, design::execute, Command(K::CancelChamfer),
                     [](const App& app) { return app.tools.active_tool == ToolKind::None; }});
    cases.push_back({"view", D::View, view::execute, Command(K::DismissStartScreen),
                     [](const App& app) { return app.view.start_screen_dismissed; }});
    cases.push_back({"dialogs", D::Dialogs, dialogs::execute, Command(K::OpenSliceByZDialog),
                     [](const App& app) { return app.dialogs.slice_by_z.open; }});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command_domain(c.command.kind()), c.domain);
        App app;
        open_empty_project(app);
        // These three settings give the exit and chamfer commands something to undo, so that their
        // predicates start out false. The other rows begin false in a new app.
        app.dialogs.exit_confirmation_open = true;
        app.exit_flow.deferred_exit = true;
        app.tools.active_tool = ToolKind::Move;
        ASSERT_FALSE(c.acted(app));
        const auto kind = c.command.kind();
        // The command is passed as a copy, since its payload is needed again for the other
        // dispatchers below.
        EXPECT_TRUE(execute_command(app, c.command));
        EXPECT_TRUE(c.acted(app));
        // Every other domain's dispatcher refuses the command outright.
        for (const auto& other : cases) {
            if (other.dispatcher == c.dispatcher) continue;
            App untouched;
            // A command in the wrong domain is a programming error and throws, unlike a user's
            // failure, which comes back as a Status.
            EXPECT_THROW(other.dispatcher(untouched, Command(kind, CommandPayload(c.command.payload()))), InvariantFailure)
                << other.name;
        }
    }
}

TEST(CommandDispatch, LoadRequestsCheckThatTheDatasetIsStillThere) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    app.view.renderer = std::make_unique<rendering::graphics::SceneRenderer>();
    // An arbitrary count that a rebuild would reset: it stays 5 if nothing was loaded and drops to
    // 0 once the dataset's drawing is discarded.
    app.view.renderer->dataset_draw_count = 5;
    // A dataset that has gone is not a failure of the command: it succeeds, and the user is told
    // by a warning in the log.
    EXPECT_TRUE(execute_command(app, Command(K::LoadTriangulation, payload::Triangulation{model::TriangulationId{4}})));
    const auto warned = capture.lines_containing("That triangulation no longer belongs to the active project");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("\"level\":\"WARN\""), std::string::npos);
    EXPECT_EQ(app.view.renderer->dataset_draw_count, 5u);

    LoadedTriangulation entry;
    entry.id = model::TriangulationId{4};
    // Starts unloaded so that the flag set by the command can be seen to change.
    entry.header.loaded = false;
    app.datasets.triangulations.push_back(entry);
    EXPECT_TRUE(execute_command(app, Command(K::LoadTriangulation, payload::Triangulation{model::TriangulationId{4}})));
    EXPECT_TRUE(app.datasets.triangulations[0].header.loaded);
    EXPECT_EQ(app.view.renderer->dataset_draw_count, 0u);
    EXPECT_TRUE(app.view.redraw_requested);
}

TEST(CommandDispatch, RasterFlagsAndTheDetachedPreview) {
    App app;
    // The app holds no raster 9, yet the request succeeds and asks for a redraw.
    EXPECT_TRUE(execute_command(app, Command(K::UnloadRaster, payload::Raster{model::RasterTextureId{9}})));
    EXPECT_TRUE(app.view.redraw_requested);
    // The lock command toggles: the first run adds the raster to the set and the second takes it
    // out, so the set ends empty.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(execute_command(app, Command(K::SetRasterLock, payload::Raster{model::RasterTextureId{9}})));
    EXPECT_TRUE(app.items.locked_rasters.empty());

    app.view.slice_view_active = false;
    // Detaching outside the slice view is ignored without an error; the same command takes effect
    // once the view is active.
    EXPECT_TRUE(execute_command(app, Command(K::SetSlicePreviewDetached, payload::Flag{true})));
    EXPECT_FALSE(app.view.slice_preview_detached);
    app.view.slice_view_active = true;
    EXPECT_TRUE(execute_command(app, Command(K::SetSlicePreviewDetached, payload::Flag{true})));
    EXPECT_TRUE(app.view.slice_preview_detached);

    // The standard views do nothing in the slice view.
    app.view.renderer = std::make_unique<rendering::graphics::SceneRenderer>();
    EXPECT_TRUE(execute_command(app, Command(K::SetStandardView, payload::StandardView{2})));
}

TEST(CommandDispatch, DialogsOpenWithTheirDefaults) {
    App app;
    open_empty_project(app);
    // With no current triangulation there are no heights to read, so the range falls back to 0 to
    // 100 and the name stays empty.
    EXPECT_TRUE(execute_command(app, Command(K::OpenSliceByZDialog)));
    EXPECT_TRUE(app.dialogs.slice_by_z.open);
    EXPECT_EQ(app.dialogs.slice_by_z.z_min, 0.0);
    EXPECT_EQ(app.dialogs.slice_by_z.z_max, 100.0);
    EXPECT_EQ(app.dialogs.slice_by_z.output_name, "");

    LoadedTriangulation surface;
    surface.id = model::TriangulationId{3};
    surface.name = "/data/Topo Survey.obj";
    // The three corners lie at heights 95.5, 120 and 100; their least and greatest become the
    // dialog's range, which shows it is read from the mesh.
    auto mesh = model::triangulation::build_triangulation_mesh({{0, 0, 95.5}, {1, 0, 120.0}, {0, 1, 100.0}}, {{0, 1, 2}});
    ASSERT_TRUE(mesh);
    surface.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    app.datasets.triangulations.push_back(surface);
    // The dialogs take their defaults from the current triangulation, so having it in the list is
    // not enough.
    app.datasets.current_triangulation = surface.id;
    EXPECT_TRUE(execute_command(app, Command(K::OpenSliceByZDialog)));
    EXPECT_EQ(app.dialogs.slice_by_z.z_min, 95.5);
    EXPECT_EQ(app.dialogs.slice_by_z.z_max, 120.0);
    // The suggested name is built from the file's stem: the directory and the .obj ending are
    // dropped and the operation's word is added.
    EXPECT_EQ(app.dialogs.slice_by_z.output_name, "Topo Survey Sliced");
    EXPECT_TRUE(execute_command(app, Command(K::OpenMergeShellDialog)));
    EXPECT_EQ(app.dialogs.merge_shell.output_name, "Topo Survey With Shell");
    EXPECT_TRUE(app.dialogs.merge_shell.unload_sources);
    EXPECT_TRUE(execute_command(app, Command(K::OpenContoursDialog)));
    EXPECT_EQ(app.dialogs.contours.new_layer_name, "Topo Survey Contours");
    // A name the user typed (which clears the automatic flag) gives way again when the dialog is reopened.
    app.dialogs.contours.automatic_name = false;
    app.dialogs.contours.new_layer_name = "Bench contours";
    EXPECT_TRUE(execute_command(app, Command(K::OpenContoursDialog)));
    EXPECT_TRUE(app.dialogs.contours.automatic_name);
    EXPECT_EQ(app.dialogs.contours.new_layer_name, "Topo Survey Contours");

    // Unlike the contour layer's name, a name already in this dialog is kept when it is opened
    // again.
    app.dialogs.terrain_tin.name = "Bench TIN";
    EXPECT_TRUE(execute_command(app, Command(K::OpenTerrainTinDialog)));
    EXPECT_EQ(app.dialogs.terrain_tin.name, "Bench TIN");
    // A name of blanks counts as empty and is replaced by the default.
    app.dialogs.terrain_tin.name = "  ";
    EXPECT_TRUE(execute_command(app, Command(K::OpenTerrainTinDialog)));
    EXPECT_EQ(app.dialogs.terrain_tin.name, "Surface");

    // A failing clip keeps its dialog open.
    EXPECT_TRUE(execute_command(app, Command(K::OpenClipSurfaceDialog)));
    EXPECT_FALSE(execute_command(app, default_command(K::ClipSurfaceByPolyline)));
    EXPECT_TRUE(app.dialogs.clip_surface.open);
}

TEST(CommandDispatch, SettingAnAxisValueNeedsSelectedDesignObjects) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    // A triangulation can be selected but is not a design object, so the first request warns and
    // opens nothing, although the selection is not empty.
    app.items.selection.insert(model::item_key(model::TriangulationId{1}));
    EXPECT_TRUE(execute_command(app, Command(K::OpenMoveToAxisValue, payload::Axis{1})));
    EXPECT_EQ(capture.lines_containing("Select one or more objects before setting Y").size(), 1u);
    EXPECT_FALSE(app.dialogs.axis_value_dialog);
    // The Z dialog starts from the working elevation, so a value unlike any default shows where
    // the number came from.
    app.tools.working_elevation = 310.5;
    app.items.selection.insert(model::item_key(model::ObjectId{4}));
    EXPECT_TRUE(execute_command(app, Command(K::OpenMoveToAxisValue, payload::Axis{2})));
    ASSERT_TRUE(app.dialogs.axis_value_dialog);
    EXPECT_EQ(app.dialogs.axis_value_dialog->value, 310.5);
}

TEST(CommandDrain, EachCommandRunsInItsActivityOrFailsWithAConsoleLine) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    App app;
    drain_commands(app, {});
    // An empty frame is no reason to draw; the redraw is requested only when there was something
    // to run.
    EXPECT_FALSE(app.view.redraw_requested);

    // The order matters: three failures stand before the undo, so its success shows that a failure
    // does not stop the rest of the frame.
    std::vector<Command> frame;
    frame.push_back(Command(K::ImportDxf, payload::Paths{{"a.dxf"}}));
    frame.push_back(Command(K::ChooseImportFiles, payload::ImportChoice{1}));
    frame.push_back(Command(K::FitDrawingScale));
    frame.push_back(Command(K::Undo));
    // A silent command's failure: fitting the open drawing dialog's scale with nothing visible.
    app.dialogs.drawing_dialog = model::plot::DrawingDialogState{};
    drain_commands(app, std::move(frame));
    EXPECT_TRUE(app.view.redraw_requested);

    const auto dxf = capture.lines_containing("\"title\":\"Import DXF\"");
    ASSERT_EQ(dxf.size(), 2u);  // started and completed
    EXPECT_NE(dxf[1].find("\"outcome\":\"error\""), std::string::npos) << dxf[1];
    EXPECT_NE(dxf[1].find("Create or open a project before importing, drawing, or generating data"), std::string::npos)
        << dxf[1];
    // Two commands of the frame hit the gate, yet the console line appears once: the DXF import's
    // failure went into the completed line of its activity instead.
    EXPECT_EQ(capture.lines_containing(
                  "Command failed: Create or open a project before importing, drawing, or generating data").size(), 1u);
    EXPECT_EQ(capture.lines_containing("Command failed: There is nothing visible to fit the drawing to").size(), 1u);
    const auto undo = capture.lines_containing("\"title\":\"Undo\"");
    // The app has no project and no edit to take back, and Undo still completes with success.
    ASSERT_EQ(undo.size(), 2u);
    EXPECT_NE(undo[1].find("\"outcome\":\"success\""), std::string::npos) << undo[1];
    // The activity has to be closed when its command ends, or later log lines would be attached to
    // it.
    EXPECT_FALSE(logging::current_activity());
}

}  // namespace
}  // namespace vantric::app::commands
