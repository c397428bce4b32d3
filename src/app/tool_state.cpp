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

}  // namespace

void restore_move_originals(App& app, const PendingMove& move) {
    auto* project = project_numbered(app, move.document_number);
    if (!project) return;
    for (const auto& original : move.originals) model::replace_design_object(project->design, original);
}

namespace {

bool move_target(const App& app, const model::ItemKey& key) {
    return key.kind == model::EntityKind::DesignObject && !app.items.locked_items.contains(key);
}

// Whether the held starting state is for exactly the objects a new one would take: the move pick's object,
// else the unlocked selected design objects. Linear in the selection, without sorting it.
bool holds_targets(const App& app, const PendingMove& held, const model::ProjectDocument* project) {
    if (!project || held.document_number != project->document_number) return false;
    if (const auto& pick = app.tools.move_tool.pick) return held.originals.size() == 1 && held.originals[0].id() == pick->object;
    std::size_t targets = 0;
    for (const auto& key : app.items.selection) targets += move_target(app, key) ? 1 : 0;
    if (targets != held.originals.size()) return false;
    return std::all_of(held.originals.begin(), held.originals.end(), [&](const model::DesignObject& object) {
        const model::ItemKey key = model::item_key(object.id());
        return app.items.selection.contains(key) && move_target(app, key);
    });
}

}  // namespace

void snapshot_move_originals(App& app) {
    const auto* project = active_document(app);
    if (app.tools.pending_move) {
        if (holds_targets(app, *app.tools.pending_move, project)) return;
        // Other targets: the previewed move of the old ones is undone before the new starting state is taken, so
        // that no object is left moved without an edit that records it.
        PendingMove old = std::move(*app.tools.pending_move);
        app.tools.pending_move.reset();
        restore_move_originals(app, old);
    }
    // The move pick's object alone, else the selected design objects; a locked object is never moved.
    std::vector<model::ObjectId> targets;
    if (const auto& pick = app.tools.move_tool.pick) {
        targets.push_back(pick->object);
    } else {
        for (const auto& key : app.items.selection)
            if (move_target(app, key)) targets.push_back(model::ObjectId{key.id});
    }
    std::sort(targets.begin(), targets.end());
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

namespace {

bool finite_sum(const model::Vec3& p, const std::array<double, 3>& t) {
    return std::isfinite(p.x + t[0]) && std::isfinite(p.y + t[1]) && std::isfinite(p.z + t[2]);
}

// Writes the saved copy's coordinates moved by `t` into the live object (the vertex `only` alone when given),
// leaving everything else of it as it is. False when the live object no longer has the saved one's shape.
bool write_moved(model::DesignObject& live, const model::DesignObject& original, const std::array<double, 3>& t,
                 std::optional<std::size_t> only) {
    const auto moved = [&](const model::Vec3& p) { return model::Vec3{p.x + t[0], p.y + t[1], p.z + t[2]}; };
    if (const auto* point = original.get_if<model::DesignObject::Point>()) {
        auto* target = live.get_if<model::DesignObject::Point>();
        if (!target) return false;
        target->pos = moved(point->pos);
        return true;
    }
    if (const auto* line = original.get_if<model::DesignObject::Polyline>()) {
        auto* target = live.get_if<model::DesignObject::Polyline>();
        if (!target || target->verts.size() != line->verts.size()) return false;
        for (std::size_t i = 0; i < line->verts.size(); ++i)
            target->verts[i].pos = !only || *only == i ? moved(line->verts[i].pos) : line->verts[i].pos;
        return true;
    }
    if (const auto* text = original.get_if<model::DesignObject::Text>()) {
        auto* target = live.get_if<model::DesignObject::Text>();
        if (!target) return false;
        target->pos = moved(text->pos);
        return true;
    }
    return true;
}

}  // namespace

void apply_move_delta_preview(App& app, const std::array<double, 3>& translation) {
    if (!app.tools.pending_move) return;
    auto* project = project_numbered(app, app.tools.pending_move->document_number);
    if (!project) return;
    const auto& pick = app.tools.move_tool.pick;
    const auto& originals = app.tools.pending_move->originals;
    // A translation that would leave a coordinate non-finite is not applied: the objects keep their place.
    for (const auto& original : originals) {
        if (pick && original.id() != pick->object) continue;
        if (const auto* point = original.get_if<model::DesignObject::Point>(); point && !finite_sum(point->pos, translation))
            return;
        if (const auto* line = original.get_if<model::DesignObject::Polyline>())
            for (const auto& v : line->verts)
                if (!finite_sum(v.pos, translation)) return;
        if (const auto* text = original.get_if<model::DesignObject::Text>(); text && !finite_sum(text->pos, translation))
            return;
    }
    // Each frame of a drag moves the live objects in place from their saved copies: no copy of an object is
    // made unless a live one no longer matches its saved shape.
    auto& store = project->design;
    for (const auto& original : originals) {
        const auto found = model::design_object_position(store, original.id());
        if (!found.found) continue;
        std::optional<std::size_t> only;
        const auto* line = original.get_if<model::DesignObject::Polyline>();
        if (pick) {
            if (original.id() != pick->object) continue;
            if (original.is<model::DesignObject::Point>() && !(pick->hit_kind == 0 && pick->vertex == 0)) continue;
            if (original.is<model::DesignObject::Text>()) continue;  // a text is moved as a selection only
            if (line && pick->hit_kind != 1) {
                if (pick->vertex >= line->verts.size()) continue;
                only = pick->vertex;
            }
        }
        if (write_moved(store.objects[found.position], original, translation, only)) {
            // Changed in place: the store's counter rises and becomes the object's change sequence.
            store.change_counter += 1;
            store.object_change_sequence[original.id()] = store.change_counter;
        } else {
            model::replace_design_object(store, pick ? picked_translated(original, *pick, translation)
                                                     : translated(original, translation));
        }
    }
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
