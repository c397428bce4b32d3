#include "app/tool_state.h"

#include <algorithm>
#include <cmath>

#include "app/app_state.h"

namespace vantric::app {

namespace {

model::ProjectDocument* project_numbered(App& app, std::uint32_t document_number) {
    for (auto& project : app.session.projects)
        if (project.document_number == document_number) return &project;
    return nullptr;
}

model::DesignObject translated(model::DesignObject object, const std::array<double, 3>& t) {
    const auto shift = [&](model::Vec3& p) {
        p.x += t[0];
        p.y += t[1];
        p.z += t[2];
    };
    if (auto* point = object.get_if<model::DesignObject::Point>()) shift(point->pos);
    if (auto* line = object.get_if<model::DesignObject::Polyline>())
        for (auto& vertex : line->verts) shift(vertex.pos);
    if (auto* text = object.get_if<model::DesignObject::Text>()) shift(text->pos);
    return object;
}

bool finite_geometry(const model::DesignObject& object) {
    const auto finite = [](const model::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    if (const auto* point = object.get_if<model::DesignObject::Point>()) return finite(point->pos);
    if (const auto* line = object.get_if<model::DesignObject::Polyline>())
        return std::all_of(line->verts.begin(), line->verts.end(), [&](const auto& v) { return finite(v.pos); });
    if (const auto* text = object.get_if<model::DesignObject::Text>()) return finite(text->pos);
    return true;
}

}  // namespace

void restore_move_originals(App& app, const PendingMove& move) {
    auto* project = project_numbered(app, move.document_number);
    if (!project) return;
    for (const auto& original : move.originals) model::replace_design_object(project->design, original);
}

void snapshot_move_originals(App& app) {
    // The move pick's object alone, else the selected design objects; a locked object is never moved.
    std::vector<model::ObjectId> targets;
    if (const auto& pick = app.tools.move_tool.pick) {
        targets.push_back(pick->object);
    } else {
        for (const auto& key : app.items.selection)
            if (key.kind == model::EntityKind::DesignObject && !app.items.locked_items.contains(key))
                targets.push_back(model::ObjectId{key.id});
    }
    std::sort(targets.begin(), targets.end());
    const auto* project = active_document(app);
    if (app.tools.pending_move) {
        const auto& held = app.tools.pending_move->originals;
        const bool same_targets =
            project && app.tools.pending_move->document_number == project->document_number &&
            held.size() == targets.size() &&
            std::all_of(held.begin(), held.end(), [&](const model::DesignObject& object) {
                return std::binary_search(targets.begin(), targets.end(), object.id());
            });
        if (same_targets) return;
        // Other targets: the previewed move of the old ones is undone before the new starting state is taken, so
        // that no object is left moved without an edit that records it.
        PendingMove old = std::move(*app.tools.pending_move);
        app.tools.pending_move.reset();
        restore_move_originals(app, old);
    }
    if (!project || targets.empty()) return;
    PendingMove move{project->document_number, {}};
    move.originals.reserve(targets.size());
    for (const auto id : targets)
        if (const auto* object = model::find_design_object(project->design, id)) move.originals.push_back(*object);
    app.tools.pending_move = std::move(move);
}

namespace {

// The saved copy moved as the move pick says: a point by its vertex 0, a polyline whole by its curve or by the
// one picked vertex (an index past its end moves nothing).
model::DesignObject picked_translated(model::DesignObject object, const MovePick& pick, const std::array<double, 3>& t) {
    if (object.id() != pick.object) return object;
    if (object.is<model::DesignObject::Point>()) {
        return pick.hit_kind == 0 && pick.vertex == 0 ? translated(std::move(object), t) : object;
    }
    if (auto* line = object.get_if<model::DesignObject::Polyline>()) {
        if (pick.hit_kind == 1) return translated(std::move(object), t);
        if (pick.vertex < line->verts.size()) {
            auto& p = line->verts[pick.vertex].pos;
            p.x += t[0];
            p.y += t[1];
            p.z += t[2];
        }
    }
    return object;
}

}  // namespace

void apply_move_delta_preview(App& app, const std::array<double, 3>& translation) {
    if (!app.tools.pending_move) return;
    auto* project = project_numbered(app, app.tools.pending_move->document_number);
    if (!project) return;
    const auto& pick = app.tools.move_tool.pick;
    // A translation that would leave a coordinate non-finite is not applied: the objects keep their place.
    std::vector<model::DesignObject> moved;
    moved.reserve(app.tools.pending_move->originals.size());
    for (const auto& original : app.tools.pending_move->originals) {
        moved.push_back(pick ? picked_translated(original, *pick, translation) : translated(original, translation));
        if (!finite_geometry(moved.back())) return;
    }
    for (auto& object : moved) model::replace_design_object(project->design, std::move(object));
}

void cancel_text_edit(App& app) {
    if (!app.tools.text_edit) return;
    if (const auto placed = app.tools.text_edit->placed_object) {
        for (auto& project : app.session.projects) {
            if (model::remove_design_object(project.design, *placed)) {
                app.items.selection.erase(model::item_key(*placed));
                break;
            }
        }
    }
    app.tools.text_edit.reset();
}

}  // namespace vantric::app
