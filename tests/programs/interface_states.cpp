// The program itself, with its App put into one interface state before the first frame: the window tests
// photograph what a user sees there. VANTRIC_INTERFACE_STATE names the state:
//   settings      the start screen dismissed, the settings page in the side bar over the empty scene
//   confirmation  the exit confirmation open
//   about         the About window open, as its menu entry opens it
//   create_triangulation  the Create Triangulation dialog open as its menu entry opens it
//   slice         a project of nested pit benches drawn (saved), and the slice-line tool holding its first
//                 point, so that one click in the scene enters the slice view
//   drawing       a small pit design open and the engineering-drawing dialog over it, its sheet previewed
//   benches       a project with a pit crest and a haul-road string, the crest selected and the Auto-Bench
//                 tool active, so its panel and preview show
//   kriging       a project with a drill-hole collection, Create Block Model opened on it
//   block_model   a project with a kriged block model, its legend on the properties panel
//   csv_block_model  a new project at VANTRIC_STATE_PROJECT into which the CSV block model VANTRIC_STATE_CSV
//                 (columns x, y, z, dx, dy, dz and one number) is imported, as the import dialog asks for it
//   polyline_tool  a new project with one loaded layer "Design" that takes new objects, the Create Polyline
//                 tool chosen
//   hidden_layer_polyline  the same with the layer "Design" hidden
//   design_tools  the same, with the Offset panel set to a horizontal distance of 0.1 m and Auto-Bench to
//                 benches of 0.1 m at 60° with berms of 0.1 m: sizes that fit the 2 m the start view shows
//   triangulation_failed  Create Triangulation asked for a boundary and two crossing breaklines, which fails,
//                 so that Triangulation Failed shows with the conflict marked in the view
//   terrain_tin_warning, terrain_tin_over_limit  Generate Terrain TIN over a large cloud with a budget whose
//                 memory estimate needs a warning, or passes the safe limit
//   chamfer_handle  the nested pit benches with the Chamfer tool on a corner of the outer bench, so that its
//                 radius handle and the rounded preview show
//   create_triangulation_benches  the nested pit benches in plan with Create Triangulation open, collecting
//                 what is clicked or boxed in the view
//   offset_height_panel  the nested pit benches with the Offset panel open on the outer bench, measured by
//                 height, so that its Measure and Height mode rows show
//   relimit_length_panel  the nested pit benches and an open ramp line, the Relimit Line panel open on the
//                 ramp in the relative length mode, its moving end marked
// Any other value (or none) starts the program as it is.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/commands/datasets/dataset_install.h"
#include "app/commands/design/geometry_tools.h"
#include "app/commands/dialogs/kriging_dialog_commands.h"
#include "app/commands/dispatch.h"
#include "app/commands/projects/file_operations.h"
#include "app/config_dir.h"
#include "app/log_forwarding.h"
#include "app/project_session.h"
#include "app/run_application.h"
#include "app/selection_refresh.h"
#include "logging/init_logging.h"
#include "model/block_model/kriging.h"
#include "model/design_database.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "model/point_cloud/loaded_point_cloud.h"

namespace {

// Three benches of a pit as closed rings, 10 m apart in height, with a label: something for the map to show.
vantric::model::ProjectDocument pit_design() {
    using namespace vantric::model;
    ProjectDocument project;
    project.path = "/projects/north_pit.omf";
    project.design.name = "North Pit";
    Layer layer;
    layer.id = LayerId{1};
    layer.name = "Pit design";
    layer.color = {0.9f, 0.55f, 0.1f, 1.0f};
    project.design.layers.push_back(layer);
    project.loaded_layers.insert(layer.id);
    for (int bench = 0; bench < 3; ++bench) {
        DesignPolyline ring;
        ring.id = ObjectId{std::uint64_t(bench + 1)};
        ring.layer = layer.id;
        ring.closed = true;
        const double r = 120.0 - 35.0 * bench, z = 300.0 - 10.0 * bench;
        for (int i = 0; i < 48; ++i) {
            const double a = i * 6.283185307179586 / 48;
            ring.verts.push_back({{5000 + 1.6 * r * std::cos(a), 8000 + r * std::sin(a), z}, 0.0});
        }
        upsert_design_object(project.design, std::move(ring));
    }
    DesignText label;
    label.id = ObjectId{10};
    label.layer = layer.id;
    label.pos = {4900, 8140, 300};
    label.content = "North Pit";
    label.height = 14;
    upsert_design_object(project.design, std::move(label));
    return project;
}

}  // namespace

namespace {

// One open project with a pit crest (a square with a notch, so one corner is reflex) and a string beside it.
void prepare_benches(vantric::app::App& app) {
    namespace model = vantric::model;
    app.view.start_screen_dismissed = true;
    model::ProjectDocument document;
    model::Layer layer;
    layer.id = model::LayerId{1};
    layer.name = "Pit design";
    document.design.name = "Benches";
    document.design.layers.push_back(layer);
    document.loaded_layers.insert(layer.id);
    model::raise_next_layer_id_past(document.design, layer.id);
    auto add = [&](std::vector<model::Vec3> points, bool closed, std::array<float, 4> rgba) {
        model::DesignPolyline line;
        line.id = *model::allocate_object_id(document.design);
        line.layer = layer.id;
        for (const auto& p : points) line.verts.push_back({p, 0.0});
        line.closed = closed;
        line.color = model::ObjectColor::fixed(rgba);
        line.line_weight = 2.0f;
        const auto id = line.id;
        model::upsert_design_object(document.design, std::move(line));
        return id;
    };
    const auto crest = add({{0, 0, 200}, {300, 0, 200}, {300, 220, 200}, {180, 220, 200}, {180, 140, 200}, {0, 140, 200}},
                           true, {1.0f, 0.8f, 0.2f, 1.0f});
    add({{-80, -40, 200}, {-40, 60, 205}, {-60, 180, 210}, {20, 260, 215}}, false, {0.3f, 0.9f, 1.0f, 1.0f});
    app.session.projects.push_back(std::move(document));
    app.session.active_project = 0;
    app.session.active_layer = layer.id;
    app.items.selection.insert(model::item_key(crest));
    app.tools.active_tool = vantric::app::ToolKind::BatterBerm;
    auto& bench = app.tools.edit.batter_berm;
    bench.berm_width = 8.0;
    bench.batter_angle = 60.0;
    bench.bench_height = 12.0;
    bench.bench_count = 3;
}

}  // namespace

namespace {

// Vertical holes on a 50 m grid over 250 x 100 m, 50 m deep, with a smooth gold grade in 5 m intervals.
std::vector<vantric::model::drill_hole::DrillHole> assay_holes() {
    namespace dh = vantric::model::drill_hole;
    std::vector<dh::DrillHole> holes;
    for (int hx = 0; hx <= 5; ++hx) {
        for (int hy = 0; hy <= 2; ++hy) {
            dh::DrillHole hole;
            const double x = hx * 50.0, y = hy * 50.0;
            hole.dhid = "H" + std::to_string(hx) + "-" + std::to_string(hy);
            hole.collar = {x, y, 50};
            hole.trace = {{0.0, {x, y, 50}}, {50.0, {x, y, 0}}};
            for (double from = 0.0; from < 50.0; from += 5.0) {
                dh::DrillInterval interval;
                interval.from = from;
                interval.to = from + 5.0;
                interval.values["Au"] = 2.0 + std::sin(x / 60.0) + std::cos(y / 40.0) + (50.0 - from) / 50.0;
                hole.intervals.push_back(std::move(interval));
            }
            holes.push_back(std::move(hole));
        }
    }
    return holes;
}

void open_project_with_holes(vantric::app::App& app) {
    namespace dh = vantric::model::drill_hole;
    app.view.start_screen_dismissed = true;
    vantric::app::install_opened_project(app, vantric::model::ProjectDocument{});
    dh::DrillHoleCollection collection;
    collection.name = "Assays";
    collection.dataset = std::make_shared<const dh::DrillHoleDataset>(dh::build_drill_hole_dataset(assay_holes()));
    (void)vantric::app::commands::datasets::install_loaded_drill_holes(app, std::move(collection));
}

// The datasets count as saved with the project, so that the program closes without asking.
void mark_datasets_saved(vantric::app::App& app) {
    for (auto& c : app.datasets.drill_holes) c.header.saved_revision = c.header.revision;
    for (auto& m : app.datasets.block_models) m.header.saved_revision = m.header.revision;
    app.datasets.saved_baselines = vantric::app::snapshot_dataset_revisions(app);
    if (auto* project = vantric::app::active_document(app))
        project->saved_content_hash = vantric::model::hash_project_content(*project);
}

void show_kriged_model(vantric::app::App& app) {
    namespace bm = vantric::model::block_model;
    open_project_with_holes(app);
    bm::KrigingRequest request;
    request.variables = {"Au"};
    request.output_name = "Grade model";
    request.samples = bm::interval_sample_source(app.datasets.drill_holes.front().dataset);
    request.grid_min = {-6.25, -6.25, -6.25};
    request.grid_max = {256.25, 106.25, 56.25};
    request.block_size = {10, 10, 10};
    request.range = 90, request.sill = 0.5, request.nugget = 0.01;
    request.min_samples = 3, request.max_samples = 16;
    std::atomic<bool> cancel{false};
    auto load = bm::run_ordinary_kriging(request, cancel);
    if (!load) return;
    if (!vantric::app::commands::datasets::install_loaded_block_model(app, std::move(load->model))) return;
    app.properties.section = 4;
    app.properties.block_model = app.datasets.block_models.back().id;
    mark_datasets_saved(app);
}

// Nested pit benches drawn, and the slice-line tool holding its first point.
void prepare_slice(vantric::app::App& app) {
    app.view.start_screen_dismissed = true;
    vantric::model::ProjectDocument pit;
    pit.design.name = "Bench Pit";
    vantric::model::Layer benches;
    benches.id = vantric::model::LayerId{1};
    benches.name = "Benches";
    benches.color = {0.95f, 0.75f, 0.2f, 1.0f};
    pit.design.layers.push_back(benches);
    // Rings 20 m apart in plan and 10 m apart in height, the deepest the smallest.
    for (int bench = 0; bench < 6; ++bench) {
        vantric::model::DesignObject::Polyline ring;
        ring.id = vantric::model::ObjectId{std::uint64_t(bench + 1)};
        ring.layer = benches.id;
        ring.closed = true;
        const double r = 40.0 + 20.0 * bench, z = -60.0 + 10.0 * bench;
        for (int k = 0; k < 48; ++k) {
            const double a = 6.283185307179586 * k / 48;
            ring.verts.push_back({{r * 1.4 * std::cos(a), r * std::sin(a), z}, 0.0});
        }
        vantric::model::upsert_design_object(pit.design, ring);
    }
    vantric::model::raise_next_layer_id_past(pit.design, benches.id);
    vantric::app::install_opened_project(app, std::move(pit));
    for (const auto& layer : app.session.projects[0].design.layers) app.session.projects[0].loaded_layers.insert(layer.id);
    vantric::app::refresh_selection_state(app);
    app.tools.active_tool = vantric::app::ToolKind::SliceLine;
    app.tools.tool_picks.slice_line_start = vantric::model::Vec3{-250.0, 0.0, 0.0};
    mark_datasets_saved(app);
}

void prepare_drawing(vantric::app::App& app) {
    app.view.start_screen_dismissed = true;
    vantric::app::install_opened_project(app, pit_design());
    // Opening a project leaves its layers unloaded: the pit's layer is loaded, as a user would, so the map has
    // something to show, and the project counts as saved, so the program closes without asking.
    for (const auto& layer : app.session.projects[0].design.layers) app.session.projects[0].loaded_layers.insert(layer.id);
    vantric::app::refresh_selection_state(app);
    mark_datasets_saved(app);
    vantric::model::plot::DrawingDialogState dialog;
    dialog.project = "North Pit";
    dialog.date = "2026-12-17";
    dialog.drawn_by = "Survey";
    dialog.scale_denominator = 2500;
    app.dialogs.drawing_dialog = dialog;
}

void prepare_kriging(vantric::app::App& app) {
    open_project_with_holes(app);
    vantric::app::commands::dialogs::open_create_block_model_dialog(app, std::nullopt);
    mark_datasets_saved(app);
}

void prepare_csv_block_model(vantric::app::App& app) {
    const char* project = std::getenv("VANTRIC_STATE_PROJECT");
    const char* csv = std::getenv("VANTRIC_STATE_CSV");
    if (!project || !csv) return;
    (void)vantric::app::commands::projects::execute_file_operation(
        app, vantric::app::file_operations::NewProjectAt{project});
    using namespace vantric::app::commands;
    drain_commands(app, {Command(CommandKind::ImportCsvBlockModel,
                                 payload::BlockModelCsv{vantric::model::block_model::CsvBlockModelSource{
                                     csv, {4, 5, 6, 7, 8, 9, 0}}})});
}

// A boundary ring with two breaklines inside that cross in plan at different heights, all selected, and
// Create Triangulation asked for them as its dialog asks: the job fails and Triangulation Failed shows.
void prepare_failed_triangulation(vantric::app::App& app) {
    namespace model = vantric::model;
    app.view.start_screen_dismissed = true;
    model::ProjectDocument document;
    model::Layer layer;
    layer.id = model::LayerId{1};
    layer.name = "Breaklines";
    layer.color = {0.3f, 0.85f, 1.0f, 1.0f};
    document.design.name = "Pad";
    document.design.layers.push_back(layer);
    model::raise_next_layer_id_past(document.design, layer.id);
    std::vector<model::ObjectId> ids;
    const auto add = [&](std::vector<model::Vec3> points, bool closed) {
        model::DesignPolyline line;
        line.id = *model::allocate_object_id(document.design);
        line.layer = layer.id;
        for (const auto& p : points) line.verts.push_back({p, 0.0});
        line.closed = closed;
        ids.push_back(line.id);
        model::upsert_design_object(document.design, std::move(line));
    };
    add({{0, 0, 100}, {200, 0, 100}, {200, 120, 100}, {0, 120, 100}}, true);
    add({{20, 20, 104}, {180, 100, 104}}, false);
    add({{20, 100, 110}, {180, 20, 110}}, false);
    vantric::app::install_opened_project(app, std::move(document));
    for (const auto& l : app.session.projects[0].design.layers) app.session.projects[0].loaded_layers.insert(l.id);
    // The installed project numbers its objects afresh: the request names them as they are now.
    ids.clear();
    for (const auto& object : app.session.projects[0].design.objects) ids.push_back(object.id());
    for (const auto id : ids) app.items.selection.insert(model::item_key(id));
    vantric::app::refresh_selection_state(app);
    mark_datasets_saved(app);
    using namespace vantric::app::commands;
    drain_commands(app, {Command(CommandKind::CreateTriangulation, payload::TriangulationRequest{"Pad", ids, 0, false})});
}

// Generate Terrain TIN over a loaded cloud of `points` points (all at the origin: only their count matters
// here), asking for every point as a vertex with the most candidate detail, so that the dialog shows its
// memory estimate.
void prepare_terrain_tin_estimate(vantric::app::App& app, std::size_t points) {
    namespace pc = vantric::model::point_cloud;
    app.view.start_screen_dismissed = true;
    vantric::app::install_opened_project(app, vantric::model::ProjectDocument{});
    pc::PointCloudContent content;
    content.points = std::make_shared<const std::vector<pc::PointXyz>>(points);
    content.chunks = std::make_shared<const pc::PointCloudChunks>();
    auto cloud = pc::make_loaded_point_cloud("Survey scan", vantric::model::DatasetHeader{}, std::move(content));
    if (!vantric::app::commands::datasets::install_loaded_point_cloud(app, std::move(cloud))) return;
    using namespace vantric::app::commands;
    drain_commands(app, {Command(CommandKind::OpenTerrainTinDialog)});
    auto& d = app.dialogs.terrain_tin;
    d.budget_by_percentage = false;
    d.vertex_count = static_cast<std::uint32_t>(points);
    d.candidate_detail = 8;
    for (auto& c : app.datasets.point_clouds) c.header.saved_revision = c.header.revision;
    mark_datasets_saved(app);
}

// Each state by its name; a new state is one more row.
void prepare_polyline_tool(vantric::app::App& app) {
    app.view.start_screen_dismissed = true;
    vantric::model::ProjectDocument document;
    vantric::model::Layer layer;
    layer.id = vantric::model::LayerId{1};
    layer.name = "Design";
    document.design.layers.push_back(layer);
    vantric::app::install_opened_project(app, std::move(document));
    if (auto* project = vantric::app::active_document(app)) {
        const vantric::model::LayerId id = project->design.layers.front().id;
        project->loaded_layers.insert(id);
        app.session.active_layer = id;
    }
    app.tools.active_tool = vantric::app::ToolKind::Polyline;
}

void prepare_hidden_layer_polyline(vantric::app::App& app) {
    prepare_polyline_tool(app);
    if (auto* project = vantric::app::active_document(app)) project->design.layers.front().visible = false;
}

void prepare_design_tools(vantric::app::App& app) {
    prepare_polyline_tool(app);
    app.tools.edit.offset.measure = vantric::app::OffsetMeasure::Horizontal;
    app.tools.edit.offset.value = 0.1;
    auto& bench = app.tools.edit.batter_berm;
    bench.berm_width = 0.1;
    bench.batter_angle = 60.0;
    bench.bench_height = 0.1;
}

void prepare_offset_height_panel(vantric::app::App& app) {
    prepare_slice(app);
    app.tools.tool_picks.slice_line_start.reset();
    app.tools.active_tool = vantric::app::ToolKind::Offset;
    auto& offset = app.tools.edit.offset;
    offset.sources = {app.session.projects[0].design.objects.back().id()};
    offset.primary_source = offset.sources.front();
    offset.sources_chosen = true;
    offset.panel_open = true;
    offset.measure = vantric::app::OffsetMeasure::HeightRelative;
    offset.value = 10.0;
}

void prepare_relimit_length_panel(vantric::app::App& app) {
    prepare_slice(app);
    app.tools.tool_picks.slice_line_start.reset();
    auto& design = app.session.projects[0].design;
    vantric::model::DesignObject::Polyline ramp;
    ramp.id = *vantric::model::allocate_object_id(design);
    ramp.layer = design.layers.front().id;
    ramp.verts = {{{-200.0, -120.0, 0.0}, 0.0}, {{-60.0, -20.0, -20.0}, 0.0}};
    vantric::model::upsert_design_object(design, ramp);
    vantric::app::refresh_selection_state(app);
    app.tools.active_tool = vantric::app::ToolKind::Relimit;
    auto& relimit = app.tools.edit.relimit;
    relimit.source = ramp.id;
    relimit.active = true;
    relimit.panel_open = true;
    relimit.mode = vantric::model::RelimitMode::RelativeLength;
    relimit.length = 15.0;
    mark_datasets_saved(app);
}

void prepare_chamfer_handle(vantric::app::App& app) {
    prepare_slice(app);
    app.tools.tool_picks.slice_line_start.reset();
    app.tools.active_tool = vantric::app::ToolKind::Chamfer;
    const auto& objects = app.session.projects[0].design.objects;
    vantric::app::commands::design::chamfer_pick_corner(app, objects.back().id(), 0);
    app.tools.edit.chamfer.radius = 12.0;
}

void prepare_create_triangulation_benches(vantric::app::App& app) {
    prepare_slice(app);
    app.tools.tool_picks.slice_line_start.reset();
    app.tools.active_tool = vantric::app::ToolKind::None;
    using namespace vantric::app::commands;
    drain_commands(app, {Command(CommandKind::OpenCreateTriangulationDialog, payload::None{})});
}

struct InterfaceState {
    std::string_view name;
    void (*set_up)(vantric::app::App&);
};

constexpr InterfaceState interface_states[] = {
    {"settings", [](vantric::app::App& app) { app.view.start_screen_dismissed = true; }},
    {"confirmation",
     [](vantric::app::App& app) {
         app.view.start_screen_dismissed = true;
         app.dialogs.exit_confirmation_open = true;
     }},
    {"about",
     [](vantric::app::App& app) {
         app.view.start_screen_dismissed = true;
         app.dialogs.about_dialog_open = true;
     }},
    {"create_triangulation",
     [](vantric::app::App& app) {
         app.view.start_screen_dismissed = true;
         app.dialogs.create_triangulation.open = true;
         app.dialogs.create_triangulation.output_name = "Surface";
     }},
    {"slice", prepare_slice},
    {"drawing", prepare_drawing},
    {"benches", prepare_benches},
    {"kriging", prepare_kriging},
    {"block_model", show_kriged_model},
    {"csv_block_model", prepare_csv_block_model},
    {"polyline_tool", prepare_polyline_tool},
    {"hidden_layer_polyline", prepare_hidden_layer_polyline},
    {"triangulation_failed", prepare_failed_triangulation},
    // 2,600,000 vertices at detail 8 need about 6.7 GB: a warning; 18,700,000 about 48.2 GB: past the limit.
    {"terrain_tin_warning", [](vantric::app::App& app) { prepare_terrain_tin_estimate(app, 2'600'000); }},
    {"terrain_tin_over_limit", [](vantric::app::App& app) { prepare_terrain_tin_estimate(app, 18'700'000); }},
    {"chamfer_handle", prepare_chamfer_handle},
    {"create_triangulation_benches", prepare_create_triangulation_benches},
    {"design_tools", prepare_design_tools},
    {"offset_height_panel", prepare_offset_height_panel},
    {"relimit_length_panel", prepare_relimit_length_panel},
};

}  // namespace

int main() {
    using vantric::app::App;
    std::optional<vantric::logging::LogWriterGuard> guard =
        vantric::logging::init_logging(vantric::app::config_dir(vantric::app::logs_entry));
    vantric::app::install_log_forwarding();
    const char* chosen = std::getenv("VANTRIC_INTERFACE_STATE");
    const std::string_view state = chosen ? chosen : "";
    const vantric::Status result = vantric::app::run_application([state](App& app) {
        for (const auto& entry : interface_states)
            if (entry.name == state) entry.set_up(app);
    });
    guard.reset();
    if (!result) {
        const std::string text = "Error: " + result.error().detailed() + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 1;
    }
    return 0;
}
