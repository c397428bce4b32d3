/*
 * Draws the project tree, the file toolbar above it and the column that stacks both with a
 * properties panel, working from a ProjectOverview passed in by the caller. flatten turns the
 * overview and the remembered open sections into a flat list of lines; explorer_tree draws the
 * visible slice through draw_line, while focus_stops walks the whole list so the keyboard reaches
 * rows scrolled out of view. Lines hold indices into the overview's lists, so both must belong to
 * the same frame. Clicks and menu entries append commands to the caller's list; open sections,
 * popups, keyboard focus and the import and export dialog flags are written directly.
 */
#include "app/ui/panels/explorer.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/jobs/job_runner.h"
#include "app/project_overview.h"
#include "ui/icons/icon_buttons.h"
#include "ui/panels/explorer_row.h"
#include "ui/panels/modification_times.h"
#include "ui/panels/popup_menu.h"
#include "ui/panels/scroll_view.h"
#include "ui/shell/chrome.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace vantric::app::ui::panels {
namespace {

namespace tk = vantric::ui::toolkit;
namespace vp = vantric::ui::panels;
namespace icons = vantric::ui::icons;
using commands::Command;
using commands::CommandKind;
using model::DatasetRef;
using model::EntityKind;
using model::ItemKey;
namespace payload = commands::payload;

constexpr tk::Color32 projects_orange{214, 110, 30, 255};
constexpr float menu_width = 220.0f;
// One popup id serves every header and row that has a menu; the owner id passed with it tells
// which of them opened it.
const tk::Id explorer_menu = tk::make_id("explorer_menu");

// The six sections under the active project, in their fixed order; the index is the section's `ItemKind`.
struct SectionLook {
    const char* title;
    icons::Icon icon;
    tk::Color32 colour;
    // Null for Designs because flatten chooses that section's text itself: "No design layers", or
    // "No open project" when there is none.
    const char* empty;
};
// The position is a contract: dataset_view, the command builders, the row id salts and
// payload::Section all use the same 0 to 5. Reordering the entries here alone would pair a title
// with another section's data.
constexpr std::array<SectionLook, 6> sections{{
    {"Designs", icons::Icon::Layer, {68, 98, 191, 255}, nullptr},
    {"Triangulations", icons::Icon::Triangulation, {174, 88, 219, 255}, "No triangulations"},
    {"Rasters", icons::Icon::Raster, {47, 145, 153, 255}, "No image textures"},
    {"Point Clouds", icons::Icon::SectionPointClouds, {201, 59, 44, 255}, "No point clouds"},
    {"Block Models", icons::Icon::SectionBlockModels, {105, 143, 63, 255}, "No block models"},
    {"Drill Holes", icons::Icon::DrillHole, {219, 95, 88, 255}, "No drill holes"},
}};

// The id is hashed from the title, so a changed title gives a new id, and the open state stored
// under the old one is no longer found.
tk::Id section_id(std::size_t kind) { return tk::make_id(sections[kind].title, tk::make_id("explorer_section")); }
const tk::Id projects_section = tk::make_id("explorer_projects_section");
const tk::Id projects_forced = tk::make_id("explorer_projects_forced_open");

// One line of the flattened tree.
struct Line {
    enum class Kind : std::uint8_t { ProjectsHeader, Project, SectionHeader, Layer, Dataset, Placeholder };
    Kind kind = Kind::Placeholder;
    std::uint8_t depth = 0;    // indent steps
    std::uint8_t section = 0;  // ItemKind of section headers and dataset rows
    // Project lines index tracked_projects, Layer lines the open project's layers, Dataset lines
    // the overview list of their section. Headers and placeholders leave it at 0.
    std::size_t index = 0;     // into the list the line shows
    const char* text = nullptr;  // placeholders
};

// What a dataset row shows and sends, read from the overview for the line's section.
struct DatasetView {
    // Name and tooltip are copies, so a view stays usable without the overview entry it was read
    // from.
    std::string name;
    std::uint64_t id = 0;
    bool visible = false, loaded = false, unsaved = false, selected = false, locked = false, draped = false;
    std::string tooltip;
};

// The line break belongs to the returned part, so an item without a source leaves no blank line in
// its tooltip.
std::string source_part(const std::optional<std::string>& source) {
    return source ? fmt::format("\nSource: {}", *source) : std::string();
}

// Meant for sections 1 to 5. Section 0 would land in the default branch and index drill_holes with
// a layer's index; flatten prevents that by giving layers their own line kind. The index i is not
// checked against the list's size.
DatasetView dataset_view(const App& app, const ProjectOverview& o, std::uint8_t section, std::size_t i) {
    DatasetView d;
    // Generic over the entry type: the five summary types need only share these four member names.
    const auto common = [&](const auto& e) {
        d.name = e.name;
        d.id = e.id.value;
        d.loaded = e.loaded;
        d.unsaved = e.changed;
    };
    // Reads d.id, so common must have run first; before that the lookup would ask for id 0.
    const auto locked = [&](EntityKind kind) { return app.items.locked_items.contains(ItemKey{kind, d.id}); };
    switch (section) {
        case 1: {
            const auto& e = o.triangulations[i];
            common(e);
            d.visible = e.shown;
            d.selected = e.is_current;
            d.locked = locked(EntityKind::Triangulation);
            d.tooltip = fmt::format("ID: triangulation:{}{}", d.id, source_part(e.source));
            break;
        }
        case 2: {
            const auto& e = o.rasters[i];
            common(e);
            d.visible = e.visible;
            // A draped raster is also shown as selected; rasters have no other selected state in
            // the tree.
            d.draped = d.selected = e.draped;
            // Raster locks sit in their own set keyed by raster id, not among the ItemKey locks of
            // the other kinds. lock_command makes the same split.
            d.locked = app.items.locked_rasters.contains(e.id);
            d.tooltip = fmt::format("ID: raster:{}{}\n{} \u00b7 {} \u00d7 {}\n{}", d.id, source_part(e.source), e.label,
                                    e.pixel_size[0], e.pixel_size[1], e.detail);
            break;
        }
        // Point clouds and drill holes leave `selected` at false, so their rows are not
        // highlighted.
        case 3: {
            const auto& e = o.point_clouds[i];
            common(e);
            d.visible = e.visible;
            d.locked = locked(EntityKind::PointCloud);
            d.tooltip = fmt::format("ID: point-cloud:{}{}\n{} point(s)", d.id, source_part(e.source), e.point_count);
            break;
        }
        case 4: {
            const auto& e = o.block_models[i];
            common(e);
            d.visible = e.visible;
            // Taken from the application's selection set, whereas a triangulation's highlight
            // comes from the overview's is_current.
            d.selected = app.items.selection.contains(ItemKey{EntityKind::BlockModel, d.id});
            d.locked = locked(EntityKind::BlockModel);
            d.tooltip = fmt::format("ID: block-model:{}{}\n{} colour variable(s)", d.id, source_part(e.source),
                                    e.color_variable_count);
            break;
        }
        default: {
            const auto& e = o.drill_holes[i];
            common(e);
            d.visible = e.visible;
            d.locked = locked(EntityKind::DrillHole);
            d.tooltip = fmt::format("ID: drill-holes:{}{}\n{} hole(s)\n{} colour field(s)", d.id, source_part(e.source),
                                    e.drill_hole_count, e.color_field_count);
            break;
        }
    }
    return d;
}

// Section 0 gives 0 here; section_items counts the layers before it falls back to this function.
std::size_t dataset_count(const ProjectOverview& o, std::size_t section) {
    switch (section) {
        case 1: return o.triangulations.size();
        case 2: return o.rasters.size();
        case 3: return o.point_clouds.size();
        case 4: return o.block_models.size();
        case 5: return o.drill_holes.size();
    }
    return 0;
}

template <typename List>
std::size_t loaded_in(const List& list) {
    return std::size_t(std::count_if(list.begin(), list.end(), [](const auto& e) { return e.loaded; }));
}
template <typename List>
bool any_unsaved(const List& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& e) { return e.changed; });
}

// Points into the overview, so it must not outlive it. Null means no project is open; the Designs
// section takes its layers, counts and unsaved mark from this entry.
const ProjectSummary* open_project(const ProjectOverview& o) { return o.projects.empty() ? nullptr : &o.projects.front(); }

std::size_t section_items(const ProjectOverview& o, std::size_t section) {
    if (section == 0) return open_project(o) ? open_project(o)->layers.size() : 0;
    return dataset_count(o, section);
}

// Counts loaded entries, not all of them: five drill hole sets with two loaded give 2. The section
// menu greys its entries when this is 0.
std::size_t section_loaded(const ProjectOverview& o, std::size_t section) {
    switch (section) {
        case 0: return open_project(o) ? loaded_in(open_project(o)->layers) : 0;
        case 1: return loaded_in(o.triangulations);
        case 2: return loaded_in(o.rasters);
        case 3: return loaded_in(o.point_clouds);
        case 4: return loaded_in(o.block_models);
        default: return loaded_in(o.drill_holes);
    }
}

// Either the section's own flag or a single changed entry is enough for the mark. Designs relies
// on layers_changed alone and does not look at the layers one by one.
bool section_unsaved(const ProjectOverview& o, std::size_t section) {
    switch (section) {
        case 0: return open_project(o) && open_project(o)->layers_changed;
        case 1: return o.triangulations_changed || any_unsaved(o.triangulations);
        case 2: return o.rasters_changed || any_unsaved(o.rasters);
        case 3: return o.point_clouds_changed || any_unsaved(o.point_clouds);
        case 4: return o.block_models_changed || any_unsaved(o.block_models);
        default: return o.drill_holes_changed || any_unsaved(o.drill_holes);
    }
}

// ---- commands of a dataset row, by section --------------------------------------------------------------------------

payload::Entity entity(EntityKind kind, std::uint64_t id) { return {ItemKey{kind, id}}; }

// Accepts section 0 as well, unlike the command builders below, because the layer menu needs a
// reference for Rename.
DatasetRef dataset_ref(std::uint8_t section, std::uint64_t id) {
    switch (section) {
        case 0: return {DatasetRef::Layer{model::LayerId{id}}};
        case 1: return {DatasetRef::Triangulation{model::TriangulationId{id}}};
        case 2: return {DatasetRef::Raster{model::RasterTextureId{id}}};
        case 3: return {DatasetRef::PointCloud{model::PointCloudId{id}}};
        case 4: return {DatasetRef::BlockModel{model::BlockModelId{id}}};
        default: return {DatasetRef::DrillHole{model::DrillHoleId{id}}};
    }
}

// The payload carries the id but not the wanted state, so "Show", "Hide" and the row's eye toggle
// all send the same command.
Command visibility_command(std::uint8_t section, std::uint64_t id) {
    switch (section) {
        case 1: return {CommandKind::SetTriangulationVisibility, payload::Triangulation{{id}}};
        case 2: return {CommandKind::SetRasterVisibility, payload::Raster{{id}}};
        case 3: return {CommandKind::SetPointCloudVisibility, payload::PointCloud{{id}}};
        case 4: return {CommandKind::SetBlockModelVisibility, payload::BlockModel{{id}}};
        default: return {CommandKind::SetDrillHoleVisibility, payload::DrillHole{{id}}};
    }
}

// Rasters have a lock command of their own; the other four kinds share SetEntityLock and are told
// apart by the EntityKind in the key.
Command lock_command(std::uint8_t section, std::uint64_t id) {
    switch (section) {
        case 1: return {CommandKind::SetEntityLock, entity(EntityKind::Triangulation, id)};
        case 2: return {CommandKind::SetRasterLock, payload::Raster{{id}}};
        case 3: return {CommandKind::SetEntityLock, entity(EntityKind::PointCloud, id)};
        case 4: return {CommandKind::SetEntityLock, entity(EntityKind::BlockModel, id)};
        default: return {CommandKind::SetEntityLock, entity(EntityKind::DrillHole, id)};
    }
}

// `loaded` is the present state, not the wanted one: true yields the unloading command. For point
// clouds and drill holes that command is named Close.
Command load_command(std::uint8_t section, std::uint64_t id, bool loaded) {
    switch (section) {
        case 1:
            return {loaded ? CommandKind::UnloadTriangulation : CommandKind::LoadTriangulation, payload::Triangulation{{id}}};
        case 2: return {loaded ? CommandKind::UnloadRaster : CommandKind::LoadRaster, payload::Raster{{id}}};
        case 3: return {loaded ? CommandKind::ClosePointCloud : CommandKind::LoadPointCloud, payload::PointCloud{{id}}};
        case 4: return {loaded ? CommandKind::UnloadBlockModel : CommandKind::LoadBlockModel, payload::BlockModel{{id}}};
        default: return {loaded ? CommandKind::CloseDrillHoles : CommandKind::LoadDrillHoles, payload::DrillHole{{id}}};
    }
}

// Triangulations and block models react to a single click; the other sections give nullopt and the
// caller sends nothing.
std::optional<Command> single_click_command(std::uint8_t section, std::uint64_t id) {
    if (section == 1) return Command{CommandKind::SetActiveTriangulation, payload::Triangulation{{id}}};
    if (section == 4) return Command{CommandKind::SelectBlockModel, payload::BlockModel{{id}}};
    return std::nullopt;
}

// ---- context menus ---------------------------------------------------------------------------------------------------

using Commands = std::vector<Command>;

// An entry that pushes its command when chosen; true when it fired.
bool entry(const char* label, Commands& out, Command command, bool enabled = true) {
    // The command arrives by value, built by the caller whether or not the entry is chosen, and is
    // dropped here when it is not.
    if (!vp::menu_entry(label, enabled)) return false;
    out.push_back(std::move(command));
    return true;
}

bool layer_context_menu(tk::Region& r, const LayerSummary& layer, bool locked, Commands& out) {
    const payload::Layer id{layer.id};
    // The `|=` matters: it runs each entry call even after one has fired. With `fired ||
    // entry(...)` the entries below a chosen one would not be drawn in that frame.
    bool fired = false;
    if (layer.loaded) {
        fired |= entry("Unload", out, {CommandKind::UnloadLayer, id});
        fired |= entry(layer.visible ? "Hide" : "Show", out, {CommandKind::SetLayerVisibility, id});
        fired |= entry(locked ? "Unlock" : "Lock", out, {CommandKind::SetLayerLock, id});
        fired |= entry("Select All Objects", out, {CommandKind::SelectLayerObjects, id});
    } else {
        fired |= entry("Load", out, {CommandKind::LoadLayer, id});
    }
    // A locked layer cannot be renamed, discarded or deleted from here, but it can still be
    // duplicated, since the copy leaves it as it is.
    fired |= entry("Rename", out, {CommandKind::BeginRenameItem, payload::Dataset{dataset_ref(0, layer.id.value)}}, !locked);
    fired |= entry("Duplicate", out, {CommandKind::DuplicateLayer, id});
    fired |= entry("Discard Changes...", out, {CommandKind::RequestDiscardChanges, id}, !locked);
    tk::context_menu_separator(r);
    fired |= entry("Delete from Project", out, {CommandKind::RequestDeleteLayer, id}, !locked);
    return fired;
}

bool project_context_menu(tk::Region& r, const TrackedProjectSummary& project, std::optional<std::uint32_t> active_runtime,
                          Commands& out) {
    bool fired = false;
    // Deactivating addresses an open document by number, activating a file by path. Without a
    // document number the menu offers "Activate Project", even for a project marked active.
    if (active_runtime && project.is_active)
        fired |= entry("Deactivate Project", out, {CommandKind::CloseProject, payload::ProjectRuntime{*active_runtime}});
    else
        fired |= entry("Activate Project", out, {CommandKind::ActivateProject, payload::ProjectPath{project.path}});
    tk::context_menu_separator(r);
    fired |= entry("Remove Project", out, {CommandKind::RemoveProject, payload::ProjectPath{project.path}});
    return fired;
}

bool section_context_menu_body(tk::Region& r, std::uint8_t kind, std::size_t loaded_count, Commands& out) {
    // The four entries act on loaded items, so they stay visible but greyed when there are none.
    // The bool in the payload is the target state: true reveals or locks, false hides or unlocks.
    const bool any = loaded_count > 0;
    bool fired = false;
    fired |= entry("Reveal All", out, {CommandKind::SetSectionVisibility, payload::Section{true, kind}}, any);
    fired |= entry("Hide All", out, {CommandKind::SetSectionVisibility, payload::Section{false, kind}}, any);
    tk::context_menu_separator(r);
    fired |= entry("Lock All", out, {CommandKind::SetSectionLock, payload::Section{true, kind}}, any);
    fired |= entry("Unlock All", out, {CommandKind::SetSectionLock, payload::Section{false, kind}}, any);
    return fired;
}

// The menus of the five dataset kinds share their shape: the loaded entries (with the raster's drape entries
// and the drill holes' "Colour by..."), then Rename, a separator and Delete from Project.
bool dataset_context_menu(tk::Region& r, std::uint8_t section, const DatasetView& d, bool active_triangulation,
                          Commands& out) {
    bool fired = false;
    const bool unlocked = !d.locked;
    if (d.loaded) {
        // This branch already knows the item is loaded, so the fixed `true` selects the unloading
        // command.
        fired |= entry("Unload", out, load_command(section, d.id, true));
        fired |= entry(d.visible ? "Hide" : "Show", out, visibility_command(section, d.id));
        fired |= entry(d.locked ? "Unlock" : "Lock", out, lock_command(section, d.id));
        if (section == 2) fired |= entry("Drape Over Surface", out, {CommandKind::DrapeRaster, payload::Raster{{d.id}}}, unlocked);
        if (section == 5)
            fired |= entry("Colour by...", out, {CommandKind::SelectDrillHoleDataset, payload::DrillHole{{d.id}}});
    } else {
        fired |= entry("Load", out, load_command(section, d.id, false));
    }
    // Placed outside the loaded branch, so a raster that is unloaded but still draped can be
    // undraped.
    if (section == 2) {
        if (d.draped) fired |= entry("Undrape All", out, {CommandKind::UndrapeRaster, payload::Raster{{d.id}}}, unlocked);
        // This entry carries no raster id because it concerns the active triangulation, not the
        // clicked raster; the raster's lock therefore does not disable it.
        if (active_triangulation)
            fired |= entry("Clear Active Triangulation Texture", out, {CommandKind::ClearTriangulationRaster});
    }
    fired |= entry("Rename", out, {CommandKind::BeginRenameItem, payload::Dataset{dataset_ref(section, d.id)}}, unlocked);
    tk::context_menu_separator(r);
    fired |= entry("Delete from Project", out, {CommandKind::RequestDeleteItem, payload::Dataset{dataset_ref(section, d.id)}},
                   unlocked);
    return fired;
}

// ---- the tree ---------------------------------------------------------------------------------------------------------

std::vector<Line> flatten(tk::Context& context, const ProjectOverview& o) {
    // Filled depth first, in drawing order. A line's place in this list times the row height is
    // its vertical position, which scrolling and focus both rely on.
    std::vector<Line> lines;
    lines.push_back({Line::Kind::ProjectsHeader, 0});
    // Opened once at the start of a run, whatever the memory holds; the user's choice counts from then on.
    if (!context.temp<bool>(projects_forced)) {
        // The test above asks whether a value is stored at all, not whether it is true. Storing
        // one here is what keeps later frames from reopening a section the user has closed.
        context.set_temp(projects_forced, true);
        context.set_temp(tk::make_id("section_open", projects_section), true);
    }
    // A closed Projects header ends the list after one line, so nothing beneath it can be drawn or
    // take focus.
    if (!vp::plain_section_open(context, projects_section, true)) return lines;
    if (o.tracked_projects.empty()) {
        lines.push_back({Line::Kind::Placeholder, 1, 0, 0, "No tracked projects"});
        return lines;
    }
    for (std::size_t p = 0; p < o.tracked_projects.size(); ++p) {
        lines.push_back({Line::Kind::Project, 1, 0, p});
        // Inactive projects stay a single line. The sections below an active one are filled from
        // the overview's own lists, not from the tracked entry p.
        if (!o.tracked_projects[p].is_active) continue;
        for (std::uint8_t s = 0; s < sections.size(); ++s) {
            lines.push_back({Line::Kind::SectionHeader, 2, s});
            const std::size_t count = section_items(o, s);
            if (!vp::section_open_state(context, section_id(s), count, o.active_document_number)) continue;
            // Tested before the zero count because section_items returns 0 both for no open
            // project and for a project without layers; the other order would report "No design
            // layers" for both.
            if (s == 0 && !open_project(o)) {
                lines.push_back({Line::Kind::Placeholder, 3, s, 0, "No open project"});
            } else if (count == 0) {
                lines.push_back({Line::Kind::Placeholder, 3, s, 0, s == 0 ? "No design layers" : sections[s].empty});
            } else {
                for (std::size_t i = 0; i < count; ++i)
                    lines.push_back({s == 0 ? Line::Kind::Layer : Line::Kind::Dataset, 3, s, i});
            }
        }
    }
    return lines;
}

// A row id per dataset row: the item's id under a salt of its section.
std::uint64_t dataset_row_id(std::uint8_t section, std::uint64_t id) {
    static constexpr const char* salts[] = {"explorer_layer",       "explorer_triangulation", "explorer_raster",
                                            "explorer_point_cloud", "explorer_block_model",   "explorer_drill_hole"};
    // The salt fills the upper half and a small id the lower one: layer 7 and raster 7 share the
    // low bits but differ above. For ids under 2^32 the last term is zero; for larger ones it
    // mixes their upper half back in, since that half overlaps the salt. The multiplication binds
    // tighter than the xor.
    return (std::uint64_t{tk::make_id(salts[section])} << 32) ^ id ^ (id >> 32) * 0x9E3779B97F4A7C15ull;
}

// Derived from the path and not from the list position, so a row keeps its focus and its menu when
// projects are added or removed above it.
std::uint64_t project_row_id(const std::filesystem::path& path) {
    return (std::uint64_t{tk::make_id("explorer_project")} << 32) | tk::make_id(path.string());
}

// Lives for one explorer_tree call: it holds references to the caller's objects and a pointer to a
// local focus state.
struct TreeContext {
    tk::Region& region;
    tk::Painter painter;
    App& app;
    const ProjectOverview& o;
    Commands& out;
    // The default is replaced by the style's indent; a dataset at depth 3 with a step of 18 starts
    // 54 to the right.
    float step = 18.0f;
    vp::TreeFocus* focus = nullptr;
    // While the explorer's menu is open no row shows its tooltip, which would cover the menu.
    bool menu_open = false;
};

// Every widget of the tree that takes the keyboard focus, top to bottom: headers, rows, and the toggles of
// loaded rows.
std::vector<vp::FocusStop> focus_stops(const App& app, const ProjectOverview& o, const std::vector<Line>& lines) {
    // The ids must be built exactly as draw_line builds them, or the focus would land on a widget
    // that does not exist. All lines are covered, not just the visible ones, and each stop keeps
    // its line index for scrolling.
    std::vector<vp::FocusStop> stops;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        auto row = [&](std::uint64_t row_id, bool toggles) {
            stops.push_back({vp::explorer_row_id(row_id), i});
            // Matches toggles_enabled in draw_line: a loaded row gives three stops on the same
            // line, an unloaded row one, because its toggles are disabled.
            if (!toggles) return;
            stops.push_back({vp::explorer_visibility_id(row_id), i});
            stops.push_back({vp::explorer_lock_id(row_id), i});
        };
        switch (line.kind) {
            case Line::Kind::ProjectsHeader: stops.push_back({tk::make_id("header", projects_section), i}); break;
            case Line::Kind::SectionHeader: stops.push_back({tk::make_id("header", section_id(line.section)), i}); break;
            case Line::Kind::Placeholder: break;
            case Line::Kind::Project: row(project_row_id(o.tracked_projects[line.index].path), false); break;
            case Line::Kind::Layer: {
                // No null check is needed: flatten adds Layer lines only for a count above 0,
                // which requires an open project. draw_line relies on the same rule.
                const LayerSummary& layer = open_project(o)->layers[line.index];
                row(dataset_row_id(0, layer.id.value), layer.loaded);
                break;
            }
            case Line::Kind::Dataset: {
                const DatasetView d = dataset_view(app, o, line.section, line.index);
                row(dataset_row_id(line.section, d.id), d.loaded);
                break;
            }
        }
    }
    return stops;
}

// Draws one line and handles its input. The menu call runs for every header or row that has a
// menu, not just on the click, because the popup has to be submitted again in each frame it is
// open.
void draw_line(TreeContext& t, const Line& line, tk::Rect rect) {
    tk::Context& context = t.region.context();
    const float indent = float(line.depth) * t.step;
    const tk::Rect inner = tk::Rect::from_min_max({rect.left() + indent, rect.top()}, rect.max);
    const ProjectOverview& o = t.o;
    switch (line.kind) {
        case Line::Kind::ProjectsHeader: {
            const bool open = vp::plain_section_open(context, projects_section, true);
            const bool unsaved = std::any_of(o.tracked_projects.begin(), o.tracked_projects.end(),
                                             [](const auto& p) { return p.has_unsaved_changes; });
            // The star appears on the closed header alone; when open, the project rows carry their
            // own marks.
            const std::string text = !open && unsaved ? "Projects *" : "Projects";
            const tk::Response r = vp::explorer_section_header(t.region, t.painter, inner, tk::make_id("header", projects_section),
                                                               icons::Icon::SectionProjects, text, projects_orange, open,
                                                               t.focus);
            // Takes effect in the next frame, as the list of lines for this one is already built.
            if (r.clicked) vp::toggle_section_open(context, projects_section);
            break;
        }
        case Line::Kind::SectionHeader: {
            const tk::Id id = section_id(line.section);
            // Read straight from the stored state under the same "section_open" key that flatten
            // writes for the Projects header; a section with nothing stored counts as closed.
            const bool open = context.temp<bool>(tk::make_id("section_open", id)).value_or(false);
            const SectionLook& look = sections[line.section];
            const std::string text = !open && section_unsaved(o, line.section) ? fmt::format("{} *", look.title) : look.title;
            const tk::Response r =
                vp::explorer_section_header(t.region, t.painter, inner, tk::make_id("header", id), look.icon, text, look.colour, open,
                                            t.focus);
            if (r.clicked) vp::toggle_section_open(context, id);
            const tk::Id owner = tk::make_id("menu", id);
            if (r.secondary_clicked) vp::open_popup_menu(context, explorer_menu, owner);
            const std::size_t loaded = section_loaded(o, line.section);
            vp::show_popup_menu(t.region, explorer_menu, owner, look.title, menu_width,
                                [&](tk::Region& m) { return section_context_menu_body(m, line.section, loaded, t.out); });
            break;
        }
        case Line::Kind::Placeholder: vp::explorer_placeholder(t.region, t.painter, inner, line.text); break;
        case Line::Kind::Project: {
            const TrackedProjectSummary& p = o.tracked_projects[line.index];
            vp::ExplorerRow row;
            row.label.text = p.has_unsaved_changes ? p.display_name + " *" : p.display_name;
            row.label.bold = p.is_active;
            if (p.is_active)
                row.icon = vp::ExplorerIcon{p.has_unsaved_changes ? icons::Icon::ActiveProjectDirty : icons::Icon::ActiveProject,
                                            projects_orange};
            row.row_id = project_row_id(p.path);
            row.selected = p.is_active;
            row.focus = t.focus;
            const vp::ExplorerRowResponse r = vp::explorer_row(t.region, t.painter, inner, row);
            // The file time is asked for the hovered row alone, and through a worker, so a slow
            // disk does not hold up the interface thread.
            if (r.row.hovered && !t.menu_open) {
                bool pending = false;
                // Adapts the job runner to a plain yes or no: true when the runner hands back no
                // value.
                const auto submit = [](std::function<void()> job) {
                    return !jobs::submit_to_io_workers(jobs::Job(std::move(job))).has_value();
                };
                const auto modified = vp::modification_times().line(p.path, submit, pending);
                vp::item_tooltip(r.row, p.path.string(), modified);
                // The fetch ends on a worker; look again shortly for its result.
                if (pending) context.request_repaint(std::chrono::milliseconds(100));
            }
            // A double click on the project already active does nothing; deactivating goes through
            // the menu.
            if (r.double_clicked && !p.is_active)
                t.out.emplace_back(CommandKind::ActivateProject, payload::ProjectPath{p.path});
            const tk::Id owner = vp::explorer_row_id(row.row_id);
            if (r.row.secondary_clicked) vp::open_popup_menu(context, explorer_menu, owner);
            // The tracked entry knows its path but not its document number, so the number is
            // looked up among the open projects, where the first active one counts. It stays empty
            // when none is active.
            std::optional<std::uint32_t> active_runtime;
            for (const ProjectSummary& s : o.projects)
                if (s.is_active) {
                    active_runtime = s.document_number;
                    break;
                }
            vp::show_popup_menu(t.region, explorer_menu, owner, p.display_name, menu_width,
                                [&](tk::Region& m) { return project_context_menu(m, p, active_runtime, t.out); });
            break;
        }
        case Line::Kind::Layer: {
            const LayerSummary& layer = open_project(o)->layers[line.index];
            // Layer locks have their own set, like raster locks, instead of an ItemKey entry.
            const bool locked = t.app.items.locked_layers.contains(layer.id);
            vp::ExplorerRow row;
            row.label.text = layer.changed ? layer.name + " *" : layer.name;
            row.label.bold = layer.loaded;
            if (!layer.loaded) row.label.color = vp::explorer_unloaded_grey;
            row.row_id = dataset_row_id(0, layer.id.value);
            row.selected = t.app.session.active_layer == layer.id;
            row.visibility = layer.visible ? 1 : 0;
            row.locked = locked;
            row.toggles_enabled = layer.loaded;
            row.focus = t.focus;
            const vp::ExplorerRowResponse r = vp::explorer_row(t.region, t.painter, inner, row);
            const payload::Layer id{layer.id};
            if (r.visibility_clicked) t.out.emplace_back(CommandKind::SetLayerVisibility, id);
            if (r.lock_clicked) t.out.emplace_back(CommandKind::SetLayerLock, id);
            // A double click swaps between loaded and unloaded, chosen from the state in the
            // overview; the dataset rows below do the same.
            if (r.double_clicked) t.out.emplace_back(layer.loaded ? CommandKind::UnloadLayer : CommandKind::LoadLayer, id);
            const tk::Id owner = vp::explorer_row_id(row.row_id);
            if (r.row.secondary_clicked) vp::open_popup_menu(context, explorer_menu, owner);
            vp::show_popup_menu(t.region, explorer_menu, owner, layer.name, menu_width,
                                [&](tk::Region& m) { return layer_context_menu(m, layer, locked, t.out); });
            break;
        }
        case Line::Kind::Dataset: {
            // A snapshot for this line: a click handled below only queues a command, so the menu
            // of the same frame still shows the state from before it.
            const DatasetView d = dataset_view(t.app, o, line.section, line.index);
            vp::ExplorerRow row;
            // Unloading keeps an entry's data and its changes, which the next save writes: the mark stays.
            row.label.text = d.unsaved ? d.name + " *" : d.name;
            row.label.bold = d.loaded;
            if (!d.loaded) row.label.color = vp::explorer_unloaded_grey;
            row.row_id = dataset_row_id(line.section, d.id);
            row.selected = d.selected;
            row.visibility = d.visible ? 1 : 0;
            row.locked = d.locked;
            row.toggles_enabled = d.loaded;
            row.focus = t.focus;
            const vp::ExplorerRowResponse r = vp::explorer_row(t.region, t.painter, inner, row);
            if (r.visibility_clicked) t.out.push_back(visibility_command(line.section, d.id));
            if (r.lock_clicked) t.out.push_back(lock_command(line.section, d.id));
            if (!t.menu_open) vp::item_tooltip(r.row, d.tooltip);
            // The double click is tested first, so one event cannot both unload an item and make
            // it active. A single click on an unloaded item sends nothing.
            if (r.double_clicked) {
                t.out.push_back(load_command(line.section, d.id, d.loaded));
            } else if (r.single_clicked && d.loaded) {
                if (auto c = single_click_command(line.section, d.id)) t.out.push_back(std::move(*c));
            }
            const tk::Id owner = vp::explorer_row_id(row.row_id);
            if (r.row.secondary_clicked) vp::open_popup_menu(context, explorer_menu, owner);
            // A current triangulation is not enough; its id must also be among the listed ones.
            // The result matters to raster menus, where it decides whether the texture entry
            // appears.
            const bool active_triangulation =
                o.current_triangulation && std::any_of(o.triangulations.begin(), o.triangulations.end(), [&](const auto& e) {
                    return e.id == o.current_triangulation->id;
                });
            vp::show_popup_menu(t.region, explorer_menu, owner, d.name, menu_width, [&](tk::Region& m) {
                return dataset_context_menu(m, line.section, d, active_triangulation, t.out);
            });
            break;
        }
    }
}

}  // namespace

void file_toolbar(tk::Region& region, App& app, const ProjectOverview& overview, Commands& commands, bool can_undo,
                  bool can_redo) {
    const bool dark = region.dark_mode();
    // Import and Export need an active project; Save needs that same project to have unsaved
    // changes, so edits in an inactive one do not enable it.
    const bool active = std::any_of(overview.projects.begin(), overview.projects.end(),
                                    [](const ProjectSummary& p) { return p.is_active; });
    const bool unsaved = std::any_of(overview.projects.begin(), overview.projects.end(),
                                     [](const ProjectSummary& p) { return p.is_active && p.has_unsaved_changes; });
    const tk::Rect room = region.content_rect();
    // Centres the 26 high buttons: a room of 30 puts them 2 below its top. In a lower room the
    // maximum keeps them at the top edge instead of above it.
    const float top = room.top() + std::max((room.height() - 26.0f) * 0.5f, 0.0f);
    float x = room.left();
    // Places a button at x and moves x on by 28, enabled or not, so the buttons do not shift when
    // one is greyed. With the extra gaps of 10 they start at 0, 38, 66, 104 and 132 from the left.
    const auto button = [&](icons::Icon icon, const char* tooltip, const char* salt, bool enabled) {
        region.set_cursor({x, top});
        icons::IconButton b;
        b.icon = icons::icon_source(icon, dark);
        b.tooltip = tooltip;
        b.id_salt = tk::make_id(salt);
        const tk::Response r = std::move(b).show(region, enabled);
        x += 26.0f + 2.0f;
        return enabled && r.clicked;
    };
    if (button(icons::Icon::SaveProject, "Save Project (Ctrl+S)", "save_project", unsaved))
        commands.emplace_back(CommandKind::SaveProject);
    x += 10.0f;
    if (button(icons::Icon::ImportData, "Import...", "import", active)) {
        // Opening one dialog closes the other, so these two buttons cannot leave both open. The
        // flags are set at once instead of going through a command.
        app.dialogs.import_dialog_open = true;
        app.dialogs.export_dialog_open = false;
    }
    if (button(icons::Icon::ExportData, "Export...", "export", active)) {
        app.dialogs.export_dialog_open = true;
        app.dialogs.import_dialog_open = false;
    }
    x += 10.0f;
    if (button(icons::Icon::Undo, "Undo (Ctrl+Z)", "undo", can_undo)) commands.emplace_back(CommandKind::Undo);
    if (button(icons::Icon::Redo, "Redo (Ctrl+Shift+Z)", "redo", can_redo)) commands.emplace_back(CommandKind::Redo);
}

void explorer_tree(tk::Region& region, App& app, const ProjectOverview& overview, Commands& commands, Rgba8) {
    tk::Context& context = region.context();
    const std::vector<Line> lines = flatten(context, overview);
    const float row_h = vp::explorer_row_height(region.style());
    const tk::Rect area = region.content_rect().intersect(region.max_rect());
    const tk::Id focus_id = tk::make_id("explorer_tree_focus");
    // Must run before the scroll view is made, because a focus move found here decides which line
    // the view has to reveal. The stops are passed as a callback, to be built when they are asked
    // for.
    vp::TreeFocus focus = vp::begin_tree_focus(context, focus_id, [&] { return focus_stops(app, overview, lines); });
    vp::ScrollOptions options;
    // A line the keys moved the focus to is scrolled into view.
    if (focus.moved_to_line) options.reveal = std::array<float, 2>{float(*focus.moved_to_line) * row_h,
                                                                   float(*focus.moved_to_line + 1) * row_h};
    // Every line has the same height, so the content height is a plain product and a row's
    // position follows from its index without measuring the rows above.
    const vp::ScrollView scroll = vp::scroll_view(region, tk::make_id("explorer_tree_scroll"), area,
                                                  float(lines.size()) * row_h, options);
    const vp::RowRange range = vp::visible_rows(scroll.offset, scroll.offset + scroll.viewport.height(), row_h, lines.size());
    // Whether a menu is open is read once, before the rows are drawn; a menu opened by a click in
    // this pass suppresses tooltips from the next frame on.
    TreeContext t{region, scroll.painter, app, overview, commands, region.style().spacing.indent, &focus,
                  vp::popup_menu_open_anywhere(context, explorer_menu)};
    // Half open: range.end is not drawn. Rows outside the range cost nothing here, and their
    // widgets do not exist in this frame.
    for (std::size_t i = range.first; i < range.end; ++i) {
        const tk::Rect rect = tk::Rect::from_min_size({scroll.viewport.left(), scroll.content_top() + float(i) * row_h},
                                                      {scroll.viewport.width(), row_h});
        draw_line(t, lines[i], rect);
    }
    // Comes after the rows, which share this focus state through t.focus while they are drawn.
    vp::end_tree_focus(context, focus_id, focus);
}

// The order of the three panels is the layout: the strip takes the top, the properties the bottom,
// and the tree whatever remains. Each height is read from available_rect after the previous panel
// has taken its share, so moving a block changes the sizes.
void explorer_column(tk::Region& region, App& app, const ProjectOverview& overview, Commands& commands, Rgba8 panel_fill,
                     Rgba8 tree_colour, const std::function<void(tk::Region&)>& properties) {
    // With chrome on, panels are rounded cards with a gap around them; with it off they touch, and
    // separator lines mark the borders instead.
    const bool chrome = vantric::ui::shell::chrome_edges_enabled(region.context());
    const auto card = [&](tk::Margin inner) {
        tk::Frame f;
        f.inner_margin = inner;
        f.fill = panel_fill;
        if (chrome) {
            f.outer_margin = tk::Margin::same(3.0f);
            f.corner_radius = tk::CornerRadius::same(3.0f);
        }
        return f;
    };

    tk::PanelSpec strip;
    strip.id = tk::make_id("explorer_tools_strip");
    strip.edge = tk::Edge::Top;
    strip.default_size = 34.0f;
    strip.min_size = 20.0f;
    strip.show_separator_line = !chrome;
    strip.frame = card({6.0f, 6.0f, 0.0f, 0.0f});
    region.edge_panel(strip, [&](tk::Region& r) {
        file_toolbar(r, app, overview, commands, app.frame.can_undo, app.frame.can_redo);
    });

    // The height left below the strip, not a horizontal position.
    const float left = region.available_rect().height();
    tk::PanelSpec props;
    props.id = tk::make_id("explorer_properties");
    props.edge = tk::Edge::Bottom;
    // Takes 45 percent but at least 120: a height of 600 gives 270, one of 200 gives 120 instead
    // of 90.
    props.default_size = std::max(left * 0.45f, 120.0f);
    // The limits stay in order in a small window: with 80 left, the minimum drops to 80 and the
    // maximum, which would be 60, is raised to 80. With 600 left the maximum is 580, which keeps
    // 20 for the tree.
    props.min_size = std::min(120.0f, left);
    props.max_size = std::max(left - 20.0f, props.min_size);
    props.resizable = true;
    props.show_separator_line = !chrome;
    props.frame = card(tk::Margin::same(6.0f));
    region.edge_panel(props, properties);

    tk::PanelSpec tree;
    tree.id = tk::make_id("explorer_tree_area");
    tree.edge = tk::Edge::Top;
    // An exact size lets the tree fill the rest without a resize edge of its own; the height
    // changes when the properties panel is dragged. The maximum guards against a negative
    // remainder.
    tree.exact_size = std::max(region.available_rect().height(), 0.0f);
    tree.show_separator_line = false;
    tree.frame = card({});
    region.edge_panel(tree, [&](tk::Region& r) { explorer_tree(r, app, overview, commands, tree_colour); });
}

}  // namespace vantric::app::ui::panels
