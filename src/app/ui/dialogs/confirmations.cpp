#include "app/ui/dialogs/confirmations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;
using widgets::DialogButtonStyle;
namespace payload = commands::payload;

constexpr float button_min_width = 72.0f;
constexpr float confirm_row_height = 24.0f;
constexpr float list_max_height = 180.0f;
constexpr const char* bullet = "\xE2\x80\xA2 ";  // "• "

// The display name of a project by its runtime id, or "this project" when no entry has it.
std::string project_display_name(const ProjectOverview& overview, std::uint32_t runtime_id) {
    for (const auto& project : overview.projects)
        if (project.document_number == runtime_id) return project.name;
    return "this project";
}

// What an OMF rewrite would lose: that of the project whose held save the confirmation guards, else of the
// active project; empty when neither is in the overview.
std::vector<std::string> guarded_rewrite_warnings(const App& app, const ProjectOverview& overview) {
    std::optional<std::uint32_t> project;
    if (const auto& held = app.exit_flow.held_omf_rewrite_operation)
        if (const auto* save = std::get_if<file_operations::SaveProjectAs>(&*held)) project = save->project;
    for (const auto& entry : overview.projects)
        if (project ? entry.document_number == *project : entry.is_active) return entry.rewrite_warnings;
    return {};
}

// The label and removal command of a dataset kind.
struct RemovalKind {
    const char* label;
    Command (*command)(const model::DatasetRef&);
};

RemovalKind removal_kind(const model::DatasetRef& item) {
    using R = model::DatasetRef;
    struct Visitor {
        RemovalKind operator()(const R::Layer&) const {
            return {"Layer", [](const R& r) { return Command(CommandKind::DeleteLayer, payload::Layer{std::get<R::Layer>(r.value).id}); }};
        }
        RemovalKind operator()(const R::Triangulation&) const {
            return {"Triangulation", [](const R& r) {
                        return Command(CommandKind::RemoveTriangulation,
                                       payload::Triangulation{std::get<R::Triangulation>(r.value).id});
                    }};
        }
        RemovalKind operator()(const R::Raster&) const {
            return {"Raster", [](const R& r) {
                        return Command(CommandKind::RemoveRaster, payload::Raster{std::get<R::Raster>(r.value).id});
                    }};
        }
        RemovalKind operator()(const R::PointCloud&) const {
            return {"Point Cloud", [](const R& r) {
                        return Command(CommandKind::RemovePointCloud,
                                       payload::PointCloud{std::get<R::PointCloud>(r.value).id});
                    }};
        }
        RemovalKind operator()(const R::BlockModel&) const {
            return {"Block Model", [](const R& r) {
                        return Command(CommandKind::RemoveBlockModel,
                                       payload::BlockModel{std::get<R::BlockModel>(r.value).id});
                    }};
        }
        RemovalKind operator()(const R::DrillHole&) const {
            return {"Drill Holes", [](const R& r) {
                        return Command(CommandKind::RemoveDrillHoles, payload::DrillHole{std::get<R::DrillHole>(r.value).id});
                    }};
        }
    };
    return std::visit(Visitor{}, item.value);
}

Confirmation confirmation(std::string title, float min_width, float max_width, std::optional<float> body_width,
                          bool body_width_exact, std::string message) {
    Confirmation c;
    c.title = std::move(title);
    c.min_width = min_width;
    c.max_width = max_width;
    c.body_width = body_width;
    c.body_width_exact = body_width_exact;
    c.message = std::move(message);
    return c;
}

ConfirmationButton button(std::string caption, DialogButtonStyle style, ButtonKey key, std::function<void()> fire) {
    return {std::move(caption), style, key, std::move(fire)};
}

// The width of one line of text in the current font.
float line_width(std::string_view text) {
    float widest = 0.0f;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        widest = std::max(widest, ImGui::CalcTextSize(text.data() + start, text.data() + end).x);
        start = end + 1;
    }
    return widest;
}

bool key_pressed(vantric::ui::toolkit::Context& context, ButtonKey key) {
    switch (key) {
        case ButtonKey::None: return false;
        case ButtonKey::Enter: return widgets::enter_key_pressed(context);
        case ButtonKey::Escape: return widgets::escape_key_pressed(context);
    }
    return false;
}

}  // namespace

std::vector<model::ObjectId> selected_design_objects(const App& app) {
    std::vector<model::ObjectId> ids;
    for (const auto& key : app.items.selection)
        if (key.kind == model::EntityKind::DesignObject) ids.push_back(model::ObjectId{key.id});
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<Confirmation> pending_confirmations(App& app, const ProjectOverview& overview,
                                                std::vector<Command>& commands) {
    auto& dialogs = app.dialogs;
    auto push = [&commands](Command command) { commands.push_back(std::move(command)); };
    std::vector<Confirmation> shown;

    if (dialogs.exit_confirmation_open) {
        Confirmation c = confirmation("Exit: Unsaved Changes", 360, 400, 340.0f, true, "Save the modified project before exiting?");
        c.buttons = {
            button("Save and Exit", DialogButtonStyle::Primary, ButtonKey::Enter, [push] { push(Command(CommandKind::SaveAndExit)); }),
            button("Exit Without Saving", DialogButtonStyle::Danger, ButtonKey::None,
                   [push] { push(Command(CommandKind::ExitWithoutSaving)); }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [push] { push(Command(CommandKind::CancelExit)); }),
        };
        c.close_cross = [push] { push(Command(CommandKind::CancelExit)); };
        shown.push_back(std::move(c));
    }

    if (dialogs.replace_dialog_open) {
        Confirmation c = confirmation("Replace Project: Unsaved Changes", 340, 400, 340.0f, false,
                       "Save changes to the current project before replacing it?");
        c.buttons = {
            button("Save", DialogButtonStyle::Primary, ButtonKey::Enter, [push] { push(Command(CommandKind::SaveAndReplaceProject)); }),
            button("Discard", DialogButtonStyle::Danger, ButtonKey::None,
                   [push] { push(Command(CommandKind::DiscardAndReplaceProject)); }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape,
                   [push] { push(Command(CommandKind::CancelReplaceProject)); }),
        };
        c.close_cross = [push] { push(Command(CommandKind::CancelReplaceProject)); };
        shown.push_back(std::move(c));
    }

    if (dialogs.omf_rewrite_dialog_open) {
        Confirmation c = confirmation("Confirm OMF Rewrite", 420, 420, 520.0f, false,
                       "Vantric cannot reproduce all content from the original OMF. Saving will omit the following "
                       "content:");
        c.items = guarded_rewrite_warnings(app, overview);
        c.buttons = {
            button("Save Anyway", DialogButtonStyle::Primary, ButtonKey::Enter, [push] { push(Command(CommandKind::ConfirmOmfRewrite)); }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [push] { push(Command(CommandKind::CancelOmfRewrite)); }),
        };
        c.close_cross = [push] { push(Command(CommandKind::CancelOmfRewrite)); };
        shown.push_back(std::move(c));
    }

    if (dialogs.pending_selection_deletion) {
        const std::vector<model::ObjectId> ids = *dialogs.pending_selection_deletion;
        const std::size_t count = ids.size();
        Confirmation c = confirmation("Delete Objects", 240, 400, 240.0f, false,
                       fmt::format("Are you sure you want to delete {} selected item{}?", count, count == 1 ? "" : "s"));
        auto& pending = dialogs.pending_selection_deletion;
        c.buttons = {
            button("Delete", DialogButtonStyle::Danger, ButtonKey::None,
                   [push, ids, &pending] {
                       push(Command(CommandKind::DeleteSelection, payload::Objects{ids}));
                       pending.reset();
                   }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [&pending] { pending.reset(); }),
        };
        c.close_cross = [&pending] { pending.reset(); };
        shown.push_back(std::move(c));
    }

    if (dialogs.pending_layer_deletion) {
        const auto [layer, name] = *dialogs.pending_layer_deletion;
        Confirmation c = confirmation("Delete Layer", 280, 400, std::nullopt, false,
                       fmt::format("Delete layer '{}' and all objects on it?\nThis cannot be undone.", name));
        auto& pending = dialogs.pending_layer_deletion;
        c.buttons = {
            button("Delete Layer", DialogButtonStyle::Danger, ButtonKey::None,
                   [push, layer] { push(Command(CommandKind::DeleteLayer, payload::Layer{layer})); }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [&pending] { pending.reset(); }),
        };
        c.close_cross = [&pending] { pending.reset(); };
        shown.push_back(std::move(c));
    }

    if (dialogs.pending_item_deletion) {
        const PendingItemDeletion request = *dialogs.pending_item_deletion;
        const RemovalKind kind = removal_kind(request.item);
        Confirmation c = confirmation(fmt::format("Delete {}", kind.label), 280, 400, std::nullopt, false,
                       fmt::format("Delete '{}' from the project?\nThis cannot be undone.", request.name));
        auto& pending = dialogs.pending_item_deletion;
        c.buttons = {
            button(fmt::format("Delete {}", kind.label), DialogButtonStyle::Danger, ButtonKey::None,
                   [push, kind, item = request.item, &pending] {
                       push(kind.command(item));
                       pending.reset();
                   }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [&pending] { pending.reset(); }),
        };
        c.close_cross = [&pending] { pending.reset(); };
        shown.push_back(std::move(c));
    }

    if (dialogs.close_confirmation_open && dialogs.pending_close) {
        const std::uint32_t project = *dialogs.pending_close;
        const bool removing = dialogs.close_removes_project;
        const std::string name = project_display_name(overview, project);
        Confirmation c = confirmation(removing ? "Remove Project: Unsaved Changes" : "Close Project: Unsaved Changes", 320, 400, 320.0f,
                       false,
                       removing ? fmt::format("Save changes to '{}' before removing it from Vantric?", name)
                                : fmt::format("Save changes to '{}' before closing it?", name));
        c.buttons = {
            button(removing ? "Save and Remove" : "Save and Close", DialogButtonStyle::Primary, ButtonKey::Enter,
                   [push, project] { push(Command(CommandKind::SaveAndCloseProject, payload::ProjectRuntime{project})); }),
            button(removing ? "Remove Without Saving" : "Close Without Saving", DialogButtonStyle::Danger, ButtonKey::None,
                   [push, project] {
                       push(Command(CommandKind::CloseProjectWithoutSaving, payload::ProjectRuntime{project}));
                   }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape,
                   [push] { push(Command(CommandKind::CancelCloseProject)); }),
        };
        c.close_cross = [push] { push(Command(CommandKind::CancelCloseProject)); };
        shown.push_back(std::move(c));
    }

    if (dialogs.pending_project_discard) {
        const std::uint32_t project = *dialogs.pending_project_discard;
        Confirmation c = confirmation("Discard Changes", 320, 400, 320.0f, false,
                       fmt::format("Discard all unsaved changes to '{}'?\nThe last saved version is reloaded from disk. "
                                   "This cannot be undone.",
                                   project_display_name(overview, project)));
        auto& pending = dialogs.pending_project_discard;
        c.buttons = {
            button("Discard Changes", DialogButtonStyle::Danger, ButtonKey::None,
                   [push, project] { push(Command(CommandKind::DiscardProjectChanges, payload::ProjectRuntime{project})); }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [&pending] { pending.reset(); }),
        };
        c.close_cross = [&pending] { pending.reset(); };
        shown.push_back(std::move(c));
    }

    if (dialogs.pending_layer_discard) {
        const auto [layer, name] = *dialogs.pending_layer_discard;
        Confirmation c = confirmation("Discard Layer Changes", 320, 400, 320.0f, false,
                       fmt::format("Discard all unsaved changes to layer '{}'?\nThe saved layer is reloaded from disk "
                                   "while changes to other layers are kept. This cannot be undone.",
                                   name));
        auto& pending = dialogs.pending_layer_discard;
        c.buttons = {
            button("Discard Changes", DialogButtonStyle::Danger, ButtonKey::None,
                   [push, layer] { push(Command(CommandKind::DiscardLayerChanges, payload::Layer{layer})); }),
            button("Cancel", DialogButtonStyle::Secondary, ButtonKey::Escape, [&pending] { pending.reset(); }),
        };
        c.close_cross = [&pending] { pending.reset(); };
        shown.push_back(std::move(c));
    }
    return shown;
}

std::optional<std::size_t> confirmation_body(vantric::ui::toolkit::Region& region, const Confirmation& c,
                                             const widgets::DialogBodyLimits& limits) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float buttons_width = 0.0f;
    for (const auto& b : c.buttons)
        buttons_width += widgets::dialog_button_width(ImGui::CalcTextSize(b.caption.c_str()).x, button_min_width,
                                                      std::numeric_limits<float>::max()) +
                         spacing;
    // The body's width: exactly its own width, or what the message and the buttons need within the limits
    // (and the body's own upper bound).
    float width = 0.0f;
    if (c.body_width && c.body_width_exact) {
        width = *c.body_width;
    } else {
        const float upper = std::max(std::min(limits.max_width, c.body_width.value_or(limits.max_width)), 1.0f);
        float natural = std::max(line_width(c.message), buttons_width - spacing);
        if (c.items)
            for (const auto& item : *c.items) natural = std::max(natural, ImGui::CalcTextSize((bullet + item).c_str()).x);
        width = std::clamp(natural, std::min(limits.min_width, upper), upper);
    }

    // The wrap position is in window coordinates.
    ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + width);
    ImGui::TextUnformatted(c.message.c_str(), c.message.c_str() + c.message.size());
    ImGui::PopTextWrapPos();
    if (c.items && !c.items->empty()) {
        const float line = ImGui::GetTextLineHeightWithSpacing();
        const float height = std::min(list_max_height, line * static_cast<float>(c.items->size()));
        ImGui::BeginChild("##omitted_content", ImVec2(width, height), false);
        for (const auto& item : *c.items) {
            const std::string text = bullet + item;
            ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
        }
        ImGui::EndChild();
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));

    // The button row, right to left: the first button made is the rightmost.
    const ImVec2 row = ImGui::GetCursorScreenPos();
    float right = row.x + width;
    std::optional<std::size_t> fired;
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        const auto& b = c.buttons[i];
        const float w = widgets::dialog_button_width(ImGui::CalcTextSize(b.caption.c_str()).x, button_min_width,
                                                     std::max(right - row.x, 1.0f));
        right -= w;
        ImGui::SetCursorScreenPos(ImVec2(right, row.y));
        const bool clicked = widgets::dialog_button({b.caption, button_min_width, true, false, b.style}).clicked;
        // Every bound key is asked for, so a press never passes through this dialog to one drawn later.
        const bool key = key_pressed(region.context(), b.key);
        if (!fired && (clicked || key)) fired = i;
        right -= spacing;
    }
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(width, confirm_row_height));
    if (fired && c.buttons[*fired].fire) c.buttons[*fired].fire();
    return fired;
}

void show_confirmation(vantric::ui::toolkit::Region& root, const Confirmation& c) {
    bool open = true;
    widgets::DialogWindow window(c.title);
    window.open = &open;
    window.min_width = c.min_width;
    window.max_width = c.max_width;
    std::optional<std::size_t> fired;
    const bool closed = window.show(root, [&](vantric::ui::toolkit::Region& region, const widgets::DialogBodyLimits& limits) {
        fired = confirmation_body(region, c, limits);
    });
    // The cross counts as one more button: it does nothing in a frame in which a button fired.
    if (closed && !fired && c.close_cross) c.close_cross();
}

}  // namespace vantric::app::ui::dialogs
