// Every dialog of the dialog host at the smallest window the program allows (900 × 500 points): the window
// lies inside the screen, its title and close cross on it, and every button of its button row can be reached.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/csv_column_mapping.h"
#include "app/ui/dialogs/modal_dialogs.h"
#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace tk = vantric::ui::toolkit;
using vantric::testing::UiHarness;
using F = ImportFileKind;
using R = BlockRole;

// The title serves twice: it labels a failure and finds the drawn window. Each caption listed must
// be drawn at least once.
struct Case {
    const char* title;
    std::function<void(App&)> open;
    std::vector<std::string> buttons;
};

// Whether `inner` lies within `outer`, give or take the half point of a frame's anti-aliased edge.
bool inside(const tk::Rect& inner, const tk::Rect& outer) {
    // The tolerance applies to all four sides: against a right edge of 900, 900.4 still counts as
    // inside and 900.6 does not.
    return inner.left() >= outer.left() - 0.5f && inner.top() >= outer.top() - 0.5f &&
           inner.right() <= outer.right() + 0.5f && inner.bottom() <= outer.bottom() + 0.5f;
}

TEST(DialogsAtTheSmallestWindow, EachLiesInsideTheWindowWithItsTitleAndButtonsOnIt) {
    const tk::Rect screen = tk::Rect::from_min_size({0, 0}, {900, 500});
    const Case cases[] = {
        {"Import", [](App& app) { app.dialogs.import_dialog_open = true; }, {"Import", "Default"}},
        {"Import",
         [](App& app) {
             // The second Import case sets up the state with a CSV block model chosen, so that the
             // dialog is also measured with its column mapping present.
             app.dialogs.import_dialog_open = true;
             auto& d = app.dialogs.import_dialog;
             d.format = d.source_format = F::CsvBlockModel;
             d.sources = {"/data/model.csv"};
             // Headers, the sample row and the roles are matched by position, nine of each here:
             // six for position and size, then three value columns. A column added to one list
             // needs an entry in the others.
             d.block_model_mapping = formats::block_model_csv::CsvPreview{
                 {"x", "y", "z", "dx", "dy", "dz", "Au", "Cu", "density"},
                 {{"1", "2", "3", "1", "1", "1", "0.5", "0.1", "2.7"}},
                 {R::X, R::Y, R::Z, R::DX, R::DY, R::DZ, R::Value, R::Value, R::Value}};
         },
         {"Import", "Default"}},
        {"Export", [](App& app) { app.dialogs.export_dialog_open = true; }, {"Export", "Default"}},
        {"Create Triangulation", [](App& app) { app.dialogs.create_triangulation.open = true; }, {"Cancel", "Triangulate"}},
        {"Create Block Model", [](App& app) { app.dialogs.kriging.open = true; }, {"Cancel", "Create"}},
        {"Create Ore Triangulation", [](App& app) { app.dialogs.ore_triangulation.open = true; }, {"Cancel", "Create"}},
        {"Generate Contour Lines", [](App& app) { app.dialogs.contours.open = true; }, {"Cancel"}},
        {"Generate Terrain TIN", [](App& app) { app.dialogs.terrain_tin.open = true; }, {"Cancel"}},
        {"Slice Triangulation by Z Range", [](App& app) { app.dialogs.slice_by_z.open = true; }, {"Cancel"}},
        {"Clip Surface by Polyline", [](App& app) { app.dialogs.clip_surface.open = true; }, {"Cancel"}},
        {"Trim to Topology", [](App& app) { app.dialogs.trim_to_topology.open = true; }, {"Cancel"}},
        {"Cut Topology with Pit Shell", [](App& app) { app.dialogs.cut_pit_shell.open = true; }, {"Cancel"}},
        {"Merge Shell into Topology", [](App& app) { app.dialogs.merge_shell.open = true; }, {"Cancel"}},
        {"Export Engineering Drawing", [](App& app) { app.dialogs.drawing_dialog.emplace(); }, {"Export PNG...", "Cancel"}},
        {"Exit: Unsaved Changes", [](App& app) { app.dialogs.exit_confirmation_open = true; }, {"Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case gets its own App and harness, so one dialog's remembered position cannot
        // affect the next.
        App app;
        ProjectOverview overview;
        std::vector<commands::Command> pushed;
        c.open(app);
        UiHarness ui({900, 500});
        // Captures by reference, so app, overview and pushed must be declared before it and
        // outlive its use.
        const UiHarness::Builder build = [&](tk::Region& root) { show_modal_dialogs(root, app, overview, pushed); };
        ui.settle(build, 12);
        // Measured after settling, since the first frame of a new window need not show its final
        // size or place.
        const auto box = ui.drawn_box(c.title);
        ASSERT_TRUE(box) << ui.all_text();
        EXPECT_TRUE(inside(*box, screen))
            << "window " << box->left() << ", " << box->top() << " – " << box->right() << ", " << box->bottom();
        for (const std::string& caption : c.buttons) {
            int drawn = 0;
            // Looks at every run with this text and not just the first. In the Import cases the
            // title reads the same as the button, so both are held to the same limits.
            for (const auto& run : ui.texts()) {
                if (run.text != caption) continue;
                ++drawn;
                // Lying on the screen is not enough: a caption that has slid past its own window's
                // edge fails too.
                EXPECT_TRUE(inside(run.rect, screen) && inside(run.rect, *box))
                    << caption << " at " << run.rect.left() << ", " << run.rect.top() << " – " << run.rect.right() << ", "
                    << run.rect.bottom();
            }
            // Without this count, a caption that is never drawn would pass, because the loop would
            // have nothing to check.
            EXPECT_GT(drawn, 0) << caption << "\n" << ui.all_text();
        }
    }
}

// A dialog placed on a larger window stays on the screen when the window is made as small as it goes: it is
// pushed back inside rather than left with its buttons beyond the edge.
TEST(DialogsAtTheSmallestWindow, ADialogPlacedOnALargerWindowIsPushedBackInside) {
    App app;
    ProjectOverview overview;
    std::vector<commands::Command> pushed;
    app.dialogs.create_triangulation.open = true;
    // One harness is kept through the resize, so the window enters the smaller screen with the
    // position it took on the larger one.
    UiHarness ui({1280, 800});
    const UiHarness::Builder build = [&](tk::Region& root) { show_modal_dialogs(root, app, overview, pushed); };
    ui.settle(build, 12);
    const auto before = ui.drawn_box("Create Triangulation");
    ASSERT_TRUE(before);
    // Confirms that the setup is meaningful: the dialog must reach below 500 here, or the smaller
    // screen would not force it to move vertically.
    EXPECT_GT(before->bottom(), 500.0f) << "centred on the larger window";
    ui.set_screen_size({900, 500});
    ui.settle(build, 12);
    const auto after = ui.drawn_box("Create Triangulation");
    ASSERT_TRUE(after);
    EXPECT_TRUE(inside(*after, tk::Rect::from_min_size({0, 0}, {900, 500})))
        << after->left() << ", " << after->top() << " – " << after->right() << ", " << after->bottom();
    // The width must survive, which shows that the window was moved and not squeezed sideways to
    // fit.
    EXPECT_NEAR(after->width(), before->width(), 0.5f);
    const auto triangulate = ui.find_text("Triangulate");
    ASSERT_TRUE(triangulate);
    // The confirming button sits low in the window, so its bottom edge is checked on its own, this
    // time without the half-point tolerance.
    EXPECT_LE(triangulate->bottom(), 500.0f);
}

}  // namespace
}  // namespace vantric::app::ui::dialogs
