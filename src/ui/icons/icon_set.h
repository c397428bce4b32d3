// The icon set of the toolbars, the explorer, the start screen and the console, and the form in which an icon
// is handed to the image loader.
//
// A themed icon has two drawings under one file name: res/ui/icons_dark (lines in white, for the dark theme)
// and res/ui/icons_light (the same picture in black); a plain icon has one drawing in res/ui/icons, in its own
// colours, for both themes. Callers choose the drawing every frame from the dark flag of the style they draw
// with (`icon_source`); nothing about the choice is remembered.
//
// Any thread: everything here reads compiled-in data only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantric::ui::icons {

enum class Icon : std::uint8_t {
    // File toolbar.
    SaveProject, ImportData, ExportData, Undo, Redo,
    // Properties tab bar.
    OpenPreferences, PropertiesCamera, PropertiesPerformance, PropertiesDeveloper, SectionBlockModels,
    Triangulation, SectionDesigns,
    // Drawing-tool bar, in button order.
    Layer, CreatePoint, CreateLine, CreatePolyline, CreateCircle, CreateText, MoveElement, OffsetElement,
    DrapeElement, AutoBench, RelimitLine, FuseLines, ChamferCorners, CreateBezier, SplitAtPoints,
    ExplodePolyline, DeleteElement,
    // Cursor toolbar.
    CursorSelect, SnapToSurface, SnapToLine, SnapToPoint, MeasureDistance, MeasureBatterAngle,
    // View toolbar, in button order.
    ResetView, ZoomToExtents, VerticalExaggeration, ToggleXray, TogglePoints, ToggleWireframes, SliceView,
    FlyMode,
    // Explorer tree, start screen and console.
    Raster, SectionPointClouds, DrillHole, SectionProjects, ActiveProject, ActiveProjectDirty, EntryHidden,
    EntryVisible, EntryUnlocked, EntryLocked, CreateProject, OpenProject, OpenWebsite, CloseProject, Splash,
    ConsoleChevron, ConsoleInfo, ConsoleSuccess, ConsoleWarn, ConsoleError,
};

inline constexpr std::size_t icon_count = static_cast<std::size_t>(Icon::ConsoleError) + 1;

// What the image loader is handed for one icon: its URI, the loader's cache key ("bytes://../../../" and the
// file's path under the source root), and the whole SVG file. Both refer to compiled-in data; building one
// costs nothing. Empty bytes mean the file was not embedded, which the loader reports as a failed image.
struct IconSource {
    std::string_view uri;
    std::string_view bytes;
};

struct IconInfo {
    Icon icon;
    std::string_view name;  // the file name without ".svg"
    bool themed;            // two drawings (dark and light) rather than one
};

// Every icon of the set, in the order of `Icon`.
std::span<const IconInfo> icon_list();
const IconInfo& icon_info(Icon icon);

// The path of the icon's drawing for that theme under the source root, e.g. "res/ui/icons_dark/undo.svg" or
// "res/ui/icons/reset_view.svg" (plain icons ignore the flag).
std::string_view icon_path(Icon icon, bool dark_theme);

// The drawing of the icon for that theme.
IconSource icon_source(Icon icon, bool dark_theme);

// The program's logo, "bytes://../../../res/logo.svg".
IconSource logo_source();

// Any embedded file by its path under the source root; none when it was not embedded.
std::optional<IconSource> embedded_source(std::string_view path);

}  // namespace vantric::ui::icons
