// The one record of all mutable state of the running program, built by `new_app` before the event loop
// starts and released after it ends. Interface thread only: background jobs get copies or shared read-only
// snapshots of what they need and hand their results back through channels.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/dialog_state.h"
#include "app/edit_tool_state.h"
#include "app/file_work.h"
#include "app/jobs/completions.h"
#include "app/jobs/pending_items.h"
#include "app/dataset_baselines.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/spatial_tree.h"
#include "app/tool_state.h"
#include "app/triangulation_failure.h"
#include "common/one_shot.h"
#include "model/block_model/block_coloring.h"
#include "model/block_model/loaded_block_model.h"
#include "model/design_database.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/edit_history.h"
#include "model/item_refs.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/project_document.h"
#include "model/raster/loaded_raster.h"
#include "model/triangulation/loaded_triangulation.h"
#include "platform/dialogs/web_address.h"

namespace vantric::app::ui::shell {
struct ChromeHitAreas;
}

// The renderer is held behind a pointer, so the App's users do not parse the rendering engine; the units
// that call into it include app/renderer_state.h.
namespace vantric::rendering::graphics {
struct SceneRenderer;
}

namespace vantric::app {

struct ProjectOverview;
struct ReleaseCheckOutcome;
class InterfaceToolkit;
class FrameRenderer;

using Instant = std::chrono::steady_clock::time_point;
using rendering::graphics::SceneRenderer;

// The model's dataset records, which the App's dataset lists hold.
using model::block_model::LoadedBlockModel;
using model::drill_hole::DrillHoleCollection;
using model::point_cloud::LoadedPointCloud;
using model::raster::LoadedRaster;
using model::triangulation::LoadedTriangulation;

// The circle the Create Circle tool has its centre placed for, with the radius being typed.
struct CircleRadiusEntry {
    std::string text;  // ASCII digits and at most one "."
    std::optional<std::array<float, 2>> anchor;  // the cursor when the first character was typed
    bool changed = false;
    model::Vec3 centre;
    bool focus_request = false;  // the radius box takes the keyboard again in its next frame
};

using ItemKeySet = std::unordered_set<model::ItemKey>;

struct ChunkStatistics {
    std::uint64_t chunks_drawn = 0;
    std::uint64_t chunks_total = 0;
};

// The open projects (at most one document, the active one) and the paths the session remembers.
struct ProjectSession {
    std::vector<model::ProjectDocument> projects;
    std::optional<std::size_t> active_project;
    // Runtime project numbers are unique for the whole run: the counter never restarts, and once the largest
    // number has been given no project can be installed any more.
    std::uint32_t next_document_number = 1;
    bool document_numbers_exhausted = false;
    std::vector<std::filesystem::path> tracked_project_paths;
    std::optional<model::LayerId> active_layer;
    // The active layer that an undo or redo step took away; the step that brings that layer back makes it the
    // active layer again, unless another has been chosen meanwhile.
    std::optional<model::LayerId> active_layer_removed_by_step;
    // Paths whose open job runs, from its start until its result is handled; compared as `paths_equal` does.
    std::vector<std::filesystem::path> opening_project_paths;
    // For each of those paths, index for index, its open job and the flag set when the open is given up
    // because another project was installed; its result is then dropped.
    struct OpeningProject {
        std::shared_ptr<std::atomic<bool>> superseded;
        std::uint64_t job = 0;
    };
    std::vector<OpeningProject> opening_projects;
};

// The item sets (selection, hidden, locked) and the scene design that picking runs over.
struct ItemState {
    ItemKeySet selection;
    ItemKeySet hidden_items;
    ItemKeySet locked_items;             // excluded from picking
    ItemKeySet explicitly_locked_items;  // locked one by one
    model::LayerIdSet locked_layers;
    ItemKeySet highlighted_items;        // the tools' own per-item sets
    ItemKeySet faded_items;
    ItemKeySet preview_items;
    std::unordered_set<model::RasterTextureId> locked_rasters;
    model::DesignDatabase scene_design;  // visible objects of the loaded layers of all open projects
    std::optional<std::uint64_t> scene_fingerprint_cache;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> lock_fingerprint_cache;
    bool pick_tree_dirty = false;
    SpatialTree pick_tree;  // over scene_design; rebuilt by rebuild_object_pick_tree
};

// The id each dataset kind hands out next. The counters only grow, so an id never comes back after a delete.
struct DatasetIdCounters {
    std::uint64_t triangulation = 1;
    std::uint64_t block_model = 1;
    std::uint64_t drill_hole = 1;
    std::uint64_t point_cloud = 1;
    std::uint64_t raster = 1;
};

// The loaded datasets, one list a kind, and what they were when last saved.
struct LoadedDatasets {
    std::vector<LoadedTriangulation> triangulations;
    std::vector<LoadedBlockModel> block_models;
    std::vector<DrillHoleCollection> drill_holes;
    std::vector<LoadedPointCloud> point_clouds;
    std::vector<LoadedRaster> rasters;
    std::optional<model::TriangulationId> current_triangulation;
    std::optional<model::BlockModelId> current_block_model;
    SavedDatasetBaselines saved_baselines;
    DatasetIdCounters next_ids;
};

struct PointCloudSnapSearch;

// The active tool and what the tools have picked, previewed or are waiting for.
struct ToolStates {
    ToolKind active_tool = ToolKind::None;
    std::optional<PendingMove> pending_move;
    MoveToolState move_tool;
    std::optional<DrawingDrag> drawing_drag;
    ToolPicks tool_picks;
    EditToolState edit;  // the geometry editing tools' steps and typed values
    ToolOverlays overlays;
    std::optional<model::ObjectId> hovered_polyline;
    ItemKeySet hovered_surfaces;
    std::optional<TextEdit> text_edit;
    std::optional<CircleRadiusEntry> circle_radius_entry;
    double working_elevation = 0.0;  // the drawing elevation
    double last_elevation = 0.0;     // the style row's Z field: last confirmed in a dialog, typed there or picked
    CursorMode cursor_mode = CursorMode::Regular;
    // The cursor's world point (snapped while `cursor_snapped`), and when snapping last ran.
    std::optional<model::Vec3> cursor_world;
    bool cursor_snapped = false;
    std::optional<Instant> hover_poll_time;
    // The snapping poll's point-cloud search, which runs on a worker.
    std::shared_ptr<PointCloudSnapSearch> point_cloud_snap;
    bool box_select_mode = false;
    // A press on a triangulation, resolved into a selection change by the release.
    std::optional<std::pair<model::TriangulationId, model::Vec3>> pending_triangulation_click;
    DrawingStyle draw_style;
    // At least two selected polylines cross in plan, so "At intersection" has points to insert; recomputed
    // only when the projects or the selected design objects change (the fingerprint it was computed for).
    bool insert_intersections_available = false;
    std::optional<std::uint64_t> insert_intersections_fingerprint;
};

// Every dialog's and panel's state, and the few name fields and menus that live beside them.
struct AppDialogs : DialogStates {
    std::optional<AppSettings> settings_window_copy;
    std::string new_layer_name = "Design";
    std::string contour_dialog_name = "Surface Contours";
    std::string terrain_tin_name = "Surface";
    // The questions of the exit flow; what they hold back is in `ExitFlow`.
    bool exit_confirmation_open = false;
    bool replace_dialog_open = false;
    bool omf_rewrite_dialog_open = false;
    // Windows and tool panels that the menus and toolbars open directly.
    bool import_dialog_open = false;
    bool export_dialog_open = false;
    bool show_create_layer_panel = false;
    bool vertical_exaggeration_panel_open = false;
    double vertical_exaggeration_input = 1.0;  // the factor being edited in that panel
    bool viewport_context_menu_open = false;
    std::array<float, 2> context_menu_position{};
    std::optional<model::TriangulationId> context_triangulation;
    // The block-model legend: display ranges read once per (model, variable), and the id the next colour
    // boundary added to any model takes.
    model::block_model::DisplayRangeMemo block_variable_ranges;
    std::uint64_t next_colour_stop_id = 1000;
    // The last failed triangulation creation; the "Triangulation Failed" dialog is open while it is present.
    std::optional<TriangulationFailureReport> triangulation_failure;
};

// One dataset import whose file is still being read: what it reads, so that a second request for the same
// source starts nothing while the first runs. Over once its job id has left the running set.
struct RunningImport {
    enum class Kind : std::uint8_t { Triangulation, PointCloud, Raster, BlockModel, DrillHoles };
    Kind kind = Kind::PointCloud;
    jobs::JobId job = 0;
    std::filesystem::path path;  // the file (the drill-hole kind has its source instead)
    std::optional<model::drill_hole::DrillHoleSource> drill_hole_source;
};

// A web page being opened in the browser: the address, for the message when it fails.
struct OpeningWebAddress {
    std::string address;
    platform::dialogs::PendingWebAddress pending;
};

// Work in the background: the jobs' ids and progress entries, their completions, the release check, the
// open file dialogs and the running saves.
struct BackgroundWork : jobs::JobTracking {
    // Out of line: the release check's outcome is complete only where the App is built.
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(BackgroundWork&&) noexcept;
    BackgroundWork& operator=(BackgroundWork&&) noexcept;

    std::vector<jobs::JobCompletion> completions;
    std::vector<RunningImport> running_imports;
    std::optional<OneShotReceiver<ReleaseCheckOutcome>> release_check;
    std::optional<std::string> latest_release;
    // The file dialogs still open, in the order they were asked for.
    std::vector<FileDialogRequest> file_dialog_queue;
    // How a dialog task starts its platform dialog; empty: on the program's job runner. Tests stand in their own.
    FileDialogTask::Launcher file_dialog_launcher;
    std::vector<BackgroundSaveEntry> running_saves;  // in start order
    // Web pages being opened, and how an opening starts; empty: on the program's job runner. Tests stand in
    // their own.
    std::vector<OpeningWebAddress> web_addresses;
    std::function<platform::dialogs::PendingWebAddress(std::string_view)> web_address_launcher;
};

// The docked top-down preview's own view: the offset of its centre from the slice's centre in world x and y,
// and the factor on the extent it frames (1: the slice's length, larger shows more).
struct TopDownPreviewView {
    double centre_x = 0.0;
    double centre_y = 0.0;
    double zoom = 1.0;
};

// The slice view panel's settings: the slab's thickness (metres), the speed of the movement keys (metres per
// second) and of the turn keys (degrees per second).
struct SliceViewSettings {
    double thickness = 25.0;
    double movement_speed = 50.0;
    double rotation_speed_degrees = 45.0;
};

// Input of the main window and of the docked preview, as the event handling left it for the next frame.
struct WindowInput {
    bool window_focused = false;
    platform::window::Modifiers modifiers;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_resize;  // physical pixels, never zero
    std::optional<std::array<float, 2>> cursor_position;
    std::optional<std::array<float, 2>> right_press_position;
    bool right_press_dragged = false;
    std::optional<Instant> last_wheel_time;
    std::optional<std::array<double, 2>> preview_cursor_position;
    bool preview_middle_drag = false;
};

// The frame: its timing, what it reports, what it calls out to and what it leaves for the next one.
struct FrameState {
    std::optional<Instant> last_frame_time;
    std::optional<Instant> repaint_at;
    std::uint32_t render_failures = 0;
    bool recovery_copies_written = false;  // once per streak of render failures
    bool can_undo = false;
    bool can_redo = false;
    std::optional<double> measured_frame_rate;       // shown while the frame counter is on
    std::optional<ChunkStatistics> chunk_statistics;  // collected while chunk colouring is on
    std::optional<std::array<double, 2>> clip_range;   // (near, far) of the last frame, shown by the status bar

    // What the frame calls out to: the interface toolkit's input and the renderer's frame. Tests stand in
    // their own; without a toolkit no event counts as consumed.
    std::shared_ptr<InterfaceToolkit> toolkit;
    std::shared_ptr<FrameRenderer> frame_renderer;

    // The chrome's resize edges and title area, for the window's hit test; made when the hit test is installed.
    std::shared_ptr<ui::shell::ChromeHitAreas> chrome_hit_areas;
    // A web address the interface asked to open in the browser; opened after the frame.
    std::optional<std::string> web_address_request;
    std::optional<std::pair<std::uint64_t, std::shared_ptr<const ProjectOverview>>> overview_cache;
};

// How the program ends, and the file operations held back behind a question, which an exit waits on too.
struct ExitFlow {
    bool exit_requested = false;
    bool shutdown_after_renderer_failure = false;
    // An exit waits for saves, exports, file dialogs or the OMF rewrite question; without saving when
    // `exit_skips_save` is set.
    bool deferred_exit = false;
    bool exit_skips_save = false;
    // A new project, open or switch held back until the user saves or discards the open project's changes.
    std::optional<FileOperation> held_replace_operation;
    // A Save As held back until the user accepts rewriting an OMF file whose content cannot all be kept.
    std::optional<FileOperation> held_omf_rewrite_operation;
    // Set just before a held operation runs again, so that the unsaved-changes check is not repeated.
    bool skip_replace_check_once = false;
    // A save asked for before a replacement; dismissing its destination dialog returns to the confirmation.
    bool replace_after_save = false;
};

// How the scene is looked at and the window and renderer that show it.
struct ViewState {
    bool fly_mode_requested = false;
    bool slice_view_active = false;
    SliceViewSettings slice_settings;
    // How the scene is looked at, as the view toolbar sets it.
    bool xray_enabled = false;
    bool points_visible = true;
    bool wireframes_visible = false;
    double vertical_exaggeration_factor = 1.0;
    // The docked top-down preview: the renderer's texture of it (none until it drew one), the size in physical
    // pixels the interface asks it to be drawn at, its view, and the world length it frames at zoom 1 (the
    // slice's half-length, published by the renderer every frame).
    std::optional<std::uint64_t> top_down_preview_texture;
    std::array<std::uint32_t, 2> top_down_preview_size{160, 160};
    TopDownPreviewView top_down_preview_view;
    double top_down_preview_scale = 1.0;

    std::shared_ptr<MainWindow> window;
    std::unique_ptr<SceneRenderer> renderer;
    bool redraw_requested = false;
    bool slice_preview_detached = false;
    bool start_screen_dismissed = false;
};

// The properties panel: the tab chosen last, and what its section tabs show. The targets outlive an empty
// selection, so the panel goes on showing what was selected last; they are dropped once gone or unloaded.
struct PropertiesPanelState {
    std::uint8_t section = 0;  // 0 Interface, 1 Camera, 2 Performance, 3 Developer, 4 block model, 5 triangulation, 6 designs
    std::optional<model::BlockModelId> block_model;
    std::optional<model::TriangulationId> triangulation;
    std::vector<model::ObjectId> design_objects;
};

struct App {
    App();
    ~App();
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;

    ProjectSession session;
    ItemState items;
    LoadedDatasets datasets;
    ToolStates tools;
    AppDialogs dialogs;
    BackgroundWork jobs;
    ExitFlow exit_flow;
    // Declared before the view: the toolkit and the frame renderer outlive the window and the renderer.
    FrameState frame;
    ViewState view;
    WindowInput input;
    PropertiesPanelState properties;

    // The live viewer settings.
    AppSettings settings;
    // The one undo history of the application.
    model::EditHistory edit_history{model::default_edit_history_budget};
};

// Builds the App: reads last_session.toml, then config.toml (a missing file is silent, a damaged one a
// warning), tracks the remembered paths and applies the settings' ranges. Opens no project; never fails.
App new_app();

// Removes the temporary files that a killed save or recovery copy left beside the tracked projects and in
// the recovery folder.
void remove_abandoned_project_temporaries(const App& app);

// Appends the path unless one equal to it component by component is tracked already.
void track_project_path(App& app, std::filesystem::path path);

// The components of a path: "/" first for an absolute path, then the names between separators; empty
// components and "." (other than a leading one of a relative path) are left out.
std::vector<std::string_view> path_components(const std::filesystem::path& path);

// Paths compared component by component: repeated separators, "." components and a trailing separator
// make no difference.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// The active document, or null when none is active or the index is out of range.
model::ProjectDocument* active_document(App& app);
const model::ProjectDocument* active_document(const App& app);

}  // namespace vantric::app
