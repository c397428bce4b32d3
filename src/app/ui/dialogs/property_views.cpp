/*
 * Draws the parts of the properties page that describe the selection, and turns edits into
 * commands instead of changing the model. selection_property_view settles which summary to use,
 * the caller's or one built from the live selection, and hands it to the view of the tab. The
 * views look their subject up by id again whenever they are drawn, so an id that has gone leads to
 * an empty view or to default values. The title and colour helpers take the design as a pointer,
 * where null stands for no active document.
 */
#include "app/ui/dialogs/property_views.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/project_overview.h"
#include "app/ui/panels/block_model_legend.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/dialogs/option_list.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace widgets = vantric::ui::dialogs;
using commands::Command;
using commands::CommandKind;
namespace payload = commands::payload;

// The absent help text, shared by the rows that have none to show.
const std::optional<std::string> no_property_hint;

// The text is passed on as a begin and end pair, since a string_view need not end in a zero byte.
void strong_title(std::string_view title) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // Strong text: the caption drawn twice, one point apart, where the toolkit has no bold face at hand.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    // Drawing into the window's draw list does not move the layout cursor, so the second copy
    // takes no room of its own.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 0.6f, at.y), ImGui::GetColorU32(ImGuiCol_Text), title.data(),
                                        title.data() + title.size());
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

// Null when there is no active document; the callers test for that before a lookup or pass it on.
const model::DesignDatabase* active_design(const App& app) {
    const auto* project = active_document(app);
    return project ? &project->design : nullptr;
}

// The fixed salt of the legend's widget memory on this page.
constexpr std::uint64_t legend_id_salt = 0x6c6567656e64;

void block_model_view(App& app, const SelectionSummary& selection, std::vector<Command>& commands, bool& edited) {
    if (!selection.block_model) return;
    const auto& models = app.datasets.block_models;
    const auto found = std::find_if(models.begin(), models.end(), [&](const auto& m) { return m.id == *selection.block_model; });
    if (found == models.end()) return;
    strong_title(found->name);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // The legend panel pushes its own commands, so a longer command list is the sign of an edit.
    // With 2 commands before and 3 after, edited becomes true; a flag that was already set stays
    // set.
    const std::size_t before = commands.size();
    ui::panels::block_model_legend_panel(legend_id_salt, *found, app, commands);
    edited = edited || commands.size() != before;
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

void triangulation_view(const ProjectOverview& overview, const SelectionSummary& selection,
                        std::vector<Command>& commands, bool& edited) {
    if (!selection.triangulation) return;
    const auto& list = overview.triangulations;
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.id == *selection.triangulation; });
    if (found == list.end()) return;
    strong_title(found->name);
    std::array<float, 4> colour = found->color;
    // Both tests are needed. The edit has to be committed, so a drag does not push a command per
    // frame, and the colour has to differ from the stored one, so a change that ends where it
    // began pushes nothing.
    if (widgets::commit_edit(widgets::labelled_row_colour("Face colour", no_property_hint, colour)) && colour != found->color) {
        commands.emplace_back(CommandKind::SetTriangulationColor, payload::TriangulationColor{found->id, colour});
        edited = true;
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    widgets::section_heading("Mesh");
    widgets::settings_labeled_row("Vertices", std::to_string(found->vertex_count));
    widgets::settings_labeled_row("Triangles", std::to_string(found->triangle_count));
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

void design_objects_view(App& app, const SelectionSummary& selection, std::vector<Command>& commands, bool& edited) {
    const model::DesignDatabase* design = active_design(app);
    strong_title(design_selection_title(design, selection.objects));

    // Kept beside the copy the row edits, to compare with afterwards. It is the colour of the
    // first object, while the command below goes to all selected objects.
    const std::array<float, 4> shown_colour = design_selection_colour(design, selection.objects);
    std::array<float, 4> colour = shown_colour;
    if (widgets::commit_edit(widgets::labelled_row_colour("Line colour", no_property_hint, colour)) && colour != shown_colour) {
        commands.emplace_back(CommandKind::SetObjectColor,
                              payload::ObjectColor{selection.objects, model::ObjectColor::fixed(colour)});
        edited = true;
    }
    // Shape, fill and weight are offered for polylines alone, so a selection of points or texts
    // ends with the colour row.
    if (selection.polylines.empty()) return;

    bool closed = false;
    model::FillStyle fill = model::FillStyle::Clear;
    float weight = 1.0f;
    // The first polyline speaks for the whole group. If it cannot be found, the rows start from
    // open, Clear and 1.0.
    const model::DesignObject* first = design ? model::find_design_object(*design, selection.polylines.front()) : nullptr;
    if (const auto* polyline = first ? first->get_if<model::DesignPolyline>() : nullptr) {
        closed = polyline->closed;
        fill = polyline->fill;
        weight = polyline->line_weight;
    }

    bool chosen_closed = closed;
    const std::vector<widgets::Option<bool>> shapes{{true, "Closed"}, {false, "Open"}};
    widgets::labelled_row_combo("Shape", no_property_hint, "design_shape", closed ? "Closed" : "Open", std::nullopt,
                                [&] { return widgets::option_list_popup(shapes, chosen_closed); });
    // The comparison is with the first polyline, but the command carries the whole list: choosing
    // Open while the first one is closed asks for all the selected polylines to be opened.
    if (chosen_closed != closed) {
        commands.emplace_back(CommandKind::SetPolylineClosed, payload::PolylineClosed{selection.polylines, chosen_closed});
        edited = true;
    }

    model::FillStyle chosen_fill = fill;
    std::vector<widgets::Option<model::FillStyle>> fills;
    for (const auto f : {model::FillStyle::Clear, model::FillStyle::Crosses, model::FillStyle::Slashes, model::FillStyle::Solid})
        fills.push_back({f, std::string(model::fill_style_name(f))});
    widgets::labelled_row_combo("Fill", no_property_hint, "design_fill", model::fill_style_name(fill), std::nullopt,
                                [&] { return widgets::option_list_popup(fills, chosen_fill); });
    if (chosen_fill != fill) {
        commands.emplace_back(CommandKind::SetObjectFill, payload::ObjectFill{selection.polylines, chosen_fill});
        edited = true;
    }

    // The edit copy follows the polyline selection, so a drag in progress is not overwritten by the stored
    // weight each frame, and another selection shows its own weight.
    auto& edit = app.dialogs.line_weight_edit;
    if (!edit || edit->first != selection.polylines) edit.emplace(selection.polylines, weight);
    const auto response = widgets::labelled_row_float32("", "Line weight", "Stroke width used to draw the selected polylines.",
                                                        std::nullopt, edit->second, 0.1f, 20.0f, 0.1, 2);
    // The weight is sent at each commit without a comparison with the stored one. It is read from
    // the edit copy, because that is what the row wrote to.
    if (widgets::commit_edit(response)) {
        commands.emplace_back(CommandKind::SetLineWeight, payload::LineWeight{selection.polylines, edit->second});
        edited = true;
    }
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
}

}  // namespace

// Sorts the selected keys by kind in one pass, then goes over the objects a second time to find
// the polylines. Other kinds are left out.
SelectionSummary selection_summary(const App& app) {
    SelectionSummary summary;
    for (const auto& key : app.items.selection) {
        switch (key.kind) {
            case model::EntityKind::DesignObject: summary.objects.push_back(model::ObjectId{key.id}); break;
            case model::EntityKind::Triangulation:
                // The views show one triangulation, so the lowest id wins whatever the order of
                // the selection: 7, 3, 5 gives 3. Block models follow the same rule.
                if (!summary.triangulation || key.id < summary.triangulation->value)
                    summary.triangulation = model::TriangulationId{key.id};
                break;
            case model::EntityKind::BlockModel:
                if (!summary.block_model || key.id < summary.block_model->value)
                    summary.block_model = model::BlockModelId{key.id};
                break;
            default: break;
        }
    }
    // Sorting comes before the polylines are gathered, so both lists are in id order. The line
    // weight copy is keyed by the polyline list and would be rebuilt if the same selection came
    // out in another order.
    std::sort(summary.objects.begin(), summary.objects.end());
    const model::DesignDatabase* design = active_design(app);
    for (const auto id : summary.objects) {
        // An id the active design does not hold stays in objects but does not reach polylines;
        // without a design, polylines is empty.
        const auto* object = design ? model::find_design_object(*design, id) : nullptr;
        if (object && object->is<model::DesignPolyline>()) summary.polylines.push_back(id);
    }
    return summary;
}

std::string design_selection_title(const model::DesignDatabase* design, const std::vector<model::ObjectId>& objects) {
    // An empty selection takes this branch too and reads "0 objects".
    if (objects.size() != 1) return fmt::format("{} objects", objects.size());
    const auto* object = design ? model::find_design_object(*design, objects.front()) : nullptr;
    return object ? std::string(model::design_object_kind_name(*object)) : std::string("Object");
}

std::array<float, 4> design_selection_colour(const model::DesignDatabase* design,
                                             const std::vector<model::ObjectId>& objects) {
    if (objects.empty() || !design) return {0, 0, 0, 0};
    const auto* object = model::find_design_object(*design, objects.front());
    if (!object) return {0, 0, 0, 0};
    // An object without a fixed colour shows that of its layer. Once edited in
    // design_objects_view, it is sent a fixed colour of its own.
    if (object->color().is_fixed()) return object->color().rgba();
    const auto* layer = model::find_design_layer(*design, object->layer());
    return layer ? layer->color : std::array<float, 4>{1, 1, 1, 1};
}

void selection_property_view(App& app, const ProjectOverview& overview, PropertiesTab tab,
                             std::vector<Command>& commands, bool& edited, const SelectionSummary* targets) {
    // A copy in both cases, so the view does not depend on the caller's object or on the live
    // selection while it draws.
    const SelectionSummary selection = targets ? *targets : selection_summary(app);
    switch (tab) {
        case PropertiesTab::BlockModel: block_model_view(app, selection, commands, edited); break;
        case PropertiesTab::Triangulation: triangulation_view(overview, selection, commands, edited); break;
        case PropertiesTab::DesignObjects: design_objects_view(app, selection, commands, edited); break;
        default: break;
    }
}

}  // namespace vantric::app::ui::dialogs
