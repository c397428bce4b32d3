/*
 * Draws one row of an immediate-mode interface for the style given to new drawing: layer,
 * elevation, colour and fill, from left to right. The row keeps no state between frames:
 * object_style_row has each control read its value afresh from the App or the project overview,
 * and a change leaves as a frame action through run_frame_action. The fill control's closed face
 * and its popup rows share one swatch painter, so both show a pattern alike. The order of calls
 * matters throughout, since ImGui's current window, ID stack and draw list decide where each item
 * lands.
 */
#include "app/ui/shell/object_style_row.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/project_overview.h"
#include "common/utf8_text.h"
#include "ui/dialogs/colour_conversion.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/types.h"

namespace vantric::app::ui::shell {
namespace {

namespace tk = vantric::ui::toolkit;
namespace widgets = vantric::ui::dialogs;
namespace fp = commands::frame_payload;
using commands::FrameActionKind;
using commands::run_frame_action;
using model::FillStyle;

// The popup lists its rows from top to bottom in this order. Each value also serves as its row's
// ImGui ID, so it must appear only once.
constexpr FillStyle fills[] = {FillStyle::Clear, FillStyle::Crosses, FillStyle::Slashes, FillStyle::Solid};

// Returns the layers of the first project marked active, or null when there is none. The pointer
// refers into the overview and is good only as long as that overview stays unchanged.
const std::vector<LayerSummary>* active_layers(const ProjectOverview& overview) {
    for (const auto& p : overview.projects)
        if (p.is_active) return &p.layers;
    return nullptr;
}

ImVec2 im(tk::Vec2 v) { return {v.x, v.y}; }

// Without an active project the list holds just "None". If the active layer is set but not loaded,
// the face also reads "None", yet that row is not marked as selected and clicking it still clears
// the layer.
void layer_chooser(App& app, const ProjectOverview& overview) {
    const auto& active = app.session.active_layer;
    const auto* layers = active_layers(overview);
    // The face names the active layer only while it is a loaded layer of the active project.
    std::string face = "None";
    if (active && layers)
        for (const auto& layer : *layers)
            if (layer.loaded && layer.id == *active) face = style_row_layer_face(layer.name);
    ImGui::SetNextItemWidth(300.0f);
    if (!ImGui::BeginCombo("##style_row_layer", face.c_str())) return;
    // An empty optional stands for no layer. Both callers first check that the clicked row is not
    // the current choice, so picking it again sends no action.
    const auto choose = [&app](std::optional<model::LayerId> layer) {
        run_frame_action(app, {FrameActionKind::SetActiveLayer, fp::Layer{layer}});
    };
    if (ImGui::Selectable("None", !active) && active) choose(std::nullopt);
    if (layers)
        for (const auto& layer : *layers) {
            if (!layer.loaded) continue;
            // The ID comes from the layer, not its label, so two layers with the same name remain
            // separate rows.
            ImGui::PushID(static_cast<int>(layer.id.value));
            const bool selected = active && *active == layer.id;
            if (ImGui::Selectable(layer.name.c_str(), selected) && !selected) choose(layer.id);
            ImGui::PopID();
        }
    ImGui::EndCombo();
}

void elevation_field(App& app) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Z:");
    ImGui::SameLine();
    // ImGui takes the bounds by address, so they need to be variables that live through the call.
    // They span the whole finite range of a double.
    const double low = -DBL_MAX, high = DBL_MAX;
    ImGui::SetNextItemWidth(80.0f);
    // Only a finite value is taken, into the field and the drawing elevation: a typed "inf" or "nan" leaves
    // both as they were.
    double edited = app.tools.last_elevation;
    if (ImGui::DragScalar("##style_row_elevation", ImGuiDataType_Double, &edited, 0.1f, &low, &high, "%.2f m") &&
        std::isfinite(edited))
        run_frame_action(app, {FrameActionKind::SetDrawingElevation, fp::Number{edited}});
}

// The tool's colour is stored linear but shown and picked as sRGB, so it is converted on the way
// in and back again only when the picker reports a change.
void colour_button(App& app) {
    // Shifts the button two points to the right; the following SameLine adds no spacing of its
    // own.
    ImGui::Dummy(ImVec2(2.0f, 22.0f));
    ImGui::SameLine(0.0f, 0.0f);
    const widgets::SrgbRgba srgb = widgets::linear_to_srgb(app.tools.draw_style.colour);
    float shown[4] = {srgb[0], srgb[1], srgb[2], srgb[3]};
    // Taken before the button is submitted, because the cursor moves on afterwards and the border
    // below needs the button's corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(26.0f, 22.0f);
    // The picker works on straight sRGB floats, so the taken colour needs no un-premultiplying.
    if (ImGui::ColorButton("##style_row_colour_face", ImVec4(shown[0], shown[1], shown[2], shown[3]),
                           ImGuiColorEditFlags_AlphaPreviewHalf, size))
        ImGui::OpenPopup("##style_row_colour_picker");
    // Drawn after the button so that it lies on top, and before BeginPopup, while the current draw
    // list is still the row's.
    ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), IM_COL32(0, 0, 0, 255));
    if (ImGui::BeginPopup("##style_row_colour_picker")) {
        if (ImGui::ColorPicker4("##style_row_colour", shown,
                                ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf))
            run_frame_action(app, {FrameActionKind::SetDrawingColour,
                                   fp::Colour{widgets::srgb_to_linear({shown[0], shown[1], shown[2], shown[3]})}});
        ImGui::EndPopup();
    }
}

// The rows of the fill popup; returns the fill clicked in this frame.
std::optional<FillStyle> fill_popup_rows(FillStyle fill, bool dark);

void fill_chooser(App& app, bool dark) {
    const FillStyle fill = app.tools.draw_style.fill;
    // Room for a swatch 26 wide, the frame padding on both sides and the square arrow button. With
    // a frame height of 19 and a padding of 4 the width is 53 and the face 34, so the centred
    // swatch starts 4 from the left.
    const float width = 26.0f + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float face_width = width - ImGui::GetFrameHeight();  // the arrow button takes the rest
    const float height = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(width);
    ImGui::SetNextWindowSizeConstraints(ImVec2(120.0f, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    const bool open = ImGui::BeginCombo("##style_row_fill", "");
    // Asked only while closed: once BeginCombo returns true the popup is the current window, and
    // the last item is no longer the combo.
    if (!open && ImGui::IsItemHovered())
        ImGui::SetTooltip("Fill type: %s", std::string(model::fill_style_name(fill)).c_str());
    const tk::Vec2 centre{at.x + face_width * 0.5f, at.y + height * 0.5f};
    const tk::Rect face = tk::Rect::from_min_max({centre.x - 13.0f, centre.y - 11.0f}, {centre.x + 13.0f, centre.y + 11.0f});
    if (open)
        if (const auto chosen = fill_popup_rows(fill, dark))
            run_frame_action(app, {FrameActionKind::SetDrawingFill, fp::Fill{*chosen}});
    // Over the empty face, on the row's own draw list (the popup's list is done with by now).
    paint_fill_pattern_swatch(*ImGui::GetWindowDrawList(), face, app.tools.draw_style.fill, dark);
}

// One row per fill, in code order: its swatch and name, backed like an active widget when current and like a
// hovered one under the pointer. A click chooses it and closes the popup.
std::optional<FillStyle> fill_popup_rows(FillStyle fill, bool dark) {
    // Must be called only after BeginCombo has returned true, and it calls EndCombo itself, so the
    // caller must not. The result is empty in every frame without a click.
    std::optional<FillStyle> chosen;
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));  // the rows touch
    for (const FillStyle f : fills) {
        ImGui::PushID(static_cast<int>(f));
        const ImVec2 row_at = ImGui::GetCursorScreenPos();
        // InvisibleButton asserts on a zero size, hence the minimum of 1.
        const float row_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        const bool clicked = ImGui::InvisibleButton("##fill_row", ImVec2(row_width, 38.0f));
        const bool hovered = ImGui::IsItemHovered();
        const bool current = f == fill;
        const ImVec2 row_end(row_at.x + row_width, row_at.y + 38.0f);
        if (current)
            list.AddRectFilled(row_at, row_end, ImGui::GetColorU32(ImGuiCol_FrameBgActive), 2.0f);
        else if (hovered)
            list.AddRectFilled(row_at, row_end, ImGui::GetColorU32(ImGuiCol_FrameBgHovered), 2.0f);
        // A 32 by 32 swatch in the 38-high row leaves 3 above and below; it ends at 37, and the
        // name starts 8 further on, at 45.
        paint_fill_pattern_swatch(
            list, tk::Rect::from_min_max({row_at.x + 5.0f, row_at.y + 3.0f}, {row_at.x + 37.0f, row_at.y + 35.0f}), f,
            dark);
        const std::string name(model::fill_style_name(f));
        const float text_y = row_at.y + (38.0f - ImGui::GetTextLineHeight()) * 0.5f;
        list.AddText(ImVec2(row_at.x + 45.0f, text_y), ImGui::GetColorU32(style.Colors[ImGuiCol_Text]), name.c_str());
        if (clicked) {
            chosen = f;
            // Rows still to come in this frame compare against the new choice, so a former choice
            // further down is not highlighted as well.
            fill = f;
            // Unlike a Selectable, an InvisibleButton does not close the popup when clicked.
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
    }
    // Undone before EndCombo, so the popup's window ends with the style stack it began with.
    ImGui::PopStyleVar();
    ImGui::EndCombo();
    return chosen;
}

}  // namespace

// Names of up to 22 characters come back whole; from 23 on, the first 21 are kept and an ellipsis
// added. The result thus never exceeds 22 characters: 22 stay 22, and 23 become 21 plus the
// ellipsis.
std::string style_row_layer_face(std::string_view name) {
    std::size_t characters = 0, position = 0, cut = 0;
    while (position < name.size()) {
        const auto scalar = decode_utf8(name, position);
        // A byte that does not decode counts as one character and is stepped over, so the loop
        // moves on through malformed text. Advancing by whole scalars also keeps the cut from
        // splitting a valid sequence.
        position += scalar ? scalar->length : 1;
        if (++characters == 21) cut = position;
    }
    if (characters < 23) return std::string(name);
    return std::string(name.substr(0, cut)) + "\u2026";
}

void paint_hatch_lines(ImDrawList& list, const tk::Rect& rect, std::uint32_t colour, bool rising) {
    const float h = rect.max.y - rect.min.y;
    list.PushClipRect(im(rect.min), im(rect.max), true);
    // Each line runs at 45 degrees, covering as much width as the rectangle is high. Starting one
    // height before the left edge therefore fills the corner there, and the clip trims what sticks
    // out. For a swatch 26 by 22 the starts run from -22 to 44 in steps of 6, which makes 12
    // lines.
    for (float x = rect.min.x - h; x < rect.max.x + h; x += 6.0f) {
        if (rising)
            list.AddLine(ImVec2(x, rect.max.y), ImVec2(x + h, rect.min.y), colour, 1.2f);
        else
            list.AddLine(ImVec2(x, rect.min.y), ImVec2(x + h, rect.max.y), colour, 1.2f);
    }
    list.PopClipRect();
}

// Paints in layers: background, then pattern, then border, so neither a solid fill nor a hatch can
// cover the outline. Dark mode swaps background and pattern, while the border stays black in both.
void paint_fill_pattern_swatch(ImDrawList& list, const tk::Rect& rect, FillStyle fill, bool dark) {
    const std::uint32_t background = dark ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255);
    const std::uint32_t pattern = dark ? IM_COL32(255, 255, 255, 255) : IM_COL32(0, 0, 0, 255);
    list.AddRectFilled(im(rect.min), im(rect.max), background);
    switch (fill) {
        // The bare background is the whole picture for this style.
        case FillStyle::Clear: break;
        case FillStyle::Solid: list.AddRectFilled(im(rect.min), im(rect.max), pattern); break;
        case FillStyle::Slashes: paint_hatch_lines(list, rect, pattern, true); break;
        case FillStyle::Crosses:
            paint_hatch_lines(list, rect, pattern, true);
            paint_hatch_lines(list, rect, pattern, false);
            break;
    }
    list.AddRect(im(rect.min), im(rect.max), IM_COL32(0, 0, 0, 255), 0.0f, 0, 1.0f);
}

void object_style_row(tk::Region& region, App& app, const ProjectOverview& overview) {
    // Scopes the IDs of all the controls below and must be matched by the PopID at the end.
    ImGui::PushID("object_style_row");
    // Lowers the label to the text baseline of the framed combo that follows on the same line.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Layer: ");
    ImGui::SameLine(0.0f, 0.0f);
    layer_chooser(app, overview);
    ImGui::SameLine();
    elevation_field(app);
    ImGui::SameLine();
    // The colour and fill controls stand on the row's line like the fields: raised, as the row is only a
    // frame height tall, their tops would be cut by the strip's edge.
    ImGui::BeginGroup();
    colour_button(app);
    ImGui::SameLine();
    fill_chooser(app, region.dark_mode());
    ImGui::EndGroup();
    ImGui::PopID();
}

}  // namespace vantric::app::ui::shell
