// The frame of the main window, run for each redraw request: result polls, the frame-rate cap, the window
// title, a pending resize, the frame time, the camera, the render with its failure handling, the commands the
// interface pushed, the detached preview, and the tools' transient state. A click takes effect after the frame
// that showed it; its result is drawn in the next one.
//
// Interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/window/window.h"

namespace vantric::app {

struct App;

inline constexpr std::uint32_t max_render_recovery_attempts = 3;

void run_frame(App& app, platform::window::ActiveEventLoop& loop);

// Clears a pending Fuse source and chain (the source leaves the selection).
void reset_fuse_tool(App& app);
// Keeps the Fuse tool's state with the active tool, once a frame: another tool clears what Fuse left; Fuse
// itself, while idle, takes its source from the selection.
void upkeep_fuse_tool(App& app);
// Exactly one selected design object that is an open polyline of at least 2 vertices becomes the fuse source,
// with its two ends as the chain.
void take_fuse_source_from_selection(App& app);
// Ends a move in progress: its objects go back to where they were.
void cancel_move(App& app);
// The first selected polyline with enough vertices to split (open: more than 2, closed: more than 3) becomes
// the Split tool's source.
void start_split_from_selection(App& app);

// When the interface wants its next frame: now plus the delay, or none when that instant cannot be
// represented.
std::optional<std::chrono::steady_clock::time_point> repaint_deadline(std::chrono::steady_clock::time_point now,
                                                                      std::chrono::nanoseconds delay);

}  // namespace vantric::app
