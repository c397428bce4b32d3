/*
 * Draws the dialog for exporting an engineering drawing in immediate mode, rebuilding it from the
 * dialog state each frame. The settings widgets write straight into that state, and the preview,
 * the captions and the test that enables the export button are derived from it again instead of
 * being cached. The preview is drawn before the settings, so an edit reaches it in the next frame.
 * Fitting the scale and exporting are not done here: they are pushed as commands. The dialog
 * exists as long as its optional state does, and closing it means resetting that optional after
 * the window has been drawn.
 */
#include "app/ui/dialogs/drawing_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/commands/datasets/engineering_drawing.h"
#include "rendering/graphics/plot_map.h"
#include "rendering/graphics/renderer.h"
#include "ui/dialogs/dialog_button.h"
#include "ui/dialogs/dialog_keys.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/labelled_rows.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::dialogs {
namespace {

namespace plot = model::plot;
namespace widgets = vantric::ui::dialogs;

// The two columns fix the window's width: 250 + 470 + 24 = 744 points, where the 24 leaves room
// for the 16 point gap between them.
constexpr float kPreviewWidth = 250.0f;
constexpr float kSettingsWidth = 470.0f;
constexpr float kControlWidth = 250.0f;
// The settings scroll in a column at most this tall; in a smaller window it takes what the title strip, the
// buttons and their note leave, so that Export and Cancel stay on screen.
constexpr float kSettingsHeight = 560.0f, kMinSettingsHeight = 160.0f, kAroundSettings = 130.0f;

// Colours are packed once into the toolkit's 32 bit form because the draw list calls below take
// them that way.
ImU32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }
// The grid colour is the one that is partly transparent (191 of 255), so the map image stays
// readable under the lines.
const ImU32 kPaper = rgba(252, 252, 252), kOutline = rgba(155, 155, 155), kEmptyMap = rgba(232, 237, 241),
            kInk = rgba(40, 40, 40), kGrey = rgba(155, 155, 155), kGrid = rgba(116, 116, 116, 191),
            kError = rgba(255, 128, 128);

// A combo box row of the panel: the label column as every row has it, the combo 250 points wide.
template <typename T, std::size_t N>
void choice_row(const char* caption, const char* id, T& value, const std::array<T, N>& choices,
                std::string (*face)(T), std::string (*line)(T)) {
    // `face` gives the text in the closed box and `line` the text in the open list, so a paper can
    // show a short label when closed and its millimetres when open. The value is changed in place,
    // and the inner function reports whether that happened.
    widgets::labelled_row(
        caption, std::nullopt, kControlWidth, [](float) { return kControlWidth; },
        [&](float width, float) {
            bool changed = false;
            ImGui::SetNextItemWidth(width);
            const std::string shown = face(value);
            if (ImGui::BeginCombo(id, shown.c_str())) {
                for (const T choice : choices) {
                    const std::string text = line(choice);
                    // Clicking the entry that is already chosen closes the list without counting
                    // as a change.
                    if (ImGui::Selectable(text.c_str(), choice == value) && choice != value) {
                        value = choice;
                        changed = true;
                    }
                }
                // EndCombo belongs inside the branch: the toolkit expects it only after BeginCombo
                // has returned true.
                ImGui::EndCombo();
            }
            return changed;
        });
}

std::string paper_face(plot::PaperSize p) { return std::string(plot::paper_label(p)); }
std::string orientation_face(plot::SheetOrientation o) {
    return o == plot::SheetOrientation::Portrait ? "Portrait" : "Landscape";
}
// The switch has no default, so a compiler can warn when a framing is added without a caption; the
// return after it covers a value outside the enumeration.
std::string framing_face(plot::DrawingFraming f) {
    switch (f) {
        case plot::DrawingFraming::AllVisibleData: return "All visible data";
        case plot::DrawingFraming::CurrentViewCentre: return "Current view centre";
        case plot::DrawingFraming::EnteredCoordinates: return "Entered coordinates";
    }
    return "All visible data";
}

// Each row edits `s` directly, so a row further down already sees what was changed above it in the
// same frame. That is why the dpi limit and the optional rows follow a new choice at once.
void settings_panel(plot::DrawingDialogState& s, const App& app, std::vector<commands::Command>& commands) {
    widgets::section_heading("Paper");
    choice_row("Paper size", "##drawing_paper", s.paper, plot::all_paper_sizes, paper_face, paper_choice_label);
    choice_row("Orientation", "##drawing_orientation", s.orientation,
               std::array{plot::SheetOrientation::Landscape, plot::SheetOrientation::Portrait}, orientation_face,
               orientation_face);
    // A larger paper lowers the resolution in the same frame: the long side never exceeds 12000 pixels.
    const std::uint32_t max_dpi = plot::highest_dpi(s.paper);
    // The clamp comes before the row so that the value handed to it never lies above its upper
    // limit. It works one way: after a switch to a larger paper has lowered the dpi, going back to
    // a smaller one does not restore the old figure.
    s.dpi = std::min(s.dpi, max_dpi);
    widgets::labelled_row_integer(
        " dpi", "Resolution",
        fmt::format("Dots per inch. This paper size can be rasterised up to {} dpi; 300 dpi is a normal print quality.",
                    max_dpi),
        kControlWidth, s.dpi, 72, max_dpi, 5.0f);
    widgets::labelled_row_float(" mm", "Margin", std::nullopt, kControlWidth, 0.0, 60.0, s.margin_mm, 0.5, 1);

    widgets::section_heading("Scale and framing");
    widgets::labelled_row_float("", "Scale  1:", "At 1:1000, one millimetre on the sheet is one metre on the ground.",
                                kControlWidth, 1.0, 10'000'000.0, s.scale_denominator, 10.0, 0);
    choice_row("Centre on", "##drawing_framing", s.framing,
               std::array{plot::DrawingFraming::AllVisibleData, plot::DrawingFraming::CurrentViewCentre,
                          plot::DrawingFraming::EnteredCoordinates},
               framing_face, framing_face);
    // The coordinates are hidden, not cleared, under the other framings, so they are still there
    // when this one is chosen again.
    if (s.framing == plot::DrawingFraming::EnteredCoordinates) {
        // The limits are the largest finite doubles, which leaves the coordinates practically
        // unbounded.
        const double big = std::numeric_limits<double>::max();
        widgets::labelled_row_float("", "Easting", std::nullopt, kControlWidth, -big, big, s.easting, 1.0, 3);
        widgets::labelled_row_float("", "Northing", std::nullopt, kControlWidth, -big, big, s.northing, 1.0, 3);
    }
    // The scale does not change here. The command is queued, and the field above shows the fitted
    // value once the command has been carried out.
    if (ImGui::Button("Fit scale to visible data")) commands.push_back(commands::Command(commands::CommandKind::FitDrawingScale));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Choose the smallest conventional scale that fits everything visible onto the sheet.");

    widgets::section_heading("Sheet furniture");
    widgets::labelled_row_toggle("Border", std::nullopt, s.border);
    widgets::labelled_row_toggle("Coordinate grid", std::nullopt, s.coordinate_grid);
    // Interval settings appear only while they have an effect: the automatic toggle needs the
    // grid, and the manual interval needs the automatic choice switched off. Hidden values keep
    // their state.
    if (s.coordinate_grid) {
        widgets::labelled_row_toggle("Automatic grid interval",
                                     "Pick an interval that reads roughly every 50 mm on the printed sheet.",
                                     s.automatic_grid_interval);
        if (!s.automatic_grid_interval)
            widgets::labelled_row_float(" m", "Grid interval", std::nullopt, kControlWidth, 0.001, 1'000'000.0,
                                        s.grid_interval, 1.0, 2);
    }
    widgets::labelled_row_toggle("Scale bar", std::nullopt, s.scale_bar);
    widgets::labelled_row_toggle("North arrow", std::nullopt, s.north_arrow);
    widgets::labelled_row_toggle("Legend", "Lists the visible surfaces and design layers with their colours.", s.legend);

    widgets::section_heading("Title block");
    widgets::labelled_row_toggle("Title block", std::nullopt, s.title_block);
    if (s.title_block) {
        // There may be no active document, or one without a path, and both cases fall back to the
        // example text. A file named "north_pit.ext" gives "north_pit". The hint is passed
        // separately from `s.project`, so it is not stored as the project's name by this code.
        const auto* project = active_document(app);
        const std::string project_hint = project && project->path ? project->path->stem().string()
                                                                  : std::string("e.g. Example Gold Project");
        widgets::labelled_row_text("", "Title", std::nullopt, kControlWidth, s.title);
        widgets::labelled_row_text("", "Subtitle", std::nullopt, kControlWidth, s.subtitle);
        widgets::labelled_row_text(project_hint, "Project", std::nullopt, kControlWidth, s.project);
        widgets::labelled_row_text("", "Drawn by", std::nullopt, kControlWidth, s.drawn_by);
        widgets::labelled_row_text("today", "Date", std::nullopt, kControlWidth, s.date);
        widgets::labelled_row_text("", "Drawing number", std::nullopt, kControlWidth, s.drawing_number);
        widgets::labelled_row_text("", "Revision", std::nullopt, kControlWidth, s.revision);
    }
}

// The sheet in points: its furniture in its boxes, the map image (or a placeholder) in the frame.
void sheet_preview(const plot::DrawingDialogState& state, const std::vector<plot::LegendEntry>& legend,
                   std::optional<std::uint64_t> texture) {
    // The preview goes through the same settings conversion as the check behind the export button,
    // so the two cannot judge the dialog's values by different rules.
    const plot::PlotSettings settings = plot::plot_settings_from_dialog(state, legend);
    const auto layout = plot::compute_plot_sheet_layout(settings);
    // A refused layout shows its message in place of the sheet and captions. The return comes
    // before the clip rectangle is pushed, so nothing is left unbalanced on the draw list.
    if (!layout) {
        ImGui::PushStyleColor(ImGuiCol_Text, kError);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kPreviewWidth);
        ImGui::TextUnformatted(layout.error().message().c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        return;
    }
    const plot::SheetLayout& l = *layout;
    // `s` is the number of points per sheet pixel: a sheet 2500 pixels wide gives 250 / 2500 =
    // 0.1. The lower bound of 1 keeps a zero width from dividing by zero.
    const float s = kPreviewWidth / static_cast<float>(std::max<std::uint32_t>(l.width_px, 1));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The height follows the sheet's proportions, so 2500 by 3500 pixels become 250 by 350 points.
    const ImVec2 size(kPreviewWidth, kPreviewWidth * static_cast<float>(l.height_px) / std::max<std::uint32_t>(l.width_px, 1));
    // Draw list calls do not move the layout cursor, so this item reserves the sheet's area;
    // without it the captions would be placed on top of the drawing.
    ImGui::Dummy(size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The last argument intersects the sheet with the clip rectangle already in force, so the
    // preview cannot paint outside its window either.
    draw->PushClipRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), true);
    // Turns sheet pixels into screen points. Everything taken from the layout passes through here,
    // while small insets further down are given directly in points.
    auto at = [&](double x, double y) { return ImVec2(origin.x + s * static_cast<float>(x), origin.y + s * static_cast<float>(y)); };
    // Paints the opaque background and outline of one piece of furniture and returns its screen
    // corners for the details. Being opaque, it hides the map and grid beneath, so the boxes have
    // to be drawn after them.
    auto box = [&](const plot::SheetRect& r) {
        const ImVec2 a = at(r.x, r.y), b = at(r.x + r.width, r.y + r.height);
        draw->AddRectFilled(a, b, kPaper);
        draw->AddRect(a, b, kInk, 0.0f, 0, 1.0f);
        return std::pair{a, b};
    };

    draw->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), kPaper, 1.0f);
    draw->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), kOutline, 1.0f, 0, 1.0f);
    const ImVec2 map_a = at(l.map_left, l.map_top), map_b = at(l.map_left + l.map_width, l.map_top + l.map_height);
    // No texture means either that there is no renderer or that it has no preview image to offer;
    // the frame then gets a flat fill with a centred note.
    if (texture) {
        draw->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*texture)), map_a, map_b);
    } else {
        draw->AddRectFilled(map_a, map_b, kEmptyMap);
        const char* empty = "Nothing visible to draw";
        ImFont* font = ImGui::GetFont();
        const ImVec2 text = font->CalcTextSizeA(11.0f, FLT_MAX, 0.0f, empty);
        draw->AddText(font, 11.0f, ImVec2((map_a.x + map_b.x - text.x) / 2, (map_a.y + map_b.y - text.y) / 2), kGrey, empty);
    }

    // The legend's width from an assumed character width of 0.55 of the text height.
    double widest = 6 * 3.4 * 0.55;
    // Widths are in millimetres here. The starting value is six characters at 3.4 mm, 11.22 mm,
    // and a name of 20 characters at 3.0 mm gives 20 × 3.0 × 0.55 = 33 mm.
    for (const auto& entry : settings.legend_entries)
        widest = std::max(widest, static_cast<double>(entry.name.size()) * 3.0 * 0.55);
    // Converts to sheet pixels and caps the result at a quarter of the frame. At 12 pixels per
    // millimetre, 33 mm is 396 pixels, which a frame 1200 pixels wide reduces to 300.
    widest = std::min(widest * l.pixels_per_mm, l.map_width / 4);
    const plot::SheetFurniture f = plot::layout_sheet_furniture(settings, l, settings.legend_entries.size(), widest);

    if (f.grid_interval) {
        // Ground metres become sheet pixels and then points: 100 m at 0.5 m per pixel is 200
        // pixels, or 20 points when `s` is 0.1.
        const float spacing = static_cast<float>(*f.grid_interval / l.metres_per_pixel) * s;
        // Lines closer than 3 points would merge into a grey area. The test also guarantees a
        // positive step, without which the loops below would not advance.
        if (spacing >= 3.0f) {
            // Lines are counted from the frame's top left corner, not from ground coordinates, so
            // they show how dense the grid is and not where its lines fall.
            for (float x = map_a.x + spacing; x < map_b.x; x += spacing) draw->AddLine({x, map_a.y}, {x, map_b.y}, kGrid, 1.0f);
            for (float y = map_a.y + spacing; y < map_b.y; y += spacing) draw->AddLine({map_a.x, y}, {map_b.x, y}, kGrid, 1.0f);
        }
    }
    if (state.border) draw->AddRect(map_a, map_b, kInk, 0.0f, 0, 1.0f);
    if (f.legend) {
        const auto [a, b] = box(*f.legend);
        const std::size_t n = settings.legend_entries.size();
        if (n >= 1) {
            // The height is split into n + 1 slots and the first stays empty above the entries. A
            // box 44 points high with 3 entries has a step of 40 / 4 = 10, so the rows start 12,
            // 22 and 32 points below its top. The swatch shrinks with the step to stay inside its
            // row.
            const float step = (b.y - a.y - 4) / static_cast<float>(n + 1), q = std::min(step, 3.5f);
            const float x0 = a.x + 2, y0 = a.y + 2;
            for (std::size_t i = 1; i <= n; ++i) {
                const float y = y0 + static_cast<float>(i) * step;
                draw->AddRectFilled({x0, y}, {x0 + q, y + q}, kGrey);
                // The bar standing in for the name ends 2 points before the box's right edge, and
                // is at least 1 point long in a narrow box.
                if (b.x - a.x > 6)
                    draw->AddRectFilled({x0 + q + 2, y + 0.5f}, {x0 + q + 2 + std::max(b.x - a.x - q - 6, 1.0f), y + 1.5f}, kGrey);
            }
        }
    }
    if (f.scale_bar) {
        const auto [a, b] = box(*f.scale_bar);
        // With 3 points of inset on both sides, a box wider than 10 points leaves more than 4 for
        // the bar, so its four segments keep a positive width.
        if (b.x - a.x > 10) {
            const float left = a.x + 3, right = b.x - 3, top = a.y + 0.38f * (b.y - a.y), bottom = a.y + 0.62f * (b.y - a.y);
            const float q = (right - left) / 4;
            for (int k = 0; k < 4; ++k) {
                const ImVec2 p(left + k * q, top), r(left + (k + 1) * q, bottom);
                // Segments 0 and 2 are dark, 1 and 3 light; the outline makes the light ones
                // visible on the box's own paper colour.
                draw->AddRectFilled(p, r, k % 2 == 0 ? kInk : kPaper);
                draw->AddRect(p, r, kInk, 0.0f, 0, 0.5f);
            }
        }
    }
    if (f.north_arrow) {
        const auto [a, b] = box(*f.north_arrow);
        // The arrow spans 10% to 68% of the box's height, which leaves the strip below its base
        // for the letter.
        const float h = b.y - a.y, cx = (a.x + b.x) / 2, apex = a.y + 0.1f * h, base = a.y + 0.68f * h;
        const float half = 0.2f * (b.x - a.x);
        // The left half is filled with ink and the right half with paper; the right one needs its
        // outline to show at all.
        draw->AddTriangleFilled({cx, apex}, {cx, base}, {cx - half, base}, kInk);
        draw->AddTriangleFilled({cx, apex}, {cx + half, base}, {cx, base}, kPaper);
        draw->AddTriangle({cx, apex}, {cx + half, base}, {cx, base}, kInk, 0.5f);
        if (h > 18) {
            // The letter grows with the box between 6 and 11 points: a height of 40 gives 8.8, and
            // from 50 upwards it stays at 11.
            const float text_size = std::min(11.0f, std::max(6.0f, 0.22f * h));
            ImFont* font = ImGui::GetFont();
            const ImVec2 n = font->CalcTextSizeA(text_size, FLT_MAX, 0.0f, "N");
            draw->AddText(font, text_size, {cx - n.x / 2, base + 1}, kInk, "N");
        }
    }
    if (f.title_block) {
        const auto [a, b] = box(*f.title_block);
        const float w = b.x - a.x, h = b.y - a.y;
        if (w > 6) {
            // Three bars suggest lines of text. Their vertical offsets are fixed in points while
            // their lengths follow the box's width.
            draw->AddRectFilled({a.x + 3, a.y + 3}, {a.x + 3 + std::max(0.62f * w - 3, 1.0f), a.y + 5.5f}, kInk);
            draw->AddRectFilled({a.x + 3, a.y + 8}, {a.x + 3 + std::max(0.45f * w - 3, 1.0f), a.y + 9}, kGrey);
            draw->AddRectFilled({a.x + 3, a.y + 12}, {a.x + 3 + std::max(0.4f * w - 3, 1.0f), a.y + 13}, kGrey);
        }
        // The bottom row takes 30% of the height but at least 6 points, so a block 15 points high
        // gets 6 and not 4.5. The four dividers below split it into five equal cells.
        const float rule = b.y - std::max(0.3f * h, 6.0f);
        draw->AddLine({a.x, rule}, {b.x, rule}, kInk, 1.0f);
        for (int k = 1; k <= 4; ++k) draw->AddLine({a.x + k * w / 5, rule}, {a.x + k * w / 5, b.y}, kInk, 0.5f);
    }
    // Matches the push above; the captions that follow would otherwise be clipped to the sheet.
    draw->PopClipRect();

    ImGui::Dummy(ImVec2(0, 6));
    const auto captions = drawing_preview_captions(state, l);
    ImGui::TextUnformatted(captions[0].c_str());
    // The caption is passed as an argument and not as the format, so a percent sign in it would be
    // printed as it stands.
    ImGui::TextDisabled("%s", captions[1].c_str());
    ImGui::TextDisabled("%s", captions[2].c_str());
}

}  // namespace

// The short side comes first whatever orientation is chosen. Sides are rounded to the nearest
// millimetre, so 215.9 × 279.4 reads 216 × 279.
std::string paper_choice_label(plot::PaperSize paper) {
    const plot::PaperSides sides = plot::paper_sides(paper);
    return fmt::format("{} ({} × {} mm)", plot::paper_label(paper), std::lround(sides.short_mm), std::lround(sides.long_mm));
}

std::vector<std::string> drawing_preview_captions(const plot::DrawingDialogState& state, const plot::SheetLayout& l) {
    const plot::PaperSides sides = plot::paper_sides(state.paper);
    const bool portrait = state.orientation == plot::SheetOrientation::Portrait;
    // The paper stores a short and a long side, and the orientation decides which is the width:
    // 210 and 297 read 297 × 210 in landscape.
    const double w = portrait ? sides.short_mm : sides.long_mm, h = portrait ? sides.long_mm : sides.short_mm;
    using plot::format_number_with_thousands;
    // Returns exactly three lines, which the preview reads by index. The ground covered comes from
    // the frame, not the whole sheet: 3000 pixels at 0.25 m per pixel are 750 m.
    return {fmt::format("{} {} · {} × {} mm", plot::paper_label(state.paper), portrait ? "portrait" : "landscape",
                        std::lround(w), std::lround(h)),
            fmt::format("1:{} · covers {} × {} m", format_number_with_thousands(state.scale_denominator, 0),
                        format_number_with_thousands(l.map_width * l.metres_per_pixel, 0),
                        format_number_with_thousands(l.map_height * l.metres_per_pixel, 0)),
            fmt::format("{} × {} px at {} dpi", l.width_px, l.height_px, state.dpi)};
}

void show_engineering_drawing_dialog(vantric::ui::toolkit::Region& root, App& app,
                                     std::vector<commands::Command>& commands) {
    if (!app.dialogs.drawing_dialog) return;
    bool open = true;
    // The clicks are only noted while the window is drawn and acted on afterwards, because the
    // body holds a reference into the optional state that closing destroys.
    bool export_requested = false, cancel_requested = false;
    const std::vector<plot::LegendEntry> legend = commands::datasets::drawing_legend(app);
    widgets::DialogWindow window("Export Engineering Drawing");
    window.open = &open;
    // Equal minimum and maximum widths keep the window from resizing when the content changes.
    window.max_width = kPreviewWidth + kSettingsWidth + 24.0f;
    window.min_width = window.max_width;
    window.show(root, [&](vantric::ui::toolkit::Region& region, const widgets::DialogBodyLimits&) {
        plot::DrawingDialogState& state = *app.dialogs.drawing_dialog;
        ImGui::BeginGroup();
        ImGui::PushID("drawing_preview");
        sheet_preview(state, legend,
                      app.view.renderer ? rendering::graphics::plot_preview_texture(*app.view.renderer) : std::nullopt);
        ImGui::PopID();
        // Holds the left column at full width even when a short error message replaces the sheet,
        // so the settings do not shift sideways.
        ImGui::Dummy(ImVec2(kPreviewWidth, 0));
        ImGui::EndGroup();
        ImGui::SameLine(0.0f, 16.0f);
        ImGui::BeginGroup();
        // A screen 600 points high leaves 470 for the settings, one of 900 is capped at 560, and
        // one of 250 still gets the minimum of 160.
        const float room = region.context().screen_rect().height() - kAroundSettings;
        ImGui::BeginChild("##drawing_settings",
                          ImVec2(kSettingsWidth, std::clamp(room, kMinSettingsHeight, kSettingsHeight)), false);
        settings_panel(state, app, commands);
        ImGui::EndChild();
        ImGui::Dummy(ImVec2(0, 12));
        // Computed after the settings panel, so the button reflects edits made in this very frame.
        // The legend is left empty because only the success of the layout is asked for here.
        const bool layout_ok = plot::compute_plot_sheet_layout(plot::plot_settings_from_dialog(state, {})).has_value();
        const bool clicked = widgets::dialog_button({"Export PNG...", 72.0f, layout_ok, false,
                                                     widgets::DialogButtonStyle::Primary}).clicked;
        // Enter has to pass the same test as the button; otherwise the keyboard could request an
        // export that the layout refuses.
        export_requested = layout_ok && (clicked || widgets::enter_key_pressed(region.context()));
        ImGui::SameLine();
        cancel_requested = widgets::dialog_button({"Cancel", 72.0f, true, false, widgets::DialogButtonStyle::Secondary}).clicked ||
                           widgets::escape_key_pressed(region.context());
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kSettingsWidth);
        ImGui::TextDisabled("The PNG is written at the sheet's exact paper size and records its DPI, so it prints at true scale.");
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
    });
    if (export_requested) commands.push_back(commands::Command(commands::CommandKind::ExportEngineeringDrawing));
    // Export leaves the dialog open, while Cancel, Escape or the window clearing `open` ends it.
    // Resetting the state discards the settings held in it, and the next call returns at once.
    if (cancel_requested || !open) app.dialogs.drawing_dialog.reset();
}

}  // namespace vantric::app::ui::dialogs
