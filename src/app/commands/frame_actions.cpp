/*
 * Carries out a control's request at once and reports whether the cached scene image went stale. A
 * FrameAction checks its payload against the table when it is built, so the handler switch can
 * read the payload by type without testing it again. `run_frame_action` then applies the project
 * gate, runs the handler and reports a failure either through the activity or on the console. The
 * table rules behind this are checked at compile time.
 */
#include "app/commands/frame_actions.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/dialogs/dialog_commands.h"
#include "app/commands/dispatch.h"
#include "app/web_addresses.h"
#include "logging/activity.h"

namespace vantric::app::commands {
namespace {

using K = FrameActionKind;
namespace fp = frame_payload;

// Row i is the kind numbered i, so `frame_action_row` is an index and every kind has its row.
constexpr bool rows_follow_the_kinds() {
    for (std::size_t i = 0; i < frame_action_table.size(); ++i)
        if (static_cast<std::size_t>(frame_action_table[i].kind) != i) return false;
    // The loop catches a row out of place; the size catches rows missing at the end. The expected
    // count comes from the last enumerator, so a kind added after it must also move
    // `frame_action_kind_count`.
    return frame_action_table.size() == frame_action_kind_count;
}

constexpr bool names_are_unique_and_present() {
    for (std::size_t i = 0; i < frame_action_table.size(); ++i) {
        if (frame_action_table[i].name.empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (frame_action_table[i].name == frame_action_table[j].name) return false;
    }
    return true;
}

// A titled row takes its detail from the count of the items it carries.
constexpr bool titled_rows_carry_items() {
    // `run_frame_action` reads the item list of every titled action before running it, and
    // `std::get` would throw on a payload of another shape.
    for (const FrameActionRow& row : frame_action_table)
        if (!row.title.empty() && row.shape != frame_shape_of<fp::Items>) return false;
    return true;
}

static_assert(rows_follow_the_kinds(), "the frame action table must list every kind once, in order");
static_assert(names_are_unique_and_present(), "every frame action needs a name of its own");
static_assert(titled_rows_carry_items(), "an action with an activity must carry the items its detail counts");

ItemKeySet design_object_keys(const std::vector<model::ObjectId>& ids) {
    ItemKeySet keys;
    for (const model::ObjectId id : ids) keys.insert(model::item_key(id));
    return keys;
}

// Every given key into both lock sets at once, as locking one item does, and out of the selection. The report
// joins the action's activity, in the words the activity registry uses for a one-line activity.
bool lock_items(App& app, const std::vector<model::ItemKey>& keys) {
    for (const model::ItemKey& key : keys) {
        app.items.selection.erase(key);
        app.items.locked_items.insert(key);
        app.items.explicitly_locked_items.insert(key);
    }
    // The count is that of the keys given, including ones that were locked already. An empty list
    // still logs a line with 0 but leaves the scene image valid.
    logging::log_user_message(logging::MessageLevel::Info, logging::logging_log_target, "Locked {} object(s)",
                              keys.size());
    return !keys.empty();
}

// The handler of each kind; returns whether the scene image went stale.
Result<bool> carry_out(App& app, FrameAction& action) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new kind without a handler.
    switch (action.kind()) {
        case K::SetXray: app.view.xray_enabled = action.get<fp::Flag>().on; return false;
        case K::SetVerticalExaggeration:
            app.view.vertical_exaggeration_factor = action.get<fp::Number>().value;
            return false;
        case K::SetCursorMode: app.tools.cursor_mode = action.get<fp::Cursor>().mode; return false;
        case K::SetActiveLayer: app.session.active_layer = action.get<fp::Layer>().layer; return false;
        case K::SetDrawingElevation: {
            const double z = action.get<fp::Number>().value;
            // Sets both elevations, whereas the style row's action below changes only
            // `last_elevation` and leaves the working elevation alone.
            app.tools.last_elevation = z;
            app.tools.working_elevation = z;
            return false;
        }
        case K::SetStyleRowElevation: app.tools.last_elevation = action.get<fp::Number>().value; return false;
        case K::SetDrawingColour: app.tools.draw_style.colour = action.get<fp::Colour>().rgba; return false;
        case K::SetDrawingFill: app.tools.draw_style.fill = action.get<fp::Fill>().fill; return false;
        case K::ShowPropertiesTab: app.properties.section = action.get<fp::Tab>().tab; return false;
        case K::MinimizeWindow:
            if (app.view.window) app.view.window->set_minimized();
            return false;
        case K::SetWindowMaximized:
            if (app.view.window) app.view.window->set_maximized(action.get<fp::Flag>().on);
            return false;
        case K::LockSelection: return lock_items(app, action.get<fp::Items>().keys);
        case K::OpenWebAddress: open_web_address(app, action.get<fp::Address>().address); return false;
        // Replaces the whole highlighted set, so an empty id list clears the highlight;
        // deselecting, by contrast, removes only the ids listed.
        case K::HighlightObjects: app.items.highlighted_items = design_object_keys(action.get<fp::Objects>().ids); return false;
        case K::DeselectObjects:
            for (const model::ObjectId id : action.get<fp::Objects>().ids) app.items.selection.erase(model::item_key(id));
            return false;
        case K::SetHoveredPolyline: app.tools.hovered_polyline = action.get<fp::Polyline>().id; return false;
        case K::CloseCreateTriangulationDialog: dialogs::close_create_triangulation_dialog(app); return false;
        case K::CancelSurfacePick: dialogs::cancel_surface_pick(app); return false;
    }
    invariant_failure("frame action {} has no handler", static_cast<unsigned>(action.kind()));
}

}  // namespace

void FrameAction::check_shape() const {
    // The range test has to come first, since `frame_action_row` indexes the table without a
    // bounds check.
    if (static_cast<std::size_t>(kind_) >= frame_action_kind_count)
        invariant_failure("frame action number {} is out of range", static_cast<unsigned>(kind_));
    // A shape is the payload's position in the variant: SetXray expects Flag at 1, so a Number at
    // 2 is refused, as is a bare kind, which carries None at 0.
    if (payload_.index() != static_cast<std::size_t>(frame_action_row(kind_).shape))
        invariant_failure("frame action {} given the payload of another shape", frame_action_row(kind_).name);
}

FrameActionOutcome run_frame_action(App& app, FrameAction action) {
    const FrameActionRow& row = frame_action_row(action.kind());
    FrameActionOutcome outcome;
    // Shared by the silent and the titled path, so a refusal by the project gate is reported in
    // the same way as a handler's error. On either failure `scene_invalidated` stays false.
    const auto run = [&]() -> Status {
        if (row.needs_project && !active_document(app))
            return Error("Create or open a project before importing, drawing, or generating data");
        auto invalidated = carry_out(app, action);
        if (!invalidated) return std::unexpected(std::move(invalidated.error()));
        outcome.scene_invalidated = *invalidated;
        return {};
    };
    if (row.title.empty()) {
        outcome.status = run();
        // The error is logged here and also returned, so a caller that logs it again would show it
        // twice.
        if (!outcome.status)
            logging::log_user_message(logging::MessageLevel::Error, commands_log_target, "Command failed: {}",
                                      outcome.status.error().chain());
        return outcome;
    }
    const std::size_t count = action.get<fp::Items>().keys.size();
    const std::uint64_t id = logging::start_activity({std::string(row.title), fmt::format("{} object(s)", count)});
    {
        // The scope covers only the run, so lines logged by the handler join this activity, and it
        // ends before the activity is finished.
        logging::CurrentActivityScope scope(id);
        outcome.status = run();
    }
    logging::finish_activity(id, outcome.status ? nullptr : &outcome.status.error());
    return outcome;
}

}  // namespace vantric::app::commands
