#include "app/frame_loop.h"

#include <cmath>

#include "app/app_state.h"
#include "app/commands/design/insert_points.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/dispatch.h"
#include "app/exit_flow.h"
#include "app/frame_hooks.h"
#include "app/interaction_seams.h"
#include "app/jobs/completions.h"
#include "app/jobs/pending_items.h"
#include "app/preview_window.h"
#include "app/project_overview.h"
#include "app/release_check.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "app/view_navigation.h"
#include "app/web_addresses.h"
#include "app/window_events.h"
#include "app/window_handler.h"
#include "logging/activity.h"
#include "logging/log.h"

namespace vantric::app {
namespace {

using Clock = std::chrono::steady_clock;

void mark_scene_changed(App& app) {
    if (app.view.renderer) app.view.renderer->scene_changed = true;
}

bool any_job_running(const App& app) { return !app.jobs.running_job_ids.empty(); }

// A resize that fails keeps the targets it could not replace; the failure goes to the log, and the next resize
// or surface recovery tries again.
void resize_render_targets_or_log(App& app, std::uint32_t width, std::uint32_t height) {
    if (auto resized = app.frame.frame_renderer->resize_render_targets(app, width, height); !resized)
        logging::warn(events_log_target, "Could not resize the render targets to {} x {}: {}", width, height,
                      resized.error().chain());
}

// After a good render: loaders whose data has reached the GPU no longer keep the busy pointer.
void update_busy_pointer_after_render(App& app, std::size_t awaiting_before) {
    if (!app.view.window) return;
    if (awaiting_before != 0 && !(app.view.renderer && app.view.renderer->scene_streaming)) {
        app.jobs.awaiting_draw_job_ids.clear();
        app.view.window->set_cursor(any_job_running(app) ? platform::window::CursorIcon::Progress
                                                    : platform::window::CursorIcon::Default);
    }
    if (any_job_running(app) || !app.jobs.awaiting_draw_job_ids.empty())
        app.view.window->set_cursor(platform::window::CursorIcon::Progress);
}

// The window's current size, for rebuilding the targets after the surface went out of date.
platform::window::PhysicalSize current_window_size(const App& app) {
    if (app.view.window) return app.view.window->inner_size();
    return app.frame.frame_renderer->surface_size(app);
}

void handle_render_error(App& app, rendering::graphics::RenderFrameError error) {
    using rendering::graphics::RenderFrameError;
    switch (error) {
        case RenderFrameError::Timeout:
            app.view.redraw_requested = true;
            return;
        case RenderFrameError::Occluded:
            // A minimised or hidden window has nothing to show: the next frame comes with the event that shows
            // it again (restore, expose or resize), not from a loop of redraws.
            return;
        case RenderFrameError::Outdated:
        case RenderFrameError::Lost: {
            const auto size = current_window_size(app);
            resize_render_targets_or_log(app, size.width, size.height);
            // At a size of zero the window is minimised: wait for it to come back.
            if (size.width != 0 && size.height != 0) app.view.redraw_requested = true;
            return;
        }
        case RenderFrameError::Validation: break;
    }
    if (app.frame.render_failures < max_render_recovery_attempts) {
        ++app.frame.render_failures;
        logging::log_user_message(logging::MessageLevel::Warning, events_log_target,
                                  "Renderer validation error; attempting surface recovery ({}/{})",
                                  app.frame.render_failures, max_render_recovery_attempts);
        const auto size = current_window_size(app);
        resize_render_targets_or_log(app, size.width, size.height);
        app.view.redraw_requested = true;
        return;
    }
    // The recovery copies are written once per streak of failures, not at every failed frame.
    if (!app.frame.recovery_copies_written) {
        app.frame.recovery_copies_written = true;
        write_recovery_copies(app);
    }
}

void upkeep_tools(App& app) {
    const ToolKind tool = app.tools.active_tool;
    auto& picks = app.tools.tool_picks;
    synchronise_move(app);
    const auto& edit = app.tools.edit;
    const bool relimit_picking = edit.relimit.waiting_for_source || edit.relimit.waiting_for_target;
    const bool batter_berm_preview = edit.batter_berm.source.has_value();
    const bool offset_pending = edit.offset.sources_chosen || edit.offset.preview_active;
    const bool keeps_highlight = tool == ToolKind::DeletePoints || tool == ToolKind::Explode || tool == ToolKind::Move ||
                                 (tool == ToolKind::Relimit && relimit_picking) || batter_berm_preview ||
                                 app.dialogs.closed_polyline_pick || app.dialogs.clip_surface.open ||
                                 offset_pending;
    if (app.tools.hovered_polyline && !keeps_highlight) {
        app.tools.hovered_polyline.reset();
        refresh_selection_state(app);
    }
    if (batter_berm_preview) {
        commands::design::update_batter_berm_preview(app);
        app.view.redraw_requested = true;
    }
    if (tool != ToolKind::Line && tool != ToolKind::Polyline && !picks.placement_points.empty()) {
        picks.placement_points.clear();
        mark_scene_changed(app);
        app.view.redraw_requested = true;
    }
    if (tool != ToolKind::Circle && app.tools.circle_radius_entry) {
        app.tools.circle_radius_entry.reset();
        app.view.redraw_requested = true;
    }
    if (tool != ToolKind::SliceLine && picks.slice_line_start) {
        picks.slice_line_start.reset();
        app.view.redraw_requested = true;
    }
    upkeep_fuse_tool(app);
    if (tool == ToolKind::Split && !picks.split_source) start_split_from_selection(app);
}

}  // namespace

void reset_fuse_tool(App& app) {
    if (app.tools.tool_picks.fuse_source) app.items.selection.erase(model::item_key(*app.tools.tool_picks.fuse_source));
    app.tools.tool_picks.fuse_source.reset();
    app.tools.tool_picks.fuse_chain.clear();
    app.tools.edit.fuse = {};
}

void upkeep_fuse_tool(App& app) {
    const auto& picks = app.tools.tool_picks;
    // The chain of joined lines is the tool's state as much as a waiting source: after a join the fused line
    // sits in the selection as the chain's one member, and must not be taken up again as a new source.
    const bool idle = !picks.fuse_source && picks.fuse_chain.empty() && app.tools.edit.fuse.chain.empty();
    if (app.tools.active_tool != ToolKind::Fuse) {
        if (!idle) reset_fuse_tool(app);
    } else if (idle) {
        take_fuse_source_from_selection(app);
    }
}

void take_fuse_source_from_selection(App& app) {
    std::optional<model::ObjectId> only;
    for (const auto& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        if (only) return;  // two or more design objects
        only = model::ObjectId{key.id};
    }
    const auto* project = active_document(app);
    if (!only || !project) return;
    const auto* object = model::find_design_object(project->design, *only);
    const auto* line = object ? object->get_if<model::DesignObject::Polyline>() : nullptr;
    if (!line || line->closed || line->verts.size() < 2) return;
    app.tools.tool_picks.fuse_source = *only;
    app.tools.tool_picks.fuse_chain = {{0, line->verts.front().pos}, {line->verts.size() - 1, line->verts.back().pos}};
    mark_scene_changed(app);
    app.view.redraw_requested = true;
}

void start_split_from_selection(App& app) {
    const auto* project = active_document(app);
    if (!project) return;
    // The selection has no order of its own: the lowest id is the first.
    std::optional<model::ObjectId> chosen;
    for (const auto& key : app.items.selection) {
        if (key.kind != model::EntityKind::DesignObject) continue;
        const model::ObjectId id{key.id};
        if (chosen && !(id < *chosen)) continue;
        const auto* object = model::find_design_object(project->design, id);
        const auto* line = object ? object->get_if<model::DesignObject::Polyline>() : nullptr;
        if (!line || line->verts.size() <= (line->closed ? 3u : 2u)) continue;
        chosen = id;
    }
    if (!chosen) return;
    app.tools.tool_picks.split_source = *chosen;
    mark_scene_changed(app);
    app.view.redraw_requested = true;
}

std::optional<Clock::time_point> repaint_deadline(Clock::time_point now, std::chrono::nanoseconds delay) {
    if (delay.count() <= 0) return now;
    if (delay > std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::time_point::max() - now))
        return std::nullopt;
    return now + std::chrono::duration_cast<Clock::duration>(delay);
}

void cancel_move(App& app) {
    auto& move = app.tools.move_tool;
    move.drag.reset();
    move.highlighted_axis.reset();
    move.highlighted_plane.reset();
    if (app.tools.pending_move) {
        PendingMove held = std::move(*app.tools.pending_move);
        app.tools.pending_move.reset();
        restore_move_originals(app, held);
    }
    move.pick.reset();
    move.typed_translation = {0.0, 0.0, 0.0};
    move.applied_translation = {nothing_applied, nothing_applied, nothing_applied};
    refresh_selection_state(app);
    mark_scene_changed(app);
    app.view.redraw_requested = true;
}

void run_frame(App& app, platform::window::ActiveEventLoop& loop) {
    // 1. Results of background work, applied even when the cap then postpones the frame.
    poll_save_worker(app);
    jobs::poll_job_completions(app);
    poll_release_check(app);
    poll_web_addresses(app);
    receive_point_cloud_snap(app);
    (void)jobs::progress_snapshot(app);

    // 2. The frame-rate cap.
    const auto now = Clock::now();
    const auto interval =
        frame_interval(app.input.pending_resize ? app.settings.resize_frame_rate_cap : app.settings.frame_rate_cap);
    if (app.frame.last_frame_time && now - *app.frame.last_frame_time < interval) {
        app.view.redraw_requested = true;
        return;
    }

    // 3. and 4. The frame passes: the title follows the open project.
    app.view.redraw_requested = false;
    const std::shared_ptr<const ProjectOverview> overview = project_overview_snapshot(app);
    if (app.view.window)
        app.view.window->set_title(window_title(overview->projects.empty() ? nullptr : &overview->projects.front()));

    // 5. A pending resize is consumed by this frame, with or without a renderer.
    const auto resize = app.input.pending_resize;
    app.input.pending_resize.reset();
    if (!app.view.renderer || !app.frame.frame_renderer) return;
    if (resize) resize_render_targets_or_log(app, resize->first, resize->second);

    // 6. Frame time, smoothed.
    const auto& last = app.frame.last_frame_time;
    const auto dt = last && now > *last ? now - *last : Clock::duration{};
    app.frame.last_frame_time = now;
    const double dt_seconds = std::chrono::duration<double>(dt).count();
    if (dt.count() != 0) {
        const float rate = 1.0f / static_cast<float>(dt_seconds);
        app.frame.measured_frame_rate =
            app.frame.measured_frame_rate ? 0.9 * static_cast<float>(*app.frame.measured_frame_rate) + 0.1f * rate : rate;
    }

    // 7. and 8. Camera and the undo state of the toolbar.
    update_camera(app, dt);
    app.frame.can_undo = !app.edit_history.undo().empty();
    app.frame.can_redo = !app.edit_history.redo().empty();
    commands::design::update_intersection_availability(app);

    // 9. and 10. Render; a failed frame runs none of its commands.
    const std::size_t awaiting = app.jobs.awaiting_draw_job_ids.size();
    auto rendered = app.frame.frame_renderer->render_frame(app);
    if (!rendered) {
        handle_render_error(app, rendered.error());
        return;
    }
    app.frame.render_failures = 0;
    app.frame.recovery_copies_written = false;
    if (rendered->repaint_delay) {
        app.frame.repaint_at = repaint_deadline(now, *rendered->repaint_delay);
        if (rendered->repaint_delay->count() <= 0) app.view.redraw_requested = true;
    } else {
        app.frame.repaint_at.reset();
    }
    set_cursor_grab(app);
    if (rendered->redraw) app.view.redraw_requested = true;
    if (const SceneRenderer* renderer = app.view.renderer.get())
        app.frame.chunk_statistics = ChunkStatistics{renderer->chunk_statistics.drawn, renderer->chunk_statistics.total};

    // 11. Commands, the preview window, idle frames.
    update_busy_pointer_after_render(app, awaiting);
    commands::drain_commands(app, std::move(rendered->commands));
    update_top_down_preview(app, loop);
    if (app.view.renderer) needs_idle_redraw(app);

    // 12. The tools' transient state follows the active tool.
    upkeep_tools(app);
}

}  // namespace vantric::app
