// The surface dialogs through the dialog host on the headless interface: what each shows as it opens, what
// its controls and keys do to the App, and the one command its committing button pushes.
#include "app/ui/dialogs/surface_dialogs.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatch.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "app/project_overview.h"
#include "app/project_session.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "model/design_database.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "triangulation/session.h"
#include "support/test_support.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using model::TriangulationId;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;
namespace payload = commands::payload;
using tk::Key;

// Holds an App with an empty project and draws its modal dialogs in a headless window. What the
// dialogs push is collected and not run, so a test sees the payload itself, and any change in the
// App comes from the dialog or from the test.
struct SurfaceDialogHost {
    // The helpers below dereference the active document, so a project must be installed before any
    // of them is used.
    SurfaceDialogHost() { install_opened_project(app, model::ProjectDocument{}); }

    // Members are built in the order they are declared, so this one is in place before the App is
    // constructed and outlives it.
    vantric::testing::TempHome home;
    App app;
    std::vector<Command> commands;
    UiHarness ui{{1280.0f, 900.0f}};

    UiHarness::Builder build() {
        return [this](tk::Region& root) {
            // Every frame reads the App again, so a test can write to a dialog's state and see the
            // result after the next settle.
            const auto overview = project_overview_snapshot(app);
            show_modal_dialogs(root, app, *overview, commands);
        };
    }
    void settle() {
        ui.settle(build());
        // Drops whatever was pushed while settling. Commands must therefore be checked right after
        // the click or key that caused them, because another settle would erase them.
        commands.clear();
    }
    bool click(std::string_view caption) { return ui.click_text(caption, build()); }
    // The text drawn last (an open list over the combo box that shows the same name).
    bool click_topmost(std::string_view caption) {
        // Among equal texts the one in the highest draw list wins, and on a tie the later run,
        // since the comparison is >=. In a list that opened over its combo box this is the row and
        // not the box.
        std::optional<vantric::testing::TextRun> top;
        for (const auto& run : ui.texts())
            if (run.text == caption && (!top || run.draw_list >= top->draw_list)) top = run;
        if (!top) return false;
        ui.click(top->rect, build());
        return true;
    }
    void press(Key key) { ui.press_key(key, build()); }
    bool shows(std::string_view text) const { return ui.has_text(text); }
    // Runs the command at once and leaves the collected ones alone. A failing ASSERT returns from
    // this helper and not from the test that called it.
    void open(K kind) { ASSERT_TRUE(commands::execute_command(app, Command(kind, payload::None{}))); }
    // The close cross: 15 points in from the window's top right corner.
    bool click_cross(std::string_view title) {
        const auto box = ui.drawn_box(title);
        if (!box) return false;
        ui.click(tk::Vec2{box->right() - 15.0f, box->top() + 15.0f}, build());
        return true;
    }

    // Needs an active project, so it cannot be used once a test has cleared the session.
    model::DesignDatabase& design() { return active_document(app)->design; }
    model::LayerId add_layer(std::string name) {
        // The id comes from the database's own allocator, so layers added one after the other
        // never share one.
        auto id = model::allocate_layer_id(design());
        EXPECT_TRUE(id);
        model::Layer layer;
        layer.id = *id;
        layer.name = std::move(name);
        design().layers.push_back(layer);
        return *id;
    }
    // Whether the line is closed decides how the dialogs name it: closed ones count as polylines,
    // open ones as strings.
    model::ObjectId add_polyline(model::LayerId layer, std::vector<model::Vec3> points, bool closed) {
        auto id = model::allocate_object_id(design());
        EXPECT_TRUE(id);
        model::DesignPolyline line;
        line.id = *id;
        line.layer = layer;
        for (const auto& p : points) line.verts.push_back({p, 0.0});
        line.closed = closed;
        model::upsert_design_object(design(), model::DesignObject(std::move(line)));
        return *id;
    }
    // Makes a square of two triangles that rises along Y, from z_low at y = 0 to z_high at y = 10.
    // Its height range is thus exactly the two arguments, which the slice dialog is expected to
    // read back.
    TriangulationId add_surface(std::string name, double z_low = 0.0, double z_high = 10.0) {
        auto build = triangulation::build_result_triangulation(
            std::move(name), {{0, 0, z_low}, {10, 0, z_low}, {10, 10, z_high}, {0, 10, z_high}}, {{0, 1, 2}, {0, 2, 3}},
            triangulation::SurfaceType::Surface);
        EXPECT_TRUE(build);
        model::triangulation::LoadedTriangulation surface = triangulation::loaded_triangulation_from_build(
            TriangulationId{app.datasets.next_ids.triangulation++}, build->name, std::move(*build));
        app.datasets.triangulations.push_back(std::move(surface));
        // Returns the id and not a reference, because adding another surface may move the elements
        // of the vector.
        return app.datasets.triangulations.back().id;
    }
    template <typename P>
    const P& only(K kind) const {
        // A wrong count is reported but does not stop the test, so at(0) is used below: on an
        // empty list it throws instead of reading past the end. The returned reference points into
        // the command list and ends with the next settle or clear.
        EXPECT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands.at(0).kind(), kind);
        return commands.at(0).get<P>();
    }
};

// --- Create Triangulation ---

TEST(CreateTriangulationDialog, OpensEmptyCollectsAndSendsTheTrimmedName) {
    SurfaceDialogHost h;
    const auto layer = h.add_layer("Pads");
    // Two closed lines and one open one, which the summary counts separately as 2 polylines and 1
    // string.
    const auto a = h.add_polyline(layer, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}, true);
    const auto b = h.add_polyline(layer, {{10, 0, 0}, {15, 0, 0}, {15, 5, 0}}, true);
    const auto c = h.add_polyline(layer, {{0, 10, 0}, {5, 10, 0}}, false);
    h.app.dialogs.create_triangulation.surface_type = 1;  // left from an earlier use: the close resets it
    h.open(K::OpenCreateTriangulationDialog);
    h.settle();
    EXPECT_TRUE(h.shows("Create Triangulation"));
    EXPECT_TRUE(h.shows("No objects selected yet."));
    EXPECT_EQ(h.app.dialogs.create_triangulation.output_name, "Surface");
    EXPECT_TRUE(h.shows("Solid \xE2\x80\x93 fully closed"));
    // Nothing collected: "Triangulate" and Enter push nothing.
    h.click("Triangulate");
    // Enter has to obey the same condition as the button; otherwise a request without objects
    // could be sent from the keyboard.
    h.press(Key::Enter);
    EXPECT_TRUE(h.commands.empty());

    // Written directly, in place of picking the objects in the viewport.
    h.app.dialogs.create_triangulation.objects = {a, b, c};
    h.settle();
    EXPECT_TRUE(h.shows("2 polylines, 1 string selected")) << h.ui.all_text();
    // Hovering the summary highlights the collected objects; leaving it clears them in the same frame.
    h.ui.move_pointer(h.ui.find_text("2 polylines, 1 string selected")->center());
    h.ui.frame(h.build());
    // All three objects light up, the open line included.
    EXPECT_EQ(h.app.items.highlighted_items.size(), 3u);
    h.ui.move_pointer({5, 5});
    // A single frame is drawn on purpose. Settling here would hide a highlight that is cleared too
    // late.
    h.ui.frame(h.build());
    EXPECT_TRUE(h.app.items.highlighted_items.empty());

    h.app.dialogs.create_triangulation.output_name = "  ";
    h.settle();
    h.click("Triangulate");
    EXPECT_TRUE(h.commands.empty()) << "a blank name keeps the button disabled";
    h.app.dialogs.create_triangulation.output_name = "  Pad  ";
    // Gives the dialog a selection to clear, which the last check of this test looks for.
    h.app.items.selection.insert(model::ItemKey{model::EntityKind::DesignObject, a.value});
    h.settle();
    h.click("Triangulate");
    const auto& p = h.only<payload::TriangulationRequest>(K::CreateTriangulation);
    EXPECT_EQ(p.name, "Pad");
    EXPECT_EQ(p.objects, (std::vector<model::ObjectId>{a, b, c}));
    // The payload keeps type 1 although the dialog's own field is back at 0 below, so the request
    // has to be filled before the state is reset.
    EXPECT_EQ(p.surface_type, 1);
    const auto& d = h.app.dialogs.create_triangulation;
    // The dialog closes itself when it sends the command; nothing in this host has run it.
    EXPECT_FALSE(d.open);
    EXPECT_TRUE(d.objects.empty());
    EXPECT_EQ(d.surface_type, 0);
    EXPECT_TRUE(h.app.items.selection.empty());
}

TEST(CreateTriangulationDialog, SummaryCountsWhatIsStillThere) {
    SurfaceDialogHost h;
    const auto layer = h.add_layer("L");
    const auto open_line = h.add_polyline(layer, {{0, 0, 0}, {1, 0, 0}}, false);
    struct Case {
        std::vector<model::ObjectId> objects;
        const char* text;
    };
    // A repeated object counts each time. Ids that no longer exist are left out, so 998 beside an
    // open line gives "1 string selected". If none of them exists, the plain number of ids is
    // shown instead.
    for (const Case& c : {Case{{open_line}, "1 string selected"},
                          Case{{open_line, open_line}, "2 strings selected"},
                          Case{{model::ObjectId{999}}, "1 objects selected"},
                          Case{{model::ObjectId{998}, open_line}, "1 string selected"}})
        EXPECT_EQ(collected_objects_summary(h.app, c.objects), c.text);
}

TEST(CreateTriangulationDialog, ClearCancelEscapeAndTheCrossEachResetTheDialog) {
    const char* ways[] = {"Clear", "Cancel", "Escape", "cross"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        // A new host for each way, since three of the four close the dialog.
        SurfaceDialogHost h;
        const auto layer = h.add_layer("L");
        const auto a = h.add_polyline(layer, {{0, 0, 0}, {1, 0, 0}}, false);
        h.open(K::OpenCreateTriangulationDialog);
        h.app.dialogs.create_triangulation.objects = {a};
        h.app.dialogs.create_triangulation.surface_type = 1;
        // Selecting the collected object as well shows that each way out also empties the viewport
        // selection.
        h.app.items.selection.insert(model::ItemKey{model::EntityKind::DesignObject, a.value});
        h.settle();
        if (std::string_view(way) == "Escape") h.press(Key::Escape);
        else if (std::string_view(way) == "cross") ASSERT_TRUE(h.click_cross("Create Triangulation"));
        else ASSERT_TRUE(h.click(way));
        const auto& d = h.app.dialogs.create_triangulation;
        EXPECT_TRUE(d.objects.empty());
        EXPECT_TRUE(h.app.items.selection.empty());
        EXPECT_TRUE(h.commands.empty());
        // "Clear" empties the collection but leaves the dialog open with its surface type. The
        // other three close it, which sets the type back to 0.
        EXPECT_EQ(d.open, std::string_view(way) == "Clear");
        EXPECT_EQ(d.surface_type, std::string_view(way) == "Clear" ? 1 : 0);
    }
}

// --- Triangulation Failed ---

TEST(TriangulationFailedDialog, OffersTheRetryItsReportAllows) {
    struct Case {
        bool weld_recommended, upper, welded;
        const char* shown;
        const char* action;
        std::optional<K> kind;
    };
    // The first report allows both retries, and welding takes precedence, so the upper surface
    // must not be offered beside it. The second was welded already and must pass that on. The
    // third allows no retry: it shows the message and a button that just closes.
    const Case cases[] = {
        {true, true, false, "Recommended: Weld & Retry", "Weld & Retry", K::CreateTriangulationWelded},
        {false, true, true, "Solution: Generate Upper Surface", "Generate Upper Surface", K::GenerateUpperSurface},
        {false, false, false, "Boundary is degenerate", "Close", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SurfaceDialogHost h;
        TriangulationFailureReport report;
        report.message = "Boundary is degenerate";
        report.name = "Pad";
        // No such object exists in the project. The retry repeats the ids from the report without
        // looking them up.
        report.objects = {model::ObjectId{4}};
        report.surface_type = 0;
        report.weld_recommended = c.weld_recommended;
        report.upper_surface_recommended = c.upper;
        report.weld = c.welded;
        h.app.dialogs.triangulation_failure = report;
        h.settle();
        EXPECT_TRUE(h.shows("Triangulation Failed"));
        EXPECT_TRUE(h.shows(c.shown)) << h.ui.all_text();
        if (c.weld_recommended) {
            EXPECT_FALSE(h.shows("Generate Upper Surface"));
        }
        ASSERT_TRUE(h.click(c.action));
        // The report is gone as soon as its button is clicked, before the retry has run.
        EXPECT_FALSE(h.app.dialogs.triangulation_failure);
        if (!c.kind) {
            EXPECT_TRUE(h.commands.empty());
            continue;
        }
        const auto& p = h.only<payload::TriangulationRequest>(*c.kind);
        EXPECT_EQ(p.name, "Pad");
        EXPECT_EQ(p.objects, report.objects);
        EXPECT_EQ(p.weld, c.welded);
    }
    // Enter closes the plain case, and the cross removes any report.
    SurfaceDialogHost h;
    h.app.dialogs.triangulation_failure = TriangulationFailureReport{};
    h.settle();
    h.press(Key::Enter);
    EXPECT_FALSE(h.app.dialogs.triangulation_failure);
    h.app.dialogs.triangulation_failure = TriangulationFailureReport{};
    h.app.dialogs.triangulation_failure->weld_recommended = 1;
    h.settle();
    // The report recommends a retry here, so this shows that closing by the cross is not taken as
    // accepting it.
    ASSERT_TRUE(h.click_cross("Triangulation Failed"));
    EXPECT_FALSE(h.app.dialogs.triangulation_failure);
    EXPECT_TRUE(h.commands.empty());
}

// --- Generate Terrain TIN ---

model::point_cloud::LoadedPointCloud cloud(std::uint64_t id, std::string name, std::size_t points) {
    model::point_cloud::LoadedPointCloud c;
    c.id = model::PointCloudId{id};
    c.name = std::move(name);
    std::vector<model::point_cloud::PointXyz> xyz;
    // Lays the points out on a grid 100 wide: point 250 lies at (50, 2, 0). The integer division
    // is intended, as it gives the row.
    for (std::size_t i = 0; i < points; ++i) xyz.push_back({double(i % 100), double(i / 100), 0.0});
    c.points = std::make_shared<const std::vector<model::point_cloud::PointXyz>>(std::move(xyz));
    return c;
}

TEST(TerrainTinDialog, TargetAndMemoryEstimate) {
    App app;
    auto& d = app.dialogs.terrain_tin;
    struct Case {
        bool by_percentage;
        double percentage;
        std::uint32_t count;
        std::uint64_t n, target;
    };
    // The target is never below 3, the corners of one triangle, nor above the number of points. A
    // percentage is not cut down to whole points: 0.35 of 1000 is 3.5 and gives 4. 0.05 percent is
    // 0.5 and is raised to 3, 150 percent of 10 stays 10, and a fixed count of 2 becomes 3.
    for (const Case& c : {Case{true, 1.0, 0, 3, 3}, Case{true, 1.0, 0, 1'000'000, 10'000}, Case{true, 0.001, 0, 1000, 3},
                          Case{true, 0.05, 0, 1000, 3}, Case{true, 0.15, 0, 1000, 3}, Case{true, 0.25, 0, 1000, 3},
                          Case{true, 0.35, 0, 1000, 4}, Case{true, 150.0, 0, 10, 10}, Case{false, 0, 50, 10, 10},
                          Case{false, 0, 5, 10, 5}, Case{false, 0, 2, 10, 3}}) {
        d.budget_by_percentage = c.by_percentage;
        d.percentage = c.percentage;
        d.vertex_count = c.count;
        EXPECT_EQ(terrain_tin_dialog_target(app, c.n), c.target) << c.percentage << " " << c.count << " of " << c.n;
    }
    d.adaptive = true;
    d.candidate_detail = 2;
    // An adaptive build counts 340 bytes for each vertex and detail step plus 48 for each vertex:
    // 680,000 + 48,000 = 728,000.
    EXPECT_EQ(terrain_tin_memory_estimate(app, 1000), 1000u * 2 * 340 + 1000u * 48);
    d.candidate_detail = 0;  // counts as 1
    EXPECT_EQ(terrain_tin_memory_estimate(app, 1000), 1000u * 340 + 1000u * 48);
    d.adaptive = false;
    // Without adaptive refinement the detail has no part in the estimate; each vertex counts 148
    // bytes.
    EXPECT_EQ(terrain_tin_memory_estimate(app, 1000), 1000u * 148);
    d.adaptive = true;
    // The product does not fit into 64 bits. Wrapping around could give a small number that passes
    // the memory limit, so the result stops at the largest value.
    EXPECT_EQ(terrain_tin_memory_estimate(app, ~std::uint64_t{0} / 2), ~std::uint64_t{0}) << "saturates";
    // The unit is 1024 cubed: 7,280,000,000 / 1,073,741,824 is about 6.78. Dividing by a thousand
    // million would give 7.3.
    EXPECT_EQ(memory_size_text(7'280'000'000ull), "6.8 GB");
}

TEST(TerrainTinDialog, GeneratesFromALoadedCloudWithinTheSafeLimit) {
    SurfaceDialogHost h;
    h.open(K::OpenTerrainTinDialog);
    h.settle();
    EXPECT_TRUE(h.shows("Generate Terrain TIN"));
    EXPECT_TRUE(h.ui.has_wrapped_text("No point clouds are loaded. Import one via File \xE2\x96\xB8 Import first."));
    h.click("Generate");
    EXPECT_TRUE(h.commands.empty());

    h.app.datasets.point_clouds.push_back(cloud(3, "Scan", 1000));
    // The cloud arrives after the dialog was opened, so the test chooses it by hand. The tests
    // below load theirs first and open afterwards, and there the dialog has its cloud without this
    // step.
    h.app.dialogs.terrain_tin.point_cloud = model::PointCloudId{3};
    h.app.dialogs.terrain_tin.name = "  Ground ";
    h.settle();
    // One percent of 1000 points is 10, which is the budget that the dialog opens with.
    EXPECT_TRUE(h.ui.has_wrapped_text("Up to 10 of 1000 points will become surface vertices (1.000%)."))
        << h.ui.all_text();
    EXPECT_FALSE(h.shows("Estimated peak memory"));

    auto& d = h.app.dialogs.terrain_tin;
    d.budget_by_percentage = true;
    d.percentage = 1.0;
    // The numbers differ from one another, so two fields swapped on their way into the payload
    // would be noticed.
    d.max_edge = 25.0;
    d.fill_holes = 4.0;
    d.candidate_detail = 3;
    d.adaptive = false;
    h.settle();
    h.click("Generate");
    const auto& p = h.only<payload::PointCloudTin>(K::CreatePointCloudTin);
    EXPECT_EQ(p.id, model::PointCloudId{3});
    EXPECT_EQ(p.settings.name, "Ground");
    EXPECT_TRUE(p.settings.budget_by_percentage);
    EXPECT_EQ(p.settings.percentage, 1.0);
    EXPECT_EQ(p.settings.max_edge_length, 25.0);
    EXPECT_EQ(p.settings.fill_holes, 4.0);
    // The detail is passed on as set, although this request is not adaptive.
    EXPECT_EQ(p.settings.candidate_detail, 3u);
    EXPECT_FALSE(p.settings.adaptive);
    EXPECT_FALSE(h.app.dialogs.terrain_tin.open);
}

// In the program's default window the rows scroll and Generate and Cancel stay inside the window.
TEST(TerrainTinDialog, FitsTheDefaultWindowWithItsButtonsInView) {
    SurfaceDialogHost h;
    // Set before the dialog opens, so that its first layout is made for the small window already.
    h.ui.set_screen_size({900.0f, 500.0f});
    h.app.datasets.point_clouds.push_back(cloud(3, "Scan", 1000));
    h.open(K::OpenTerrainTinDialog);
    h.settle();
    const auto window = h.ui.drawn_box("Generate Terrain TIN");
    ASSERT_TRUE(window);
    EXPECT_GE(window->top(), 0.0f);
    EXPECT_LE(window->bottom(), 500.0f);
    for (const char* caption : {"Generate", "Cancel"}) {
        const auto button = h.ui.find_text(caption);
        ASSERT_TRUE(button) << caption;
        EXPECT_LE(button->bottom(), window->bottom()) << caption;
    }
    // Enter must work without scrolling to the end of the rows first.
    h.press(Key::Enter);
    EXPECT_EQ(h.commands.size(), 1u);
}

// Whether a filled box holds the run `margin_x` in from its left edge. The boxes of one fill colour come as
// one: the note boxes above share the estimate box's fill and its left edge.
bool framed_at(const UiHarness& ui, const tk::Rect& text, float margin_x) {
    // The tolerance allows for rounding and borders: for text starting at 100 and a margin of 6,
    // the box may begin between 92.5 and 95.5. On the other three sides it just has to enclose the
    // text.
    for (const auto& [colour, box] : ui.colour_boxes())
        if (std::abs(text.left() - box.left() - margin_x) <= 1.5f && box.top() < text.top() &&
            box.bottom() > text.bottom() && box.right() > text.right())
            return true;
    return false;
}

// From 6 GiB the estimate shows in the warning colour, from 48 GiB with the blocking advice in the error
// colour, which also disables Generate; each in a framed box 6 points inside its left edge.
TEST(TerrainTinDialog, TheMemoryEstimateWarnsAndFromTheSafeLimitBlocks) {
    SurfaceDialogHost h;
    h.app.datasets.point_clouds.push_back(cloud(3, "Scan", 10));
    h.open(K::OpenTerrainTinDialog);
    auto& d = h.app.dialogs.terrain_tin;
    d.budget_by_percentage = false;
    // The dialog takes the cloud's size from the frame's overview: one of many points, without the points.
    std::uint64_t claimed = 0;
    // Replaces the host's own builder for this test. The host's settle and press would draw with
    // the true count of 10 points, so the window is driven directly here. The claimed number is
    // captured by reference and read in each frame.
    const UiHarness::Builder build = [&](tk::Region& root) {
        // Copied out of the snapshot, because the point counts are changed before the dialogs see
        // them.
        ProjectOverview overview = *project_overview_snapshot(h.app);
        for (auto& p : overview.point_clouds) p.point_count = claimed;
        show_modal_dialogs(root, h.app, overview, h.commands);
    };
    const auto& visuals = h.ui.context().style().visuals;
    struct Case {
        std::uint64_t points;
        bool adaptive;
        std::uint32_t detail;
        const char* text;  // none: no box
        bool blocks;
    };
    // With detail 2 a vertex costs 728 bytes: 8 million make about 5.4 GiB and stay silent, 10
    // million make 6.8 and warn. With detail 8 it costs 2768 bytes, so 20 million make 51.6 and
    // block. The same 20 million without adaptive refinement cost 148 bytes each, about 2.8 GiB,
    // and it takes 50 million to reach 6.9.
    const Case cases[] = {
        {8'000'000, true, 2, nullptr, false},
        {10'000'000, true, 2,
         "Estimated peak memory ~6.8 GB. Reduce the budget or candidate detail if your machine has less RAM.", false},
        {20'000'000, true, 8,
         "Estimated peak memory ~51.6 GB. This exceeds a safe limit; reduce the budget or candidate detail to continue.",
         true},
        {20'000'000, false, 8, nullptr, false},
        {50'000'000, false, 2,
         "Estimated peak memory ~6.9 GB. Reduce the budget or candidate detail if your machine has less RAM.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // Enter closes the dialog in each case that generates, so it is opened again. Setting the
        // flag directly keeps the settings under the test's control.
        d.open = true;
        claimed = c.points;
        // The budget equals the number of points, so the target is the full number and the
        // estimate follows from it alone.
        d.vertex_count = static_cast<std::uint32_t>(c.points);
        d.adaptive = c.adaptive;
        d.candidate_detail = c.detail;
        h.ui.settle(build);
        // The window is settled without the host's helper, so the command of the case before has
        // to be removed here.
        h.commands.clear();
        std::optional<vantric::testing::TextRun> first_line;
        for (const auto& run : h.ui.texts())
            if (run.text.starts_with("Estimated peak memory")) first_line = run;
        ASSERT_EQ(first_line.has_value(), c.text != nullptr) << h.ui.all_text();
        if (c.text) {
            EXPECT_TRUE(h.ui.has_wrapped_text(c.text)) << h.ui.all_text();
            // The same box serves both levels, so the text colour is what tells a warning from a
            // refusal.
            EXPECT_EQ(first_line->color, c.blocks ? visuals.error_fg_color : visuals.warn_fg_color);
            EXPECT_TRUE(framed_at(h.ui, first_line->rect, 6.0f)) << "framed 6 points in";
        }
        h.ui.press_key(Key::Enter, build);
        EXPECT_EQ(h.commands.size(), c.blocks ? 0u : 1u) << "Generate follows the safe limit";
    }
}

// --- the editing dialogs ---

TEST(SliceByZDialog, OpensOnTheActiveSurfaceAndNamesTheResultOneWay) {
    SurfaceDialogHost h;
    h.open(K::OpenSliceByZDialog);
    h.settle();
    EXPECT_TRUE(h.shows("Slice Triangulation by Z Range"));
    EXPECT_TRUE(h.shows("Select\xE2\x80\xA6"));
    // Without a surface there are no heights to read, so the limits are fixed defaults.
    EXPECT_EQ(h.app.dialogs.slice_by_z.z_min, 0.0);
    EXPECT_EQ(h.app.dialogs.slice_by_z.z_max, 100.0);
    h.press(Key::Escape);
    EXPECT_FALSE(h.app.dialogs.slice_by_z.open);

    const auto pit = h.add_surface("pit_v2.dxf", 212.5, 318.0);
    // Read when the dialog opens, so it has to be set before the command runs.
    h.app.datasets.current_triangulation = pit;
    h.open(K::OpenSliceByZDialog);
    h.settle();
    const auto& d = h.app.dialogs.slice_by_z;
    EXPECT_EQ(d.z_min, 212.5);
    EXPECT_EQ(d.z_max, 318.0);
    EXPECT_EQ(d.output_name, "pit_v2 Sliced");
    // Choosing from the list names the result by the same rule, without the source's extension.
    const auto other = h.add_surface("ramp.obj");
    h.settle();
    // The closed combo box shows the current surface, so clicking that name opens the list, and
    // the next click chooses from it.
    ASSERT_TRUE(h.click("pit_v2.dxf"));
    h.settle();
    ASSERT_TRUE(h.click("ramp.obj")) << h.ui.all_text();
    h.settle();
    EXPECT_EQ(d.surface, other);
    EXPECT_EQ(d.output_name, "ramp Sliced");
    // Equal limits keep "Slice" disabled.
    h.app.dialogs.slice_by_z.z_max = h.app.dialogs.slice_by_z.z_min;
    h.settle();
    h.click("Slice");
    EXPECT_TRUE(h.commands.empty());
    h.app.dialogs.slice_by_z.z_max = 300.0;
    h.settle();
    h.press(Key::Enter);
    const auto& p = h.only<payload::SliceByZ>(K::SliceTriangulationByZ);
    EXPECT_EQ(p.output_name, "ramp Sliced");
    EXPECT_EQ(p.surface, other);
    // Still the lower limit of the first surface. The second one spans 0 to 10, so choosing
    // another surface changes the name but not the limits.
    EXPECT_EQ(p.z_min, 212.5);
    EXPECT_EQ(p.z_max, 300.0);
    EXPECT_TRUE(h.app.dialogs.slice_by_z.open) << "the dispatcher closes it once the start accepts";
}

TEST(TrimAndMergeDialogs, PartnersExcludeEachOtherInListsAndPicks) {
    SurfaceDialogHost h;
    const auto topo = h.add_surface("Topo");
    const auto design = h.add_surface("Design.dxf");
    h.app.datasets.current_triangulation = topo;
    h.open(K::OpenTrimToTopologyDialog);
    h.settle();
    auto& d = h.app.dialogs.trim_to_topology;
    // The active surface fills the topology input. The surface to trim stays empty, which leaves a
    // single "Select…" to click.
    EXPECT_EQ(d.reference_topology, topo);
    // The "Surface to Trim" list leaves the topology out.
    ASSERT_TRUE(h.click("Select\xE2\x80\xA6"));
    h.settle();
    EXPECT_TRUE(h.shows("Design.dxf"));
    std::size_t topo_rows = 0;
    // Counted while the list is open: if the topology were offered there too, its name would be
    // drawn twice.
    for (const auto& run : h.ui.texts()) topo_rows += run.text == "Topo";
    EXPECT_EQ(topo_rows, 1u) << "only the Topology combo shows it";
    ASSERT_TRUE(h.click("Design.dxf"));
    h.settle();
    EXPECT_EQ(d.surface_to_trim, design);
    EXPECT_EQ(d.output_name, "Design Trimmed");
    // A viewport pick of the topology for the other input empties the first.
    h.app.dialogs.surface_pick = static_cast<std::uint8_t>(commands::dialogs::SurfacePickTarget::TrimTarget);
    h.settle();
    EXPECT_TRUE(h.shows("Pick from View"));
    EXPECT_FALSE(h.shows("Trim to Topology"));
    // The topology is now picked as the surface to trim. A surface cannot be trimmed against
    // itself, so the newer choice stays and the topology input is emptied.
    commands::dialogs::apply_surface_pick(h.app, topo, "Topo");
    EXPECT_EQ(d.surface_to_trim, topo);
    EXPECT_FALSE(d.reference_topology);
    EXPECT_FALSE(h.app.dialogs.surface_pick);
    // Filled again by hand, with the two surfaces in swapped roles, so that the dialog can be
    // committed.
    d.reference_topology = design;
    h.settle();
    h.click("Trim above");
    h.settle();
    EXPECT_TRUE(h.ui.has_wrapped_text("Keeps the surface at or above the topology within its XY coverage."));
    h.click("Trim");
    const auto& p = h.only<payload::TrimToTopology>(K::TrimToTopology);
    EXPECT_EQ(p.surface, topo);
    EXPECT_EQ(p.reference, design);
    EXPECT_TRUE(p.side);

    // Merge: a topology equal to the chosen solid clears the solid.
    h.open(K::OpenMergeShellDialog);
    auto& m = h.app.dialogs.merge_shell;
    // Starts from an empty topology and a chosen solid, whatever opening the dialog filled in, so
    // that the next click finds the topology's combo box.
    m.topology.reset();
    m.solid = design;
    h.settle();
    ASSERT_TRUE(h.click("Select\xE2\x80\xA6"));
    h.settle();
    // The name is on screen twice, in the solid's combo box and in the open list, so the row on
    // top has to be clicked.
    ASSERT_TRUE(h.click_topmost("Design.dxf"));
    h.settle();
    EXPECT_EQ(m.topology, design);
    // The same rule as for trimming: the later choice wins and the other input gives way.
    EXPECT_FALSE(m.solid);
    EXPECT_EQ(m.output_name, "Design With Shell");
}

TEST(ClipDialog, NeedsABoundaryFollowsItsResultChoiceAndDropsADeletedBoundary) {
    SurfaceDialogHost h;
    const auto layer = h.add_layer("Limits");
    const auto ring = h.add_polyline(layer, {{2, 2, 0}, {6, 2, 0}, {6, 6, 0}}, true);
    const auto surface = h.add_surface("Ground");
    h.app.datasets.current_triangulation = surface;
    h.open(K::OpenClipSurfaceDialog);
    h.settle();
    EXPECT_TRUE(h.ui.has_wrapped_text("Keeps only the surface within the polyline boundary."));
    EXPECT_EQ(h.app.dialogs.clip_surface.output_name, "Ground Clipped");
    // The surface is set already, so the missing boundary is what keeps "Clip" disabled.
    EXPECT_TRUE(h.shows("None picked")) << "the boundary row says nothing is picked yet";
    h.click("Clip");
    EXPECT_TRUE(h.commands.empty()) << "no boundary yet";
    // "Pick" of the boundary row goes through its command.
    const auto picks = h.ui.texts();
    std::vector<tk::Rect> pick_buttons;
    for (const auto& run : picks)
        if (run.text == "Pick") pick_buttons.push_back(run.rect);
    ASSERT_EQ(pick_buttons.size(), 2u);
    // The texts come in drawing order and the surface row comes first, so the second button
    // belongs to the boundary.
    h.ui.click(pick_buttons[1], h.build());
    ASSERT_EQ(h.commands.size(), 1u);
    EXPECT_EQ(h.commands[0].kind(), K::PickClipBoundary);
    h.commands.clear();

    // Set directly, in place of a finished viewport pick. The label is kept beside the id, so both
    // have to be cleared together later.
    h.app.dialogs.picked_boundary = ring;
    h.app.dialogs.boundary_label = "Polyline on 'Limits'";
    h.settle();
    EXPECT_TRUE(h.shows("Polyline on 'Limits'"));
    EXPECT_FALSE(h.shows("None picked"));
    h.click("Keep outside");
    h.settle();
    EXPECT_TRUE(h.ui.has_wrapped_text("Removes the surface within the polyline boundary and keeps the rest."));
    h.click("Clip");
    const auto& p = h.only<payload::ClipSurface>(K::ClipSurfaceByPolyline);
    EXPECT_EQ(p.surface, surface);
    EXPECT_EQ(p.boundary, ring);
    EXPECT_FALSE(p.keep_inside);
    // The payload reference above ends here and must not be used afterwards.
    h.commands.clear();

    // Deletes the boundary behind the dialog's back. Drawing the dialog has to notice the stale id
    // and drop it with its label, or the next clip would name a polyline that is gone.
    model::remove_design_object(h.design(), ring);
    h.settle();
    EXPECT_FALSE(h.app.dialogs.picked_boundary);
    EXPECT_TRUE(h.app.dialogs.boundary_label.empty());
    h.settle();
    EXPECT_TRUE(h.shows("None picked")) << "a deleted boundary is no longer picked";
}

TEST(ClipDialog, CancellingThePicksPutsBackTheHighlightsAndClosingDropsTheHover) {
    SurfaceDialogHost h;
    const auto layer = h.add_layer("Limits");
    const auto ring = h.add_polyline(layer, {{2, 2, 0}, {6, 2, 0}, {6, 6, 0}}, true);
    const auto other = h.add_polyline(layer, {{8, 2, 0}, {9, 2, 0}, {9, 6, 0}}, true);
    h.open(K::OpenClipSurfaceDialog);
    // Sets up a second pick on top of a finished one: the ring is the boundary so far, and the
    // other polyline is the one under the pointer.
    h.app.dialogs.picked_boundary = ring;
    h.app.dialogs.closed_polyline_pick = true;
    h.app.tools.hovered_polyline = other;  // the polyline under the pointer during the pick
    h.settle();
    ASSERT_TRUE(h.shows("Click a closed polyline in the viewport.")) << h.ui.all_text();
    // Ends the pick and keeps the dialog with its earlier boundary. The "Cancel" further down
    // closes the dialog itself.
    ASSERT_TRUE(h.click("Cancel Pick"));
    EXPECT_FALSE(h.app.dialogs.closed_polyline_pick);
    EXPECT_EQ(h.app.tools.hovered_polyline, ring) << "the picked boundary is highlighted again";
    h.settle();
    ASSERT_TRUE(h.click("Cancel"));
    EXPECT_FALSE(h.app.dialogs.clip_surface.open);
    // The highlight belongs to the dialog, so it must not stay in the viewport once the dialog is
    // closed.
    EXPECT_FALSE(h.app.tools.hovered_polyline);

    // The surface pick's prompt: "Cancel Pick" ends the pick and its highlight.
    h.open(K::OpenClipSurfaceDialog);
    h.app.dialogs.surface_pick = static_cast<std::uint8_t>(commands::dialogs::SurfacePickTarget::ClipSurface);
    // Stands for the surface lit up under the pointer, which cancelling the pick has to clear
    // along with the pick.
    h.app.items.highlighted_items = {model::ItemKey{model::EntityKind::Triangulation, 1}};
    h.settle();
    ASSERT_TRUE(h.click("Cancel Pick"));
    EXPECT_FALSE(h.app.dialogs.surface_pick);
    EXPECT_TRUE(h.app.items.highlighted_items.empty());
}

// --- Generate Contour Lines ---

TEST(ContourDialog, NamesItsLayerRefusesDuplicatesAndSendsTheRangeOnlyWhenLimited) {
    SurfaceDialogHost h;
    const auto pit = h.add_surface("pit_v2.dxf");
    h.add_layer("Benches");
    h.open(K::OpenContoursDialog);
    h.settle();
    auto& d = h.app.dialogs.contours;
    EXPECT_TRUE(h.shows("Generate Contour Lines"));
    EXPECT_TRUE(h.shows("New layer"));
    // The surface exists but is not the active one, so nothing is chosen and the name falls back
    // to a general word.
    EXPECT_EQ(d.new_layer_name, "Surface Contours");
    h.click("Generate");
    EXPECT_TRUE(h.commands.empty()) << "no surface";

    h.app.datasets.current_triangulation = pit;
    // Opened again so that the dialog takes up the active surface, from which it also derives the
    // new name without the extension.
    h.open(K::OpenContoursDialog);
    h.settle();
    EXPECT_EQ(d.new_layer_name, "pit_v2 Contours");
    struct Case {
        const char* name;
        double minor, major;
        bool limit;
        double z_min, z_max;
        bool enabled;
    };
    // Names are compared after trimming but with their case, so " Benches " is a duplicate and
    // "benches" is not. The minor interval may equal the major one, as in 2 and 2, but not exceed
    // it, as in 5 and 2. A height limit needs a real range: 5 to 5 is refused, 1 to 9 is taken. A
    // blank name is refused without the duplicate message.
    for (const Case& c : {Case{"Benches", 2, 10, false, 0, 0, false}, Case{" Benches ", 2, 10, false, 0, 0, false},
                          Case{"benches", 2, 2, false, 0, 0, true}, Case{"Lines", 5, 2, false, 0, 0, false},
                          Case{"Lines", 2, 10, true, 5, 5, false}, Case{"Lines", 2, 10, true, 1, 9, true},
                          Case{"  ", 2, 10, false, 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        d.new_layer_name = c.name;
        d.minor_interval = c.minor;
        d.major_interval = c.major;
        d.limit_z = c.limit;
        d.z_min = c.z_min;
        d.z_max = c.z_max;
        h.settle();
        EXPECT_EQ(h.ui.has_wrapped_text("That layer already exists; select it above or choose another name."),
                  std::string_view(c.name).find("Benches") != std::string_view::npos);
        h.click("Generate");
        // Must stop the test on a mismatch, since the command is read by index below. The dialog
        // stays open after generating, so the next case continues in the same one.
        ASSERT_EQ(h.commands.size(), c.enabled ? 1u : 0u);
        if (!c.enabled) continue;
        const auto& s = h.commands[0].get<payload::Contours>().settings;
        EXPECT_EQ(s.surface, pit);
        EXPECT_EQ(s.new_layer_name, c.name);
        EXPECT_FALSE(s.existing_layer);
        // The heights are sent as an optional that is empty unless the limit is switched on, so
        // unused numbers in the fields have no effect.
        EXPECT_EQ(s.z_range.has_value(), c.limit);
        EXPECT_EQ(s.major_color, (std::array<float, 4>{1.0f, 0.5f, 0.0f, 1.0f}));
        EXPECT_EQ(s.minor_color, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));
    }
    // Without an active project nothing can be generated; intervals carry over to the next opening.
    h.app.session.projects.clear();
    // The index would otherwise still name a project that no longer exists.
    h.app.session.active_project.reset();
    // The last case left a blank name. With a valid name and no height limit, the missing project
    // is the one reason left for refusing.
    d.new_layer_name = "Lines";
    d.limit_z = false;
    h.settle();
    h.click("Generate");
    EXPECT_TRUE(h.commands.empty());
    EXPECT_EQ(d.minor_interval, 2.0);
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
