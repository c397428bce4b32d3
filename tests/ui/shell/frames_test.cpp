// The tool-panel window and the context-menu body drawn headless: placement, width limits, the title strip
// and the header cut with "…".
#include "ui/shell/frames.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include "support/ui_harness.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::shell {
namespace {

using testing::UiHarness;
namespace tk = vantric::ui::toolkit;

TEST(ToolPanelWindow, PinnedToTheViewportsBottomLeftWithItsTitleStrip) {
    struct Case {
        const char* title;
        float min_width;
        float expected_width;  // of the window: the minimum, or the 120-point content with its margins
    };
    const Case cases[] = {
        {"Vertical Exaggeration", 330.0f, 330.0f},  // a minimum above the 320 maximum wins
        {"Move", 210.0f, 210.0f},
        {"Relimit Line", 0.0f, 140.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        UiHarness ui;
        const Rect viewport{100, 50, 900, 700};
        tk::Rect content, window;
        const auto build = [&](tk::Region& root) {
            auto panel = ToolPanelWindow::make(std::string("panel_") + c.title, c.title, viewport);
            panel.min_width = c.min_width;
            panel.show(root, [&](tk::Region& body) {
                content = body.allocate({120.0f, 24.0f});
                window = body.max_rect();
            });
        };
        ui.settle(build);
        const auto title = ui.find_run(c.title);
        ASSERT_TRUE(title) << ui.all_text();
        // The title sits 10 points in from the strip's left edge, which is the window's, 10 inside the viewport.
        EXPECT_NEAR(title->rect.left(), viewport.left + 10.0f + 10.0f, 1.5f);
        // The content lies below the 30-point strip, 10 in from the window's left edge.
        EXPECT_NEAR(content.left(), viewport.left + 10.0f + 10.0f, 0.5f);
        EXPECT_GE(content.top(), title->rect.bottom());
        // The window ends 10 points above the viewport's bottom: the content's bottom plus its 8-point margin.
        EXPECT_NEAR(content.bottom() + 8.0f, viewport.bottom - 10.0f, 1.0f);
        EXPECT_NEAR(window.width(), c.expected_width, 0.5f);
        EXPECT_NEAR(window.left(), viewport.left + 10.0f, 0.5f);
    }
}

// Rows that fill the width they are given (a label at the left, a fixed-width field at the right edge) keep
// the window at its own width frame after frame, and their fields end at the 10-point right margin.
TEST(ToolPanelWindow, WidthFillingRowsKeepTheWidthAndTheRightMargin) {
    struct Case {
        float min_width, max_width;
        float natural;         // a fixed part of the content the window must hold (0: none)
        float expected_width;  // of the window
    };
    const Case cases[] = {
        {310.0f, 320.0f, 0.0f, 310.0f},  // the minimum, not grown to the maximum
        {0.0f, 320.0f, 200.0f, 220.0f},  // the fixed part with both margins
        {0.0f, 320.0f, 400.0f, 320.0f},  // a wider fixed part is held at the maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.min_width << " natural " << c.natural);
        UiHarness ui;
        const Rect viewport{100, 50, 900, 700};
        tk::Rect window, field;
        const auto build = [&](tk::Region& root) {
            auto panel = ToolPanelWindow::make("panel_fill", "Generate Batter-Berms", viewport);
            panel.min_width = c.min_width;
            panel.max_width = c.max_width;
            panel.show(root, [&](tk::Region& body) {
                if (c.natural > 0.0f) body.allocate({c.natural, 4.0f});
                for (int row = 0; row < 3; ++row) {
                    const tk::Vec2 start = body.cursor();
                    const float room = ImGui::GetContentRegionAvail().x;
                    field = tk::Rect::from_min_size({start.x + std::max(room - 120.0f, 0.0f), start.y}, {120.0f, 22.0f});
                    ImGui::Dummy(ImVec2(room, 22.0f));
                }
                window = body.max_rect();
            });
        };
        ui.settle(build);
        std::vector<float> widths;
        for (int frame = 0; frame < 60; ++frame) {
            ui.frame(build);
            widths.push_back(window.width());
        }
        for (std::size_t i = 0; i < widths.size(); ++i)
            ASSERT_NEAR(widths[i], c.expected_width, 0.5f) << "frame " << i;
        EXPECT_NEAR(field.right(), window.right() - 10.0f, 0.5f) << "the field ends at the right margin";
    }
}

TEST(ContextMenuFrame, HeaderIsCutWithAnEllipsisToTheWidthLessTwelve) {
    UiHarness ui;
    const auto build = [&](tk::Region& root) {
        tk::AreaSpec spec;
        spec.id = tk::make_id("menu_test");
        spec.fixed_pos = tk::Vec2{100, 100};
        root.area(spec, [&](tk::Region& body) {
            context_menu_frame(body, "Drill Hole Properties of a very long selection description indeed", 220.0f,
                               [](tk::Region&) { ImGui::TextUnformatted("Hide Selection"); });
        });
    };
    ui.settle(build);
    const auto header = ui.find_run("Drill Hole Properties");
    ASSERT_TRUE(header) << ui.all_text();
    EXPECT_TRUE(header->text.ends_with("\u2026")) << header->text;
    EXPECT_LE(header->rect.width(), 208.0f);
    EXPECT_NEAR(header->rect.left(), 106.0f, 1.5f);
    const auto entry = ui.find_text("Hide Selection");
    ASSERT_TRUE(entry);
    EXPECT_NEAR(entry->left(), 106.0f, 1.5f);
    EXPECT_GE(entry->top(), 100.0f + 20.0f + 4.0f - 0.5f);
}

}  // namespace
}  // namespace vantric::ui::shell
