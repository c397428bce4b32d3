/*
 * Drives the block model and ore triangulation dialogs headless, from the command that opens each
 * one to the command its Create button pushes. Small helpers build drill-hole and block-model data
 * for an App, a host struct draws the dialogs over it, and the tests click, press keys and read
 * back the drawn text. Commands pushed by the interface collect in the host's list and take effect
 * once a test hands them to the dispatcher, so a dialog stays open after Create until then.
 * Settling the host empties that list, so an input must come after it for its command to be seen.
 * One test follows its command through the worker job and compares the grades with a direct
 * estimator call and with R's gstat.
 */
#include "app/ui/dialogs/kriging_dialog.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/commands/dispatch.h"
#include "app/project_overview.h"
#include "app/project_session.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "job_waiting.h"
#include "model/block_model/kriging.h"
#include "support/test_support.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

using commands::Command;
using K = commands::CommandKind;
using vantric::testing::UiHarness;
namespace tk = vantric::ui::toolkit;
namespace dh = model::drill_hole;
namespace bm = model::block_model;
using namespace std::chrono_literals;

// The dialog host over one App, recording what the interface pushed.
struct BlockModelHost {
    App app;
    ProjectOverview overview;
    // Filled by the interface while a frame is built; nothing in the host executes it.
    std::vector<Command> commands;
    UiHarness ui{tk::Vec2{1280.0f, 1000.0f}};

    // The dialogs are opened by commands that need an open project.
    BlockModelHost() { install_opened_project(app, model::ProjectDocument{}); }

    // The returned builder captures this host by pointer and refers to its app and command list,
    // so it must not outlive the host.
    UiHarness::Builder build() {
        return [this](tk::Region& root) { show_modal_dialogs(root, app, overview, commands); };
    }
    void settle() {
        // A dialog may need more than one frame to reach its final layout, so several are drawn
        // without input before positions or texts are read.
        for (int i = 0; i < 4; ++i) ui.frame(build());
        // Drops whatever the earlier frames and clicks pushed, so that the next check sees the
        // commands of the next input alone.
        commands.clear();
    }
    // Bypasses the interface: the command goes straight to the dispatcher and does not pass
    // through the recorded list.
    void run(Command command) {
        std::vector<Command> frame;
        frame.push_back(std::move(command));
        drain_commands(app, std::move(frame));
    }
    // The tooltip shown while the pointer rests on the help marker right of a row's caption.
    std::string help_of(std::string_view caption) {
        const auto box = ui.find_text(caption);
        if (!box) return "(no caption " + std::string(caption) + ")";
        // Away from every marker first, so that no earlier tooltip is showing.
        ui.move_pointer({1.0f, 1.0f});
        // Settles through the harness, which leaves the recorded commands alone, unlike the host's
        // own settle.
        ui.settle(build());
        const std::string before = ui.all_text();
        // The marker's exact place is not known here, so the pointer tries 12 positions, from 6 to
        // 28 points right of the caption in steps of 2, at the caption's mid-height.
        for (float dx = 6.0f; dx < 30.0f; dx += 2.0f) {
            ui.move_pointer({box->right() + dx, box->center().y});
            ui.settle(build());
            const std::string now = ui.all_text();
            // A tooltip shows as text added to the frame: more than 10 bytes beyond the text
            // before it counts, so a change of a few characters is not taken for one.
            if (now.size() > before.size() + 10) return now;
        }
        return "(no tooltip)";
    }
};

// Vertical holes on a grid over 0..250 x 0..100, 0..50 deep, each 5 m interval with Au from a smooth
// field plus noise, Cu in 2..5 and a text field.
dh::DrillHoleCollection assay_holes(std::uint64_t id, std::string name) {
    auto dataset = std::make_shared<dh::DrillHoleDataset>();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(0.0, 0.2);
    for (int hx = 0; hx <= 5; ++hx) {
        for (int hy = 0; hy <= 2; ++hy) {
            dh::DrillHole hole;
            // Off a regular lattice, so that no two samples lie at the same distance from a block centre and the
            // neighbour choice has no ties to break.
            const double x = hx * 50.0 + 3.7 * hy + 0.9 * hx * hx, y = hy * 50.0 + 2.3 * hx + 0.4 * hy * hy;
            hole.dhid = fmt::format("H{}-{}", hx, hy);
            hole.collar = {x, y, 50};
            // The trace runs from the collar at z 50 straight down to z 0 at depth 50, so a depth
            // turns into a height as 50 minus the depth.
            hole.trace = {{0.0, {x, y, 50}}, {50.0, {x, y, 0}}};
            for (double from = 0.0; from < 50.0; from += 5.0) {
                dh::DrillInterval interval;
                interval.from = from;
                interval.to = from + 5.0;
                // Height of the interval's middle: the first, 0 to 5 deep, lies at 47.5 and the
                // last, 45 to 50 deep, at 2.5.
                const double z = 50.0 - from - 2.5;
                interval.values["Au"] = std::sin(x / 60.0) + std::cos(y / 40.0) + z / 50.0 + noise(rng);
                // The last interval starts at 45, which makes the factor 1, so Cu runs from
                // exactly 2 at the top to 5 at the bottom, the ends of its declared range.
                interval.values["Cu"] = 2.0 + 3.0 * (from / 45.0);
                interval.values["Rock"] = std::string(hx % 2 ? "Basalt" : "Shale");
                hole.intervals.push_back(std::move(interval));
            }
            dataset->holes.push_back(std::move(hole));
        }
    }
    // The bounds and the field ranges below are set by hand, not gathered from the intervals. The
    // tests' expected grid, range and sill are worked out from these figures, so a change here has
    // to be carried over to them.
    dataset->bounds = model::Box3{{0, 0, 0}, {250, 100, 50}};
    dataset->fields.push_back({"Au", "Au", dh::NumericFieldRange{-1.0, 3.2}});
    dataset->fields.push_back({"Cu", "Cu", dh::NumericFieldRange{2.0, 5.0}});
    // A text field beside the numeric ones: the dialog asks for numeric variables, while the
    // collection holds both kinds.
    dataset->fields.push_back({"Rock", "Rock", dh::TextFieldCategories{{"Basalt", "Shale"}}});
    dh::DrillHoleCollection collection;
    collection.id = model::DrillHoleId{id};
    collection.name = std::move(name);
    collection.dataset = std::move(dataset);
    return collection;
}

// Each case opens the dialog by command in a fresh host, so no value left by an earlier opening
// can pass for a default.
TEST(KrigingDialog, OpeningTakesTheCollectionsDefaults) {
    struct Case {
        // The expected collection is never empty in these cases, so it can be dereferenced below
        // without a check; an empty request stands for a command without an id.
        const char* label;
        std::optional<std::uint64_t> asked;
        std::optional<std::uint64_t> chosen;
    };
    const Case cases[] = {
        {"no id: the first", std::nullopt, 1},
        {"a loaded id", 2, 2},
        {"an id no longer listed: the first", 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BlockModelHost host;
        host.app.datasets.drill_holes.push_back(assay_holes(1, "Assays"));
        host.app.datasets.drill_holes.push_back(assay_holes(2, "Infill"));
        // Set before the opening, to a value the test can recognise afterwards, so that a refill
        // of the nugget would show.
        host.app.dialogs.kriging.nugget = 0.25;
        host.run(Command(K::OpenCreateBlockModelDialog,
                         commands::payload::OptionalDrillHole{c.asked ? std::optional(model::DrillHoleId{*c.asked}) : std::nullopt}));
        const KrigingDialog& d = host.app.dialogs.kriging;
        ASSERT_TRUE(d.open);
        EXPECT_EQ(d.drill_holes, model::DrillHoleId{*c.chosen});
        EXPECT_EQ(d.variables, std::vector<std::string>{"Au"});
        EXPECT_EQ(d.output_name, *c.chosen == 1 ? "Assays Block Model" : "Infill Block Model");
        // The figures fit the 250 long side of the bounds: padding 250 / 40 = 6.25 on each side,
        // blocks of 250 / 25 = 10 and a range of 250 / 3. The same padding and block size apply to
        // the shorter axes.
        EXPECT_EQ(d.grid_min, (std::array<double, 3>{-6.25, -6.25, -6.25}));
        EXPECT_EQ(d.grid_max, (std::array<double, 3>{256.25, 106.25, 56.25}));
        EXPECT_EQ(d.block_size, (std::array<double, 3>{10, 10, 10}));
        EXPECT_NEAR(d.range, 250.0 / 3.0, 1e-12);
        // Au is declared from -1 to 3.2, a spread of 4.2, and the sill is the variance of a
        // uniform distribution over it: 4.2 squared / 12 = 1.47.
        EXPECT_NEAR(d.sill, 4.2 * 4.2 / 12.0, 1e-12);
        EXPECT_EQ(d.nugget, 0.25) << "never refilled";
    }

    // Nothing loaded: open without a collection, the rest untouched.
    BlockModelHost empty;
    // A marker text: it would be overwritten if the opening filled in defaults without a
    // collection to take them from.
    empty.app.dialogs.kriging.output_name = "Kept";
    empty.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
    EXPECT_TRUE(empty.app.dialogs.kriging.open);
    EXPECT_FALSE(empty.app.dialogs.kriging.drill_holes);
    EXPECT_EQ(empty.app.dialogs.kriging.output_name, "Kept");
    empty.settle();
    EXPECT_TRUE(empty.ui.has_text("Choose Drill Holes"));
    EXPECT_TRUE(empty.ui.has_text("Choose numeric variables"));
    empty.ui.press_key(tk::Key::Enter, empty.build());
    EXPECT_TRUE(empty.commands.empty()) << "Create is disabled";

    // A tiny box: pad 0.025, blocks 0.04, range 1/3; a field of one value gives the smallest sill.
    BlockModelHost tiny;
    auto small = assay_holes(1, "Tiny");
    // The changes go into a copy of the dataset, which is then put in place of the one the helper
    // made.
    auto data = std::make_shared<dh::DrillHoleDataset>(*small.dataset);
    // The longest side here is 0.5, yet the expected numbers are those of a side of 1: padding 1 /
    // 40 = 0.025, blocks 1 / 25 = 0.04 and range 1 / 3. A very small box therefore does not shrink
    // the defaults any further.
    data->bounds = model::Box3{{5, 5, 5}, {5.5, 5.2, 5.1}};
    data->fields[0].kind = dh::NumericFieldRange{3.0, 3.0};
    small.dataset = data;
    tiny.app.datasets.drill_holes.push_back(small);
    tiny.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
    const KrigingDialog& t = tiny.app.dialogs.kriging;
    // The lower bound 5 less the padding of 0.025.
    EXPECT_DOUBLE_EQ(t.grid_min[0], 4.975);
    EXPECT_DOUBLE_EQ(t.block_size[2], 0.04);
    EXPECT_DOUBLE_EQ(t.range, 1.0 / 3.0);
    // A spread of 0 would make the formula give a sill of 0; the dialog is expected to hold a
    // small positive value instead.
    EXPECT_EQ(t.sill, 0.000001);
}

TEST(KrigingDialog, ShowsTheGridRowsAndHelpAndRefusesBadInput) {
    BlockModelHost host;
    host.app.datasets.drill_holes.push_back(assay_holes(1, "Assays"));
    host.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
    host.settle();
    // The grid label counts a partly covered block as a whole one: 262.5 / 10, 112.5 / 10 and 62.5
    // / 10 are 26.25, 11.25 and 6.25, which become 27, 12 and 7, and their product is 2268.
    for (const char* text : {"Create Block Model", "Drill Holes", "Assays", "Estimate variables", "Au", "Output name",
                             "Block grid", "Minimum", "Maximum", "Block size", "Grid: 27 \u00D7 12 \u00D7 7 = 2268 blocks",
                             "Spherical variogram and search", "Range / search radius", "Partial sill", "Nugget",
                             "Minimum samples", "Maximum samples", "Create", "Cancel"})
        EXPECT_TRUE(host.ui.has_text(text)) << text << "\n" << host.ui.all_text();
    EXPECT_TRUE(host.ui.has_wrapped_text(
        "Ordinary Kriging estimates numeric drill-hole intervals at each block centre using a spherical variogram."));

    const std::pair<const char*, const char*> helps[] = {
        {"Drill Holes", "Loaded Drill Holes collection containing numeric interval values."},
        {"Range / search radius", "Samples farther than this distance are excluded; covariance reaches zero at this range."},
        {"Minimum samples", "Minimum nearby samples required to estimate a block."},
        {"Block size", "Full X, Y and Z dimensions of each block."},
    };
    for (const auto& [caption, help] : helps) {
        const std::string shown = host.help_of(caption);
        std::string flat = shown;
        // A tooltip wraps its text wherever the width requires, so line breaks and spaces are
        // taken out of both strings before one is searched for in the other.
        std::erase(flat, '\n');
        std::string wanted = help;
        std::erase(wanted, ' ');
        std::erase(flat, ' ');
        EXPECT_NE(flat.find(wanted), std::string::npos) << caption << ":\n" << shown;
    }

    // Each refused input disables Create: Enter pushes nothing, and the grid label says what is wrong.
    struct Bad {
        const char* label;
        // Captureless lambdas convert to this plain function pointer, so the table needs no
        // heavier type for its changes.
        void (*change)(KrigingDialog&);
        bool grid_invalid;
    };
    // Each entry spoils one thing in an otherwise valid dialog. The tiny blocks would make 26250 x
    // 11250 x 6250 of them, about 1.8 million million; the minimum of 100 lies above the default z
    // maximum of 56.25; the blank name holds just a space and a tab.
    const Bad bad[] = {
        {"zero block size", [](KrigingDialog& d) { d.block_size[1] = 0; }, true},
        {"minimum above maximum", [](KrigingDialog& d) { d.grid_min[2] = 100; }, true},
        {"more blocks than a model holds", [](KrigingDialog& d) { d.block_size = {0.01, 0.01, 0.01}; }, true},
        {"blank name", [](KrigingDialog& d) { d.output_name = "  \t"; }, false},
        {"minimum samples above maximum", [](KrigingDialog& d) { d.min_samples = 20, d.max_samples = 16; }, false},
        {"no variables", [](KrigingDialog& d) { d.variables.clear(); }, false},
        {"negative nugget", [](KrigingDialog& d) { d.nugget = -0.5; }, false},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.label);
        // A copy of the valid state, put back at the end of the round so that one bad value cannot
        // hide the effect of the next.
        const KrigingDialog kept = host.app.dialogs.kriging;
        b.change(host.app.dialogs.kriging);
        host.settle();
        // The message belongs to the grid alone: for a bad name, sample count, variable choice or
        // nugget Create is refused without it.
        EXPECT_EQ(host.ui.has_text("Grid bounds or block sizes are invalid."), b.grid_invalid);
        host.ui.press_key(tk::Key::Enter, host.build());
        EXPECT_TRUE(host.commands.empty());
        host.app.dialogs.kriging = kept;
    }
    // Equal counts are valid; the check refuses a minimum above the maximum. The rule is asked
    // directly here, with no frame drawn.
    host.app.dialogs.kriging.min_samples = host.app.dialogs.kriging.max_samples = 64;
    EXPECT_TRUE(kriging_create_allowed(host.app.dialogs.kriging)) << "64 and 64 are accepted";

    // Two fields chosen in the popup show the count; Clear empties the choice.
    host.settle();
    // The row's button shows the chosen variable as its text, so a click on "Au" opens the popup.
    ASSERT_TRUE(host.ui.click_text("Au", host.build()));
    host.settle();
    ASSERT_TRUE(host.ui.click_text("Cu", host.build()));
    host.ui.settle(host.build());
    // The choice is added to the one already there and keeps its order, so Au stays first and its
    // spread goes on setting the sill.
    EXPECT_EQ(host.app.dialogs.kriging.variables, (std::vector<std::string>{"Au", "Cu"}));
    EXPECT_NEAR(host.app.dialogs.kriging.sill, 4.2 * 4.2 / 12.0, 1e-12) << "the first chosen field sets the sill";
    EXPECT_TRUE(host.ui.has_text("2 variables selected"));
    // Clear leaves the popup open, which is why "Cu" can be clicked afterwards without opening it
    // again.
    ASSERT_TRUE(host.ui.click_text("Clear", host.build()));
    host.ui.settle(host.build());
    EXPECT_TRUE(host.app.dialogs.kriging.variables.empty());
    EXPECT_TRUE(host.ui.has_text("Choose numeric variables"));
    ASSERT_TRUE(host.ui.click_text("Cu", host.build()));
    // With Au gone Cu is the first choice, and the sill follows it: (5 - 2) squared / 12 = 0.75.
    EXPECT_NEAR(host.app.dialogs.kriging.sill, 0.75, 1e-12) << "Cu spans 2 to 5";

    // Escape closes the dialog and keeps its values.
    host.ui.press_key(tk::Key::Escape, host.build());
    host.ui.press_key(tk::Key::Escape, host.build());
    EXPECT_FALSE(host.app.dialogs.kriging.open);
    EXPECT_EQ(host.app.dialogs.kriging.variables, std::vector<std::string>{"Cu"});
}

// In a window of the program's default size the rows scroll under a button row that stays in view; in a tall
// one every row shows at once. The hint is the shared box of the dialogs: drawn as Generate Terrain TIN draws
// its own, in the same text colour on the same fill, 8 points inside the box.
TEST(KrigingDialog, FitsTheWorkAreaWithCreateAndCancelInView) {
    // Compares heights only, and a text that was not found counts as not inside.
    const auto inside = [](const std::optional<tk::Rect>& text, const tk::Rect& window) {
        return text && text->top() >= window.top() && text->bottom() <= window.bottom();
    };
    // The low window cannot hold every row, the high one can; the 700 used below merely tells the
    // two apart.
    for (const tk::Vec2 size : {tk::Vec2{900.0f, 500.0f}, tk::Vec2{1600.0f, 1000.0f}}) {
        SCOPED_TRACE(size.y);
        BlockModelHost host;
        host.ui.set_screen_size(size);
        host.app.datasets.drill_holes.push_back(assay_holes(1, "Assays"));
        host.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
        host.settle();
        const auto window = host.ui.drawn_box("Create Block Model");
        ASSERT_TRUE(window);
        EXPECT_GE(window->top(), 0.0f);
        EXPECT_LE(window->bottom(), size.y);
        EXPECT_TRUE(inside(host.ui.find_text("Create"), *window));
        EXPECT_TRUE(inside(host.ui.find_text("Cancel"), *window));
        const bool short_window = size.y < 700.0f;
        // One expectation serves both sizes: the last row is in view exactly when the window is
        // not the short one.
        EXPECT_EQ(inside(host.ui.find_text("Maximum samples"), *window), !short_window);
        if (short_window) {
            // The wheel over the rows brings the last one into view; the buttons stay where they were.
            const auto create = host.ui.find_text("Create");
            // The pointer is put over the rows first, so that the wheel acts on them.
            host.ui.move_pointer(window->center());
            host.ui.wheel(-30.0f);
            host.ui.settle(host.build());
            EXPECT_TRUE(inside(host.ui.find_text("Maximum samples"), *window));
            ASSERT_TRUE(host.ui.find_text("Create"));
            // The position from before the scroll is compared exactly, so a button row that moved
            // with the rows would fail here.
            EXPECT_EQ(host.ui.find_text("Create")->top(), create->top());
            EXPECT_FALSE(host.ui.has_wrapped_text("Ordinary Kriging estimates")) << "scrolled out of view";
            host.ui.press_key(tk::Key::Enter, host.build());
            EXPECT_EQ(host.commands.size(), 1u) << "Enter still creates";
        }
    }

    BlockModelHost host;
    host.app.datasets.drill_holes.push_back(assay_holes(1, "Assays"));
    host.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
    host.settle();
    const auto kriging_hint = host.ui.find_run("Ordinary Kriging estimates");
    ASSERT_TRUE(kriging_hint) << host.ui.all_text();
    const auto kriging_fill = host.ui.colour_boxes();
    BlockModelHost tin;
    // Opened by its flag rather than by a command: this second host serves only to draw a hint to
    // compare with.
    tin.app.dialogs.terrain_tin.open = true;
    tin.settle();
    const auto tin_hint = tin.ui.find_run("Reconstruct a triangulated terrain");
    ASSERT_TRUE(tin_hint) << tin.ui.all_text();
    EXPECT_EQ(kriging_hint->color, tin_hint->color);
    // Looks for the fill behind a text by shape: a box whose left edge is 8 points, give or take
    // 1.5, left of the text, that begins above it and reaches past its right end. If several
    // colours match, the last in the map's order is kept; if none does, the result is empty.
    const auto fill_of = [](const std::map<std::uint32_t, tk::Rect>& boxes, const tk::Rect& text) {
        std::optional<std::uint32_t> found;
        for (const auto& [colour, box] : boxes)
            if (std::abs(text.left() - box.left() - 8.0f) <= 1.5f && box.top() < text.top() && box.right() > text.right())
                found = colour;
        return found;
    };
    const auto kriging_box = fill_of(kriging_fill, kriging_hint->rect);
    // Without this check two searches that both found nothing would compare as equal below.
    ASSERT_TRUE(kriging_box);
    EXPECT_EQ(kriging_box, fill_of(tin.ui.colour_boxes(), tin_hint->rect));
}

// Opened on a tall screen and then left alone, the window comes to its own width and to the height of its rows
// and buttons, and its rows end at its right margin as they start at its left one.
TEST(KrigingDialog, TheWindowFitsItsRowsWithinItsMarginsWithoutFurtherInput) {
    BlockModelHost host;
    host.ui.set_screen_size({1600.0f, 1000.0f});
    host.app.datasets.drill_holes.push_back(assay_holes(1, "Assays"));
    host.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
    // Runs longer than the default settling and sends no input, so a size that was reached only
    // after a click or a pointer move would fail the checks below.
    host.ui.settle(host.build(), 12);
    const auto window = host.ui.drawn_box("Create Block Model");
    const auto create = host.ui.find_text("Create");
    ASSERT_TRUE(window && create) << host.ui.all_text();
    // The box of what the window draws takes in its outline's anti-aliased fringe.
    EXPECT_NEAR(window->width(), kriging_dialog_width, 2.5f);
    // The caption's lower edge is the reference, so the 24 points cover the rest of the button and
    // the window's padding beneath it.
    EXPECT_LT(window->bottom() - create->bottom(), 24.0f) << "no empty room below the buttons";
    // Nothing inside the window reaches into its right margin (the window's own fill and outline and its title
    // strip span it from edge to edge).
    for (const auto& [colour, b] : host.ui.colour_boxes()) {
        // Boxes that start within 4 points of the window's left edge are taken for its own fill,
        // outline and title strip and are left out; the others must stop at least 7 points short
        // of the right edge.
        if (b.left() > window->left() + 4.0f) {
            EXPECT_LE(b.right(), window->right() - 7.0f) << std::hex << colour;
        }
    }

    // The ore dialog is measured against its own width, in a host of its own so that no other
    // dialog is open.
    BlockModelHost ore;
    ore.run(Command(K::OpenOreTriangulationDialog));
    ore.ui.settle(ore.build(), 12);
    const auto ore_window = ore.ui.drawn_box("Create Ore Triangulation");
    ASSERT_TRUE(ore_window) << ore.ui.all_text();
    EXPECT_NEAR(ore_window->width(), ore_dialog_width, 2.5f);
}

// Create through the real dialog, the command through the dispatcher and the job through the workers: the
// installed model holds exactly what the estimator gives for the same request, and gstat agrees with it.
TEST(KrigingDialog, CreateEstimatesTheModelTheEstimatorGivesAndGstatAgrees) {
    BlockModelHost host;
    host.app.datasets.drill_holes.push_back(assay_holes(1, "Assays"));
    host.run(Command(K::OpenCreateBlockModelDialog, commands::payload::OptionalDrillHole{}));
    // A reference to the live dialog state, so the same name later shows that the dispatcher has
    // closed it.
    KrigingDialog& d = host.app.dialogs.kriging;
    d.output_name = "  Grade model ";
    // Coarser blocks than the default keep the job small: 262.5 / 25, 112.5 / 25 and 62.5 / 10
    // round up to 11 x 5 x 7 = 385 blocks.
    d.block_size = {25, 25, 10};
    d.nugget = 0.05;
    d.min_samples = 3;
    d.max_samples = 12;
    host.settle();
    ASSERT_TRUE(host.ui.click_text("Create", host.build()));
    ASSERT_EQ(host.commands.size(), 1u);
    ASSERT_EQ(host.commands[0].kind(), K::CreateKrigedBlockModel);
    // Copied out, since the command itself is moved into the dispatcher below while its values are
    // still needed for the direct request and the gstat case.
    const auto p = host.commands[0].get<commands::payload::Kriging>();
    EXPECT_EQ(p.output_name, "Grade model");
    EXPECT_EQ(p.fields, std::vector<std::string>{"Au"});
    EXPECT_EQ(p.source, model::DrillHoleId{1});
    EXPECT_TRUE(d.open) << "the dispatcher closes it";

    host.run(std::move(host.commands[0]));
    // The moved-from command is still in the list and is dropped here.
    host.commands.clear();
    EXPECT_FALSE(d.open);
    // Creating the model is a background job; the model is listed after its completion has been
    // handled, so the checks below have to wait for this.
    ASSERT_TRUE(test::finish_job_completions(host.app, 120s));
    ASSERT_EQ(host.app.datasets.block_models.size(), 1u);
    const bm::LoadedBlockModel& made = host.app.datasets.block_models[0];
    EXPECT_EQ(made.name, "Grade model");
    EXPECT_EQ(made.content.dimensions, (bm::Dims{11, 5, 7}));
    const auto& values = **made.content.find_values("Au");

    // The request is built from the payload that was sent, not from the dialog, so both runs get
    // the same numbers even if the dialog's state changes on closing.
    bm::KrigingRequest direct;
    direct.variables = {"Au"};
    direct.output_name = "Grade model";
    direct.samples = bm::interval_sample_source(host.app.datasets.drill_holes[0].dataset);
    direct.grid_min = p.grid_min, direct.grid_max = p.grid_max, direct.block_size = p.block_size;
    direct.range = p.range, direct.sill = p.sill, direct.nugget = p.nugget;
    direct.min_samples = p.min_samples, direct.max_samples = p.max_samples;
    // The estimator takes a flag by which it can be stopped; it stays false here, so the run goes
    // to its end.
    std::atomic<bool> cancel{false};
    const auto expected = bm::run_ordinary_kriging(direct, cancel);
    ASSERT_TRUE(expected.has_value()) << expected.error().chain();
    const auto& want = **expected->model.content.find_values("Au");
    ASSERT_EQ(values.size(), want.size());
    // NaN marks a block without an estimate and never equals itself, so a block that is NaN in
    // both runs is passed over. NaN on one side only still reaches the comparison and fails. The
    // values are compared exactly, with no tolerance.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!(std::isnan(values[i]) && std::isnan(want[i]))) {
            EXPECT_EQ(values[i], want[i]) << "block " << i;
        }

    // R and gstat are optional on a test machine. The comparison with the direct run is already
    // done at this point, so a skip gives up the outside check alone.
    if (!testing::have_program("Rscript") ||
        testing::run_command("Rscript -e 'suppressPackageStartupMessages(library(gstat))' 2>&1").status != 0)
        GTEST_SKIP() << "R's gstat is not installed";
    testing::TempDir dir;
    std::string samples_csv = "x,y,z,v\n", centres_csv = "x,y,z\n";
    // The format writes each double with enough digits to read back the same value, so the text
    // files add no rounding of their own.
    for (const auto& s : direct.samples("Au")) samples_csv += fmt::format("{},{},{},{}\n", s.x, s.y, s.z, s.value);
    const auto [nx, ny, nz] = made.content.dimensions;
    // Blocks are numbered with x running fastest, then y, then z. For 11 x 5 x 7 blocks number 60
    // has x 60 % 11 = 5, y (60 / 11) % 5 = 0 and z 60 / 55 = 1, so its centre is at 131.25, 6.25,
    // 8.75. The order must match that of the model's values, because the results are compared by
    // position.
    for (std::uint64_t i = 0; i < nx * ny * nz; ++i)
        centres_csv += fmt::format("{},{},{}\n", p.grid_min[0] + (double(i % nx) + 0.5) * p.block_size[0],
                                   p.grid_min[1] + (double((i / nx) % ny) + 0.5) * p.block_size[1],
                                   p.grid_min[2] + (double(i / (nx * ny)) + 0.5) * p.block_size[2]);
    testing::write_file(dir / "samples.csv", samples_csv);
    testing::write_file(dir / "centres.csv", centres_csv);
    // One case per line: the two input files, the output file, then range, sill, nugget and the
    // two sample limits, in the order the script reads them.
    testing::write_file(dir / "cases.txt", fmt::format("{0}/samples.csv {0}/centres.csv {0}/out.txt {1} {2} {3} {4} {5}\n",
                                                       dir.path().string(), p.range, p.sill, p.nugget, p.min_samples,
                                                       p.max_samples));
    const std::string script = (testing::source_dir() / "tools" / "gstat" / "krige_cases.R").string();
    const auto ran = testing::run_command(fmt::format("Rscript '{}' '{}' 2>&1", script, (dir / "cases.txt").string()));
    ASSERT_EQ(ran.status, 0) << ran.out;
    std::istringstream lines(testing::read_file(dir / "out.txt"));
    std::string line;
    std::size_t i = 0, estimated = 0;
    // The output has one line per centre in the order they were written, with NA where gstat gives
    // no estimate; that has to fall on the same blocks as NaN.
    while (std::getline(lines, line)) {
        // Stops before the index passes the end of the values if the output has more lines than
        // there are blocks.
        ASSERT_LT(i, values.size());
        if (line == "NA") {
            EXPECT_TRUE(std::isnan(values[i])) << "block " << i;
        } else {
            // A different program solves the same equations, so the results agree closely but not
            // bit for bit.
            EXPECT_NEAR(values[i], std::stod(line), 1e-8) << "block " << i;
            ++estimated;
        }
        ++i;
    }
    // Catches an output that ends early, which the loop alone would accept.
    EXPECT_EQ(i, values.size());
    // More than half of the 385 blocks, at least 193, must have a real estimate; otherwise
    // agreement on missing values alone could pass the test.
    EXPECT_GT(estimated, values.size() / 2);
}

// Makes a three-block model in which every variable has the values 1, 2 and 3. The order of the
// names matters: the dialog falls back on the first numeric variable.
bm::LoadedBlockModel grade_model(std::uint64_t id, std::string name, std::vector<std::string> variables) {
    std::vector<bm::BlockModelResource> resources;
    for (const auto& v : variables)
        resources.push_back({bm::ResourceKind::Numeric, v, std::make_shared<const bm::ValueArray>(bm::ValueArray{1, 2, 3}), {}, {}});
    bm::LoadedBlockModel model;
    model.id = model::BlockModelId{id};
    model.name = std::move(name);
    model.content = *bm::create_in_memory_block_model(3, {0, 0, 0}, {3, 1, 1}, std::move(resources));
    return model;
}

TEST(OreTriangulationDialog, RowsFollowTheModelAndTheFilterAndCreateSendsTrimmedValues) {
    BlockModelHost host;
    host.app.datasets.block_models.push_back(grade_model(1, "pit/a.b.csv", {"Au", "Cu"}));
    host.app.datasets.block_models.push_back(grade_model(2, "Resource", {"Ag"}));
    // Set to the second variable, so that a dialog which simply took the first one would be
    // noticed.
    host.app.datasets.block_models[0].active_color_variable = "Cu";
    host.run(Command(K::OpenOreTriangulationDialog));
    OreTriangulationDialog& d = host.app.dialogs.ore_triangulation;
    ASSERT_TRUE(d.open);
    EXPECT_EQ(d.block_model, model::BlockModelId{1});
    EXPECT_EQ(d.variable, "Cu") << "the colouring variable when it is numeric";
    // The folder and the last extension are dropped from the model's name: "pit/a.b.csv" gives
    // "a.b", and the dot inside the name stays.
    EXPECT_EQ(d.output_name, "a.b Ore");
    host.settle();
    for (const char* text : {"Create Ore Triangulation", "Block model", "pit/a.b.csv", "Variable", "Cu", "Filter",
                             ">= threshold", "Threshold / min", "Output name", "Create", "Cancel"})
        EXPECT_TRUE(host.ui.has_text(text)) << text;
    // The upper limit belongs to the Between filter, and the dialog opens on the one-sided ">=
    // threshold".
    EXPECT_FALSE(host.ui.has_text("Max"));

    // Another model without the variable, chosen in its drop-down: its first numeric variable in the same frame.
    ASSERT_TRUE(host.ui.click_text("pit/a.b.csv", host.build()));
    host.ui.settle(host.build());
    ASSERT_TRUE(host.ui.click_text("Resource", host.build())) << host.ui.all_text();
    // Read straight after the click with no settling in between: a variable corrected one frame
    // late would still be "Cu" here, which this model does not have.
    EXPECT_EQ(d.block_model, model::BlockModelId{2}) << host.ui.all_text();
    EXPECT_EQ(d.variable, "Ag");

    struct Case {
        std::uint8_t filter;
        double threshold, upper;
        double sent_upper;
    };
    // Modes 0 and 1 use a single threshold, so the 9 left in the upper field must not be sent; 2.5
    // goes out twice. In mode 2 the limits 5 and 1 are sent in that order, neither swapped nor
    // refused by the dialog.
    for (const Case& c : {Case{0, 2.5, 9, 2.5}, Case{1, 2.5, 9, 2.5}, Case{2, 5, 1, 1}}) {
        d.filter = c.filter, d.threshold = c.threshold, d.upper = c.upper;
        d.output_name = "  Rich ore ";
        // Also clears the command of the previous round, which makes the count of one below valid
        // for each case.
        host.settle();
        EXPECT_EQ(host.ui.has_text("Max"), c.filter == 2);
        ASSERT_TRUE(host.ui.click_text("Create", host.build()));
        ASSERT_EQ(host.commands.size(), 1u);
        const auto& p = host.commands[0].get<commands::payload::OreTriangulation>();
        EXPECT_EQ(p.id, model::BlockModelId{2});
        EXPECT_EQ(p.variable, "Ag");
        EXPECT_EQ(p.output_name, "Rich ore");
        EXPECT_EQ(p.filter.mode, c.filter);
        EXPECT_EQ(p.filter.low, c.threshold);
        EXPECT_EQ(p.filter.high, c.sent_upper) << "Between is sent as given, the others carry the threshold twice";
        EXPECT_TRUE(d.open);
    }

    // A blank name or a threshold that is not a number keeps Create disabled.
    for (const auto change : {+[](OreTriangulationDialog& o) { o.output_name = "   "; },
                              +[](OreTriangulationDialog& o) { o.threshold = std::nan(""); }}) {
        const OreTriangulationDialog kept = d;
        change(d);
        host.settle();
        host.ui.press_key(tk::Key::Enter, host.build());
        EXPECT_TRUE(host.commands.empty());
        d = kept;
    }
    // A model unloaded after it was chosen shows the placeholder; Create is refused by the handler and the
    // dialog stays open.
    host.app.datasets.block_models.erase(host.app.datasets.block_models.begin() + 1);
    host.settle();
    EXPECT_TRUE(host.ui.has_text("Choose a block model"));
    // The button works here although the model is gone: the dialog checks its own fields, and
    // whether the model still exists is decided when the command runs.
    ASSERT_TRUE(host.ui.click_text("Create", host.build()));
    ASSERT_EQ(host.commands.size(), 1u);
    // Executed directly rather than through the dispatcher's queue, because the test needs the
    // returned status and its message.
    const Status refused = execute_command(host.app, std::move(host.commands[0]));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "The selected block model is no longer loaded");
    EXPECT_TRUE(d.open);
    host.commands.clear();
    ASSERT_TRUE(host.ui.click_text("Cancel", host.build()));
    EXPECT_FALSE(d.open);
    // The 2 comes from the last case above; cancelling closes the dialog without resetting it.
    EXPECT_EQ(d.filter, 2) << "kept for the next opening";
}

// The proposed output name is the chosen model's: choosing another model in the dialog renames it (it stayed
// "<first model> Ore"), while a name the user typed is kept through a change of model.
TEST(OreTriangulationDialog, TheProposedNameFollowsTheModelChosenAndATypedNameStays) {
    BlockModelHost host;
    host.app.datasets.block_models.push_back(grade_model(1, "pit/a.b.csv", {"Au"}));
    host.app.datasets.block_models.push_back(grade_model(2, "Resource", {"Ag"}));
    host.run(Command(K::OpenOreTriangulationDialog));
    OreTriangulationDialog& d = host.app.dialogs.ore_triangulation;
    host.settle();
    // Opens the drop-down by the name it now shows and picks another model from it. A failed step
    // leaves just this lambda, so the checks after each call also show whether the change took
    // place.
    const auto choose = [&](const char* shown, const char* other) {
        ASSERT_TRUE(host.ui.click_text(shown, host.build()));
        host.ui.settle(host.build());
        ASSERT_TRUE(host.ui.click_text(other, host.build())) << host.ui.all_text();
        host.settle();
    };
    EXPECT_EQ(d.output_name, "a.b Ore");
    choose("pit/a.b.csv", "Resource");
    EXPECT_EQ(d.block_model, model::BlockModelId{2});
    EXPECT_EQ(d.output_name, "Resource Ore");
    // Going back shows that a name the dialog proposed itself is still replaced at a later change,
    // not just at the first one.
    choose("Resource", "pit/a.b.csv");
    EXPECT_EQ(d.output_name, "a.b Ore");
    // Written into the state in place of typing; it differs from the proposal, and that is what
    // marks it as the user's own.
    d.output_name = "High grade shell";
    host.settle();
    choose("pit/a.b.csv", "Resource");
    EXPECT_EQ(d.block_model, model::BlockModelId{2});
    EXPECT_EQ(d.output_name, "High grade shell");
}

TEST(OreTriangulationDialog, WithoutModelsNothingCanBeCreated) {
    BlockModelHost host;
    host.run(Command(K::OpenOreTriangulationDialog));
    host.settle();
    EXPECT_TRUE(host.ui.has_text("Choose a block model"));
    EXPECT_TRUE(host.ui.has_text("Choose a numeric variable"));
    // Both ways of confirming are tried, the button and the Enter key. The result of the click is
    // not checked, since what counts is that neither pushes a command.
    host.ui.click_text("Create", host.build());
    host.ui.press_key(tk::Key::Enter, host.build());
    EXPECT_TRUE(host.commands.empty());
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
