/*
 * Looks up objects of the active project, measures vertices against the pointer on screen and
 * records edits for the geometry tools. An edit passes through record_design_edit in a fixed
 * order: find the project, validate the whole record, apply it together with its history step,
 * then refresh. A refusal returns before the apply, so neither design nor history has changed.
 */
#include "app/commands/design/edit_tool_support.h"

#include <cmath>
#include <utility>

#include "app/commands/design/geometry_tools.h"
#include "app/renderer_state.h"
#include "app/selection_refresh.h"
#include "model/design_database.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::app::commands::design {

namespace support {

const model::DesignObject* active_object(const App& app, model::ObjectId id) {
    const auto* project = active_document(app);
    return project ? model::find_design_object(project->design, id) : nullptr;
}

const model::DesignPolyline* active_polyline(const App& app, model::ObjectId id) {
    const auto* object = active_object(app, id);
    // Null covers three cases alike: no active project, no such object, or an object that is not a
    // polyline.
    return object ? object->get_if<model::DesignPolyline>() : nullptr;
}

// The caller supplies the id and gives up the vertices, which are moved in. Source fields not
// copied here are not carried over; the new line keeps its defaults for them.
model::DesignObject derived_polyline(const model::DesignPolyline& source, model::ObjectId id,
                                     std::vector<model::PolyVertex> vertices, bool closed) {
    model::DesignPolyline line;
    line.id = id;
    line.layer = source.layer;
    line.verts = std::move(vertices);
    line.closed = closed;
    line.color = source.color;
    line.fill = source.fill;
    line.line_weight = source.line_weight;
    return line;
}

void refresh_after_step(App& app) {
    refresh_selection_state(app);
    // Without a renderer there is no scene to mark, but the redraw is still requested.
    if (app.view.renderer) app.view.renderer->scene_changed = true;
    app.view.redraw_requested = true;
}

void warn(std::string_view target, std::string text) {
    logging::log_user_text(logging::MessageLevel::Warning, target, std::move(text));
}

}  // namespace support

Status record_design_edit(App& app, model::EditRecord record) {
    auto* project = active_document(app);
    if (!project) return fail("No active project to edit");
    // The refusal is logged here and also returned, so a caller need not log it again.
    if (auto valid = model::validate_edit_record(record, project->design); !valid) {
        support::warn(support::edit_target, fmt::format("Edit refused: {}", valid.error().message()));
        return valid;
    }
    // Comes after validation because nothing below can take the edit back. The record is moved
    // away and must not be used afterwards.
    model::apply_and_record_edit(app.edit_history, project->design, std::move(record));
    support::refresh_after_step(app);
    return {};
}

std::optional<model::Vec2> project_to_screen(const App& app, const model::Vec3& point) {
    const auto* renderer = app.view.renderer.get();
    if (!renderer) return std::nullopt;
    const auto& camera = renderer->camera;
    const auto m = rendering::graphics::camera_matrices(camera);
    const auto p = rendering::graphics::world_to_viewport(m, {point.x, point.y, point.z}, camera.viewport.width,
                                                          camera.viewport.height);
    if (!p) return std::nullopt;
    return model::Vec2{p->x, p->y};
}

std::optional<std::size_t> vertex_near_pointer(const App& app, model::ObjectId polyline, double radius) {
    const auto* line = support::active_polyline(app, polyline);
    if (!line || !app.view.renderer || !app.input.cursor_position) return std::nullopt;
    const auto& cursor = app.view.renderer->camera.cursor;
    const model::Vec2 pointer{cursor[0], cursor[1]};
    std::optional<std::size_t> best;
    // Starting at the radius makes it a strict upper limit, and the strict comparison keeps the
    // earlier of two equal vertices. With radius 20 and distances 25, 12, 12 the result is index
    // 1.
    double best_distance = radius;
    for (std::size_t i = 0; i < line->verts.size(); ++i) {
        const auto screen = project_to_screen(app, line->verts[i].pos);
        // A vertex with no place on screen is skipped, so it cannot win.
        if (!screen) continue;
        const double d = length(*screen - pointer);
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

}  // namespace vantric::app::commands::design
