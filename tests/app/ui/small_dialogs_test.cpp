/*
 * Tests the small shell dialogs on two levels. The first tests hand a made-up outcome straight to
 * the prepare and settle functions; the later ones draw the dialogs in a headless window and type
 * and click. On both levels an optional in app.dialogs is the open request, and confirming it
 * turns it into a command in a vector and clears the optional. The drawn tests go through
 * DialogApp, whose builder draws each frame from the current App and collects the commands, and
 * whose run_pushed then applies them, so that the project itself can be checked.
 */
#include "app/ui/shell/small_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/interaction_seams.h"
#include "app/project_overview.h"
#include "app/commands/dispatch.h"
#include "model/model_builders.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

using commands::CommandKind;
namespace payload = commands::payload;

// Builds one active project whose layers stand in the order given, which matters because the first
// layer becomes the default target. An empty list still gives an active project, a different case
// from ProjectOverview{}, which has none.
ProjectOverview overview_with_layers(std::vector<std::pair<std::uint64_t, std::string>> layers) {
    ProjectOverview overview;
    ProjectSummary project;
    project.is_active = true;
    for (auto& [id, name] : layers) project.layers.push_back(LayerSummary{name, model::LayerId{id}});
    overview.projects.push_back(project);
    overview.has_active_project = true;
    return overview;
}

// Keeps the order and any repeats, so a payload's targets can be compared with the request's as
// whole vectors.
std::vector<model::ObjectId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<model::ObjectId> out;
    for (auto v : values) out.push_back(model::ObjectId{v});
    return out;
}

TEST(MoveToLayerDialog, TakesTheFirstLayerAndMovesOnConfirm) {
    App app;
    const auto overview = overview_with_layers({{7, "Pit"}, {9, "Roads"}});
    // The layer is left out so that the prepare step has to choose it. The final true is the copy
    // flag, which must reach the payload unchanged.
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3, 4}), std::nullopt, true};
    prepare_move_to_layer(app, overview);
    // Stops the test here if no layer was chosen, because the next line dereferences the optional.
    ASSERT_TRUE(app.dialogs.move_to_layer_dialog->layer);
    EXPECT_EQ(*app.dialogs.move_to_layer_dialog->layer, model::LayerId{7});
    EXPECT_EQ(move_to_layer_target_name(app, overview), "Pit");

    std::vector<commands::Command> commands;
    // Names one flag of the outcome and leaves the others at their defaults, so this is a plain
    // confirmation.
    settle_move_to_layer(app, overview, {.confirmed = true}, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind(), CommandKind::MoveObjectsToLayer);
    const auto& p = commands[0].get<payload::MoveToLayer>();
    EXPECT_EQ(p.targets, ids({3, 4}));
    EXPECT_EQ(p.layer, model::LayerId{7});
    EXPECT_TRUE(p.copy);
    EXPECT_FALSE(app.dialogs.move_to_layer_dialog);
}

TEST(MoveToLayerDialog, NoActiveProjectOrNoLayers) {
    App app;
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), std::nullopt, false};
    // An empty overview has no active project, so there is nothing to move into and the prepare
    // step drops the whole request.
    prepare_move_to_layer(app, ProjectOverview{});
    EXPECT_FALSE(app.dialogs.move_to_layer_dialog) << "dropped while no project is active";

    const auto empty = overview_with_layers({});
    // The request has to be made again because the step above removed it. This time a project is
    // active but has no layer: the request survives without a target, the name falls back to the
    // prompt, and confirming closes the dialog without a command.
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), std::nullopt, false};
    prepare_move_to_layer(app, empty);
    ASSERT_TRUE(app.dialogs.move_to_layer_dialog);
    EXPECT_EQ(move_to_layer_target_name(app, empty), "Choose a layer");
    std::vector<commands::Command> commands;
    settle_move_to_layer(app, empty, {.confirmed = true}, commands);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(app.dialogs.move_to_layer_dialog);
}

TEST(MoveToLayerDialog, ATargetNotInTheActiveProjectConfirmsNothing) {
    App app;
    const auto overview = overview_with_layers({{7, "Pit"}});
    // The prepare step is skipped on purpose, so layer 99 reaches the name lookup and the settle
    // step as it is. Both have to look it up among the overview's layers, here just 7, instead of
    // trusting that the optional is set.
    app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), model::LayerId{99}, false};
    EXPECT_EQ(move_to_layer_target_name(app, overview), "Choose a layer");
    std::vector<commands::Command> commands;
    settle_move_to_layer(app, overview, {.confirmed = true}, commands);
    EXPECT_TRUE(commands.empty());
}

TEST(SmallDialogs, CancelAndCloseDropTheRequestWithoutACommand) {
    // Each outcome sets a single flag, and each pass gets a new App, so the second pass cannot
    // succeed on requests that the first one cleared.
    for (const DialogOutcome outcome : {DialogOutcome{.cancelled = true}, DialogOutcome{.closed = true}}) {
        App app;
        const auto overview = overview_with_layers({{7, "Pit"}});
        // All four requests are complete enough to be confirmed, for instance layer 7 exists in
        // the overview. An empty command list therefore comes from the outcome and not from a
        // missing value.
        app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({1}), model::LayerId{7}, false};
        // Axis 2 is the one whose confirmation stores the value as the working elevation, so a
        // cancel that stored it anyway would leave 5.0 where the last check of this loop expects
        // 0.0.
        app.dialogs.axis_value_dialog = AxisValueDialogState{ids({1}), 5.0, 2};
        app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({1}), 5.0, "5"};
        app.dialogs.rename_dialog = RenameDialogState{model::DatasetRef{model::DatasetRef::Raster{model::RasterTextureId{2}}}, "A"};
        std::vector<commands::Command> commands;
        settle_move_to_layer(app, overview, outcome, commands);
        settle_axis_value(app, outcome, commands);
        settle_insert_at_elevation(app, outcome, commands);
        settle_rename(app, outcome, commands);
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(app.dialogs.move_to_layer_dialog);
        EXPECT_FALSE(app.dialogs.axis_value_dialog);
        EXPECT_FALSE(app.dialogs.insert_at_elevation_dialog);
        EXPECT_FALSE(app.dialogs.rename_dialog);
        EXPECT_EQ(app.tools.working_elevation, 0.0);
    }
}

TEST(SmallDialogs, NothingReportedKeepsTheRequest) {
    App app;
    app.dialogs.axis_value_dialog = AxisValueDialogState{ids({1}), 5.0, 0};
    std::vector<commands::Command> commands;
    // An outcome without any flag means the user has not answered yet, so the request must stay
    // for the next frame.
    settle_axis_value(app, {}, commands);
    EXPECT_TRUE(app.dialogs.axis_value_dialog);
    EXPECT_TRUE(commands.empty());
}

TEST(AxisValueDialog, ZSetsBothElevationsXAndYLeaveThem) {
    // The axis is an index: 0 is X, 1 is Y and 2 is Z.
    for (const std::uint8_t axis : {0, 1, 2}) {
        App app;
        // The two elevations start at different values, so it shows if one is overwritten or
        // copied into the other. For axes 0 and 1 they must still be 1.0 and 2.0 afterwards; for
        // axis 2 both become 125.5.
        app.tools.working_elevation = 1.0;
        app.tools.last_elevation = 2.0;
        app.dialogs.axis_value_dialog = AxisValueDialogState{ids({5, 6}), 125.5, axis};
        std::vector<commands::Command> commands;
        settle_axis_value(app, {.confirmed = true}, commands);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].kind(), CommandKind::MoveToAxisValue);
        const auto& p = commands[0].get<payload::AxisValue>();
        EXPECT_EQ(p.axis, axis);
        EXPECT_EQ(p.value, 125.5);
        EXPECT_EQ(p.targets, ids({5, 6}));
        EXPECT_EQ(app.tools.working_elevation, axis == 2 ? 125.5 : 1.0);
        EXPECT_EQ(app.tools.last_elevation, axis == 2 ? 125.5 : 2.0);
        EXPECT_FALSE(app.dialogs.axis_value_dialog);
    }
}

TEST(InsertAtElevationDialog, ConfirmInsertsAndRemembersTheElevation) {
    App app;
    // The request carries the elevation both as a number and as the text in the field, so a test
    // that sets one has to set the other to match.
    app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({8}), -12.25, "-12.25"};
    std::vector<commands::Command> commands;
    settle_insert_at_elevation(app, {.confirmed = true}, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind(), CommandKind::InsertPointsAtElevation);
    EXPECT_EQ(commands[0].get<payload::InsertPoints>().elevation, -12.25);
    EXPECT_EQ(commands[0].get<payload::InsertPoints>().targets, ids({8}));
    EXPECT_EQ(app.tools.last_elevation, -12.25);
    // Unlike setting Z through the axis dialog, inserting points changes the last elevation and
    // leaves the working elevation at its default.
    EXPECT_EQ(app.tools.working_elevation, 0.0);
}

TEST(RenameDialog, ConfirmRenamesTheRequestedItemAndTitlesNameItsKind) {
    App app;
    const model::DatasetRef raster{model::DatasetRef::Raster{model::RasterTextureId{2}}};
    app.dialogs.rename_dialog = RenameDialogState{raster, "Orthophoto"};
    std::vector<commands::Command> commands;
    settle_rename(app, {.confirmed = true}, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind(), CommandKind::RenameItem);
    EXPECT_EQ(commands[0].get<payload::Rename>().item, raster);
    EXPECT_EQ(commands[0].get<payload::Rename>().name, "Orthophoto");

    // The labels are C strings, so EXPECT_STREQ compares their characters; EXPECT_EQ would compare
    // pointers. The refs after the raster carry default ids, since the kind alone decides the
    // label.
    EXPECT_STREQ(rename_kind_label(raster), "Raster");
    EXPECT_STREQ(rename_kind_label(model::DatasetRef{model::DatasetRef::Layer{}}), "Layer");
    EXPECT_STREQ(rename_kind_label(model::DatasetRef{model::DatasetRef::DrillHole{}}), "Drill Holes");
    EXPECT_STREQ(rename_kind_label(model::DatasetRef{model::DatasetRef::PointCloud{}}), "Point Cloud");
    EXPECT_STREQ(axis_letter(1), "Y");
}

TEST(ObjectContextTitle, LooksUpDesignObjectsInTheActiveProject) {
    App app;
    model::ProjectDocument doc;
    model::upsert_design_object(doc.design, model::DesignObject::Point{model::ObjectId{1}, model::LayerId{1}, {}, {}});
    model::DesignObject::Polyline line{model::ObjectId{2}, model::LayerId{1}, {{}, {}}, false, {}};
    model::upsert_design_object(doc.design, line);
    // The document is moved into the session, so its objects have to be added before this line.
    // The active index then names this entry, which is where the title lookup searches.
    app.session.projects.push_back(std::move(doc));
    app.session.active_project = 0;

    const auto title_of = [&](std::initializer_list<model::ItemKey> keys) {
        // Replaces the whole selection on each call, so no case depends on the one before it.
        app.items.selection = ItemKeySet(keys);
        return object_context_title(app);
    };
    using K = model::EntityKind;
    EXPECT_EQ(title_of({}), "Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 1}}), "Point Properties");
    EXPECT_EQ(title_of({{K::DesignObject, 2}}), "Line Properties");
    // A point and a line share no more exact name, so the title falls back to the general one for
    // design objects.
    EXPECT_EQ(title_of({{K::DesignObject, 1}, {K::DesignObject, 2}}), "Object Properties");
    // No object 77 exists. The key still says it is a design object, so the title is the general
    // one and the lookup must cope with finding nothing.
    EXPECT_EQ(title_of({{K::DesignObject, 77}}), "Object Properties");
    EXPECT_EQ(title_of({{K::DrillHole, 4}}), "Drill Hole Properties");
    // Keys of different entity kinds have nothing in common to name, which gives the same title as
    // an empty selection.
    EXPECT_EQ(title_of({{K::DesignObject, 1}, {K::Triangulation, 3}}), "Properties");
}

// The dialogs driven as a user drives them: typed into and clicked in a headless frame; the commands they push
// run as the program runs them and change the project as the dialog said.
struct DialogApp {
    // The later tests rely on these ids. Layer 2, "Roads", stands at index 1 of the layer list,
    // and objects 3 and 4 are the highest in use, so new copies become 5 and 6, and a test that
    // adds its own polyline gives it id 5.
    DialogApp() {
        model::ProjectDocument document;
        document.design = model::test::store_with({model::test::layer(1, "Pit"), model::test::layer(2, "Roads")},
                                                  {model::test::point(3, 1, 1, 2, 3), model::test::straight_polyline(4, 1, 3)});
        document.loaded_layers = {model::LayerId{1}, model::LayerId{2}};
        app.session.projects.push_back(std::move(document));
        app.session.active_project = 0;
    }
    // The returned function keeps a pointer to this object, so the DialogApp must outlive it and
    // must not be moved while a test draws with it.
    vantric::testing::UiHarness::Builder builder() {
        return [this](vantric::ui::toolkit::Region& root) {
            // Taken anew in every frame, so a change to the project or to a dialog's state shows
            // in the next frame without further notice.
            const auto overview = project_overview_snapshot(app);
            show_small_dialogs(root, app, *overview, pushed);
            show_rename_dialog(root, app, pushed);
        };
    }
    void run_pushed() {
        commands::drain_commands(app, std::move(pushed));
        // A vector that has been moved from holds unspecified contents, so it is cleared before
        // the next frames push into it.
        pushed.clear();
    }
    // Looks the project up on each call, so tests need not keep a reference across commands that
    // change the session.
    model::DesignDatabase& design() { return app.session.projects[0].design; }
    App app;
    // Collects over all frames until run_pushed. Its size tells a test whether a dialog has been
    // confirmed, before anything is changed.
    std::vector<commands::Command> pushed;
};

TEST(SmallDialogs, TypedAndClickedTheyChangeTheProject) {
    namespace tk = vantric::ui::toolkit;
    {
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        // A blank name cannot be confirmed; the name as typed is confirmed trimmed.
        d.app.dialogs.rename_dialog = RenameDialogState{model::DatasetRef{model::DatasetRef::Layer{model::LayerId{2}}}, "  "};
        ui.settle(build);
        EXPECT_TRUE(ui.has_text("Rename Layer"));
        // The click has to find the button even though the name is blank. What is tested is that
        // the click then has no effect.
        ASSERT_TRUE(ui.click_text("Rename", build));
        ui.settle(build);
        EXPECT_TRUE(d.pushed.empty());
        // The refused click left the dialog open, so its request can still be written to. The
        // spaces at both ends must be gone from the stored name, while the one inside stays.
        d.app.dialogs.rename_dialog->name = "  Haul Roads ";
        ui.settle(build);
        ASSERT_TRUE(ui.click_text("Rename", build));
        ui.settle(build);
        d.run_pushed();
        EXPECT_EQ(d.design().layers[1].name, "Haul Roads");
        EXPECT_FALSE(d.app.dialogs.rename_dialog);
    }
    {
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        d.app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3, 4}), model::LayerId{2}, false};
        ui.settle(build);
        EXPECT_TRUE(ui.has_text("2 object(s) selected"));
        // The request starts as a move. This click switches it to a copy, and Enter then confirms
        // in place of the button.
        ASSERT_TRUE(ui.click_text("Copy", build));
        ui.settle(build);
        ui.press_key(tk::Key::Enter, build);
        ui.settle(build);
        d.run_pushed();
        // Objects 3 and 4 remain and their copies take the next ids, 5 and 6. A move would have
        // left just 3 and 4.
        EXPECT_EQ(model::test::object_ids(d.design()), (std::vector<std::uint64_t>{3, 4, 5, 6}));
        // The sources lie on layer 1, so layer 2 here shows that the copy went to the chosen
        // target.
        EXPECT_EQ(model::find_design_object(d.design(), model::ObjectId{5})->layer(), model::LayerId{2});
        EXPECT_FALSE(d.app.dialogs.move_to_layer_dialog);
    }
    {
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        d.app.dialogs.axis_value_dialog = AxisValueDialogState{ids({3}), 42.5, 2};
        ui.settle(build);
        EXPECT_TRUE(ui.has_text("Set Z"));
        ASSERT_TRUE(ui.click_text("Apply", build));
        ui.settle(build);
        d.run_pushed();
        // The value is stored without any arithmetic on it, so an exact comparison is right.
        EXPECT_EQ(model::find_design_object(d.design(), model::ObjectId{3})->get_if<model::DesignObject::Point>()->pos.z, 42.5);
        // The working elevation is set when the dialog settles, apart from the command that moves
        // the point.
        EXPECT_EQ(d.app.tools.working_elevation, 42.5);
    }
}

TEST(DecimalParsers, LengthsArePositiveElevationsMayBeNegative) {
    struct Case {
        const char* text;
        // An empty optional means that the parser refuses the text. Zero separates the two
        // parsers, being a valid elevation but not a valid length.
        std::optional<double> positive, signed_value;
    };
    // One leading minus is the sole sign allowed, and digits on one side of the point are enough:
    // "5." is 5 and ".5" is 0.5, but "." alone is refused. Plus signs, exponents, spaces and
    // commas are refused too. The last row is a number with more than 308 zeros, beyond the range
    // of a double, which has to be refused instead of becoming infinite.
    const Case cases[] = {
        {"12.5", 12.5, 12.5},      {"-12.5", std::nullopt, -12.5}, {"5.", 5.0, 5.0},
        {".5", 0.5, 0.5},          {"-.5", std::nullopt, -0.5},    {"007", 7.0, 7.0},
        {"0", std::nullopt, 0.0},  {"-", std::nullopt, std::nullopt}, {".", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt}, {"+5", std::nullopt, std::nullopt}, {"--5", std::nullopt, std::nullopt},
        {"5-", std::nullopt, std::nullopt}, {"1e3", std::nullopt, std::nullopt}, {" 5", std::nullopt, std::nullopt},
        {"1.2.3", std::nullopt, std::nullopt}, {"1,5", std::nullopt, std::nullopt},
        {"-1" "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000",
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Both parsers get the same text, and comparing the optionals checks refusal and value in
        // one step.
        EXPECT_EQ(parse_positive_decimal(c.text), c.positive) << c.text;
        EXPECT_EQ(parse_signed_decimal(c.text), c.signed_value) << c.text;
    }
}

// The elevation typed as a user types it: a negative height is taken, one outside the polylines' heights is
// held to them, and a text that is no number is named and cannot be applied.
TEST(InsertAtElevationDialog, TypedElevationsAreSignedHeldToTheHeightsAndChecked) {
    namespace tk = vantric::ui::toolkit;
    DialogApp d;
    // The heights run from -40 at x = 0 to -10 at x = 10, so each elevation between them is met
    // once. The id must be one that DialogApp has not used.
    model::upsert_design_object(d.design(), model::test::polyline(5, 1, {{{0, 0, -40}, 0.0}, {{10, 0, -10}, 0.0}}));
    // The last two values are the lowest and highest height of the selection. The dialog shows
    // them and holds typed elevations to them.
    d.app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({5}), -25.0, "-25", -40.0, -10.0};
    vantric::testing::UiHarness ui({1280, 900});
    const auto build = d.builder();
    ui.settle(build);
    EXPECT_TRUE(ui.has_text("Insert Point at Elevation"));
    EXPECT_TRUE(ui.has_text("Selection spans -40.00 to -10.00.")) << ui.all_text();
    EXPECT_TRUE(ui.has_text("1 polyline(s) selected"));
    // The field opens in text entry, holding the elevation as typed; after Enter it is a drag field again, which
    // a ctrl-click turns back into text entry. After keys the toolkit ignores hovering until the pointer
    // moves, so it moves off the field first.
    const auto start_typing = [&] {
        ui.move_pointer({1.0f, 1.0f});
        ui.frame(build);
        // The field shows the elevation, or the lowest height while there is none; the window may have moved.
        const double shown = std::isfinite(d.app.dialogs.insert_at_elevation_dialog->elevation)
                                 ? d.app.dialogs.insert_at_elevation_dialog->elevation
                                 : -40.0;
        // The drag field is found by its text, which has two decimals: an elevation of -40 is
        // searched as "-40.00".
        const auto at = ui.find_text(fmt::format("{:.2f}", shown));
        // A failing ASSERT in a lambda leaves the lambda and not the test, so the texts on screen
        // are printed to explain the failures that follow.
        ASSERT_TRUE(at) << ui.all_text();
        ui.set_modifiers({.ctrl = true});
        ui.click(*at, build);
        // Ctrl must be released before any typing, or the keys would arrive as shortcuts instead
        // of characters.
        ui.set_modifiers({});
        ui.settle(build);
    };
    // The text as given, without decimals, proves that the field opened in text entry; a drag
    // field would show -25.00.
    EXPECT_TRUE(ui.has_text("-25")) << ui.all_text();
    EXPECT_FALSE(ui.has_text("-25.00")) << ui.all_text();
    // Refers into the optional, so it is valid only while the dialog is open. That is why the loop
    // asserts the request before it reads it, and why nothing uses it after the final Enter.
    auto& request = *d.app.dialogs.insert_at_elevation_dialog;
    const auto retype = [&](const std::string& text) {
        for (std::size_t i = 0; i < request.text.size() + 2; ++i) {
            // Pressing and releasing get a frame each, so the toolkit sees separate key presses
            // and not one key held down.
            ui.key(tk::Key::Backspace, true);
            ui.frame(build);
            ui.key(tk::Key::Backspace, false);
            ui.frame(build);
        }
        ui.type(text);
        ui.settle(build);
    };
    struct Case {
        std::string text;
        double elevation;  // NaN: refused
    };
    // The order matters, since each text replaces the one before and the last must be valid for
    // the Enter after the loop. -60 lies below the lowest height and becomes -40, 3 lies above the
    // highest and becomes -10, and -12.5 is taken as it is.
    for (const Case& c : {Case{"abc", std::nan("")}, Case{"-60", -40.0}, Case{"+5", std::nan("")}, Case{"3", -10.0},
                          Case{"-12.5", -12.5}}) {
        retype(c.text);
        ASSERT_TRUE(d.app.dialogs.insert_at_elevation_dialog) << c.text;
        // The text stays as typed even when the elevation is held: after "-60" the field still
        // reads -60 while the number is -40.
        EXPECT_EQ(request.text, c.text);
        // NaN is unequal to itself, so a refused case has to be checked with isnan and not with
        // EXPECT_EQ.
        if (std::isnan(c.elevation)) {
            EXPECT_TRUE(std::isnan(request.elevation)) << c.text;
            EXPECT_TRUE(ui.has_text("Enter a valid elevation.")) << c.text;
            ui.press_key(tk::Key::Enter, build);
            ui.settle(build);
            EXPECT_TRUE(d.pushed.empty()) << "Enter does not apply " << c.text;
            ASSERT_TRUE(d.app.dialogs.insert_at_elevation_dialog);
            start_typing();  // Enter left the field: back into it, as the user would
        } else {
            EXPECT_EQ(request.elevation, c.elevation) << c.text;
            EXPECT_FALSE(ui.has_text("Enter a valid elevation.")) << c.text;
        }
    }
    ui.press_key(tk::Key::Enter, build);
    ui.settle(build);
    ASSERT_EQ(d.pushed.size(), 1u);
    EXPECT_EQ(d.pushed[0].get<payload::InsertPoints>().elevation, -12.5);
    EXPECT_FALSE(d.app.dialogs.insert_at_elevation_dialog);
    EXPECT_EQ(d.app.tools.last_elevation, -12.5);
    d.run_pushed();
    const auto* line = model::find_design_object(d.design(), model::ObjectId{5})->get_if<model::DesignObject::Polyline>();
    ASSERT_EQ(line->verts.size(), 3u);
    // The new vertex lies where the line reaches -12.5, which is 27.5 above its start out of a
    // rise of 30, so x = 10 * 27.5 / 30, about 9.17. That value comes from a division, hence the
    // tolerance.
    EXPECT_NEAR(line->verts[1].pos.x, 10.0 * 27.5 / 30.0, 1e-9);
    EXPECT_DOUBLE_EQ(line->verts[1].pos.z, -12.5);
}

// Each dialog's field has the keyboard as soon as the dialog opens: the user types the value and presses Enter,
// without clicking the field first (keys typed with no field active went to the view behind the dialog, where
// Ctrl+A selected every object).
TEST(SmallDialogs, TheirFieldTakesTheKeyboardWhenTheyOpen) {
    namespace tk = vantric::ui::toolkit;
    struct Case {
        const char* title;
        std::function<void(App&)> open;
        // Typed over the value that the dialog opens with. The checks expect exactly this text, so
        // the first key has to replace the old content: "Haul Roads", not "RoadsHaul Roads".
        std::string typed;
        std::function<void(DialogApp&)> check;
    };
    const Case cases[] = {
        {"Rename Layer",
         [](App& app) {
             app.dialogs.rename_dialog = RenameDialogState{model::DatasetRef{model::DatasetRef::Layer{model::LayerId{2}}}, "Roads"};
         },
         "Haul Roads", [](DialogApp& d) { EXPECT_EQ(d.design().layers[1].name, "Haul Roads"); }},
        {"Set Z", [](App& app) { app.dialogs.axis_value_dialog = AxisValueDialogState{ids({3}), 42.5, 2}; }, "17.25",
         [](DialogApp& d) {
             EXPECT_EQ(model::find_design_object(d.design(), model::ObjectId{3})->get_if<model::DesignObject::Point>()->pos.z,
                       17.25);
         }},
        {"Insert Point at Elevation",
         [](App& app) {
             // The range 0 to 30 matches the polyline added in the loop below. The typed 12 lies
             // inside it and is therefore not held to a limit.
             app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({5}), 10.0, "10", 0.0, 30.0};
         },
         "12", [](DialogApp& d) {
             const auto* line = model::find_design_object(d.design(), model::ObjectId{5})->get_if<model::DesignObject::Polyline>();
             ASSERT_EQ(line->verts.size(), 3u);
             EXPECT_DOUBLE_EQ(line->verts[1].pos.z, 12.0);
         }},
    };
    for (const Case& c : cases) {
        DialogApp d;
        // Added in every pass, though just the insert case uses it. It must exist before that
        // dialog is confirmed, as the request names it by id.
        model::upsert_design_object(d.design(), model::test::polyline(5, 1, {{{0, 0, 0}, 0.0}, {{10, 0, 30}, 0.0}}));
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        c.open(d.app);
        ui.settle(build);
        ASSERT_TRUE(ui.has_text(c.title)) << ui.all_text();
        ui.type(c.typed);
        ui.settle(build);
        ui.press_key(tk::Key::Enter, build);
        ui.settle(build);
        // Checked before the commands run, so a dialog that never received the keys fails here
        // with its title and not later in the project check.
        ASSERT_EQ(d.pushed.size(), 1u) << c.title << "\n" << ui.all_text();
        d.run_pushed();
        c.check(d);
    }
}

// A dialog sized by its content keeps its size while the pointer moves over it: a row that fills the room it
// is given must not widen the window by its margin in every frame, which moves the right-aligned buttons away
// from the pointer that is about to click them.
TEST(SmallDialogs, KeepTheirSizeWhileThePointerMoves) {
    namespace tk = vantric::ui::toolkit;
    // Four of the dialogs open through a request, the about dialog through a plain flag. The
    // opening function hides this difference from the loop.
    const struct {
        const char* title;
        std::function<void(App&)> open;
    } cases[] = {
        {"Move to Layer",
         [](App& app) { app.dialogs.move_to_layer_dialog = MoveToLayerDialogState{ids({3}), model::LayerId{2}, false}; }},
        {"Set Z", [](App& app) { app.dialogs.axis_value_dialog = AxisValueDialogState{ids({3}), 42.5, 2}; }},
        {"Insert Point at Elevation",
         [](App& app) { app.dialogs.insert_at_elevation_dialog = InsertAtElevationDialogState{ids({4}), 2.0, "2"}; }},
        {"Rename Layer",
         [](App& app) {
             app.dialogs.rename_dialog = RenameDialogState{model::DatasetRef{model::DatasetRef::Layer{model::LayerId{2}}}, "Roads"};
         }},
        {"About Vantric", [](App& app) { app.dialogs.about_dialog_open = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        DialogApp d;
        vantric::testing::UiHarness ui({1280, 900});
        const auto build = d.builder();
        c.open(d.app);
        ui.settle(build);
        // The size is taken once the layout has come to rest, since a window may still change
        // while it first measures its content.
        const auto settled = ui.drawn_box(c.title);
        ASSERT_TRUE(settled) << ui.all_text();
        // Growth of even a fraction of a point per frame adds up over this movement and exceeds
        // the tolerance of 0.01 below.
        ui.move_pointer_around(settled->center(), 40, build);
        const auto later = ui.drawn_box(c.title);
        ASSERT_TRUE(later);
        EXPECT_NEAR(later->width(), settled->width(), 0.01f);
        EXPECT_NEAR(later->height(), settled->height(), 0.01f);
        // The left edge is compared as well, because a window could keep its size and still drift
        // away from the pointer.
        EXPECT_NEAR(later->min.x, settled->min.x, 0.01f);
    }
}

}  // namespace
}  // namespace vantric::app::ui::shell
