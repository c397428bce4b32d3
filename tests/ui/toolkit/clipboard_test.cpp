// The toolkit's text fields and the window system: the clipboard they copy to and paste from, and the text
// cursor's place handed out for the input method.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "support/ui_harness.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::toolkit {
namespace {

using vantric::testing::UiHarness;

// Covers both routes to the clipboard, ImGui's own functions and the context's copy_text, which
// must end in the same callbacks.
TEST(Clipboard, FieldsAndTheInterfaceUseTheConnectedClipboard) {
    UiHarness ui;
    std::string board = "from the desktop";
    // A list rather than one string, so a lost, doubled or reordered write fails the comparison at
    // the end.
    std::vector<std::string> copies;
    Clipboard clipboard;
    clipboard.get = [&] { return board; };
    clipboard.set = [&](std::string_view text) { copies.emplace_back(text); };
    ui.context().set_clipboard(std::move(clipboard));

    std::string pasted;
    ui.frame([&](Region&) {
        // Copied into a std::string at once, because ImGui returns a pointer to text it doesn't
        // promise to keep past later clipboard calls.
        pasted = ImGui::GetClipboardText();
        ImGui::SetClipboardText("from a field");
    });
    EXPECT_EQ(pasted, "from the desktop");
    ui.frame([&](Region& root) { root.context().copy_text("a console line"); });
    EXPECT_EQ(copies, (std::vector<std::string>{"from a field", "a console line"}));
}

TEST(Clipboard, PastingIntoAFocusedField) {
    UiHarness ui;
    Clipboard clipboard;
    clipboard.get = [] { return std::string("12.5"); };
    ui.context().set_clipboard(std::move(clipboard));
    char text[32] = "";
    Rect field;
    const UiHarness::Builder build = [&](Region& root) {
        AreaSpec spec;
        spec.id = make_id("field_host");
        // A fixed place keeps the rectangle taken in one frame valid for the click in a later one.
        spec.fixed_pos = Vec2{100, 100};
        root.area(spec, [&](Region&) {
            ImGui::SetNextItemWidth(200.0f);
            ImGui::InputText("##value", text, sizeof(text));
            // ImGui reports the item submitted last, so this must directly follow the InputText;
            // the "##" label draws nothing that would widen it.
            field = Rect::from_min_max({ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                                       {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y});
        });
    };
    ui.settle(build);
    EXPECT_FALSE(ui.last_frame().text_input_area) << "no field takes typing yet";
    ui.click(field, build);
    ui.frame(build);
    // The field has the text cursor: its place is handed out, inside the field.
    const auto area = ui.last_frame().text_input_area;
    ASSERT_TRUE(area);
    // Sideways the area must lie within the field, give or take a point at the left; vertically it
    // need only overlap.
    EXPECT_GE(area->left(), field.left() - 1.0f);
    EXPECT_LE(area->right(), field.right());
    EXPECT_LT(area->top(), field.bottom());
    EXPECT_GT(area->bottom(), field.top());

    ui.set_modifiers({.ctrl = true});
    ui.press_key(Key::KeyV, build, {.ctrl = true});
    ui.set_modifiers({});
    ui.frame(build);
    // The field began empty, so a missed paste leaves "" and a doubled one "12.512.5".
    EXPECT_EQ(std::string(text), "12.5");
}

}  // namespace
}  // namespace vantric::ui::toolkit
