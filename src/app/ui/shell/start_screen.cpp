/*
 * Lays out the start screen as one centred foreground area and reports what was clicked in two
 * ways: project and close actions are appended as commands, while web addresses travel back
 * through an optional string that `show_start_screen` returns. The screen's rectangle is reserved
 * first and the splash, tiles and footer are then placed inside it, so the cursor is moved back
 * and restored around them. When a release notice is given, a second frame with a download button
 * follows underneath, and the area's fixed size grows to hold it.
 */
#include "app/ui/shell/start_screen.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <functional>

#include "app/release_check.h"
#include "app/version.h"
#include "ui/icons/icon_buttons.h"
#include "ui/icons/icon_set.h"
#include "ui/shell/frames.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::shell {
namespace {

using commands::Command;
using commands::CommandKind;
namespace vs = vantric::ui::shell;
namespace tk = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;

constexpr float screen_width = start_screen_size[0];
constexpr float screen_height = start_screen_size[1];
// The least width of a tile column, enforced through its caption.
constexpr float column_width = 190.0f;

// A label in the text colour or the weak text colour, at the body size unless given, at least `width` wide.
void label(tk::Region& region, const std::string& text, bool weak, float size = 0.0f, float width = 0.0f) {
    const tk::Visuals& v = region.style().visuals;
    const tk::FontId font{tk::FontFamily::Proportional, size > 0.0f ? size : region.style().text_styles.body.size};
    const tk::Vec2 extent = region.context().text_size(text, font);
    // Reserves the larger of the text's width and `width`, while the text stays at the left: a
    // caption 40 wide in a column of 190 still takes 190.
    const tk::Rect r = region.allocate({std::max(extent.x, width), extent.y});
    region.painter().text(r.min, tk::Align2::left_top(), text, font, weak ? v.weak_text() : v.text_color());
}

// Captions a column and runs `tiles` inside a group, which ImGui then treats as one item, so a
// following SameLine puts the next column beside the whole of it.
void tile_column(tk::Region& region, const char* caption, const std::function<void()>& tiles) {
    ImGui::BeginGroup();
    // Replaces the wider spacing that `show_start_screen` has pushed, for this column alone; the
    // pop must stay paired with it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 4.0f));
    label(region, caption, true, 12.0f, column_width);
    tiles();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

// A tile with the drawing of its icon for the region's theme.
bool tile(tk::Region& region, icons::Icon icon, const char* caption) {
    return vs::start_screen_tile(region, icons::icon_source(icon, region.dark_mode()), caption).clicked;
}

// Each click queues its command; nothing is opened or created while the screen is being drawn.
void start_project_buttons(tk::Region& region, std::vector<Command>& commands) {
    tile_column(region, "Project", [&] {
        if (tile(region, icons::Icon::CreateProject, "New project")) commands.emplace_back(CommandKind::CreateProject);
        if (tile(region, icons::Icon::OpenProject, "Load project")) commands.emplace_back(CommandKind::OpenProject);
    });
}

void start_application_buttons(tk::Region& region, std::vector<Command>& commands, std::optional<std::string>* link) {
    tile_column(region, "Application", [&] {
        // `link` is written on a click and otherwise left alone, so it stays empty in a frame
        // without one.
        if (tile(region, icons::Icon::OpenWebsite, "Website")) *link = vendor_web_site();
        const bool close = tile(region, icons::Icon::CloseProject, "Close");
        // Escape closes the start screen as the tile does; the press is consumed either way.
        const bool escape = region.consume_escape();
        // Both were evaluated beforehand, because a short-circuited `||` would skip consuming
        // Escape. A click and a key press in the same frame still queue one command.
        if (close || escape) commands.emplace_back(CommandKind::DismissStartScreen);
    });
}

// The gaps are empty items, and SameLine adds no spacing of its own, so the distances are exact:
// with a first column of 190, the second starts at 30 + 190 + 60 = 280.
void start_screen_actions(tk::Region& region, std::vector<Command>& commands, std::optional<std::string>* link) {
    ImGui::Dummy(ImVec2(30.0f, 1.0f));
    ImGui::SameLine(0.0f, 0.0f);
    start_project_buttons(region, commands);
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Dummy(ImVec2(60.0f, 1.0f));
    ImGui::SameLine(0.0f, 0.0f);
    start_application_buttons(region, commands, link);
}

// The footer: the copyright line on the left and "Vantric: 0.3.0" at the right end, in a bottom strip at least
// 20 high.
void start_screen_footer(tk::Region& region, const tk::Rect& screen) {
    // An interact height of 18 gives 22; one of 14 would give 18 and is raised to 20.
    const float height = std::max(20.0f, region.style().spacing.interact_size.y + 4.0f);
    // The footer is painted into a strip measured from the bottom of the screen and reserves no
    // room, so it does not move the layout cursor.
    const tk::Rect strip = tk::Rect::from_min_max({screen.left() + 8.0f, screen.bottom() - height},
                                                  {screen.right() - 8.0f, screen.bottom()});
    const tk::FontId font = region.style().text_styles.body;
    const tk::Color32 text = region.style().visuals.text_color();
    region.painter().text({strip.left(), strip.center().y}, tk::Align2::left_center(), start_screen_copyright_line, font,
                          text);
    region.painter().text({strip.right(), strip.center().y}, tk::Align2::right_center(),
                          fmt::format("{}: {}", kProductName, kVersion), font, text);
}

// The primary "Download" button: at least 92 wide and 24 high in the selection colour, its caption white.
bool download_button(tk::Region& region) {
    const char* caption = "Download";
    const tk::FontId font = region.style().text_styles.button;
    // The caption gets 12 points on either side: 60 wide gives 84, raised to 92, and 80 wide gives
    // 104.
    const float width = std::max(92.0f, region.context().text_size(caption, font).x + 24.0f);
    // The region's id is mixed in, so buttons in different regions do not share an id.
    const tk::Response r = region.allocate_response({width, 24.0f}, tk::make_id("download", region.id()), tk::Sense::Click);
    tk::Color32 fill = region.style().visuals.selection.stroke.color;
    // The theme's step comes before the hover step, so hovering raises the colour the button
    // really has.
    if (!region.dark_mode()) fill = vs::step_colour(fill, -45);
    if (r.hovered) fill = vs::capped_raise(fill, 239, 16);
    region.painter().rect_filled(r.rect, tk::CornerRadius::same(3.0f), fill);
    region.painter().text(r.rect.center(), tk::Align2::center_center(), caption, font, tk::Color32::gray(255));
    return r.clicked;
}

void start_screen_version_area(tk::Region& region, const std::string& version, std::optional<std::string>* link) {
    const tk::Rect row = region.allocate({476.0f, 24.0f + 4.0f});
    const tk::Visuals& v = region.style().visuals;
    const tk::FontId font = region.style().text_styles.body;
    const float line = region.context().text_size("Ag", font).y;
    // Centres the two lines and the gap of 2 as one block: a line height of 14 makes it 30 high,
    // so it starts 15 above the middle of the row.
    const float top = row.center().y - (2.0f * line + 2.0f) * 0.5f;
    region.painter().text({row.left(), top}, tk::Align2::left_top(), fmt::format("{} {} is available", kProductName, version),
                          font, v.text_color());
    region.painter().text({row.left(), top + line + 2.0f}, tk::Align2::left_top(),
                          fmt::format("Currently installed: {}", kVersion), font, v.weak_text());
    // Must be the same formula as in `download_button`; otherwise the button would not end at the
    // right edge of the row.
    const float width = std::max(92.0f, region.context().text_size("Download", region.style().text_styles.button).x + 24.0f);
    const tk::Vec2 after = region.cursor();
    // The button lies within the row already reserved, half its height of 24 above the middle.
    // Restoring the cursor afterwards keeps it from pushing the layout further down.
    region.set_cursor({row.right() - width, row.center().y - 12.0f});
    if (download_button(region)) *link = vendor_downloads_page();
    region.set_cursor(after);
}

}  // namespace

// Both addresses come from the default release endpoint, so a change there moves them together.
std::string vendor_web_site() { return default_release_endpoint().base_url + "/"; }
std::string vendor_downloads_page() { return downloads_url(default_release_endpoint()); }

std::optional<std::string> show_start_screen(tk::Region& root, const StartScreenInput& in, std::vector<Command>& commands) {
    std::optional<std::string> requested;
    // Points at the local above; the drawing functions use it during the `area` call and must not
    // keep it.
    std::optional<std::string>* link = &requested;
    const tk::Visuals& visuals = root.style().visuals;
    tk::AreaSpec spec;
    spec.id = tk::make_id("start_screen");
    spec.order = tk::Order::Foreground;
    spec.fixed_pos = root.context().screen_rect().center();
    // The pivot makes the fixed position the middle of the area instead of its corner, so a taller
    // area with a notice stays centred.
    spec.pivot = {0.5f, 0.5f};
    // A fixed size, so that the screen is placed and shown in its very first frame: a program that has just
    // started may draw no second frame until the user moves the pointer.
    spec.fixed_size = tk::Vec2{screen_width, screen_height + (in.release_notice ? 8.0f + 46.0f : 0.0f)};
    root.area(spec, [&](tk::Region& area) {
        // The start screen's own frame: window fill and stroke, no margin, no rounding, no shadow.
        const tk::Rect screen = area.allocate({screen_width, screen_height});
        area.painter().rect(screen, {}, visuals.window_fill, visuals.window_stroke, tk::StrokeKind::Inside);
        // Reserving the screen has moved the cursor past it. That place is kept, the content is
        // drawn from the top left corner, and the cursor returns here for the notice.
        const tk::Vec2 after = area.cursor();
        area.set_cursor(screen.min);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 16.0f));
        // The splash keeps its proportions at any width: 500 wide gives 120 high.
        const tk::Rect splash = area.allocate({screen_width, screen_width * 120.0f / 500.0f});
        icons::paint_icon(area.painter(), icons::icon_source(icons::Icon::Splash, area.dark_mode()), splash);
        start_screen_actions(area, commands, link);
        ImGui::PopStyleVar();
        start_screen_footer(area, screen);
        area.set_cursor(after);

        if (in.release_notice) {
            // 8 points below, the notice in a blue-stroked frame whose outer width equals the screen's.
            area.add_space(8.0f - area.style().spacing.item_spacing.y);
            const tk::Vec2 at = area.cursor();
            // The height is the row of 28 that `start_screen_version_area` reserves plus 9 above
            // and 9 below.
            const tk::Rect frame = tk::Rect::from_min_size(at, {screen_width, 28.0f + 18.0f});
            const tk::Color32 blue = area.dark_mode() ? tk::Color32::rgb(125, 190, 255) : tk::Color32::rgb(25, 95, 165);
            area.painter().rect(frame, tk::CornerRadius::same(3.0f), visuals.window_fill, {1.0f, blue},
                                tk::StrokeKind::Inside);
            area.set_cursor({at.x + 12.0f, at.y + 9.0f});
            start_screen_version_area(area, *in.release_notice, link);
            area.set_cursor({at.x, frame.bottom()});
            // Painting the frame reserves nothing; this empty item at its lower edge extends the
            // content to the bottom of the frame.
            area.allocate({screen_width, 0.0f});
        }
    });
    return requested;
}

}  // namespace vantric::app::ui::shell
