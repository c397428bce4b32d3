/*
 * Checks that the dialog key queries consume the press they report. Each test runs frames on a
 * UiHarness, most after queuing key events, and asks inside the frame, so the order of calls there
 * decides who gets a press. Auto-repeat and presses with ctrl or super held are not reported.
 */
#include "ui/dialogs/dialog_keys.h"

#include <gtest/gtest.h>

#include "support/ui_harness.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"

namespace vantric::ui::dialogs {
namespace {

using vantric::testing::UiHarness;
using toolkit::Key;

// Two callers in one frame: what each saw.
struct TwoCallers {
    bool first = false, second = false;
};

using Ask = bool (*)(toolkit::Context&);

// Both calls run in the same frame on the same context, so the second sees what the first left.
TwoCallers ask_twice(UiHarness& ui, Ask key) {
    TwoCallers seen;
    ui.frame([&](toolkit::Region& root) {
        seen.first = key(root.context());
        seen.second = key(root.context());
    });
    return seen;
}

TEST(DialogKeys, APressIsTakenByTheFirstCallerOfTheFrameOnly) {
    struct Case {
        const char* name;
        Key key;
        Ask ask;
    };
    const Case cases[] = {{"escape", Key::Escape, escape_key_pressed},
                          {"enter", Key::Enter, enter_key_pressed},
                          {"keypad enter", Key::NumpadEnter, enter_key_pressed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui;
        ui.frame([](toolkit::Region&) {});
        ui.key(c.key, true);
        const TwoCallers pressed = ask_twice(ui, c.ask);
        EXPECT_TRUE(pressed.first);
        EXPECT_FALSE(pressed.second);
        // The next frames of the held key bring its auto-repeat: nobody sees a press.
        for (int i = 0; i < 60; ++i) {
            // The last argument marks the event as auto-repeat, as opposed to the fresh press
            // above.
            ui.key(c.key, true, true);
            const TwoCallers held = ask_twice(ui, c.ask);
            EXPECT_FALSE(held.first || held.second) << "frame " << i;
        }
        ui.key(c.key, false);
        // This frame lets the release be processed before the key goes down again.
        ask_twice(ui, c.ask);
        ui.key(c.key, true);
        EXPECT_TRUE(ask_twice(ui, c.ask).first) << "a new press after release counts again";
    }
}

TEST(DialogKeys, TwoPressesInOneFrameAreBothTaken) {
    // Both taps are queued before the frame, and one call must clear them together; taking just
    // one would leave the other for the second caller.
    UiHarness ui;
    ui.tap_key(Key::Escape);
    ui.tap_key(Key::Escape);
    bool first = false, second = true, left = true;
    ui.frame([&](toolkit::Region& root) {
        first = escape_key_pressed(root.context());
        second = escape_key_pressed(root.context());
        left = root.context().key_pressed(Key::Escape, true);
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(left);
}

TEST(DialogKeys, CtrlHeldLeavesThePressAloneShiftAndAltDoNot) {
    struct Case {
        const char* name;
        toolkit::Modifiers modifiers;
        bool taken;
    };
    const Case cases[] = {{"ctrl", {.ctrl = true}, false},
                          {"command", {.super = true}, false},
                          {"shift", {.shift = true}, true},
                          {"alt", {.alt = true}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui;
        ui.frame([](toolkit::Region&) {});
        ui.tap_key(Key::Escape, c.modifiers);
        // Both start at the opposite of what is expected, so the test fails if the frame never
        // runs the callback.
        bool taken = !c.taken, left_for_others = c.taken;
        ui.frame([&](toolkit::Region& root) {
            taken = escape_key_pressed(root.context());
            // Asked after escape_key_pressed, so it finds the press just when that call declined
            // it.
            left_for_others = root.context().key_pressed(Key::Escape);
        });
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(left_for_others, !c.taken);
    }
}

TEST(DialogKeys, NoKeyNoPress) {
    UiHarness ui;
    bool escape = true, enter = true;
    // Each frame overwrites both values, so the checks below see the third.
    for (int i = 0; i < 3; ++i)
        ui.frame([&](toolkit::Region& root) {
            escape = escape_key_pressed(root.context());
            enter = enter_key_pressed(root.context());
        });
    EXPECT_FALSE(escape);
    EXPECT_FALSE(enter);
}

}  // namespace
}  // namespace vantric::ui::dialogs
