// The frame of the main window, run for each redraw request: result polls, the frame-rate cap, the window
// title, a pending resize, the frame time, the camera, the render with its failure handling, the commands the
// interface pushed, the detached preview, and the tools' transient state. A click takes effect after the frame
// that showed it; its result is drawn in the next one.
//
// Interface thread only.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/window/window.h"

namespace vantric::app {

struct App;

inline constexpr std::uint32_t max_render_recovery_attempts = 3;

void run_frame(App& app, platform::window::ActiveEventLoop& loop);

// Clears a pending Fuse source and chain (the source leaves the selection).
void reset_fuse_tool(App& app);
// Exactly one selected design object that is an open polyline of at least 2 vertices becomes the fuse source,
// with its two ends as the chain.
void take_fuse_source_from_selection(App& app);
// Ends a move in progress: its objects go back to where they were.
void cancel_move(App& app);

}  // namespace vantric::app
