#include "ui/dialogs/dialog_keys.h"

#include <gtest/gtest.h>

#include "ui/dialogs/headless_frame.h"

namespace vantric::ui::dialogs {
namespace {

using test::HeadlessFrame;

// Two callers in one frame: what each saw.
struct TwoCallers {
    bool first = false, second = false;
};

TwoCallers ask_twice(HeadlessFrame& ui, bool (*key)()) {
    TwoCallers seen;
    ui.frame([&] {
        seen.first = key();
        seen.second = key();
    });
    return seen;
}

TEST(DialogKeys, APressIsTakenByTheFirstCallerOfTheFrameOnly) {
    struct Case {
        const char* name;
        ImGuiKey key;
        bool (*ask)();
    };
    const Case cases[] = {{"escape", ImGuiKey_Escape, escape_key_pressed},
                          {"enter", ImGuiKey_Enter, enter_key_pressed},
                          {"keypad enter", ImGuiKey_KeyPadEnter, enter_key_pressed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessFrame ui;
        ui.frame([] {});
        ui.set_key_down(c.key, true);
        const TwoCallers pressed = ask_twice(ui, c.ask);
        EXPECT_TRUE(pressed.first);
        EXPECT_FALSE(pressed.second);
        // The next frames of the held key are auto-repeat: nobody sees a press.
        for (int i = 0; i < 60; ++i) {
            const TwoCallers held = ask_twice(ui, c.ask);
            EXPECT_FALSE(held.first || held.second) << "frame " << i;
        }
        ui.set_key_down(c.key, false);
        ask_twice(ui, c.ask);
        ui.set_key_down(c.key, true);
        EXPECT_TRUE(ask_twice(ui, c.ask).first) << "a new press after release counts again";
    }
}

TEST(DialogKeys, CtrlHeldLeavesThePressAlone) {
    HeadlessFrame ui;
    ui.frame([] {});
    ui.set_ctrl(true);
    ui.set_key_down(ImGuiKey_Escape, true);
    bool with_ctrl = true, fresh_seen_by_toolkit = false;
    ui.frame([&] {
        with_ctrl = escape_key_pressed();
        fresh_seen_by_toolkit = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    });
    EXPECT_FALSE(with_ctrl);
    EXPECT_TRUE(fresh_seen_by_toolkit) << "Ctrl+Escape is not consumed";
}

TEST(DialogKeys, NoKeyNoPress) {
    HeadlessFrame ui;
    bool escape = true, enter = true;
    ui.frames(3, [&] {
        escape = escape_key_pressed();
        enter = enter_key_pressed();
    });
    EXPECT_FALSE(escape);
    EXPECT_FALSE(enter);
}

}  // namespace
}  // namespace vantric::ui::dialogs
