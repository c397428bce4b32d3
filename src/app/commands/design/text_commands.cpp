/*
 * Keeps one text edit at a time in app.tools.text_edit and carries it from opening to its end.
 * Opening copies the object's values into the edit, with the rotation in degrees and the colour as
 * shown; applying writes the fields to a clone and swaps that into the design with a single undo
 * record. Applying and discarding both close the edit, except when a field is refused.
 */
#include "app/commands/design/text_commands.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/app_state.h"
#include "app/selection_refresh.h"
#include "app/tool_state.h"
#include "logging/activity.h"
#include "model/edit_history.h"
#include "model/edit_record.h"

namespace vantric::app::commands::design {
namespace {

constexpr std::string_view text_log_target = "Vantric::app::commands::text";
constexpr double degrees_per_radian = 57.29577951308232;
constexpr double radians_per_degree = 0.017453292519943295;
// Floor for an applied height: 0 or -2 is stored as 0.001, so a text never gets a zero or negative
// height.
constexpr double minimum_height = 0.001;

// The colour the object shows: its own when fixed, else its layer's (white when the layer is gone).
std::array<float, 4> shown_color(const model::DesignDatabase& design, const model::DesignObject& object) {
    if (object.color().is_fixed()) return object.color().rgba();
    const auto* layer = model::find_design_layer(design, object.layer());
    return layer ? layer->color : std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f};
}

void end_text_edit(App& app) {
    app.tools.text_edit.reset();
    app.view.redraw_requested = true;
}

}  // namespace

void begin_text_edit(App& app, model::ObjectId id, bool placed) {
    auto* project = active_document(app);
    const auto* object = project ? model::find_design_object(project->design, id) : nullptr;
    const auto* text = object ? object->get_if<model::DesignObject::Text>() : nullptr;
    if (!text) return;
    TextEdit edit;
    // apply_text_edit compares this id to decide whether the undo step is an addition or a
    // replacement.
    if (placed) edit.placed_object = id;
    edit.object = id;
    edit.content = text->content;
    edit.height = text->height;
    edit.rotation_degrees = text->rotation * degrees_per_radian;
    edit.color = shown_color(project->design, *object);
    edit.focus_countdown = 2;
    app.tools.text_edit = std::move(edit);
    app.session.active_layer = text->layer;
    app.items.selection = {model::item_key(id)};
    refresh_selection_state(app);
}

Status apply_text_edit(App& app, model::ObjectId id, const TextEditFields& fields) {
    auto* project = active_document(app);
    const auto* stored = project ? model::find_design_object(project->design, id) : nullptr;
    // The object can be gone by the time Apply arrives; the edit then closes and the call still
    // succeeds.
    if (!stored) {
        end_text_edit(app);
        return {};
    }
    const auto& c = fields.color;
    // Checked before anything changes. The std::max below would not stop a NaN height, because it
    // returns its first argument when the comparison is false.
    if (std::isnan(fields.height) || std::isinf(fields.height) || !std::isfinite(fields.rotation_degrees) ||
        !std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) || !std::isfinite(c[3]))
        return fail("The text's height, rotation and colour must be finite numbers");

    model::DesignObject copy = model::clone_design_object(*stored);
    if (auto* text = copy.get_if<model::DesignObject::Text>()) {
        text->content = fields.content;
        text->height = std::max(fields.height, minimum_height);
        text->rotation = fields.rotation_degrees * radians_per_degree;
        // A colour taken from the layer stays so unless the field differs from what was shown: red
        // from a red layer, applied unchanged, keeps following the layer, while blue becomes
        // fixed.
        if (text->color.is_fixed() || fields.color != shown_color(project->design, *stored))
            text->color = model::ObjectColor::fixed(fields.color);
    }
    const bool placed = app.tools.text_edit && app.tools.text_edit->placed_object == id;
    bool updated = false;
    if (placed) {
        // The placement and the edit become one undo step, also when nothing was typed.
        model::remove_design_object(project->design, id);
        // From here only `copy` is read, since `stored` pointed at the removed object. The design
        // gets it first because the record then moves it away.
        model::upsert_design_object(project->design, copy);
        model::push_undo_entry(app.edit_history, model::EditRecord::AddObject{std::move(copy)});
        updated = true;
    } else if (!model::design_objects_equal(copy, *stored)) {
        // Unchanged fields skip this, so they add no undo step.
        model::apply_and_record_edit(app.edit_history, project->design, model::EditRecord::Replace{*stored, std::move(copy)});
        updated = true;
    }
    // Resets the state `placed` was read from, so it has to come after that test.
    end_text_edit(app);
    if (updated) logging::log_user_message(logging::MessageLevel::Info, text_log_target, "Updated text on object {}", id);
    logging::log_user_message(logging::MessageLevel::Info, text_log_target, "Finished text edit for object {}", id);
    refresh_selection_state(app);
    return {};
}

void discard_text_edit(App& app) {
    if (!app.tools.text_edit) return;
    cancel_text_edit(app);
    app.view.redraw_requested = true;
    refresh_selection_state(app);
}

}  // namespace vantric::app::commands::design
