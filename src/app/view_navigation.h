// Camera navigation as the application drives it: the frame's camera step, the switch between plan and fly
// mode with the pointer grab, the start of an orbit drag, and fitting the view to what the open project
// shows. The camera itself and its input rules live in the rendering engine; this is the glue that reads
// the App (settings, the pointer, the datasets shown) for it.
//
// Interface thread only. Every function does nothing without a renderer.
#pragma once

#include <chrono>
#include <optional>

#include "rendering/graphics/scene_bounds.h"
#include "rendering/projections.h"

namespace vantric::app {

struct App;

// What the App shows, as the renderer's scene-bound routines take it: the active project's design store with
// its loaded layers, the loaded dataset lists and the hidden set. Borrowed from the App.
rendering::graphics::VisibleScene visible_scene_of(const App& app);

// The box of everything shown, or none.
std::optional<rendering::WorldBox> visible_scene_extents(const App& app);

// The frame's camera step: works off the navigation input gathered since the last frame, then writes the
// camera uniform with the interaction render scale of `block_model_interaction_resolution_divisor`.
void update_camera(App& app, std::chrono::steady_clock::duration elapsed);

// Brings the camera's fly mode in line with `fly_mode_requested`, then the pointer grab with the camera.
void set_cursor_grab(App& app);
// Locks and hides the pointer in fly mode while the right button is held, else releases it. Refusals of the
// window system are ignored: the camera works without the grab.
void apply_pointer_grab(App& app);

// True while the camera has motion or input to work off.
bool camera_motion_active(const App& app);

// Turns a right press that has moved 3 px or more into an orbit drag about the point under the cursor (the
// scene item hit, else the focal point of the view). Nothing in fly mode, in the slice view, once the press
// has become a drag, or without a press and a cursor position.
void begin_orbit_drag(App& app);

// Looks straight down on the whole visible scene (a plan view of the origin when nothing is shown), moves the
// scene origin to its centre, drops every cache that holds scene-relative data and refits the clip range.
void fit_view_after_load(App& app);
// The Reset View command: `fit_view_after_load` and a redraw; logs "Reset view (fit to extents)".
void reset_view_fit_extents(App& app);
// The Zoom to Extents command: frames the visible scene keeping the viewing angle; without extents only a
// redraw; logs "Zoom to extents (preserving angle)".
void zoom_to_extents_keep_angle(App& app);

}  // namespace vantric::app
