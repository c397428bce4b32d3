/*
 * Turns one design command into a call on the tool, layer, section or text function that does the
 * work. Control enters at execute, which owns the command, checks its domain and switches on its
 * kind; each case reads the payload of that same kind and hands its fields on. Some cases return
 * the callee's Status, so a refusal there reaches the caller, while the others call and then
 * return success. Renaming and the typed move take several ordered steps and have helpers of their
 * own.
 */
#include "app/commands/design/design_commands.h"

#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "app/app_state.h"
#include "app/commands/design/design_edits.h"
#include "app/commands/design/insert_points.h"
#include "app/commands/design/move_tool.h"
#include "app/commands/design/placement.h"
#include "app/commands/design/selection.h"
#include "app/commands/design/tool_frame.h"
#include "app/frame_loop.h"
#include "app/selection_refresh.h"
#include "logging/activity.h"
#include "app/commands/command_table.h"
#include "app/commands/design/layer_commands.h"
#include "app/commands/design/property_commands.h"
#include "app/commands/design/section_commands.h"
#include "app/commands/design/text_commands.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/dispatch.h"
#include "app/commands/small_commands.h"
#include "app/commands/undo_redo.h"

namespace vantric::app::commands::design {
namespace {

using K = CommandKind;

// A layer is renamed in its own project, as one undo edit; other items are renamed by their dataset's handler.
// The rename dialog closes whatever the rename reported.
Status rename_item(App& app, payload::Rename& rename) {
    // get_if gives null when the item holds another alternative, so one pointer serves as both the
    // test and the access to the layer's id.
    if (const auto* layer = std::get_if<model::DatasetRef::Layer>(&rename.item.value)) {
        // Goes before the rename: record_design_edit works on whichever document is active when it
        // is called, so the layer's own project has to be the active one by then.
        activate_layer_project(app, layer->id);
        // The name is moved out of the payload here, so rename.name must not be read after this
        // branch.
        rename_design_layer(app, layer->id, std::move(rename.name));
    } else {
        rename_project_item(app, rename.item, rename.name);
    }
    app.dialogs.rename_dialog.reset();
    return {};
}

// The preview and the committing command both convert through this function, so they read the
// payload in the same x, y, z order.
std::array<double, 3> delta_of(const payload::Translation& t) { return {t.x, t.y, t.z}; }

// The move panel's typed delta is previewed at once; a delta that is not finite is refused.
void set_move_translation(App& app, const payload::Translation& t) {
    const auto delta = delta_of(t);
    // Tested before any state is written: one NaN or infinite component refuses the whole delta,
    // and the typed and applied values, the preview and the redraw flag stay as they were.
    if (!std::isfinite(delta[0]) || !std::isfinite(delta[1]) || !std::isfinite(delta[2])) {
        logging::log_user_message(logging::MessageLevel::Warning, drawing_log_target,
                                  "The move delta [{}, {}, {}] is not finite; nothing was moved", t.x, t.y, t.z);
        return;
    }
    app.tools.move_tool.typed_translation = delta;
    // The snapshot comes before the preview, and the preview is given the whole delta, not the
    // change since the last one. Typing 3 and then 5 along x passes 5 the second time, not 2.
    snapshot_move_originals(app);
    apply_move_delta_preview(app, delta);
    // Set after the preview call, so applied_translation equals typed_translation once an accepted
    // delta has been handled.
    app.tools.move_tool.applied_translation = delta;
    refresh_selection_state(app);
    app.view.redraw_requested = true;
}

}  // namespace

// The command is taken by value, which lets a case move strings out of its payload. The payload
// references bound below point into this local copy and end with the call.
Status execute(App& app, Command command) {
    expect_domain(command, CommandDomain::Design);
    const K kind = command.kind();
    switch (kind) {
        case K::HideSelection: hide_selection(app); return {};
        // The payload goes by non-const reference because rename_item may move the name out of it.
        case K::RenameItem: return rename_item(app, payload_of<K::RenameItem>(command));
        case K::CreateLayer: create_design_layer(app, std::move(payload_of<K::CreateLayer>(command).name)); return {};
        case K::DeleteLayer: return delete_design_layer(app, payload_of<K::DeleteLayer>(command).id);
        case K::DuplicateLayer: duplicate_design_layer(app, payload_of<K::DuplicateLayer>(command).id); return {};
        case K::LoadLayer: load_design_layer(app, payload_of<K::LoadLayer>(command).id); return {};
        case K::UnloadLayer: unload_design_layer(app, payload_of<K::UnloadLayer>(command).id); return {};
        case K::SetLayerVisibility: set_design_layer_visible(app, payload_of<K::SetLayerVisibility>(command).id); return {};
        case K::SetLayerLock: set_design_layer_locked(app, payload_of<K::SetLayerLock>(command).id); return {};
        case K::SelectLayerObjects: select_layer_objects(app, payload_of<K::SelectLayerObjects>(command).id); return {};
        case K::SetEntityLock: toggle_item_lock(app, payload_of<K::SetEntityLock>(command).key); return {};
        // The payload carries the wanted state in `on`. SetEntityLock above passes only a key and
        // leaves the new state to its callee.
        case K::SetSectionLock: {
            const auto& p = payload_of<K::SetSectionLock>(command);
            set_section_locked(app, p.section, p.on);
            return {};
        }
        case K::SetSectionVisibility: {
            const auto& p = payload_of<K::SetSectionVisibility>(command);
            set_section_visible(app, p.section, p.on);
            return {};
        }
        // This case and the batch edits after it work on the targets listed in the payload, not on
        // the live selection, and return the batch's Status so that the caller sees a refusal.
        case K::SetObjectColor: {
            const auto& p = payload_of<K::SetObjectColor>(command);
            return batch_set_color(app, p.targets, p.color);
        }
        case K::SetPolylineClosed: {
            const auto& p = payload_of<K::SetPolylineClosed>(command);
            return batch_set_closed(app, p.targets, p.closed);
        }
        case K::SetObjectFill: {
            const auto& p = payload_of<K::SetObjectFill>(command);
            return batch_set_fill_style(app, p.targets, p.fill);
        }
        case K::SetLineWeight: {
            const auto& p = payload_of<K::SetLineWeight>(command);
            return batch_set_line_weight(app, p.targets, p.weight);
        }
        case K::MoveToAxisValue: {
            const auto& p = payload_of<K::MoveToAxisValue>(command);
            return batch_set_axis_value(app, p.targets, p.value, p.axis);
        }
        case K::MoveObjectsToLayer: {
            const auto& p = payload_of<K::MoveObjectsToLayer>(command);
            move_objects_to_layer(app, p.targets, p.layer, p.copy);
            return {};
        }
        case K::CancelChamfer: cancel_chamfer(app); return {};
        // Both kinds share one body. The test for K::Undo supplies the direction, so Redo passes
        // false, and the same test words the refusal.
        case K::Undo:
        case K::Redo:
            // The history must not move under an open text edit: a text placed for it has no undo step yet.
            if (app.tools.text_edit)
                return fail("Apply or discard the current text edit before {}", kind == K::Undo ? "undoing" : "redoing");
            undo_or_redo(app, kind == K::Undo);
            return {};
        case K::EditText: {
            const auto& p = payload_of<K::EditText>(command);
            // The panel sends its colour as fixed; a by-layer colour stands for the one the panel showed.
            std::array<float, 4> color = p.color.rgba();
            // With no text edit open there is no shown colour to fall back on, so opaque white is
            // used.
            if (!p.color.is_fixed())
                color = app.tools.text_edit ? app.tools.text_edit->color : std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f};
            return apply_text_edit(app, p.id, {p.content, p.height, p.rotation, color});
        }
        case K::CancelTextEdit: discard_text_edit(app); return {};
        case K::ApplyChamfer: commit_chamfer(app); return {};
        case K::ApplyBezierCurve: commit_bezier_span(app); return {};
        case K::CancelBezierCurve: reset_bezier_tool(app); return {};
        case K::BeginOffset: set_offset_sources_from_selection(app); return {};
        case K::StartOffsetPreview: return start_offset_preview(app, payload_of<K::StartOffsetPreview>(command));
        case K::CancelOffset: reset_offset_tool(app); return {};
        case K::BeginRelimit: start_relimit_from_selection(app); return {};
        case K::RelimitLine: return commit_relimit_resize(app, payload_of<K::RelimitLine>(command));
        case K::CancelRelimit: reset_relimit_tool(app); return {};
        case K::BeginBatterBerm: start_batter_berm_from_selection(app); return {};
        case K::ApplyBatterBerm: commit_batter_berm(app); return {};
        case K::CancelBatterBerm: reset_batter_berm_tool(app); return {};
        case K::ConfirmDrapeSelection: drape_selection_to_topology(app); return {};
        case K::SelectTool: select_tool(app, payload_of<K::SelectTool>(command).tool); return {};
        case K::FinishOpenPolyline: commit_open_polyline(app); return {};
        case K::FinishClosedPolyline: commit_closed_polyline(app); return {};
        case K::CreateCircleWithTypedRadius: commit_circle_typed_radius(app); return {};
        case K::SetMoveTranslation: set_move_translation(app, payload_of<K::SetMoveTranslation>(command)); return {};
        // The committing command brings its own delta; the value typed earlier into the move tool
        // is not read here.
        case K::MoveSelection: commit_move(app, delta_of(payload_of<K::MoveSelection>(command))); return {};
        case K::CancelMoveSelection: cancel_move(app); return {};
        case K::InsertIntersectionPoints: insert_intersection_points(app); return {};
        case K::InsertPointsAtElevation: {
            const auto& insert = payload_of<K::InsertPointsAtElevation>(command);
            insert_points_at_elevation(app, insert.targets, insert.elevation);
            return {};
        }
        case K::DeleteSelection: delete_selection(app, payload_of<K::DeleteSelection>(command).targets); return {};
        // The domain was checked above, so what arrives here is a Design kind that has no case in
        // this switch; it is reported through the returned Status.
        default: return not_available(kind);
    }
}

}  // namespace vantric::app::commands::design
