/*
 * Checks the icon buttons by what they draw: the tests run a builder until the UI settles, then
 * search the vertices of the last frame for the theme's fill colours and compare them with the
 * rectangles the buttons returned. Toolbar builds a stack of selected buttons for the tests on
 * joined highlights, while the other tests place their buttons in a small area of their own.
 * Further tests cover clicks, tooltips, widget ids and the texture cache that follows the theme.
 * Rectangles come from the frame before, so a frame must have run before the pointer is aimed at
 * one.
 */
#include "ui/icons/icon_buttons.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/ui_harness.h"
#include "ui/toolkit/context.h"

namespace vantric::ui::icons {
namespace {

using toolkit::Color32;
using toolkit::Rect;
using toolkit::Region;
using toolkit::Vec2;
using vantric::testing::UiHarness;

// The positions of the frame's vertices that carry exactly this colour.
std::vector<Vec2> vertices_coloured(const toolkit::FrameResult& frame, Color32 colour) {
    // The packed colour must match in full, alpha included, so the transparent outer vertices
    // ImGui adds to smooth an edge are not collected. All draw lists of the frame are searched, so
    // the result can hold vertices of several buttons.
    std::vector<Vec2> out;
    for (const ImDrawList* list : frame.draw_lists)
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == colour.packed()) out.push_back({v.pos.x, v.pos.y});
    return out;
}

bool has_vertex_at(const std::vector<Vec2>& vertices, Vec2 p) {
    // The tolerance absorbs float rounding only. A rounded corner starts its arc some way along
    // the edges, so its vertices stay well outside 0.01 of the corner point.
    for (const Vec2& v : vertices)
        if (std::abs(v.x - p.x) < 0.01f && std::abs(v.y - p.y) < 0.01f) return true;
    return false;
}

// A corner is square when the fill has a vertex exactly on it, rounded when it does not.
struct Corners {
    // The order matters: `square_corners` and the tables below fill these by position, top pair
    // first and then bottom pair.
    bool nw, ne, sw, se;
    bool operator==(const Corners&) const = default;
};
Corners square_corners(const std::vector<Vec2>& v, Rect r) {
    return {has_vertex_at(v, r.min), has_vertex_at(v, {r.right(), r.top()}), has_vertex_at(v, {r.left(), r.bottom()}),
            has_vertex_at(v, r.max)};
}

// Toolbar buttons stacked without gaps in one area; every button selected so that its highlight is visible.
struct Toolbar {
    UiHarness ui{{400, 400}};
    int buttons = 1;
    bool group = true;
    bool plain_button_inside = false;
    std::vector<toolkit::Response> responses;
    toolkit::Response plain;

    UiHarness::Builder builder() {
        // The builder refers to this Toolbar, which must stay in place while frames run; changes
        // to the fields take effect in the next frame.
        return [this](Region& root) {
            toolkit::AreaSpec spec{.id = toolkit::make_id("view_tools"), .fixed_pos = Vec2{50, 50}};
            root.area(spec, [this](Region& r) {
                // Without spacing each button starts where the one above ends. The style is popped
                // again at the end of the same builder, as ImGui's style stack has to be balanced.
                ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
                // The builder runs once per frame, so without this the list would grow with each
                // one and its size would no longer match the number of buttons.
                responses.clear();
                // The group is opened before the first button and painted after the last, because
                // the shape of a highlight depends on what follows: the first button has round
                // lower corners when alone and square ones when another comes below it.
                if (group) begin_button_group(r);
                for (int i = 0; i < buttons; ++i) {
                    // The salt i + 1 gives the buttons, which share icon and tooltip, different
                    // ids. The final `true` marks each as selected.
                    ToolbarIconButton button{icon_source(Icon::ResetView, r.dark_mode()), "Reset view",
                                             static_cast<std::uint64_t>(i + 1), true};
                    responses.push_back(button.show(r));
                }
                if (plain_button_inside) {
                    IconButton b;
                    b.icon = icon_source(Icon::Undo, r.dark_mode());
                    b.tooltip = "Undo";
                    b.selected = true;
                    plain = std::move(b).show(r);
                }
                if (group) paint_button_group(r);
                ImGui::PopStyleVar();
            });
        };
    }
    // Read from the live style, so it is the colour the last frame was drawn with as long as the
    // style has not been changed since.
    Color32 selection() { return ui.context().style().visuals.selection.bg_fill; }
};

TEST(ToolbarIconButtons, GroupHighlightsJoinIntoOneStripWithRoundedEnds) {
    struct Case {
        const char* name;
        int buttons;
        bool group;
        std::vector<Corners> corners;  // which corners are square, per button
    };
    // Corners are listed nw, ne, sw, se. In a group only the outer ends stay round: the first of
    // three is {round, round, square, square}, the middle one is square all over, and the last has
    // its lower pair round. Without a group even touching buttons keep all corners round.
    const Case cases[] = {
        {"one button in a group", 1, true, {{false, false, false, false}}},
        {"two buttons in a group", 2, true, {{false, false, true, true}, {true, true, false, false}}},
        {"three buttons in a group", 3, true,
         {{false, false, true, true}, {true, true, true, true}, {true, true, false, false}}},
        {"two buttons without a group", 2, false, {{false, false, false, false}, {false, false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toolbar bar;
        bar.buttons = c.buttons;
        bar.group = c.group;
        bar.ui.settle(bar.builder());
        // Stops the test before the loop indexes `responses` by the length of the table row.
        ASSERT_EQ(bar.responses.size(), c.corners.size());
        const auto fill = vertices_coloured(bar.ui.last_frame(), bar.selection());
        for (std::size_t i = 0; i < c.corners.size(); ++i) {
            SCOPED_TRACE(i);
            const Rect r = bar.responses[i].rect;
            EXPECT_FLOAT_EQ(r.width(), 30.0f);
            EXPECT_FLOAT_EQ(r.height(), 30.0f);
            EXPECT_EQ(square_corners(fill, r), c.corners[i]);
        }
        if (c.buttons > 1) {
            EXPECT_FLOAT_EQ(bar.responses[1].rect.top(), bar.responses[0].rect.bottom());
        }
    }
}

TEST(ToolbarIconButtons, AnIconButtonInsideAGroupPaintsItsOwnRoundedHighlight) {
    Toolbar bar;
    bar.buttons = 2;
    bar.plain_button_inside = true;
    bar.ui.settle(bar.builder());
    // An icon button is 26 points wide where a toolbar button is 30, so it would not fit the
    // strip; it stays out of the group and keeps its own highlight although it is shown between
    // the group's two calls.
    EXPECT_FLOAT_EQ(bar.plain.rect.width(), 26.0f);
    EXPECT_FLOAT_EQ(bar.plain.rect.height(), 26.0f);
    const auto fill = vertices_coloured(bar.ui.last_frame(), bar.selection());
    EXPECT_EQ(square_corners(fill, bar.plain.rect), (Corners{false, false, false, false}));
    // The group's own two buttons still join.
    EXPECT_EQ(square_corners(fill, bar.responses[0].rect), (Corners{false, false, true, true}));
}

TEST(ToolbarIconButtons, ClicksHoverTextsAndTheHoverAndSelectionColours) {
    UiHarness ui({400, 300});
    int clicks = 0;
    bool selected = false;
    toolkit::Response response;
    auto build = [&](Region& root) {
        root.area({.id = toolkit::make_id("tools"), .fixed_pos = Vec2{20, 20}}, [&](Region& r) {
            // `selected` is captured by reference, so setting it further down changes the button
            // in the next frame.
            ToolbarIconButton button{icon_source(Icon::FlyMode, r.dark_mode()), "Fly mode", 0, selected};
            response = button.show(r);
            if (response.clicked) ++clicks;
        });
    };
    ui.settle(build);
    const Color32 hover = ui.context().style().visuals.widgets.hovered.bg_fill;
    const Color32 selection = ui.context().style().visuals.selection.bg_fill;
    EXPECT_TRUE(vertices_coloured(ui.last_frame(), hover).empty());
    EXPECT_FALSE(ui.has_text("Fly mode"));

    ui.move_pointer(response.rect.center());
    // The hover needs frames with the pointer already in place before the fill and the tooltip
    // appear, so the UI settles again after the move.
    ui.settle(build);
    EXPECT_FALSE(vertices_coloured(ui.last_frame(), hover).empty()) << "hovered: the hover fill";
    EXPECT_TRUE(ui.has_text("Fly mode")) << "the tooltip while hovered";

    selected = true;
    // The pointer has not moved, so the button is hovered and selected at once; the selection fill
    // takes precedence and the hover fill is not drawn as well.
    ui.frame(build);
    EXPECT_TRUE(vertices_coloured(ui.last_frame(), hover).empty()) << "selected and hovered: no hover fill";
    EXPECT_FALSE(vertices_coloured(ui.last_frame(), selection).empty());

    ui.click(response.rect, build);
    EXPECT_EQ(clicks, 1);
}

TEST(IconButtons, SaltedAndAutomaticIdsLeaveTheIdsOfLaterWidgetsAlone) {
    UiHarness ui({300, 200});
    std::vector<toolkit::Id> ids;
    auto build_with = [&](std::uint64_t first_salt) {
        // The salt is captured by value because the parameter is gone once `build_with` returns,
        // while `ids` outlives the builder and is captured by reference.
        return [&ids, first_salt](Region& root) {
            root.area({.id = toolkit::make_id("ids"), .fixed_pos = Vec2{10, 10}}, [&](Region& r) {
                ids.clear();
                IconButton a;
                a.icon = icon_source(Icon::Undo, true);
                a.id_salt = first_salt;
                ids.push_back(std::move(a).show(r).id);
                IconButton b;
                b.icon = icon_source(Icon::Redo, true);
                ids.push_back(std::move(b).show(r).id);
            });
        };
    };
    ui.frame(build_with(0));
    // A copy, since the next frame clears and refills `ids`.
    const std::vector<toolkit::Id> automatic = ids;
    ui.frame(build_with(77));
    const toolkit::Id salted = ids[0];
    EXPECT_NE(salted, automatic[0]);
    // If the first button's salt shifted the numbering of automatic ids, every widget after it
    // would change id and lose the state kept under it.
    EXPECT_EQ(ids[1], automatic[1]) << "the second button's automatic id does not depend on the first's salt";
    ui.frame(build_with(77));
    EXPECT_EQ(ids[0], salted) << "a salted id is the same in every frame";
}

TEST(IconButtons, ThemedIconsFollowTheStyleEveryFrameAndPlainOnesStay) {
    UiHarness ui({300, 200});
    auto build = [&](Region& root) {
        root.area({.id = toolkit::make_id("theme"), .fixed_pos = Vec2{10, 10}}, [&](Region& r) {
            IconButton save;
            // The theme is asked for in each frame and picks the drawing. The cache looks drawings
            // up by uri and size, 22 points for the icon button and 19 for the toolbar button.
            save.icon = icon_source(Icon::SaveProject, r.dark_mode());
            std::move(save).show(r);
            ToolbarIconButton xray{icon_source(Icon::ToggleXray, r.dark_mode()), "X-ray"};
            xray.show(r);
        });
    };
    auto& cache = icon_textures(ui.context());
    toolkit::Style start = ui.context().style();
    // Set explicitly, so the test does not rely on the theme the harness starts with.
    start.visuals.dark_mode = true;
    ui.context().set_style(start);
    ui.frame(build);
    const auto dark_uri = icon_source(Icon::SaveProject, true).uri;
    const auto light_uri = icon_source(Icon::SaveProject, false).uri;
    EXPECT_TRUE(cache.holds(dark_uri, 22));
    EXPECT_FALSE(cache.holds(light_uri, 22));
    // The count only serves as a baseline: the light frame may add one, for the save icon, and the
    // return to dark none.
    const std::size_t drawn = cache.rasterisations();

    toolkit::Style light = ui.context().style();
    light.visuals.dark_mode = false;
    ui.context().set_style(light);
    ui.frame(build);
    EXPECT_TRUE(cache.holds(light_uri, 22)) << "the next frame draws the light drawing";
    EXPECT_EQ(cache.rasterisations(), drawn + 1) << "the plain X-ray icon is the same drawing in both themes";
    EXPECT_TRUE(cache.holds(icon_source(Icon::ToggleXray, false).uri, 19));

    // Back to dark: both drawings stay cached, nothing is drawn again.
    toolkit::Style dark = ui.context().style();
    dark.visuals.dark_mode = true;
    ui.context().set_style(dark);
    ui.frame(build);
    EXPECT_EQ(cache.rasterisations(), drawn + 1);
}

TEST(IconButtons, ABrokenIconLeavesTheButtonWorking) {
    UiHarness ui({300, 200});
    int clicks = 0;
    toolkit::Response response;
    auto build = [&](Region& root) {
        root.area({.id = toolkit::make_id("broken"), .fixed_pos = Vec2{10, 10}}, [&](Region& r) {
            IconButton button;
            // The text is cut off inside its first tag and cannot be parsed as SVG. The button
            // must still keep its size, take the click and show its tooltip.
            button.icon = IconSource{"bytes://test/broken.svg", "<svg"};
            button.tooltip = "Broken";
            response = std::move(button).show(r);
            if (response.clicked) ++clicks;
        });
    };
    ui.settle(build);
    EXPECT_FLOAT_EQ(response.rect.width(), 26.0f);
    // The placeholder's red frame is drawn where the icon would be.
    EXPECT_FALSE(vertices_coloured(ui.last_frame(), Color32{200, 80, 80, 255}).empty());
    ui.click(response.rect, build);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ui.has_text("Broken"));
}

TEST(IconButtons, ADisabledButtonReportsNoClick) {
    UiHarness ui({300, 200});
    int clicks = 0;
    toolkit::Response response;
    auto build = [&](Region& root) {
        root.area({.id = toolkit::make_id("disabled"), .fixed_pos = Vec2{10, 10}}, [&](Region& r) {
            IconButton button;
            button.icon = icon_source(Icon::MeasureDistance, r.dark_mode());
            // The second argument disables the button. It still returns its rectangle, so the
            // click below lands on it and the count of 0 comes from the disabled state.
            response = std::move(button).show(r, false);
            if (response.clicked) ++clicks;
        });
    };
    ui.settle(build);
    ui.click(response.rect, build);
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace vantric::ui::icons
