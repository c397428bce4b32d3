/*
 * Applies a property change to copies of the listed objects and hands the copies that differ to
 * the edit history as one batch. The batch_set functions give apply_to_each a lambda that edits
 * one object, then end in finish, which logs the count and refreshes the selection state. Values
 * that could be non-finite or out of range are tested before that, so a refused call leaves the
 * design and the selection alone. move_objects_to_layer builds its own batch, because it may
 * allocate ids and also replaces the selection.
 */
#include "app/commands/design/property_commands.h"

#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"
#include "model/edit_history.h"
#include "model/edit_record.h"

namespace vantric::app::commands::design {
namespace {

constexpr std::string_view property_log_target = "Vantric::app::commands::property";

using model::DesignObject;
using Apply = std::function<void(DesignObject&)>;

bool is_locked(const App& app, model::ObjectId id) { return app.items.locked_items.contains(model::item_key(id)); }

struct Applied {
    std::size_t changed = 0;
    std::size_t refused = 0;  // objects the change would have made invalid
};

// The copies that differ from the stored objects, each still a valid object, as one undo step. An object the
// change would make invalid (closing a two-vertex polyline without an arc) is left as it is and counted, so
// the store only ever holds objects a project can reopen and the caller can say why it was left.
Applied apply_to_each(App& app, const std::vector<model::ObjectId>& ids, const Apply& apply) {
    auto* project = active_document(app);
    if (!project) return {};
    model::EditRecord::Batch batch;
    std::size_t refused = 0;
    for (const auto id : ids) {
        if (is_locked(app, id)) continue;
        const DesignObject* stored = model::find_design_object(project->design, id);
        if (!stored) continue;
        DesignObject copy = model::clone_design_object(*stored);
        apply(copy);
        // Equality is tested before validity, so an object the change does not affect is never
        // counted as refused. Closing three polylines, one closed already, one with two straight
        // vertices and one with four, gives changed 1 and refused 1.
        if (model::design_objects_equal(copy, *stored)) continue;
        if (!model::validate_design_object_fields(copy)) {
            ++refused;
            continue;
        }
        batch.records.emplace_back(model::EditRecord::Replace{*stored, std::move(copy)});
    }
    // Counted before the batch is moved from, since its size is not dependable afterwards. With no
    // records nothing reaches the history, so a command without effect adds no undo step.
    const std::size_t changed = batch.records.size();
    if (changed > 0) model::apply_and_record_edit(app.edit_history, project->design, std::move(batch));
    return {changed, refused};
}

// Without a project the message is left out, but the selection state is still refreshed and the
// result is still success.
template <typename... Args>
Status finish(App& app, bool has_project, fmt::format_string<Args...> text, Args&&... args) {
    if (has_project) logging::log_user_message(logging::MessageLevel::Info, property_log_target, text, std::forward<Args>(args)...);
    refresh_selection_state(app);
    return {};
}

bool finite_rgba(const std::array<float, 4>& c) {
    return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
}

}  // namespace

Status batch_set_color(App& app, const std::vector<model::ObjectId>& ids, model::ObjectColor color) {
    // Only a fixed colour has components to test; any other kind is passed on as it is.
    if (color.is_fixed() && !finite_rgba(color.rgba())) return fail("The colour has a component that is not a number");
    const std::size_t changed = apply_to_each(app, ids, [&](DesignObject& object) {
        // The generic lambda compiles only while every alternative of the object's variant has a
        // color member.
        std::visit([&](auto& o) { o.color = color; }, object.value);
    }).changed;
    return finish(app, active_document(app), "Batch-set color on {} object(s)", changed);
}

Status batch_set_closed(App& app, const std::vector<model::ObjectId>& ids, bool closed) {
    const Applied applied = apply_to_each(app, ids, [&](DesignObject& object) {
        // Objects of other kinds are left untouched here, compare equal to their stored state and
        // so drop out in apply_to_each without a separate type filter. The fill and line weight
        // commands rely on the same.
        if (auto* line = object.get_if<DesignObject::Polyline>()) line->closed = closed;
    });
    // Refused polylines are a warning, not an error: the others are still changed and the returned
    // status is success.
    if (applied.refused > 0)
        logging::log_user_message(logging::MessageLevel::Warning, property_log_target,
                                  "{} polyline(s) left open: a closed polyline needs at least 3 vertices or an arc",
                                  applied.refused);
    return finish(app, active_document(app), "Batch-set closed on {} polyline(s)", applied.changed);
}

Status batch_set_fill_style(App& app, const std::vector<model::ObjectId>& ids, model::FillStyle fill) {
    const std::size_t changed = apply_to_each(app, ids, [&](DesignObject& object) {
        if (auto* line = object.get_if<DesignObject::Polyline>()) line->fill = fill;
    }).changed;
    return finish(app, active_document(app), "Batch-set fill style on {} object(s)", changed);
}

Status batch_set_line_weight(App& app, const std::vector<model::ObjectId>& ids, float weight) {
    // The isfinite test is needed for NaN, since NaN < 0 is false. A weight of 0 is accepted.
    if (!std::isfinite(weight) || weight < 0.0f) return fail("The line weight must be a finite number of at least 0");
    const std::size_t changed = apply_to_each(app, ids, [&](DesignObject& object) {
        if (auto* line = object.get_if<DesignObject::Polyline>()) line->line_weight = weight;
    }).changed;
    return finish(app, active_document(app), "Batch-set line weight on {} polyline(s)", changed);
}

Status batch_set_axis_value(App& app, const std::vector<model::ObjectId>& ids, double value, std::uint8_t axis) {
    static constexpr std::string_view letters[] = {"X", "Y", "Z"};
    // Has to come before the next check, whose message already indexes letters with axis.
    if (axis > 2) return fail("Axis {} is not one of X, Y and Z", axis);
    if (!std::isfinite(value)) return fail("The {} value must be a finite number", letters[axis]);
    // The nested conditional yields the member itself, not its value, so the assignment writes
    // into v: axis 1 sets v.y.
    const auto set = [&](model::Vec3& v) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; };
    const std::size_t changed = apply_to_each(app, ids, [&](DesignObject& object) {
        if (auto* point = object.get_if<DesignObject::Point>()) set(point->pos);
        if (auto* text = object.get_if<DesignObject::Text>()) set(text->pos);
        // All vertices take the same value: a polyline with Z 10, 12 and 15 set to 12 becomes
        // level at 12.
        if (auto* line = object.get_if<DesignObject::Polyline>())
            for (auto& vertex : line->verts) set(vertex.pos);
    }).changed;
    return finish(app, active_document(app), "Batch-set {} value on {} object(s)", letters[axis], changed);
}

void move_objects_to_layer(App& app, const std::vector<model::ObjectId>& ids, model::LayerId layer, bool copy) {
    auto* project = active_document(app);
    if (!project || !model::find_design_layer(project->design, layer)) return;
    auto& design = project->design;
    model::EditRecord::Batch batch;
    std::vector<model::ObjectId> noted;
    for (const auto id : ids) {
        if (is_locked(app, id)) continue;
        const DesignObject* stored = model::find_design_object(design, id);
        if (!stored) continue;
        if (copy) {
            // When no id is left the loop stops, but the copies collected so far are still
            // applied, selected and logged.
            auto new_id = model::allocate_object_id(design);
            if (!new_id) {
                logging::log_user_message(logging::MessageLevel::Warning, property_log_target, "{}", new_id.error().message());
                break;
            }
            ++design.change_counter;
            batch.records.emplace_back(model::EditRecord::AddObject{model::copy_design_object_as(*stored, *new_id, layer)});
            noted.push_back(*new_id);
        } else if (stored->layer() != layer) {
            batch.records.emplace_back(model::EditRecord::Replace{*stored, model::copy_design_object_as(*stored, id, layer)});
            noted.push_back(id);
        }
    }
    if (batch.records.empty()) return;
    model::apply_and_record_edit(app.edit_history, design, std::move(batch));
    // The selection becomes exactly what the batch touched, which for a copy means the new objects
    // and not their sources. Done after the edit, because the new ids name nothing before it.
    app.items.selection.clear();
    for (const auto id : noted) app.items.selection.insert(model::item_key(id));
    refresh_selection_state(app);
    logging::log_user_message(logging::MessageLevel::Info, property_log_target, "{} {} object(s) to layer {}",
                              copy ? "Copied" : "Moved", noted.size(), layer);
}

}  // namespace vantric::app::commands::design
