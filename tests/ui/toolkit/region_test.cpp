// The toolkit's layout vocabulary driven headless: edge panels outermost first, the central area, the stacking
// orders of areas, right-to-left rows, per-id memory across frames, keys consumed once per frame, text cut
// with "…" and reserved shapes.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "support/ui_harness.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/wrapped_text.h"

namespace vantric::ui::toolkit {
namespace {

using testing::UiHarness;

TEST(EdgePanels, EarlierPanelsTakeTheFullEdgeAndTheCentralAreaIsWhatRemains) {
    UiHarness ui({1000, 600});
    struct Taken {
        Rect top, bottom, left, right, inner_top;
        Rect central;
    } taken;
    auto build = [&](Region& root) {
        auto panel = [&](std::string_view name, Edge edge, float size) {
            PanelSpec spec;
            spec.id = make_id(name);
            spec.edge = edge;
            spec.exact_size = size;
            return root.edge_panel(spec, [](Region&) {}).rect;
        };
        taken.top = panel("top", Edge::Top, 20);
        taken.bottom = panel("bottom", Edge::Bottom, 30);
        taken.left = panel("left", Edge::Left, 100);
        taken.right = panel("right", Edge::Right, 50);
        taken.inner_top = panel("inner_top", Edge::Top, 10);
        taken.central = root.available_rect();
    };
    ui.frame(build);
    EXPECT_EQ(taken.top, Rect::from_min_max({0, 0}, {1000, 20}));
    EXPECT_EQ(taken.bottom, Rect::from_min_max({0, 570}, {1000, 600}));
    // The side panels fit between the top and bottom panels added before them.
    EXPECT_EQ(taken.left, Rect::from_min_max({0, 20}, {100, 570}));
    EXPECT_EQ(taken.right, Rect::from_min_max({950, 20}, {1000, 570}));
    // A later top panel spans only what the side panels left.
    EXPECT_EQ(taken.inner_top, Rect::from_min_max({100, 20}, {950, 30}));
    EXPECT_EQ(taken.central, Rect::from_min_max({100, 30}, {950, 570}));
}

TEST(EdgePanels, SizeRulesClampToTheRoomLeftAndFollowTheContent) {
    UiHarness ui({800, 400});
    PanelResponse sized, tall, content_sized;
    auto build = [&](Region& root) {
        PanelSpec side{.id = make_id("side"), .edge = Edge::Left, .default_size = 280.0f, .min_size = 220.0f,
                       .max_size = 300.0f, .resizable = true};
        sized = root.edge_panel(side, [](Region&) {});
        // Asking for more than is left gives what is left.
        PanelSpec huge{.id = make_id("huge"), .edge = Edge::Bottom, .exact_size = 1000.0f};
        tall = root.edge_panel(huge, [](Region&) {});
        content_sized = root.edge_panel({.id = make_id("content"), .edge = Edge::Top, .min_size = 20.0f},
                                        [](Region& r) { r.allocate({10, 50}); });
    };
    ui.settle(build);
    EXPECT_FLOAT_EQ(sized.rect.width(), 280.0f);
    EXPECT_FLOAT_EQ(tall.rect.height(), 400.0f);
    EXPECT_FLOAT_EQ(content_sized.rect.height(), 0.0f);  // nothing was left

    UiHarness roomy({800, 400});
    PanelResponse menu;
    auto with_menu = [&](Region& root) {
        PanelSpec spec{.id = make_id("menu"), .edge = Edge::Top, .min_size = 20.0f};
        spec.frame.inner_margin = Margin::same(4.0f);
        menu = root.edge_panel(spec, [](Region& r) { r.allocate({10, 50}); });
    };
    roomy.frame(with_menu);
    EXPECT_FLOAT_EQ(menu.rect.height(), 20.0f) << "the first frame knows no content yet";
    roomy.settle(with_menu);
    EXPECT_FLOAT_EQ(menu.rect.height(), 58.0f) << "content 50 plus the inner margins";
}

TEST(EdgePanels, ADragOnTheInnerEdgeResizesWithinTheBoundsAndIsRemembered) {
    UiHarness ui({800, 400});
    PanelResponse side;
    auto build = [&](Region& root) {
        side = root.edge_panel({.id = make_id("side"), .edge = Edge::Left, .default_size = 280.0f, .min_size = 220.0f,
                                .max_size = 400.0f, .resizable = true},
                               [](Region&) {});
    };
    ui.settle(build);
    ui.move_pointer({280, 200});
    ui.frame(build);
    EXPECT_TRUE(side.resize_hovered);
    EXPECT_TRUE(ui.context().pointer_over_interface());
    ui.press();
    ui.frame(build);
    ui.move_pointer({330, 210});
    ui.frame(build);
    EXPECT_TRUE(side.resize_dragged);
    ui.move_pointer({100, 210});  // below the minimum
    ui.frame(build);
    ui.release();
    ui.frame(build);
    ui.frame(build);
    EXPECT_FLOAT_EQ(side.rect.width(), 220.0f);
    EXPECT_FALSE(side.resize_dragged);
    ui.move_pointer({600, 200});
    ui.settle(build);
    EXPECT_FLOAT_EQ(side.rect.width(), 220.0f) << "the size survives the drag";
}

TEST(EdgePanels, APanelInsideAnotherPanelLiesOverItAndTakesItsClicks) {
    UiHarness ui({400, 300});
    int clicks = 0;
    auto build = [&](Region& root) {
        PanelSpec outer{.id = make_id("outer"), .edge = Edge::Left, .exact_size = 200.0f};
        outer.frame.fill = Color32::gray(40);
        root.edge_panel(outer, [&](Region& column) {
            PanelSpec inner{.id = make_id("inner"), .edge = Edge::Top, .exact_size = 60.0f};
            inner.frame.fill = Color32::gray(80);
            column.edge_panel(inner, [&](Region&) {
                if (ImGui::Button("Inner")) ++clicks;
            });
        });
    };
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Inner", build));
    ui.frame(build);
    EXPECT_EQ(clicks, 1);
}

TEST(Areas, StackingOrdersDrawBackgroundBelowMiddleBelowForegroundWhateverTheCallOrder) {
    UiHarness ui({600, 400});
    std::vector<std::string> clicked;
    auto build = [&](Region& root) {
        auto area = [&](const char* name, Order order) {
            AreaSpec spec{.id = make_id(name), .order = order, .fixed_pos = Vec2{100, 100}};
            spec.frame.fill = Color32::gray(40);
            root.area(spec, [&](Region&) {
                if (ImGui::Button(name, ImVec2(120, 40))) clicked.push_back(name);
            });
        };
        area("Front", Order::Foreground);
        area("Back", Order::Background);
        area("Middle", Order::Middle);
    };
    ui.settle(build);
    const auto back = ui.find_run("Back"), middle = ui.find_run("Middle"), front = ui.find_run("Front");
    ASSERT_TRUE(back && middle && front) << ui.all_text();
    EXPECT_LT(back->draw_list, middle->draw_list);
    EXPECT_LT(middle->draw_list, front->draw_list);
    // The pointer over all three reaches the one on top only.
    ui.click(Vec2{130, 120}, build);
    EXPECT_EQ(clicked, std::vector<std::string>{"Front"});
}

TEST(Areas, MovableAreaStartsCentredOnItsPivotAndKeepsWhereTheUserDraggedIt) {
    UiHarness ui({600, 400});
    AreaResponse dialog;
    auto build = [&](Region& root) {
        AreaSpec spec{.id = make_id("dialog"), .default_pos = Vec2{300, 200}, .pivot = {0.5f, 0.5f}, .movable = true};
        spec.frame.fill = Color32::gray(60);
        dialog = root.area(spec, [](Region& r) { r.allocate({100, 60}); });
    };
    ui.settle(build);
    EXPECT_NEAR(dialog.rect.center().x, 300.0f, 0.5f);
    EXPECT_NEAR(dialog.rect.center().y, 200.0f, 0.5f);
    ui.move_pointer(dialog.rect.center());
    ui.frame(build);
    ui.press();
    ui.frame(build);
    ui.move_pointer(dialog.rect.center() + Vec2{40, 30});
    ui.frame(build);
    ui.release();
    ui.settle(build);
    EXPECT_NEAR(dialog.rect.center().x, 340.0f, 0.5f);
    EXPECT_NEAR(dialog.rect.center().y, 230.0f, 0.5f);
}

TEST(RightToLeftRows, TheFirstItemIsRightmostAndLaterOnesFollowLeftwards) {
    UiHarness ui({600, 200});
    std::vector<Rect> items;
    std::vector<Rect> measured;
    auto build = [&](Region& root) {
        items.clear();
        measured.clear();
        PanelSpec bar{.id = make_id("status"), .edge = Edge::Bottom, .exact_size = 30.0f};
        root.edge_panel(bar, [&](Region& r) {
            RightToLeftRow row(r, make_id("status_row"), 20.0f);
            items.push_back(row.item(50.0f, [] {}));
            items.push_back(row.item(30.0f, [] {}));
            measured.push_back(row.item([] { ImGui::TextUnformatted("12 fps"); }));
            measured.push_back(row.item([] { ImGui::TextUnformatted("Ready"); }));
        });
    };
    ui.settle(build);
    ASSERT_EQ(items.size(), 2u);
    const float spacing = ui.context().style().spacing.item_spacing.x;
    const float right = 600.0f;  // the panel's frame has no margin
    EXPECT_FLOAT_EQ(items[0].right(), right);
    EXPECT_FLOAT_EQ(items[0].width(), 50.0f);
    EXPECT_FLOAT_EQ(items[1].right(), items[0].left() - spacing);
    // Measured items sit by the width they had last frame, with their text where they say.
    EXPECT_FLOAT_EQ(measured[0].right(), items[1].left() - spacing);
    const auto fps = ui.find_text("12 fps"), ready = ui.find_text("Ready");
    ASSERT_TRUE(fps && ready) << ui.all_text();
    EXPECT_LT(ready->right(), fps->left());
    EXPECT_GE(fps->left(), measured[0].left() - 0.5f);
    EXPECT_LE(fps->right(), measured[0].right() + 0.5f);
}

TEST(Memory, ValuesKeptByIdAndTypeLastAcrossFramesUntilReplaced) {
    UiHarness ui;
    const Id id = make_id("chrome_flag");
    std::vector<std::optional<bool>> seen;
    ui.frame([&](Region& root) {
        seen.push_back(root.context().temp<bool>(id));
        root.context().set_temp(id, false);
    });
    ui.frame([&](Region& root) {
        seen.push_back(root.context().temp<bool>(id));
        // Another type under the same id is a different value.
        seen.push_back(root.context().temp<int>(id).has_value() ? std::optional<bool>(true) : std::nullopt);
        root.context().set_temp(id, true);
    });
    ui.frame([&](Region& root) { seen.push_back(root.context().temp<bool>(id)); });
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::nullopt);
    EXPECT_EQ(seen[1], false);
    EXPECT_EQ(seen[2], std::nullopt);
    EXPECT_EQ(seen[3], true);
}

TEST(Memory, AutomaticIdsStayTheSameWhenAPanelIsSkippedInItsPlace) {
    UiHarness ui;
    std::vector<Id> with, without;
    ui.frame([&](Region& root) {
        with.push_back(root.next_auto_id());
        with.push_back(root.next_auto_id());
        with.push_back(root.next_auto_id());
    });
    ui.frame([&](Region& root) {
        without.push_back(root.next_auto_id());
        root.skip_auto_id();
        without.push_back(root.next_auto_id());
    });
    EXPECT_EQ(with[0], without[0]);
    EXPECT_EQ(with[2], without[1]);
    EXPECT_NE(with[0], with[1]);
}

TEST(Keys, EscapeAndEnterAreConsumedOncePerFrameAndAutoRepeatNeverConfirms) {
    struct Case {
        const char* what;
        std::vector<InputEvent> presses;
        bool first, second;
    };
    auto press = [](Key k, bool repeat = false, Modifiers m = {}) { return InputEvent::key_event(k, true, repeat, m); };
    const std::vector<Case> cases = {
        {"one press", {press(Key::Escape)}, true, false},
        {"two presses in one frame", {press(Key::Escape), press(Key::Escape)}, true, false},
        {"auto-repeat only", {press(Key::Escape, true)}, false, false},
        {"ctrl held", {press(Key::Escape, false, {.ctrl = true})}, false, false},
        {"super held", {press(Key::Escape, false, {.super = true})}, false, false},
        {"alt held counts", {press(Key::Escape, false, {.alt = true})}, true, false},
        {"another key", {press(Key::Enter)}, false, false},
    };
    for (const Case& c : cases) {
        UiHarness ui;
        for (const InputEvent& event : c.presses) ui.key(event.key, true, event.repeat, event.modifiers);
        bool first = false, second = false;
        ui.frame([&](Region& root) {
            first = root.consume_escape();
            second = root.consume_escape();
        });
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
    }
}

TEST(Keys, EnterCoversTheKeypadAndAConsumedPressIsHiddenFromWidgetsButNotFromTheNextFrame) {
    UiHarness ui;
    ui.key(Key::NumpadEnter, true, false, {.shift = true});
    bool consumed = false, widgets_saw = true;
    ui.frame([&](Region& root) {
        consumed = root.consume_enter();
        widgets_saw = ImGui::IsKeyPressed(static_cast<int>(Key::NumpadEnter));
    });
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(widgets_saw);
    // Held on: no fresh press in the next frame, and a release-and-press is fresh again.
    ui.frame([&](Region& root) { consumed = root.consume_enter(); });
    EXPECT_FALSE(consumed);
    ui.key(Key::NumpadEnter, false);
    ui.frame([](Region&) {});
    ui.key(Key::Enter, true);
    ui.frame([&](Region& root) { consumed = root.consume_enter(); });
    EXPECT_TRUE(consumed);
}

TEST(Input, APressAndReleaseBetweenTwoFramesStillClicksAButton) {
    UiHarness ui({400, 300});
    int clicks = 0;
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region&) {
            if (ImGui::Button("Apply")) ++clicks;
        });
    };
    ui.settle(build);
    const auto apply = ui.find_text("Apply");
    ASSERT_TRUE(apply);
    ui.move_pointer(apply->center());
    ui.frame(build);
    ui.press();
    ui.release();
    const auto& result = ui.frame(build);
    EXPECT_EQ(result.repaint_delay, std::chrono::nanoseconds{0}) << "the release is still due";
    ui.frame(build);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(ui.context().pointer_over_interface());

    // The pointer's position is read once a frame, so a move after a press or release in the same slow frame
    // waits for the next one: a button clicked and left at once, its press and release seen in one frame or
    // in two, still clicks, and a press beside it followed by a move onto it does not.
    const Vec2 away{300, 250};

    // Moved there, clicked and moved away, all between two frames.
    ui.move_pointer(apply->center());
    ui.press();
    ui.release();
    ui.move_pointer(away);
    ui.settle(build, 10);
    EXPECT_EQ(clicks, 2);

    // The press seen in one frame; the release and the move away arrive together before the next.
    ui.move_pointer(apply->center());
    ui.settle(build);
    ui.press();
    ui.frame(build);
    ui.release();
    ui.move_pointer(away);
    ui.settle(build, 10);
    EXPECT_EQ(clicks, 3);

    // Pressed beside the button, then moved onto it and released there: no click.
    ui.press();
    ui.move_pointer(apply->center());
    ui.release();
    ui.settle(build, 10);
    EXPECT_EQ(clicks, 3);
}

// A turn of the wheel over a list, with the pointer moved off it before the next frame, scrolls that list.
TEST(Input, AWheelTurnScrollsTheListItWasTurnedOverThoughThePointerMovedOn) {
    UiHarness ui({400, 300});
    float scroll = 0.0f;
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region&) {
            ImGui::BeginChild("list", ImVec2(150, 100), true);
            for (int i = 0; i < 50; ++i) ImGui::Text("Row %d", i);
            scroll = ImGui::GetScrollY();
            ImGui::EndChild();
        });
    };
    ui.settle(build);
    const auto row = ui.find_text("Row 1");
    ASSERT_TRUE(row);
    ui.move_pointer(row->center());
    ui.settle(build);
    ui.wheel(-3.0f);
    ui.move_pointer({350, 250});
    ui.settle(build, 10);
    EXPECT_GT(scroll, 0.0f);
}

// Keys typed in full within one frame are seen with the modifiers of their own press: Ctrl+A, Ctrl already up
// again when the frame starts, still selects a text field's text, and a later press with other modifiers
// waits for the next frame rather than being seen with Ctrl.
TEST(Input, AShortcutTypedWithinOneFrameKeepsItsModifiers) {
    std::string text = "Surface";
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region&) {
            ImGui::SetNextItemWidth(200.0f);
            ImGui::InputText("##name", &text);
        });
    };
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        std::string after;
    };
    const Modifiers ctrl{.ctrl = true};
    const Case cases[] = {
        {"ctrl+a then a letter", {InputEvent::key_event(Key::KeyA, true, false, ctrl),
                                  InputEvent::key_event(Key::KeyA, false, false, ctrl),
                                  InputEvent::key_event(Key::KeyP, true, false, {}), InputEvent::text_input("p"),
                                  InputEvent::key_event(Key::KeyP, false, false, {})},
         "p"},
        // A plain Backspace after the Ctrl+A deletes the selection only once it is seen without Ctrl.
        {"ctrl+a then backspace", {InputEvent::key_event(Key::KeyA, true, false, ctrl),
                                   InputEvent::key_event(Key::KeyA, false, false, ctrl),
                                   InputEvent::key_event(Key::Backspace, true, false, {}),
                                   InputEvent::key_event(Key::Backspace, false, false, {})},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui({400, 300});
        text = "Surface";
        ui.settle(build);
        const auto field = ui.find_text("Surface");
        ASSERT_TRUE(field);
        ui.click(field->center(), build);  // the caret at the click, nothing selected
        ui.settle(build);
        for (const InputEvent& e : c.events) {
            if (e.kind == InputEvent::Kind::Key) ui.key(e.key, e.pressed, e.repeat, e.modifiers);
            else ui.type(e.text);
        }
        ui.settle(build);
        EXPECT_EQ(text, c.after);
    }
}

// Keys typed faster than frames are drawn, as the window delivers them (each press with its text): every
// character lands where it was typed, in order, though a field takes a frame's characters before its keys
// and only one of its editing keys a frame.
TEST(Input, EveryKeyTypedWithinOneFrameReachesTheFieldInOrder) {
    std::string text;
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region&) {
            ImGui::SetNextItemWidth(300.0f);
            ImGui::InputTextWithHint("##value", "value", &text);
        });
    };
    namespace w = platform::window;
    // A text types its characters; a key is pressed and released, with Ctrl when asked.
    struct Stroke {
        std::string text;
        Key key = Key::Unidentified;
        bool ctrl = false;
    };
    const auto key_of = [](char c) {
        if (c == '.') return Key::Period;
        if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Digit0) + (c - '0'));
        return static_cast<Key>(static_cast<int>(Key::KeyA) + (c - 'a'));
    };
    struct Case {
        const char* name;
        std::vector<Stroke> strokes;
        std::string after;
    };
    const Case cases[] = {
        {"a coordinate", {{"7304063.036"}}, "7304063.036"},
        {"two corrections", {{"7304063.077"}, {"", Key::Backspace}, {"", Key::Backspace}, {"36"}}, "7304063.036"},
        {"the caret moved back", {{"7304063036"}, {"", Key::ArrowLeft}, {"", Key::ArrowLeft}, {"", Key::ArrowLeft}, {"."}},
         "7304063.036"},
        {"the start", {{"304063.036"}, {"", Key::Home}, {"7"}}, "7304063.036"},
        {"deleted ahead", {{"7304x63.036"}, {"", Key::Home}, {"", Key::ArrowRight}, {"", Key::ArrowRight},
                           {"", Key::ArrowRight}, {"", Key::ArrowRight}, {"", Key::Delete}, {"0"}},
         "7304063.036"},
        {"all replaced", {{"12"}, {"", Key::KeyA, true}, {"7304063.036"}}, "7304063.036"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui({400, 300});
        text.clear();
        ui.settle(build);
        ui.click(ui.find_text("value")->center(), build);
        ui.settle(build);
        const auto send = [&](Key key, std::optional<std::string> typed, bool ctrl) {
            if (ctrl) ui.window_event(w::WindowEvent{w::WindowEvent::ModifiersChanged{{.control = true}}});
            w::WindowEvent::KeyboardInput press;
            press.key.code = key;
            press.text = std::move(typed);
            ui.window_event(w::WindowEvent{press});
            press.state = w::ElementState::Released;
            press.text.reset();
            ui.window_event(w::WindowEvent{press});
            if (ctrl) ui.window_event(w::WindowEvent{w::WindowEvent::ModifiersChanged{{}}});
        };
        for (const Stroke& s : c.strokes) {
            if (s.key != Key::Unidentified) send(s.key, std::nullopt, s.ctrl);
            for (const char ch : s.text) send(key_of(ch), std::string(1, ch), false);
        }
        ui.settle(build, 40);
        EXPECT_EQ(text, c.after);
    }
}

// A press held over several frames, as a hand holds it, then released on the item: one click. The toolkit's
// own items once lost the press after its first frame.
TEST(Input, APressHeldOverSeveralFramesClicksOnRelease) {
    UiHarness ui({400, 300});
    int clicks = 0;
    Rect at;
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region& r) {
            const Response response = r.allocate_response({30, 30}, make_id("held"), Sense::Click);
            at = response.rect;
            if (response.clicked) ++clicks;
        });
    };
    ui.settle(build);
    ui.move_pointer(at.center());
    ui.settle(build);
    ui.press();
    for (int i = 0; i < 4; ++i) ui.frame(build);
    ui.release();
    ui.settle(build);
    EXPECT_EQ(clicks, 1);
}

// A slow frame lets a second click arrive before the frame that releases the first, or both between the same
// two frames: the first's release is seen in a frame before the second press, or the button would see one
// long press from the first click dragged onto it and never click. Keys likewise.
TEST(Input, AClickArrivingBeforeThePreviousOnesReleaseWasSeenStillClicks) {
    UiHarness ui({400, 300});
    int clicks = 0, enters = 0;
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region&) {
            if (ImGui::Button("Apply")) ++clicks;
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false)) ++enters;
        });
    };
    ui.settle(build);
    const auto apply = ui.find_text("Apply");
    ASSERT_TRUE(apply);
    ui.move_pointer({300, 250});
    ui.press();
    ui.release();
    ui.tap_key(Key::Enter);
    ui.frame(build);  // the click beside the button and Enter: their releases are due
    ui.move_pointer(apply->center());
    ui.press();
    ui.release();
    ui.tap_key(Key::Enter);
    ui.settle(build, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(enters, 2);

    // Both clicks and both Enters between the same two frames.
    for (const Vec2 at : {Vec2{300, 250}, apply->center()}) {
        ui.move_pointer(at);
        ui.press();
        ui.release();
        ui.tap_key(Key::Enter);
    }
    ui.settle(build, 10);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(enters, 4);
}

// A loop that draws only while the interface asks for a frame at once must end on a frame that shows what the
// input did: a combo entry chosen by a press and release between two frames closes the popup, and the last
// frame drawn shows the closed combo with the new choice.
TEST(Input, TheFramesAskedForAfterAChoiceEndWithThePopupClosed) {
    UiHarness ui({400, 300});
    int chosen = 0;
    const char* names[] = {"Landscape", "Portrait"};
    auto build = [&](Region& root) {
        root.area({.id = make_id("a"), .fixed_pos = Vec2{20, 20}}, [&](Region&) {
            ImGui::SetNextItemWidth(150);
            if (ImGui::BeginCombo("##orientation", names[chosen])) {
                for (int i = 0; i < 2; ++i)
                    if (ImGui::Selectable(names[i], i == chosen)) chosen = i;
                ImGui::EndCombo();
            }
        });
    };
    ui.settle(build);
    ASSERT_TRUE(ui.click_text("Landscape", build));
    ui.settle(build);
    const auto entry = ui.find_text("Portrait");
    ASSERT_TRUE(entry) << ui.all_text();
    ui.move_pointer(entry->center());
    ui.settle(build);
    ui.press();
    ui.release();
    ui.settle(build, 10);
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(ui.has_text("Landscape")) << "the popup is still drawn:\n" << ui.all_text();
    EXPECT_TRUE(ui.has_text("Portrait"));
}

TEST(Input, WindowEventsOverTheInterfaceAreItsOwnAndTheSceneKeepsTheRest) {
    using platform::window::WindowEvent;
    UiHarness ui({800, 600});
    auto build = [](Region& root) {
        root.edge_panel({.id = make_id("side"), .edge = Edge::Left, .exact_size = 200.0f}, [](Region&) {});
        root.area({.id = make_id("hint"), .fixed_pos = Vec2{400, 300}, .interactable = false, .fixed_size = Vec2{50, 50}},
                  [](Region&) {});
    };
    ui.settle(build);
    struct Case {
        const char* what;
        double x, y;
        bool consumed;
    };
    const Case cases[] = {
        {"over the panel", 100, 300, true},
        {"over the scene", 600, 100, false},
        {"over an area that takes no input", 420, 320, false},
        {"on the panel's edge", 199, 300, true},
    };
    for (const Case& c : cases) {
        // The answer follows the pointer at once, before any frame has seen it.
        EXPECT_EQ(ui.window_event(WindowEvent{WindowEvent::CursorMoved{c.x, c.y}}).consumed, c.consumed) << c.what;
        EXPECT_EQ(ui.window_event(WindowEvent{WindowEvent::MouseInput{platform::window::ElementState::Pressed, {}}}).consumed,
                  c.consumed)
            << c.what;
        ui.window_event(WindowEvent{WindowEvent::MouseInput{platform::window::ElementState::Released, {}}});
        ui.frame(build);
        ui.frame(build);
    }
}

TEST(Text, OneRowTruncationEndsInTheEllipsisWithinTheWidth) {
    UiHarness ui;
    ui.frame([](Region&) {});
    const Context& c = ui.context();
    const FontId font{FontFamily::Proportional, 11.0f};
    const std::string title = "Colour Drill Holes: a rather long collection name";
    const float full = c.text_size(title, font).x;

    EXPECT_EQ(elide_to_width(c, title, font, full + 1.0f), title);
    const std::string cut = elide_to_width(c, title, font, full / 2.0f);
    EXPECT_TRUE(cut.ends_with(kEllipsis)) << cut;
    EXPECT_LE(c.text_size(cut, font).x, full / 2.0f);
    EXPECT_TRUE(title.starts_with(cut.substr(0, cut.size() - kEllipsis.size())));
    EXPECT_EQ(elide_to_width(c, title, font, 0.0f), std::string(kEllipsis));

    const TextLayout one = layout_text(c, title, font, TextWrapping::one_row_elided(60.0f));
    ASSERT_EQ(one.rows.size(), 1u);
    EXPECT_TRUE(one.elided);
    EXPECT_LE(one.size.x, 60.0f);

    // Wrapped at spaces; a row limit cuts the last row with the mark.
    const float two_words = std::max(c.text_size("alpha beta", font).x, c.text_size("gamma delta", font).x) + 0.5f;
    ASSERT_GT(c.text_size("alpha beta gamma", font).x, two_words);
    const TextLayout wrapped = layout_text(c, "alpha beta gamma delta", font, TextWrapping::wrap(two_words));
    ASSERT_EQ(wrapped.rows.size(), 2u);
    EXPECT_EQ(wrapped.rows[0].text, "alpha beta");
    EXPECT_EQ(wrapped.rows[1].text, "gamma delta");
    TextWrapping limited = TextWrapping::wrap(two_words);
    limited.max_rows = 1;
    const TextLayout cut_rows = layout_text(c, "alpha beta gamma delta", font, limited);
    ASSERT_EQ(cut_rows.rows.size(), 1u);
    EXPECT_TRUE(cut_rows.rows[0].text.ends_with(kEllipsis));
    EXPECT_FALSE(layout_text(c, "", font).elided);
}

TEST(Text, TheDrawnEllipsisAndSymbolsAreRealGlyphsOfTheAtlas) {
    UiHarness ui;
    auto build = [&](Region& root) {
        const Painter& p = root.painter();
        p.text({10, 10}, Align2::left_top(), "Read the full licence \u2197", {FontFamily::Proportional, 12.5f}, Color32::gray(200));
        p.text({10, 40}, Align2::left_top(), elide_to_width(root.context(), "Delete Layer Everywhere", {FontFamily::Bold, 13.0f}, 60.0f),
               {FontFamily::Bold, 13.0f}, Color32::gray(200));
        p.text({10, 70}, Align2::left_top(), "\u2022 1 \u00d7 2 \u2264 3 \u2192 4", {FontFamily::Proportional, 12.0f}, Color32::gray(200));
    };
    ui.frame(build);
    EXPECT_TRUE(ui.has_text("Read the full licence \u2197")) << ui.all_text();
    const auto cut = ui.find_run("Delete");
    ASSERT_TRUE(cut) << ui.all_text();
    EXPECT_TRUE(cut->text.ends_with(kEllipsis)) << cut->text;
    EXPECT_TRUE(ui.has_text("\u2022 1 \u00d7 2 \u2264 3 \u2192 4")) << ui.all_text();
}

TEST(Fonts, EveryFamilyDrawsTheInterfaceSymbolsAndMonospaceFallsBackToOpenSans) {
    UiHarness ui;
    ui.frame([](Region&) {});
    const Context& c = ui.context();
    for (const FontFamily family : {FontFamily::Proportional, FontFamily::Bold, FontFamily::Monospace}) {
        ImFont* font = c.font({family, 12.0f});
        // The interface's symbols, then letters of names from Cyrillic and Vietnamese drawings ("Уступ", "Ёё",
        // "Ғ", "ạ", "ỹ"), which Open Sans has.
        for (const ImWchar glyph : {0x2026, 0x2022, 0x2197, 0x2192, 0x2190, 0x2194, 0x00D7, 0x2264, 0x25B8, 0x23CE,
                                    0x0423, 0x0441, 0x0401, 0x0451, 0x0492, 0x1EA1, 0x1EF9})
            EXPECT_NE(font->FindGlyphNoFallback(glyph), nullptr) << int(family) << " lacks U+" << std::hex << glyph;
    }
    // The monospace family keeps the toolkit's own face for ASCII: its digits are all one width; Open Sans
    // stands in for "…", which that face does not have.
    ImFont* mono = c.font({FontFamily::Monospace, 12.0f});
    EXPECT_FLOAT_EQ(mono->FindGlyph('1')->AdvanceX, mono->FindGlyph('W')->AdvanceX);
    ImFont* regular = c.font({FontFamily::Proportional, 12.0f});
    EXPECT_NE(regular->FindGlyph('1')->AdvanceX, regular->FindGlyph('W')->AdvanceX);
    // Sizes between the baked ones lay out at the size asked for.
    const float at_12 = c.text_size("Wide", {FontFamily::Proportional, 12.0f}).x;
    EXPECT_NEAR(c.text_size("Wide", {FontFamily::Proportional, 24.0f}).x, 2.0f * at_12, 0.06f * 2.0f * at_12);
}

TEST(Painter, AReservedShapeLiesBelowWhatWasPaintedAfterTheReservation) {
    UiHarness ui;
    ui.frame([](Region& root) {
        Painter& p = root.painter();
        const ShapeIndex slot = p.add_empty_shape();
        p.text({10, 10}, Align2::left_top(), "above", {}, Color32::gray(255));
        p.reserved(slot).text({10, 40}, Align2::left_top(), "below", {}, Color32::gray(255));
    });
    const auto above = ui.find_run("above"), below = ui.find_run("below");
    ASSERT_TRUE(above && below) << ui.all_text();
    EXPECT_LT(below->draw_list, above->draw_list);
}

TEST(Painter, InsideAndOutsideStrokesKeepTheirOuterEdgeWhereAsked) {
    UiHarness ui;
    Rect r = Rect::from_min_max({100, 100}, {200, 150});
    auto bounds_of = [&](StrokeKind kind) {
        ui.frame([&](Region& root) { root.painter().rect_stroke(r, CornerRadius::same(0.0f), {4.0f, Color32::gray(255)}, kind); });
        Rect b;
        const ImDrawList* list = ui.last_frame().draw_lists.front();
        for (const ImDrawVert& v : list->VtxBuffer) {
            if ((v.col >> 24) == 0) continue;  // the anti-aliasing fringe
            b.min = {std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y)};
            b.max = {std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y)};
        }
        return b;
    };
    const Rect inside = bounds_of(StrokeKind::Inside), outside = bounds_of(StrokeKind::Outside),
               middle = bounds_of(StrokeKind::Middle);
    // Anti-aliased lines carry a one-point fringe beyond their width on either side.
    EXPECT_NEAR(inside.min.x, 100.0f - 1.0f, 0.1f);
    EXPECT_NEAR(inside.max.y, 150.0f + 1.0f, 0.1f);
    EXPECT_NEAR(outside.min.x, 96.0f - 1.0f, 0.1f);
    EXPECT_NEAR(outside.max.y, 154.0f + 1.0f, 0.1f);
    EXPECT_NEAR(middle.min.x, 98.0f - 1.0f, 0.1f);
}

}  // namespace
}  // namespace vantric::ui::toolkit
