/*
 * Made-up window events go through handle_window_event, and the tests check what they leave behind
 * in the App, the camera, the toolkit fake and the window fake. The toolkit's answer and
 * over_interface stand for what the interface did with an event, which decides whether the
 * viewport, the tools or the shortcuts still get it. State carries over between events: the cursor
 * position, the modifiers and a held button last until another event changes them. That is why a
 * move comes before a click and a modifier change before a shortcut key.
 */
#include "app/window_events.h"

#include <gtest/gtest.h>

#include "event_fakes.h"
#include "project_files.h"
#include "support/test_support.h"
#include "logging/log_capture.h"
#include "model/design_database.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/top_down_preview.h"

namespace vantric::app {
namespace {

namespace w = platform::window;
using rendering::graphics::NavigationButton;
using rendering::graphics::NavigationButtonKind;
using test::RunningApp;
using w::WindowEvent;

// The key code and the typed text are independent: shortcuts such as Control+Z are sent here
// without text, while the typed radius depends on the text, whatever the code says.
WindowEvent key(w::KeyCode code, std::optional<std::string> text = std::nullopt,
                w::ElementState state = w::ElementState::Pressed) {
    WindowEvent::KeyboardInput input;
    input.key.code = code;
    input.text = std::move(text);
    input.state = state;
    return {input};
}

WindowEvent button_event(w::MouseButtonKind kind, w::ElementState state) { return {WindowEvent::MouseInput{state, {kind, 0}}}; }
WindowEvent moved_event(double x, double y) { return {WindowEvent::CursorMoved{x, y}}; }

// Id 1 stands for the application's own window; an event under another id, such as 99 in the last
// test, is dropped.
void send_event(RunningApp& r, WindowEvent event, w::WindowId id = 1) {
    handle_window_event(r.app, r.loop, id, std::move(event));
}

// Modifiers travel as an event of their own and hold until the next such event, so one call covers
// all the keys sent after it. The parameters name Control first, but the event lists Shift first.
void modifiers(RunningApp& r, bool control, bool shift = false) {
    send_event(r, {WindowEvent::ModifiersChanged{{shift, control, false, false}}});
}

// An open project holding design objects 1..n (points) on one loaded layer.
void open_project_with_points(App& app, int n) {
    model::ProjectDocument document;
    model::Layer layer;
    layer.id = model::LayerId{1};
    layer.name = "Design";
    document.design.layers.push_back(layer);
    for (int i = 1; i <= n; ++i) {
        model::DesignObject::Point point;
        // Object i lies at x = i, so n = 3 gives ids 1, 2 and 3 at x = 1, 2 and 3, and ids above n
        // stay free for a test's own objects.
        point.id = model::ObjectId{static_cast<std::uint64_t>(i)};
        point.layer = layer.id;
        point.pos = {double(i), 0.0, 0.0};
        model::upsert_design_object(document.design, point);
    }
    // Being listed in the design is not enough: a layer counts as loaded through this set, and
    // Control+A selects from loaded layers.
    document.loaded_layers.insert(layer.id);
    app.session.projects.push_back(std::move(document));
    // Index 0 is the document just added only if no project was open before the call.
    app.session.active_project = 0;
}

TEST(WindowEvents, ARightClickIsAPressAndReleaseLessThanThreePixelsApart) {
    struct Case {
        double distance;
        bool click;
    } cases[] = {{2.9, true}, {3.0, false}, {0.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        RunningApp r;
        r.app.tools.active_tool = ToolKind::Move;  // a click resets the tool
        send_event(r, moved_event(100, 100));
        send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Pressed));
        send_event(r, moved_event(100 + c.distance, 100));
        r.app.input.right_press_dragged = false;  // only the distance decides here
        send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Released));
        EXPECT_EQ(r.app.tools.active_tool == ToolKind::None, c.click);
        // The press position must go with every release, click or not, or a later release could be
        // measured against an old press.
        EXPECT_FALSE(r.app.input.right_press_position);
    }
}

TEST(WindowEvents, ARightClickOverAPanelNeverReachesTheViewport) {
    RunningApp r;
    r.app.tools.active_tool = ToolKind::Move;
    // The pointer being over a panel is told apart from an event being consumed: the answer is
    // left as it was here, and this flag alone must keep the click away. The Move tool serves as
    // the witness, since a click that got through would reset it.
    r.toolkit->over_interface = true;
    send_event(r, moved_event(10, 10));
    send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Pressed));
    send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Released));
    EXPECT_EQ(r.app.tools.active_tool, ToolKind::Move);
    EXPECT_FALSE(r.app.dialogs.viewport_context_menu_open);
}

TEST(WindowEvents, ARightClickOnEmptySpaceOpensNoMenuAndKeepsTheSelection) {
    RunningApp r;
    // The object exists only as a key in the selection; no project is opened, so the click has
    // nothing to hit.
    r.app.items.selection.insert(model::item_key(model::ObjectId{3}));
    send_event(r, moved_event(10, 10));
    send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Pressed));
    send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Released));
    EXPECT_FALSE(r.app.dialogs.viewport_context_menu_open);
    EXPECT_EQ(r.app.items.selection.size(), 1u);
}

TEST(WindowEvents, MouseForwardAndBackStepTheCursorModeUnseenByTheToolkit) {
    RunningApp r;
    const CursorMode forward[] = {CursorMode::SnapToSurface, CursorMode::SnapToLine, CursorMode::SnapToPoint,
                                  CursorMode::Regular};
    for (const auto expected : forward) {
        send_event(r, button_event(w::MouseButtonKind::Forward, w::ElementState::Pressed));
        EXPECT_EQ(r.app.tools.cursor_mode, expected);
    }
    // Four forward steps end at Regular, so one step back must return to the mode just before it,
    // SnapToPoint.
    send_event(r, button_event(w::MouseButtonKind::Back, w::ElementState::Pressed));
    EXPECT_EQ(r.app.tools.cursor_mode, CursorMode::SnapToPoint);
    // The count covers all five presses above, forward and back.
    EXPECT_EQ(r.toolkit->events, 0);
}

TEST(WindowEvents, TypedCircleRadiusKeepsOnePointAndBackspaceClearsTheAnchor) {
    RunningApp r;
    r.app.tools.active_tool = ToolKind::Circle;
    r.app.tools.circle_radius_entry = CircleRadiusEntry{};
    send_event(r, moved_event(40, 50));
    // The code is Digit1 for every character because the text is what counts. The entry grows to
    // "1.2", drops the second point and then takes the 5, which gives "1.25".
    for (const char* typed : {"1", ".", "2", ".", "5"}) send_event(r, key(w::KeyCode::Digit1, typed));
    EXPECT_EQ(r.app.tools.circle_radius_entry->text, "1.25");
    ASSERT_TRUE(r.app.tools.circle_radius_entry->anchor);
    EXPECT_EQ(*r.app.tools.circle_radius_entry->anchor, (std::array<float, 2>{40, 50}));
    // One Backspace for each of the four characters in "1.25". The anchor goes once the text is
    // empty, but the entry itself stays, ready for more typing.
    for (int i = 0; i < 4; ++i) send_event(r, key(w::KeyCode::Backspace));
    EXPECT_EQ(r.app.tools.circle_radius_entry->text, "");
    EXPECT_FALSE(r.app.tools.circle_radius_entry->anchor);
    // Letters are not part of a radius.
    send_event(r, key(w::KeyCode::KeyX, "x"));
    EXPECT_EQ(r.app.tools.circle_radius_entry->text, "");
}

TEST(WindowEvents, AFocusedTextFieldKeepsControlSFromSaving) {
    vantric::testing::TempHome home;
    vantric::testing::LogCapture capture("Vantric::app::events=error,vantric::activity=info");
    RunningApp r;
    modifiers(r, true);
    // Stands for a text field with the focus: the toolkit reports that it used the key.
    r.toolkit->answer.consumed = true;
    send_event(r, key(w::KeyCode::KeyS, "s"));
    EXPECT_TRUE(capture.lines_containing("Couldn't save").empty());
    r.toolkit->answer.consumed = false;
    // A revert of the changed project being read refuses the save, so that the refusal shows the shortcut
    // reached it.
    test::install_project(r.app, std::filesystem::path("/data/pit.omf"), true);
    // The job names the active document by its number, which ties the revert to the project that
    // Control+S would save.
    r.app.jobs.completions.push_back(jobs::JobCompletion{
        "Reverting project…",
        {jobs::JobSource{jobs::JobSourceKind::ProjectDesign, active_document(r.app)->document_number, 0}},
        std::make_shared<std::atomic<bool>>(false), nullptr, 0});
    send_event(r, key(w::KeyCode::KeyS));
    EXPECT_EQ(capture.lines_containing("Couldn't save: Wait for the project revert to finish before saving").size(), 1u);
    r.app.jobs.completions.clear();
}

TEST(WindowEvents, TheToolkitsRepaintAnswerAsksForAFrame) {
    RunningApp r;
    r.toolkit->answer.repaint = true;
    send_event(r, moved_event(1, 1));
    EXPECT_TRUE(r.app.view.redraw_requested);
    // Without a renderer the toolkit is not asked at all.
    r.app.view.renderer.reset();
    r.app.view.redraw_requested = false;
    // (The cursor's world point went with the renderer; its change alone would ask for a frame.)
    r.app.tools.cursor_world.reset();
    // Earlier events have already been counted, so the check compares against this value and not
    // against zero.
    const int before = r.toolkit->events;
    send_event(r, moved_event(2, 2));
    EXPECT_EQ(r.toolkit->events, before);
    EXPECT_FALSE(r.app.view.redraw_requested);
}

TEST(WindowEvents, WhatTheToolkitConsumesReachesOnlyTheNavigationButtons) {
    RunningApp r;
    auto& camera = r.app.view.renderer->camera;
    r.toolkit->answer.consumed = true;

    // A wheel over a panel scrolls the panel, not the view; a Left press starts no drag.
    send_event(r, {WindowEvent::MouseWheel{true, 0.0, 2.0}});
    EXPECT_EQ(camera.pending_zoom, 0.0);
    send_event(r, button_event(w::MouseButtonKind::Left, w::ElementState::Pressed));
    EXPECT_FALSE(camera.drag_button);

    // The Middle button is still tracked, so a pan that starts over a panel works; a release of the held
    // button always ends its drag.
    send_event(r, button_event(w::MouseButtonKind::Middle, w::ElementState::Pressed));
    // The answer is still consumed here, so the drag exists only because Middle presses are
    // tracked regardless of it.
    ASSERT_TRUE(camera.drag_button);
    EXPECT_EQ(camera.drag_button->kind, NavigationButtonKind::Middle);
    send_event(r, button_event(w::MouseButtonKind::Middle, w::ElementState::Released));
    EXPECT_FALSE(camera.drag_button);

    // In the slice view a consumed Middle press starts nothing.
    r.app.view.slice_view_active = true;
    send_event(r, button_event(w::MouseButtonKind::Middle, w::ElementState::Pressed));
    EXPECT_FALSE(camera.drag_button);

    // Not consumed, the same wheel zooms.
    r.app.view.slice_view_active = false;
    r.toolkit->answer.consumed = false;
    send_event(r, {WindowEvent::MouseWheel{true, 0.0, 2.0}});
    // Two wheel lines give 200, so one line is worth 100 units of zoom.
    EXPECT_EQ(camera.pending_zoom, 200.0);
}

TEST(WindowEvents, AZeroSizedResizeIsIgnored) {
    RunningApp r;
    send_event(r, {WindowEvent::Resized{1024, 768}});
    send_event(r, {WindowEvent::Resized{0, 0}});
    ASSERT_TRUE(r.app.input.pending_resize);
    // The earlier size must survive, because a size of 0 by 0 leaves nothing to draw into; taking
    // it would replace 1024 by 768.
    EXPECT_EQ(*r.app.input.pending_resize, std::make_pair(1024u, 768u));
}

TEST(WindowEvents, ASliceKeyReleaseIsRecordedEvenWhenTheToolkitTookIt) {
    RunningApp r;
    r.app.view.slice_view_active = true;
    // The flag in the view is not enough: the held keys live in camera.slice, which has to exist
    // before the key press below.
    rendering::graphics::enter_slice_view(r.app.view.renderer->camera, {0, 0, 0}, {1, 0}, 1.0, 1.0);
    send_event(r, key(w::KeyCode::KeyW));
    EXPECT_TRUE(r.app.view.renderer->camera.slice->keys.forward);
    r.toolkit->answer.consumed = true;
    // If a consumed release were dropped, forward would stay set and the slice would go on moving
    // with no key held.
    send_event(r, key(w::KeyCode::KeyW, std::nullopt, w::ElementState::Released));
    EXPECT_FALSE(r.app.view.renderer->camera.slice->keys.forward);
}

TEST(WindowEvents, LosingFocusDuringAFlyDragStopsAllMotion) {
    RunningApp r;
    // This is only the request; camera.fly and the pointer grab take it over when the next event
    // is handled.
    r.app.view.fly_mode_requested = true;
    send_event(r, moved_event(5, 5));  // the grab follows fly mode with every event
    auto& camera = r.app.view.renderer->camera;
    EXPECT_TRUE(camera.fly);
    send_event(r, button_event(w::MouseButtonKind::Right, w::ElementState::Pressed));
    ASSERT_TRUE(camera.drag_button);
    EXPECT_EQ(camera.drag_button->kind, NavigationButtonKind::Right);
    EXPECT_TRUE(r.window->grabbed);
    send_event(r, key(w::KeyCode::KeyW));
    EXPECT_TRUE(camera.fly_keys.forward);
    // Set by hand, so that the check below has a motion to stop without depending on a frame
    // having built one up.
    camera.velocity = {1, 2, 3};
    // Once the focus is gone, the releases of the held button and key may never arrive at this
    // window, so the focus event itself has to end the drag, clear the keys, zero the velocity and
    // free the pointer.
    send_event(r, {WindowEvent::Focused{false}});
    EXPECT_FALSE(camera.drag_button);
    EXPECT_FALSE(camera.fly_keys.forward);
    EXPECT_EQ(camera.velocity, (rendering::DVec3{}));
    EXPECT_FALSE(r.window->grabbed);
}

// Escape leaves flying, as it leaves the slice view; the camera lets the pointer go with the next event.
TEST(WindowEvents, EscapeLeavesFlyMode) {
    RunningApp r;
    r.app.view.fly_mode_requested = true;
    send_event(r, moved_event(5, 5));
    auto& camera = r.app.view.renderer->camera;
    ASSERT_TRUE(camera.fly);
    send_event(r, key(w::KeyCode::Escape));
    EXPECT_FALSE(r.app.view.fly_mode_requested);
    // Escape withdraws the request at once, but the camera and the grab follow with an event, so
    // one more move is needed before they can be checked.
    send_event(r, moved_event(6, 6));
    EXPECT_FALSE(camera.fly);
    EXPECT_FALSE(r.window->grabbed);
}

TEST(WindowEvents, TheWheelFeedsTheCameraOfTheCurrentMode) {
    RunningApp r;
    auto& camera = r.app.view.renderer->camera;
    send_event(r, {WindowEvent::MouseWheel{true, 0.0, 2.0}});
    EXPECT_EQ(camera.pending_zoom, 200.0);
    // The flag tells lines from pixels: 2 lines add 200 and 30 pixels add 30 unscaled. The amounts
    // add up while no frame uses them, hence 230.
    send_event(r, {WindowEvent::MouseWheel{false, 0.0, 30.0}});
    EXPECT_EQ(camera.pending_zoom, 230.0);
    // Both are set because the camera follows the request with each event; camera.fly alone could
    // be switched off again by the wheel event itself.
    camera.fly = r.app.view.fly_mode_requested = true;
    const double speed = camera.fly_speed;
    send_event(r, {WindowEvent::MouseWheel{true, 0.0, 1.0}});
    // In fly mode the wheel changes the speed by a factor and not the zoom: one line up multiplies
    // it by 1.25.
    EXPECT_DOUBLE_EQ(camera.fly_speed, speed * 1.25);
    EXPECT_TRUE(r.app.input.last_wheel_time);
}

TEST(WindowEvents, ControlZRedoesWithShiftAndControlYAlwaysRedoes) {
    RunningApp r;
    open_project_with_points(r.app, 1);
    auto& design = r.app.session.projects[0].design;
    model::DesignObject::Point extra;
    extra.id = model::ObjectId{50};
    extra.layer = model::LayerId{1};
    // The edit must be recorded as well as applied, or Control+Z would have no step to take back.
    // Id 50 does not clash with point 1.
    model::apply_and_record_edit(r.app.edit_history, design, model::EditRecord(model::EditRecord::AddObject{extra}));
    modifiers(r, true);
    send_event(r, key(w::KeyCode::KeyZ));
    EXPECT_FALSE(model::find_design_object(design, model::ObjectId{50}));
    modifiers(r, true, true);
    send_event(r, key(w::KeyCode::KeyZ));
    EXPECT_TRUE(model::find_design_object(design, model::ObjectId{50}));
    // Shift is let go and the edit undone once more, so that Control+Y has something to redo.
    // Without this undo, object 50 would already be there and the last check would prove nothing.
    modifiers(r, true);
    send_event(r, key(w::KeyCode::KeyZ));
    send_event(r, key(w::KeyCode::KeyY));
    EXPECT_TRUE(model::find_design_object(design, model::ObjectId{50}));
}

TEST(WindowEvents, ControlDDuplicatesTheSelectedObjectsAsOneUndoableEdit) {
    vantric::testing::LogCapture capture("vantric::activity=info");
    RunningApp r;
    open_project_with_points(r.app, 2);
    r.app.items.selection = {model::item_key(model::ObjectId{1}), model::item_key(model::ObjectId{2})};
    modifiers(r, true);
    send_event(r, key(w::KeyCode::KeyD));
    auto& design = r.app.session.projects[0].design;
    // Two points and their two copies make four objects.
    EXPECT_EQ(design.objects.size(), 4u);
    EXPECT_EQ(r.app.items.selection.size(), 2u);
    // The selection moves to the copies: it still holds two items, but the originals are no longer
    // among them.
    EXPECT_FALSE(r.app.items.selection.contains(model::item_key(model::ObjectId{1})));
    EXPECT_EQ(r.app.edit_history.undo().size(), 1u);
    EXPECT_EQ(capture.lines_containing("\"message\":\"Duplicated 2 object(s)\"").size(), 1u);
    // Control is still held from the modifier event above. Both copies came from one history
    // entry, so a single undo goes from four objects back to two.
    send_event(r, key(w::KeyCode::KeyZ));
    EXPECT_EQ(design.objects.size(), 2u);

    // Only triangulations selected: nothing happens and nothing is logged.
    capture.clear();
    r.app.items.selection = {model::item_key(model::TriangulationId{9})};
    send_event(r, key(w::KeyCode::KeyD));
    EXPECT_EQ(design.objects.size(), 2u);
    EXPECT_TRUE(capture.lines_containing("Duplicate").empty());
}

TEST(WindowEvents, ControlASelectsTheVisibleUnlockedObjectsOfLoadedLayers) {
    RunningApp r;
    open_project_with_points(r.app, 3);
    // Hiding is kept in the project's design and locking in the App's items, so the two exclusions
    // come from different places. Of objects 1 to 3, the second is hidden and the third locked,
    // which leaves the first.
    r.app.session.projects[0].design.hidden_objects.insert(model::ObjectId{2});
    r.app.items.locked_items.insert(model::item_key(model::ObjectId{3}));
    modifiers(r, true);
    send_event(r, key(w::KeyCode::KeyA));
    EXPECT_EQ(r.app.items.selection, (ItemKeySet{model::item_key(model::ObjectId{1})}));
}

TEST(WindowEvents, EventsOfUnknownWindowsAreDroppedAndACloseRequestAsksToExit) {
    vantric::testing::TempHome home;
    RunningApp r;
    // The size is valid, so only the unknown window id can be the reason that no resize is left
    // pending.
    send_event(r, {WindowEvent::Resized{10, 10}}, 99);
    EXPECT_FALSE(r.app.input.pending_resize);
    send_event(r, {WindowEvent::CloseRequested{}});
    EXPECT_TRUE(r.app.exit_flow.exit_requested);
}

}  // namespace
}  // namespace vantric::app
