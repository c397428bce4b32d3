/*
 * Carries one window event at a time through numbered steps whose order decides who gets it. The
 * flag `consumed`, first set from the toolkit's answer, runs through the later steps: it blocks
 * radius typing, scene clicks and shortcuts, while drags already under way can still end. A step
 * that returns ends the event, so nothing after it, the camera included, sees it. Handlers change
 * selection, tool or camera state and set `redraw_requested`; the frame itself runs only when a
 * RedrawRequested event comes through here. Modifiers and the cursor position are read from
 * `app.input`, where earlier events left them.
 */
#include "app/window_events.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "rendering/graphics/top_down_preview.h"
#include "app/commands/design/placement.h"
#include "app/commands/design/selection.h"
#include "app/commands/design/tool_frame.h"
#include "app/commands/dispatch.h"
#include "app/commands/undo_redo.h"
#include "app/commands/projects/project_saving.h"
#include "app/exit_flow.h"
#include "app/frame_loop.h"
#include "app/frame_hooks.h"
#include "app/interaction_seams.h"
#include "app/project_session.h"
#include "app/selection_refresh.h"
#include "app/view_navigation.h"
#include "logging/activity.h"
#include "model/edit_record.h"
#include "rendering/graphics/camera_navigation.h"

namespace vantric::app {
namespace {

namespace window = platform::window;
using window::ElementState;
using window::KeyCode;
using window::MouseButtonKind;
using window::WindowEvent;
using rendering::graphics::NavigationButton;
using rendering::graphics::NavigationButtonKind;

// Only Other carries the device's own button code, so that two extra buttons stay distinct; the
// named kinds use 0. camera_and_remaining compares this result with the camera's drag button to
// recognise the release that ends a drag.
NavigationButton navigation_button(const window::MouseButton& button) {
    switch (button.kind) {
        case MouseButtonKind::Left: return {NavigationButtonKind::Left, 0};
        case MouseButtonKind::Right: return {NavigationButtonKind::Right, 0};
        case MouseButtonKind::Middle: return {NavigationButtonKind::Middle, 0};
        case MouseButtonKind::Back: return {NavigationButtonKind::Back, 0};
        case MouseButtonKind::Forward: return {NavigationButtonKind::Forward, 0};
        case MouseButtonKind::Other: return {NavigationButtonKind::Other, button.code};
    }
    return {};
}

bool is_right(const std::optional<NavigationButton>& b) { return b && b->kind == NavigationButtonKind::Right; }

// Does nothing before the renderer exists, so select-all, duplicate and radius typing can call it
// without a check of their own.
void mark_scene_changed(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
}

// Steps through four modes in a ring. Adding 3 modulo 4 is one step back without a negative
// remainder: from 0 back gives 3, and from 3 forward gives 0. The mode values must stay 0 to 3
// without gaps, and a fifth mode means changing both the 3 and the 4.
CursorMode step_cursor_mode(CursorMode mode, bool forward) {
    const int n = (static_cast<int>(mode) + (forward ? 1 : 3)) % 4;
    return static_cast<CursorMode>(n);
}

// Needs a renderer; the caller checks. The camera lets go of its input first, because the pointer
// grab is then brought in line with the camera's new state.
void release_navigation(App& app) {
    rendering::graphics::release_navigation_input(app.view.renderer->camera);
    apply_pointer_grab(app);
}

// Digits, ".", Backspace and Enter while the circle tool waits for a radius; true when the key was used.
bool type_circle_radius(App& app, const WindowEvent::KeyboardInput& key) {
    // The caller has checked that the entry exists. Nothing below reads this reference after
    // commit_circle, so keep it that way if that branch grows.
    auto& entry = *app.tools.circle_radius_entry;
    if (key.key.code == KeyCode::Backspace) {
        // Backspace on an empty text still counts as used, so it doesn't go on to the viewport
        // keys. Removing the last character also drops the anchor, and the next typed digit takes
        // a new one.
        if (!entry.text.empty()) entry.text.pop_back();
        if (entry.text.empty()) entry.anchor.reset();
        entry.changed = true;
        mark_scene_changed(app);
        app.view.redraw_requested = true;
        return true;
    }
    if (key.key.code == KeyCode::Enter || key.key.code == KeyCode::NumpadEnter) {
        // A text that doesn't parse as a positive number commits nothing and stays for further
        // typing; Enter is used up either way.
        if (const auto radius = parse_positive_decimal(entry.text)) commit_circle(app, *radius);
        app.view.redraw_requested = true;
        return true;
    }
    if (!key.text || key.text->empty()) return false;
    // One foreign character rejects the whole text, so a letter falls through to the later steps
    // and can still act as a shortcut.
    if (!std::all_of(key.text->begin(), key.text->end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return false;
    const bool was_empty = entry.text.empty();
    for (const char c : *key.text) {
        // A second decimal point is skipped but the key still counts as used: typing 1 . 5 . 2
        // gives "1.52".
        if (c == '.' && entry.text.find('.') != std::string::npos) continue;
        entry.text += c;
    }
    // The anchor is the cursor position at the first accepted character; later characters leave it
    // where it is.
    if (was_empty && !entry.text.empty()) entry.anchor = app.input.cursor_position;
    if (entry.text.empty()) entry.anchor.reset();
    entry.changed = true;
    mark_scene_changed(app);
    app.view.redraw_requested = true;
    return true;
}

// Needs a renderer; the caller checks. Presses and releases both come here, since the camera is
// told the held state of a key and not single strokes.
void record_slice_key(App& app, KeyCode code, bool pressed) {
    using rendering::graphics::SliceKey;
    auto& camera = app.view.renderer->camera;
    switch (code) {
        case KeyCode::KeyW: rendering::graphics::record_slice_key(camera, SliceKey::Forward, pressed); break;
        case KeyCode::KeyS: rendering::graphics::record_slice_key(camera, SliceKey::Back, pressed); break;
        case KeyCode::KeyQ: rendering::graphics::record_slice_key(camera, SliceKey::TurnLeft, pressed); break;
        case KeyCode::KeyE: rendering::graphics::record_slice_key(camera, SliceKey::TurnRight, pressed); break;
        default: break;
    }
}

// Differs from the slice view's keys: there Q and E turn, here they move down and up. Either Shift
// key gives the same Fast key.
std::optional<rendering::graphics::FlyKey> fly_key_of(KeyCode code) {
    using rendering::graphics::FlyKey;
    switch (code) {
        case KeyCode::KeyW: return FlyKey::Forward;
        case KeyCode::KeyS: return FlyKey::Back;
        case KeyCode::KeyA: return FlyKey::Left;
        case KeyCode::KeyD: return FlyKey::Right;
        case KeyCode::KeyE: return FlyKey::Up;
        case KeyCode::KeyQ: return FlyKey::Down;
        case KeyCode::ShiftLeft:
        case KeyCode::ShiftRight: return FlyKey::Fast;
        default: return std::nullopt;
    }
}

// True for a release as well as a press, so camera_and_remaining ends the event in both cases and
// a fly key doesn't also act as a viewport key.
bool record_fly_key(App& app, KeyCode code, bool pressed) {
    const auto key = fly_key_of(code);
    if (!key) return false;
    rendering::graphics::record_fly_key(app.view.renderer->camera, *key, pressed);
    return true;
}

// Reached only for a right button released close to where it went down. With no tool active it
// opens the context menu for the item under the cursor; with a tool active the tool decides what
// the click means.
void right_click(App& app) {
    switch (app.tools.active_tool) {
        case ToolKind::None: {
            if (app.tools.box_select_mode || !app.view.renderer) break;
            const auto hit = pick_scene_at_cursor(app);
            // A negative kind must be turned away before the cast below, which would otherwise
            // make an entity kind out of it.
            if (!hit || hit->kind < 0) break;
            const model::ItemKey key{static_cast<model::EntityKind>(hit->kind), hit->id};
            if (key.kind == model::EntityKind::DesignObject) activate_project_of_object(app, model::ObjectId{hit->id});
            // An item that is already selected keeps the whole selection, so the menu can act on
            // several items; any other item replaces the selection.
            if (!app.items.selection.contains(key)) {
                app.items.selection.clear();
                app.items.selection.insert(key);
                refresh_selection_state(app);
            }
            // Written for every kind of item, so that a triangulation from an earlier right click
            // doesn't linger when the menu now opens on something else.
            app.dialogs.context_triangulation = key.kind == model::EntityKind::Triangulation
                                            ? std::optional<model::TriangulationId>(model::TriangulationId{hit->id})
                                            : std::nullopt;
            app.dialogs.viewport_context_menu_open = true;
            app.dialogs.context_menu_position = app.input.cursor_position.value_or(std::array<float, 2>{0.0f, 0.0f});
            break;
        }
        default: handle_tool_right_click(app); break;
    }
    app.view.redraw_requested = true;
}

// The caller has checked that Control is held, the key was pressed and no text is being edited.
void control_shortcut(App& app, KeyCode code) {
    switch (code) {
        case KeyCode::KeyA: select_all_design_objects(app); break;
        case KeyCode::KeyD:
            // Off while fly mode is requested, where D is also the key for moving right.
            if (!app.items.selection.empty() && active_document(app) && !app.view.fly_mode_requested)
                duplicate_selection(app);
            break;
        case KeyCode::KeyS:
            if (auto saved = commands::projects::save_active_project(app); !saved)
                logging::log_user_message(logging::MessageLevel::Error, events_log_target, "Couldn't save: {}",
                                          saved.error().chain());
            break;
        case KeyCode::KeyY:
        case KeyCode::KeyZ:
            // An object being dragged is its own step first, so the history never moves under the drag.
            finish_drawing_drag(app);
            // The flag is true only for Z without Shift, which undoes. Shift+Z and Y, with or
            // without Shift, pass false and redo.
            commands::undo_or_redo(app, code == KeyCode::KeyZ && !app.input.modifiers.shift);
            break;
        default: break;
    }
}

// Navigation-button tracking of the camera; ends the event.
void track_navigation_button(App& app, const WindowEvent::MouseInput& input) {
    // Needs a renderer. The camera takes the press or release before the pointer grab is applied,
    // since the grab follows from the camera's drag state.
    auto& camera = app.view.renderer->camera;
    const NavigationButton button = navigation_button(input.button);
    if (input.state == ElementState::Pressed) {
        rendering::graphics::press_navigation_button(camera, button);
    } else {
        rendering::graphics::release_navigation_button(camera, button);
    }
    apply_pointer_grab(app);
    app.view.redraw_requested = true;
}

void feed_wheel(App& app, const WindowEvent::MouseWheel& wheel) {
    rendering::graphics::feed_wheel(app.view.renderer->camera, {wheel.in_lines, wheel.y},
                                    rendering::graphics::CameraClock::now());
    app.view.redraw_requested = true;
}

// Step 8: camera buttons, wheel and keys, then the remaining kinds.
void camera_and_remaining(App& app, window::ActiveEventLoop& loop, const WindowEvent& event, bool consumed) {
    const auto* button = event.get_if<WindowEvent::MouseInput>();
    const auto* wheel = event.get_if<WindowEvent::MouseWheel>();
    const auto* key = event.get_if<WindowEvent::KeyboardInput>();
    // Without a renderer there is no camera to feed, so only events the toolkit left alone go on,
    // straight to the remaining kinds.
    if (!app.view.renderer) {
        if (consumed) return;
    } else {
        auto& c = app.view.renderer->camera;
        if (consumed) {
            // The release of the button that drives the current drag reaches the camera even over
            // a panel; otherwise the drag would go on after the button is up.
            if (button && button->state == ElementState::Released && c.drag_button &&
                *c.drag_button == navigation_button(button->button)) {
                track_navigation_button(app, *button);
                return;
            }
            const bool middle = button && button->button.kind == MouseButtonKind::Middle;
            const bool right = button && button->button.kind == MouseButtonKind::Right;
            // Outside fly mode the middle button navigates even when the toolkit claims it. In the
            // slice view that holds only while a middle drag is already running.
            if (!c.fly && middle &&
                (!app.view.slice_view_active ||
                 (c.drag_button && c.drag_button->kind == NavigationButtonKind::Middle))) {
                track_navigation_button(app, *button);
                return;
            }
            // In fly mode the right button goes to the camera even when consumed, for presses and
            // releases alike.
            if (c.fly && right) {
                track_navigation_button(app, *button);
                return;
            }
            if (!(c.fly && is_right(c.drag_button))) return;
            consumed = false;  // a right-button fly drag keeps its wheel, buttons and keys
        }
        if (wheel) {
            feed_wheel(app, *wheel);
            return;
        }
        // With a renderer, mouse buttons end here, so the chain of remaining kinds below never
        // sees one. Selection and right clicks were already handled in step 7.
        if (button) {
            track_navigation_button(app, *button);
            return;
        }
        // Fly keys count only while the right button drags in fly mode. At other times the same
        // letters go on to handle_viewport_key.
        if (key && key->key.is_known() && c.fly && is_right(c.drag_button) &&
            record_fly_key(app, key->key.code, key->state == ElementState::Pressed)) {
            app.view.redraw_requested = true;
            return;
        }
    }
    if (consumed) return;
    if (const auto* resized = event.get_if<WindowEvent::Resized>()) {
        // A size with a zero side is ignored, since no surface can be made for it. Otherwise the
        // size is only stored: several resizes between two frames leave just the last one, 800 by
        // 600 and then 820 by 610 giving 820 by 610.
        if (resized->width != 0 && resized->height != 0) {
            app.input.pending_resize = std::make_pair(resized->width, resized->height);
            app.view.redraw_requested = true;
        }
    } else if (event.get_if<WindowEvent::CloseRequested>()) {
        request_exit(app);
    } else if (key) {
        handle_viewport_key(app, *key);
    } else if (const auto* moved = event.get_if<WindowEvent::CursorMoved>()) {
        handle_pointer_motion(app, moved->x, moved->y);
    } else if (event.get_if<WindowEvent::RedrawRequested>()) {
        run_frame(app, loop);
    } else if (const auto* occluded = event.get_if<WindowEvent::Occluded>()) {
        // While minimised the renderer asks for no surface texture; showing the window draws it again.
        if (app.view.renderer) app.view.renderer->occluded = occluded->occluded;
        if (!occluded->occluded) app.view.redraw_requested = true;
    }
}

}  // namespace

void select_all_design_objects(App& app) {
    // A move in progress is called off first, so its objects are back in place before the
    // selection changes. The move is taken out of the App before the originals are restored, so
    // that `pending_move` is already empty during that call.
    if (app.tools.pending_move) {
        PendingMove move = std::move(*app.tools.pending_move);
        app.tools.pending_move.reset();
        restore_move_originals(app, move);
    }
    // Cleared even when no project is active, in which case Control+A leaves nothing selected.
    app.items.selection.clear();
    if (const auto* project = active_document(app)) {
        for (const auto& object : project->design.objects) {
            const model::ObjectId id = object.id();
            const model::ItemKey key = model::item_key(id);
            if (!project->loaded_layers.contains(object.layer())) continue;
            if (project->design.hidden_objects.contains(id) || app.items.hidden_items.contains(key)) continue;
            if (app.items.locked_items.contains(key)) continue;
            app.items.selection.insert(key);
        }
    }
    refresh_selection_state(app);
    mark_scene_changed(app);
    app.view.redraw_requested = true;
}

void duplicate_selection(App& app) {
    auto* project = active_document(app);
    if (!project) return;
    std::vector<model::ObjectId> ids;
    for (const auto& key : app.items.selection)
        if (key.kind == model::EntityKind::DesignObject) ids.push_back(model::ObjectId{key.id});
    // Sorting fixes the order in which copies get their new ids, whatever order the selection is
    // stored in: 7, 3, 5 is copied as 3, 5, 7.
    std::sort(ids.begin(), ids.end());
    std::vector<model::DesignObject> copies;
    // Ids with no object in the active project are passed over. If none is left, the function ends
    // before it touches the history.
    for (const auto id : ids)
        if (const auto* object = model::find_design_object(project->design, id))
            copies.push_back(model::clone_design_object(*object));
    if (copies.empty()) return;

    model::EditRecord::Batch batch;
    std::vector<model::ObjectId> new_ids;
    for (auto& copy : copies) {
        auto id = model::allocate_object_id(project->design);
        // Records are only collected in this loop and applied after it. When an id can't be had,
        // even for the last copy, no copy is added, the history gets no entry and the selection
        // stays as it was.
        if (!id) {
            logging::log_user_message(logging::MessageLevel::Error, events_log_target, "Couldn't duplicate: {}",
                                      id.error().chain());
            return;
        }
        new_ids.push_back(*id);
        batch.records.emplace_back(model::EditRecord::AddObject{model::copy_design_object_as(copy, *id, copy.layer())});
    }
    model::EditRecord record(std::move(batch));
    // Applied before the push, because the push moves the record away. Three copies make one batch
    // of three AddObject records, so a single undo removes all three.
    model::apply_edit_record(record, project->design);
    model::push_undo_entry(app.edit_history, std::move(record));

    app.items.selection.clear();
    for (const auto id : new_ids) app.items.selection.insert(model::item_key(id));
    logging::log_in_activity({"Duplicate Selection", fmt::format("{} object(s)", new_ids.size())},
                             fmt::format("Duplicated {} object(s)", new_ids.size()));
    refresh_selection_state(app);
    mark_scene_changed(app);
    app.view.redraw_requested = true;
}

void handle_window_event(App& app, window::ActiveEventLoop& loop, window::WindowId id, WindowEvent event) {
    // 1. Routing by window.
    if (app.view.renderer && app.view.renderer->top_down_preview && app.view.renderer->top_down_preview->window &&
        app.view.renderer->top_down_preview->window->id() == id) {
        handle_preview_window_event(app, event);
        return;
    }
    // Events for a window that is neither the preview nor the main window, or that come when there
    // is no main window, are dropped.
    if (!app.view.window || app.view.window->id() != id) return;

    // 2. Before the interface toolkit.
    if (const auto* focus = event.get_if<WindowEvent::Focused>()) {
        app.input.window_focused = focus->gained;
        // A button or key let go while another window has the focus may never be reported here, so
        // the selection drag and the camera's held input are ended now.
        if (!focus->gained) {
            handle_selection_pointer(app);
            if (app.view.renderer) release_navigation(app);
        }
        app.view.redraw_requested = true;
    } else if (const auto* mods = event.get_if<WindowEvent::ModifiersChanged>()) {
        app.input.modifiers = mods->state;
    } else if (event.get_if<WindowEvent::MouseWheel>()) {
        // Noted before the toolkit sees the event, so scrolling inside a panel counts too.
        app.input.last_wheel_time = std::chrono::steady_clock::now();
    } else if (const auto* b = event.get_if<WindowEvent::MouseInput>();
               b && b->state == ElementState::Pressed &&
               (b->button.kind == MouseButtonKind::Forward || b->button.kind == MouseButtonKind::Back)) {
        app.tools.cursor_mode = step_cursor_mode(app.tools.cursor_mode, b->button.kind == MouseButtonKind::Forward);
        // The snapped state belonged to the mode just left. The press ends here, before the
        // toolkit and the camera.
        app.tools.cursor_snapped = false;
        app.view.redraw_requested = true;
        return;
    }

    // 3. The interface toolkit.
    bool consumed = false;
    if (app.view.renderer) {
        // The toolkit is optional; without one nothing is consumed and the scene gets every event.
        if (app.frame.toolkit) {
            const ToolkitAnswer answer = app.frame.toolkit->on_window_event(event);
            consumed = answer.consumed;
            const auto* b = event.get_if<WindowEvent::MouseInput>();
            // A right button over a panel counts as consumed even if the toolkit didn't claim it,
            // so no scene menu opens through the panel.
            if (b && b->button.kind == MouseButtonKind::Right && app.frame.toolkit->pointer_over_interface())
                consumed = true;
            if (answer.repaint) app.view.redraw_requested = true;
            // The circle's radius box holds the keyboard but not the pointer, which the toolkit claims while any
            // field has the keyboard: over the scene the pointer stays the view's, so that the box follows it
            // and a click still takes the pointer's radius.
            const bool pointer_event = event.get_if<WindowEvent::CursorMoved>() || event.get_if<WindowEvent::MouseInput>() ||
                                       event.get_if<WindowEvent::MouseWheel>();
            if (consumed && pointer_event && app.tools.active_tool == ToolKind::Circle && app.tools.circle_radius_entry &&
                !app.frame.toolkit->pointer_over_interface())
                consumed = false;
        }
        set_cursor_grab(app);
    }

    const auto* key = event.get_if<WindowEvent::KeyboardInput>();
    const bool key_press = key && key->state == ElementState::Pressed && key->key.is_known();
    const bool control = app.input.modifiers.control;

    // 4. Circle radius typing.
    if (!consumed && app.tools.active_tool == ToolKind::Circle && app.tools.circle_radius_entry && !control &&
        !app.input.modifiers.alt && key_press && type_circle_radius(app, *key))
        return;

    // 5. Slice-view movement keys; a release always passes, so no key stays held.
    if (app.view.slice_view_active && !control && key && key->key.is_known() &&
        (key->key.code == KeyCode::KeyW || key->key.code == KeyCode::KeyS || key->key.code == KeyCode::KeyQ ||
         key->key.code == KeyCode::KeyE) &&
        !(key->state == ElementState::Pressed && consumed)) {
        if (app.view.renderer) record_slice_key(app, key->key.code, key->state == ElementState::Pressed);
        app.view.redraw_requested = true;
    }

    const auto* button = event.get_if<WindowEvent::MouseInput>();
    if (consumed) {
        // 6. Consumed by the toolkit: a drag that ends over a panel still ends.
        if (button && button->button.kind == MouseButtonKind::Left && button->state == ElementState::Released)
            handle_selection_pointer(app);
        // Forgetting the press keeps half clicks from opening a menu: pressing over the scene and
        // releasing over a panel, or the other way round, leaves no start position to measure
        // from.
        if (button && button->button.kind == MouseButtonKind::Right) {
            app.input.right_press_position.reset();
            app.input.right_press_dragged = false;
        }
    } else {
        // 7. Pointer buttons and shortcuts.
        const bool gated = !tool_accepts_clicks(app) && !app.dialogs.closed_polyline_pick;
        if (button && button->button.kind == MouseButtonKind::Left && !gated) {
            if (button->state == ElementState::Pressed) {
                handle_left_press(app);
            } else {
                handle_selection_pointer(app);
            }
        }
        if (button && button->button.kind == MouseButtonKind::Right) {
            if (button->state == ElementState::Pressed) {
                app.input.right_press_position = app.input.cursor_position;
                app.input.right_press_dragged = false;
                if (app.view.renderer) app.view.renderer->camera.last_interaction = std::chrono::steady_clock::now();
            } else {
                // Copied out before the reset, so the stored press is cleared on every path, also
                // when no click comes of it.
                const auto pressed_at = app.input.right_press_position;
                const bool dragged = app.input.right_press_dragged;
                app.input.right_press_position.reset();
                app.input.right_press_dragged = false;
                if (!gated && pressed_at && app.input.cursor_position) {
                    const double distance = std::hypot((*app.input.cursor_position)[0] - (*pressed_at)[0],
                                                       (*app.input.cursor_position)[1] - (*pressed_at)[1]);
                    // A click must end less than 3 units from its press: from (100, 100) to (102,
                    // 102) is about 2.83 and counts, to (103, 100) is exactly 3 and doesn't. The
                    // dragged flag also rules out a pointer that wandered off and came back.
                    if (distance < 3.0 && !dragged) right_click(app);
                }
            }
        }
        // The shortcut doesn't end the event, so the key also goes on to step 8.
        if (!app.tools.text_edit && control && key_press) control_shortcut(app, key->key.code);
    }

    // 8. Camera navigation, then the remaining kinds.
    camera_and_remaining(app, loop, event, consumed);
}

}  // namespace vantric::app
