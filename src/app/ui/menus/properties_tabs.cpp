/*
 * Works out once per frame what the properties panel can show, then draws its tab strip and the
 * open page. The targets live in app.properties between frames; update_properties_targets
 * refreshes them from the selection and returns a copy, and effective_properties_section turns the
 * stored page number into a page that has something to show. That order matters, because the page
 * choice, the tabs and the page body all read the same refreshed copy. properties_panel only sizes
 * and frames the panel and leaves the rest to properties_content.
 */
#include "app/ui/menus/properties_tabs.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/commands/frame_actions.h"
#include "app/project_overview.h"
#include "app/ui/dialogs/settings_page.h"
#include "model/design_database.h"
#include "ui/icons/icon_buttons.h"
#include "ui/shell/chrome.h"
#include "ui/toolkit/region.h"

namespace vantric::app::ui::menus {
namespace {

namespace tk = vantric::ui::toolkit;
namespace icons = vantric::ui::icons;
using dialogs::PropertiesTab;
using icons::Icon;

// The strip width is also the width of each tab and is taken off the page body, so changing it
// moves all three together.
constexpr float tab_strip_width = 28.0f;
constexpr float tab_height = 26.0f;
constexpr float tab_icon_size = 16.0f;

// The first entry of the list, in list order, that the selection holds.
template <typename List, typename Id>
std::optional<Id> first_selected(const List& list, const ItemKeySet& selection) {
    // The list is walked rather than the selection, because the set has no stable order: with the
    // second and fourth entries selected, the second is always the answer.
    for (const auto& entry : list)
        if (selection.contains(model::item_key(entry.id))) return entry.id;
    return std::nullopt;
}

// A target shown before stays while it is listed and selected; otherwise the first selected one takes over.
template <typename List, typename Id>
void follow_selection(std::optional<Id>& target, const List& list, const ItemKeySet& selection) {
    // An unset target fails the first test, so it is never dereferenced. Being selected is not
    // enough, since a key can outlast its entry in the list.
    const bool keep = target && selection.contains(model::item_key(*target)) &&
                      std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == *target; });
    // The replacement may be empty: when the selection holds only triangulations, the block model
    // target is cleared here rather than kept.
    if (!keep) target = first_selected<List, Id>(list, selection);
}

// One tab: a cell as wide as the strip, the open tab in the panel colour, another under the pointer in the
// hover colour, its icon untinted in the middle. A click opens its page from the next frame on.
void toolbar_icon_toggle(tk::Region& region, App& app, PropertiesTab effective, PropertiesTab tab, Icon icon,
                         tk::Color32 panel, bool dark) {
    const float width = tab_strip_width;
    // The page number is added to the region's id so that the tabs, which share one name, still
    // get different widget ids.
    const tk::Response response = region.allocate_response(
        {width, tab_height}, tk::make_id("properties_tab", region.id() + static_cast<tk::Id>(tab)), tk::Sense::Click);
    const tk::Rect cell = response.rect;
    const TabColours colours = properties_tab_colours(panel, dark);
    if (tab == effective)
        region.painter().rect_filled(cell, {}, panel);
    else if (response.hovered)
        region.painter().rect_filled(cell, {}, colours.hover);
    (void)icons::paint_icon(region.painter(), icons::icon_source(icon, dark),
                            tk::Rect::from_center_size(cell.center(), {tab_icon_size, tab_icon_size}));
    if (response.clicked)
        commands::run_frame_action(app, {commands::FrameActionKind::ShowPropertiesTab,
                                         commands::frame_payload::Tab{static_cast<std::uint8_t>(tab)}});
}

void properties_tab_bar(tk::Region& region, App& app, PropertiesTab effective, const PropertiesTargets& targets,
                        tk::Color32 panel) {
    const bool dark = region.dark_mode();
    // Only the vertical spacing changes, to 1 point between tabs; the horizontal value is passed
    // through. The matching pop is at the end of the function, so an early return added in between
    // would leave the style changed.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 1.0f));
    static constexpr std::pair<PropertiesTab, Icon> settings_tabs[] = {
        {PropertiesTab::Interface, Icon::OpenPreferences},
        {PropertiesTab::Camera, Icon::PropertiesCamera},
        {PropertiesTab::Performance, Icon::PropertiesPerformance},
        {PropertiesTab::Developer, Icon::PropertiesDeveloper},
    };
    for (const auto& [tab, icon] : settings_tabs) toolbar_icon_toggle(region, app, effective, tab, icon, panel, dark);
    const bool block_model = targets.block_model.has_value(), triangulation = targets.triangulation.has_value();
    const bool designs = !targets.objects.empty();
    // The gap sets the selection's tabs apart from the settings tabs, and is left out when none of
    // them follows.
    if (block_model || triangulation || designs) region.add_space(10.0f);
    if (block_model)
        toolbar_icon_toggle(region, app, effective, PropertiesTab::BlockModel, Icon::SectionBlockModels, panel, dark);
    if (triangulation)
        toolbar_icon_toggle(region, app, effective, PropertiesTab::Triangulation, Icon::Triangulation, panel, dark);
    if (designs)
        toolbar_icon_toggle(region, app, effective, PropertiesTab::DesignObjects, Icon::SectionDesigns, panel, dark);
    ImGui::PopStyleVar();
}

}  // namespace

PropertiesTargets update_properties_targets(App& app, const ProjectOverview& overview) {
    PropertiesPanelState& p = app.properties;
    const ItemKeySet& selection = app.items.selection;
    if (!selection.empty()) {
        // With an empty selection these calls would clear both targets, which is why the whole
        // block is skipped then.
        follow_selection(p.block_model, app.datasets.block_models, selection);
        follow_selection(p.triangulation, overview.triangulations, selection);
        // Rebuilt from nothing each frame, so objects that left the selection disappear, and a
        // selection without design objects leaves the list empty.
        p.design_objects.clear();
        for (const model::ItemKey& key : selection)
            if (key.kind == model::EntityKind::DesignObject) p.design_objects.push_back(model::ObjectId{key.id});
        // The set's own order changes as it grows; the page lists the objects by id.
        std::sort(p.design_objects.begin(), p.design_objects.end());
    }
    const auto& models = app.datasets.block_models;
    // This runs with or without a selection. It also catches a model that has left the list
    // altogether, since none_of is true when no entry matches, even for an empty list.
    if (p.block_model && std::none_of(models.begin(), models.end(), [&](const auto& m) {
            return m.id == *p.block_model && m.header.loaded;
        }))
        p.block_model.reset();
    const auto& surfaces = overview.triangulations;
    if (p.triangulation && std::none_of(surfaces.begin(), surfaces.end(), [&](const TriangulationSummary& t) {
            return t.id == *p.triangulation && t.loaded;
        }))
        p.triangulation.reset();
    const model::ProjectDocument* document = active_document(app);
    // Without an active project every id is erased. The polyline loop below relies on this: it
    // dereferences the document and the found object without testing either.
    std::erase_if(p.design_objects, [&](model::ObjectId id) {
        return !document || !model::find_design_object(document->design, id);
    });

    PropertiesTargets targets;
    targets.block_model = p.block_model;
    targets.triangulation = p.triangulation;
    targets.objects = p.design_objects;
    // The polylines are a subset of the objects and keep their id order. With no document the list
    // is empty here, so the body never runs.
    for (const model::ObjectId id : targets.objects)
        if (model::find_design_object(document->design, id)->is<model::DesignPolyline>()) targets.polylines.push_back(id);
    return targets;
}

PropertiesTab effective_properties_section(const App& app, const PropertiesTargets& targets) {
    const std::uint8_t section = app.properties.section;
    // The page is stored as a plain byte, so its range is checked before the cast. DesignObjects
    // is taken as the highest page number; a page numbered after it would fall back to Interface
    // until this bound is moved.
    if (section > static_cast<std::uint8_t>(PropertiesTab::DesignObjects)) return PropertiesTab::Interface;
    const auto tab = static_cast<PropertiesTab>(section);
    if ((tab == PropertiesTab::BlockModel && !targets.block_model) ||
        (tab == PropertiesTab::Triangulation && !targets.triangulation) ||
        (tab == PropertiesTab::DesignObjects && targets.objects.empty()))
        return PropertiesTab::Interface;
    return tab;
}

TabColours properties_tab_colours(tk::Color32 panel, bool dark_theme) {
    TabColours c;
    c.strip = vantric::ui::shell::step_colour(panel, dark_theme ? -10 : -12);
    // The panel colour at 45 % of its opacity (straight alpha, as the toolkit draws).
    c.hover = panel;
    // Adding 0.5 before the floor rounds to the nearest step: an opaque panel gives 255 × 0.45 =
    // 114.75, which becomes 115. The result never exceeds 115, so it fits the byte.
    c.hover.a = static_cast<std::uint8_t>(std::floor(panel.a * 0.45 + 0.5));
    return c;
}

void properties_content(tk::Region& region, App& app, const ProjectOverview& overview,
                        std::vector<commands::Command>& commands, bool& changed) {
    const bool chrome = vantric::ui::shell::chrome_edges_enabled(region.context());
    const PropertiesTargets targets = update_properties_targets(app, overview);
    const PropertiesTab effective = effective_properties_section(app, targets);
    const tk::Color32 panel = region.style().visuals.panel_fill;
    const bool dark = region.dark_mode();

    // The tab strip down the right edge, in the strip colour to the panel's bottom; drawn in the panel's own
    // window, so that nothing of the panel lies over its tabs.
    const tk::Rect whole = region.available_rect();
    // For a panel 300 points wide starting at 0, the strip runs from 272 to 300 and the body below
    // from 8 to 264.
    const tk::Rect strip = tk::Rect::from_min_max({whole.right() - tab_strip_width, whole.top()}, whole.max);
    // The same 3 points as the corner radius of the frame in properties_panel; the two have to
    // change together for the strip to follow the panel's outline.
    const float r = chrome ? 3.0f : 0.0f;
    region.painter().rect_filled(strip, tk::CornerRadius{0.0f, r, 0.0f, r}, properties_tab_colours(panel, dark).strip);
    region.set_cursor(strip.min);
    // ImGui begins each new line at the left edge of the enclosing group. Without the group, the
    // tabs after the first would jump back to the window's left edge.
    ImGui::BeginGroup();
    properties_tab_bar(region, app, effective, targets, panel);
    ImGui::EndGroup();

    // The body: the page of the open tab in a scroll area that always fills it, scrolling both ways.
    const tk::Rect body = tk::Rect::from_min_max({whole.left() + 8.0f, whole.top() + 6.0f},
                                                 {strip.left() - 8.0f, whole.bottom() - 6.0f});
    // Reached when the panel is at most 44 points wide or 12 high. ImGui reads a zero or negative
    // child size as relative to the space left, so such a size must not get through to BeginChild.
    if (!body.is_positive()) return;
    region.set_cursor(body.min);
    if (ImGui::BeginChild("##properties_page", ImVec2(body.width(), body.height()), false,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground)) {
        // The page gets a flag of its own, which is then merged, so a change already reported by
        // the caller survives a page without edits.
        bool edited = false;
        dialogs::settings_page(region, app, overview, effective, commands, edited, &targets);
        changed |= edited;
    }
    // ImGui requires EndChild even when BeginChild returned false, so it stays outside the
    // condition.
    ImGui::EndChild();
}

void properties_panel(tk::Region& column, App& app, const ProjectOverview& overview,
                      std::vector<commands::Command>& commands, bool& changed) {
    const bool chrome = vantric::ui::shell::chrome_edges_enabled(column.context());
    const float h = column.available_rect().height();
    tk::PanelSpec spec;
    spec.id = tk::make_id("explorer_properties");
    spec.edge = tk::Edge::Bottom;
    // A third of the column within limits: a height of 900 gives 300, 450 gives 180 instead of
    // 150, and 3000 gives 640 instead of 1000.
    spec.default_size = std::clamp(h / 3.0f, 180.0f, 640.0f);
    spec.min_size = 120.0f;
    // Leaves 72 points of the column above the panel, so a height of 600 allows 528. In a short
    // column the outer max keeps the limit from falling below min_size: 150 gives 120, not 78.
    spec.max_size = std::max(h - 72.0f, 120.0f);
    spec.resizable = true;
    spec.show_separator_line = !chrome;
    spec.frame.fill = column.style().visuals.panel_fill;
    if (chrome) {
        spec.frame.outer_margin = tk::Margin::same(3.0f);
        spec.frame.corner_radius = tk::CornerRadius::same(3.0f);
    }
    column.edge_panel(spec, [&](tk::Region& region) { properties_content(region, app, overview, commands, changed); });
}

}  // namespace vantric::app::ui::menus
