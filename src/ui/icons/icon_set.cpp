/*
 * Maps icons to file paths, loader URIs and embedded SVG bytes. The compile-time table `icons`
 * holds a file name and a themed flag per icon; `paths()` expands it on first use into static
 * strings and sources. The accessors that take an Icon turn it into an index through `index_of`
 * and read that slot of one of the two tables. Views handed out point into this static data or
 * into the embedded files, so nothing may change once it is built.
 */
#include "ui/icons/icon_set.h"

#include <array>
#include <string>

#include "common/error.h"
#include "ui/icons/embedded_resources.h"

namespace vantric::ui::icons {
namespace {

using enum Icon;

constexpr bool themed = true;
constexpr bool plain = false;

// A row too many does not compile. A row too few leaves a value-initialised row at the end, whose
// icon is SaveProject (0), and the check below refuses it. `icon_count` is taken from
// ConsoleError, so that enumerator has to stay last.
constexpr std::array<IconInfo, icon_count> icons{{
    {SaveProject, "save_project", themed},
    {ImportData, "import_data", themed},
    {ExportData, "export_data", themed},
    {Undo, "undo", themed},
    {Redo, "redo", themed},
    {OpenPreferences, "open_preferences", themed},
    {PropertiesCamera, "properties_camera", themed},
    {PropertiesPerformance, "properties_performance", themed},
    {PropertiesDeveloper, "properties_developer", themed},
    {SectionBlockModels, "section_block_models", plain},
    {Triangulation, "triangulation", plain},
    {SectionDesigns, "section_designs", plain},
    {Layer, "layer", plain},
    {CreatePoint, "create_point", themed},
    {CreateLine, "create_line", themed},
    {CreatePolyline, "create_polyline", themed},
    {CreateCircle, "create_circle", themed},
    {CreateText, "create_text", plain},
    {MoveElement, "move_element", themed},
    {OffsetElement, "offset_element", themed},
    {DrapeElement, "drape_element", themed},
    {AutoBench, "auto_bench", plain},
    {RelimitLine, "relimit_line", themed},
    {FuseLines, "fuse_lines", themed},
    {ChamferCorners, "chamfer_corners", themed},
    {CreateBezier, "create_bezier", themed},
    {SplitAtPoints, "split_at_points", themed},
    {ExplodePolyline, "explode_polyline", plain},
    {DeleteElement, "delete_element", plain},
    {CursorSelect, "cursor_select", themed},
    {SnapToSurface, "snap_to_surface", themed},
    {SnapToLine, "snap_to_line", themed},
    {SnapToPoint, "snap_to_point", themed},
    {MeasureDistance, "measure_distance", themed},
    {MeasureBatterAngle, "measure_batter_angle", themed},
    {ResetView, "reset_view", plain},
    {ZoomToExtents, "zoom_to_extents", plain},
    {VerticalExaggeration, "vertical_exaggeration", plain},
    {ToggleXray, "toggle_xray", plain},
    {TogglePoints, "toggle_points", plain},
    {ToggleWireframes, "toggle_wireframes", plain},
    {SliceView, "slice_view", plain},
    {FlyMode, "fly_mode", plain},
    {Raster, "raster", plain},
    {SectionPointClouds, "section_point_clouds", plain},
    {DrillHole, "drill_hole", plain},
    {SectionProjects, "section_projects", plain},
    {ActiveProject, "active_project", plain},
    {ActiveProjectDirty, "active_project_dirty", plain},
    {EntryHidden, "entry_hidden", themed},
    {EntryVisible, "entry_visible", themed},
    {EntryUnlocked, "entry_unlocked", themed},
    {EntryLocked, "entry_locked", themed},
    {CreateProject, "create_project", themed},
    {OpenProject, "open_project", themed},
    {OpenWebsite, "open_website", themed},
    {CloseProject, "close_project", themed},
    {Splash, "splash", plain},
    {ConsoleChevron, "console_chevron", themed},
    {ConsoleInfo, "console_info", plain},
    {ConsoleSuccess, "console_success", plain},
    {ConsoleWarn, "console_warn", plain},
    {ConsoleError, "console_error", plain},
}};

// `icon_info` indexes the table by the enum's value, so row and value must agree. With Undo (3)
// and Redo (4) swapped, row 3 would hold 4 and the build would stop.
constexpr bool table_follows_enum() {
    for (std::size_t i = 0; i < icons.size(); ++i)
        if (static_cast<std::size_t>(icons[i].icon) != i) return false;
    return true;
}
static_assert(table_follows_enum(), "the icon table lists every Icon once, in enum order");

// The three paths of every icon, made once; the table of embedded files is searched only once per path.
struct IconPaths {
    std::array<std::string, icon_count> dark, light, dark_uri, light_uri;
    // For a file that was not embedded, the source views the string in `dark_uri` or `light_uri`.
    // Those strings must live as long as the sources, and a copy of the struct would still point
    // into the first one's strings.
    std::array<IconSource, icon_count> dark_source, light_source;
};

constexpr std::string_view uri_prefix = "bytes://../../../";

// A file that was not embedded keeps its URI, so the loader can name it, with no bytes.
IconSource source_at(const std::string& path, const std::string& uri) {
    // The `uri` argument is used only on a miss, and then as a view of the caller's string, which
    // must outlive the result.
    if (const EmbeddedResource* file = find_embedded_resource(path)) return {file->uri, file->bytes};
    return {uri, {}};
}

const IconPaths& paths() {
    // The language runs this initialiser once, even when several threads arrive together; later
    // calls only read.
    static const IconPaths built = [] {
        IconPaths p;
        for (const IconInfo& info : icons) {
            const auto i = static_cast<std::size_t>(info.icon);
            const std::string file = std::string(info.name) + ".svg";
            // A plain icon gets the same path in its dark and light slots, so the accessors need
            // no separate case for it.
            p.dark[i] = std::string(info.themed ? "res/ui/icons_dark/" : "res/ui/icons/") + file;
            p.light[i] = std::string(info.themed ? "res/ui/icons_light/" : "res/ui/icons/") + file;
            p.dark_uri[i] = std::string(uri_prefix) + p.dark[i];
            p.light_uri[i] = std::string(uri_prefix) + p.light[i];
            // Has to come after the URI lines, because on a miss the source refers to the string
            // already stored in the array.
            p.dark_source[i] = source_at(p.dark[i], p.dark_uri[i]);
            p.light_source[i] = source_at(p.light[i], p.light_uri[i]);
        }
        return p;
    }();
    return built;
}

std::size_t index_of(Icon icon) {
    const auto i = static_cast<std::size_t>(icon);
    // `std::array` does not check its subscript, so a value cast from a number is tested here;
    // `icon_count` itself, one past the last icon, is already refused.
    if (i >= icon_count) invariant_failure("an icon outside the icon set was asked for");
    return i;
}

}  // namespace

std::span<const IconInfo> icon_list() { return icons; }

const IconInfo& icon_info(Icon icon) { return icons[index_of(icon)]; }

std::string_view icon_path(Icon icon, bool dark_theme) {
    const std::size_t i = index_of(icon);
    // The view refers to a string of the static table, so it stays valid after the call.
    return dark_theme ? paths().dark[i] : paths().light[i];
}

IconSource icon_source(Icon icon, bool dark_theme) {
    const std::size_t i = index_of(icon);
    return dark_theme ? paths().dark_source[i] : paths().light_source[i];
}

IconSource logo_source() {
    // Static because `logo` may view `uri`, and callers keep that view after the return.
    static const std::string path = "res/logo.svg", uri = std::string(uri_prefix) + path;
    static const IconSource logo = source_at(path, uri);
    return logo;
}

std::optional<IconSource> embedded_source(std::string_view path) {
    // Unlike `source_at`, a miss gives no source at all, so the caller can tell a missing file
    // from an empty one.
    const EmbeddedResource* file = find_embedded_resource(path);
    if (!file) return std::nullopt;
    return IconSource{file->uri, file->bytes};
}

}  // namespace vantric::ui::icons
