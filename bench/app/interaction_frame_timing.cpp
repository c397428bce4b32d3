// The interface thread's frames on a big scene: a 10,000,000-face terrain, a 50,000,000-point cloud and a
// design of 2,000,000 vertices (100,000 contour pieces of 20 vertices and 10,000 texts), drawn by the headless
// renderer at 1920 × 1080 from above the middle of the scene, an eighth of it across the view's height. Prints the worst frame of one case, in seconds,
// on its last line (and every frame's time in milliseconds to standard error with -v):
//
//     vantric_interaction_frame_timing arrival|hover|snap|click [-v]
//
//   arrival: the design is drawn; then the terrain and the cloud arrive, and the frames run until they have
//            landed and the view is still (every chunk uploaded, the cloud refined to what the view wants);
//   hover:   the pointer moves from contour to contour, one a frame: each frame draws the new hover;
//   snap:    the snapping poll of a point-placing tool in point mode at every frame, the cursor moving across
//            the scene: the design and the terrain are snapped to, the cloud is searched (on a worker, its
//            answer taken in when it arrives), then the frame is drawn;
//   click:   a click of the selection at a new place every frame: the scene pick of the design, the terrain and
//            the cloud under the cursor (with the occlusion test of what it hits), then the frame is drawn.
// A frame's time is the wall time the interface thread spends in it (the poll and `render_frame`: building,
// encoding and submitting); the device's own drawing is waited for between frames and not counted, since
// without a GPU the software driver draws on the CPU.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "../rendering/contour_design.h"
#include "app/cursor_picking.h"
#include "app/cursor_snapping.h"
#include "app/app_state.h"
#include "app/jobs/job_runner.h"
#include "app/spatial_tree.h"
#include "model/point_cloud/loaded_point_cloud.h"
#include "model/point_cloud/point_cloud_model.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/frame.h"
#include "rendering/graphics/renderer.h"
#include "rendering/scene/scene_text.h"
#include "rendering/graphics/viewport_projection.h"

namespace {

using namespace vantric;
namespace graphics = rendering::graphics;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr double kX0 = 512000, kY0 = 7012000, kSide = 5000;  // the design's square
// The height of the view: an eighth of the square, so that the software driver draws a frame in reasonable time
// (the interface thread's work does not depend on it beyond the chunks in view).
constexpr double kView = kSide / 8;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// 2237 × 2237 cells of two faces over the design's square, heights of 1150 to 1190 m.
std::vector<model::triangulation::LoadedTriangulation> terrain() {
    namespace tri = model::triangulation;
    constexpr int n = 2237;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> height(1150, 1190);
    std::vector<model::Vec3> v;
    v.reserve(std::size_t(n + 1) * (n + 1));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) v.push_back({kX0 + kSide * i / n, kY0 + kSide * j / n, height(rng)});
    std::vector<tri::Face> f;
    f.reserve(std::size_t(2) * n * n);
    auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    tri::LoadedTriangulation t;
    t.id = model::TriangulationId{1};
    t.name = "terrain";
    t.header.loaded = true;
    t.color = {0.55f, 0.5f, 0.45f, 1.0f};
    t.mesh = std::make_shared<const tri::TriangulationMesh>(*tri::build_triangulation_mesh(std::move(v), std::move(f)));
    t.index = std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*t.mesh));
    t.vertex_order = std::make_shared<const std::vector<std::uint32_t>>(tri::face_order_by_morton_key(*t.mesh));
    std::vector<tri::LoadedTriangulation> out;
    out.push_back(std::move(t));
    return out;
}

// 50,000,000 points over the same square, 1195 to 1225 m high, chunked as a load chunks them.
std::vector<model::point_cloud::LoadedPointCloud> cloud() {
    namespace pc = model::point_cloud;
    constexpr std::size_t kPoints = 50'000'000;
    std::shared_ptr<const pc::PointCloudChunks> chunks;
    pc::PointCloudBounds bounds;
    {
        std::vector<pc::PointXyz> points(kPoints);
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(0, kSide), z(1195, 1225);
        for (auto& p : points) p = {kX0 + u(rng), kY0 + u(rng), z(rng)};
        bounds = *pc::compute_point_cloud_bounds(points);
        chunks = std::make_shared<const pc::PointCloudChunks>(pc::build_point_cloud_chunks(points, std::nullopt, bounds));
    }
    pc::LoadedPointCloud c;
    c.id = model::PointCloudId{1};
    c.name = "survey";
    c.header.loaded = true;
    c.chunks = std::move(chunks);
    c.bounds = bounds;
    c.point_size = 0.5f;
    std::vector<pc::LoadedPointCloud> out;
    out.push_back(std::move(c));
    return out;
}

struct Scene {
    std::unique_ptr<graphics::SceneRenderer> renderer;
    graphics::FrameInputs inputs;
    std::vector<double> frames;  // seconds
    bool verbose = false;

    bool start() {
        graphics::RendererStartup startup;
        startup.window = {nullptr, kWidth, kHeight};
        startup.create_text_system = [] { return rendering::scene::create_text_system(1); };
        auto made = graphics::init_renderer(startup);
        if (!made) {
            std::fprintf(stderr, "no renderer: %s\n", made.error().chain().c_str());
            return false;
        }
        renderer = std::make_unique<graphics::SceneRenderer>(std::move(*made));
        // Background preparation on the job workers, as the program has it.
        renderer->submit_job = [](std::move_only_function<void()> job) {
            app::jobs::submit_to_job_workers(std::move(job));
            return true;
        };
        auto& c = renderer->camera;
        c.scene_origin = {kX0 + kSide / 2, kY0 + kSide / 2, 1200.0};
        c.perspective = false;
        c.target = {kX0 + kSide / 2, kY0 + kSide / 2, 1200.0};
        c.eye = {kX0 + kSide / 2, kY0 + kSide / 2, 3000.0};
        c.up = {0.0, 1.0, 0.0};
        c.view_distance = kView / 2;
        c.near = -5000.0;
        c.far = 5000.0;
        inputs.design = &bench::contour_design();
        inputs.design_revision = 1;
        inputs.settings.show_xy_grid = false;
        inputs.settings.show_points = true;  // as a new window shows them
        return true;
    }

    // One frame: `before` (the interface thread's event work) then the frame, timed together; the device's
    // drawing is waited for afterwards. Returns whether the renderer wants another frame.
    template <typename Before>
    bool frame(Before before, bool counted = true) {
        const auto t0 = Clock::now();
        before();
        auto drawn = graphics::render_frame(*renderer, inputs);
        const double t = seconds_since(t0);
        (void)renderer->queue.wait_idle();
        if (!drawn) {
            std::fprintf(stderr, "frame failed\n");
            std::exit(1);
        }
        if (counted) frames.push_back(t);
        // The frame's start on the monotonic clock, so that a profile can be cut to the frames.
        if (verbose)
            std::fprintf(stderr, "%s %zu: %.2f ms (from %.6f s)\n", counted ? "frame" : "uncounted frame",
                         frames.size(), t * 1e3, std::chrono::duration<double>(t0.time_since_epoch()).count());
        return drawn->redraw;
    }
    bool frame(bool counted = true) {
        return frame([] {}, counted);
    }

    // Frames until the renderer asks for none (at most `limit`).
    void settle(bool counted, int limit = 2000) {
        for (int k = 0; k < limit; ++k)
            if (!frame(counted)) return;
        std::fprintf(stderr, "the scene did not settle in %d frames\n", limit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "arrival" && mode != "hover" && mode != "snap" && mode != "click") {
        std::fprintf(stderr, "usage: %s arrival|hover|snap|click [-v]\n", argv[0]);
        return 2;
    }
    Scene s;
    s.verbose = argc > 2 && std::string_view(argv[2]) == "-v";
    const auto t0 = Clock::now();
    const auto& design = bench::contour_design();
    const auto surfaces = terrain();
    const auto clouds = cloud();
    std::fprintf(stderr, "scene made in %.1f s\n", seconds_since(t0));
    if (!s.start()) return 1;
    // The design first, as a project open draws it.
    s.settle(false);
    std::fprintf(stderr, "design drawn at %.1f s\n", seconds_since(t0));

    if (mode == "arrival") {
        s.inputs.triangulations = surfaces;
        s.inputs.point_clouds = clouds;
        s.settle(true);
    } else {
        s.inputs.triangulations = surfaces;
        s.inputs.point_clouds = clouds;
        s.settle(false);
        std::fprintf(stderr, "datasets landed at %.1f s\n", seconds_since(t0));
        if (mode == "hover") {
            // Contours spread over the design, one a frame.
            for (std::uint64_t k = 0; k < 30; ++k) {
                s.inputs.hovered_object = model::ObjectId{1 + (k * 7919) % bench::contour_polylines};
                s.frame();
            }
        } else if (mode == "click") {
            const app::ItemKeySet none;
            int hits = 0;
            for (int k = 0; k < 30; ++k) {
                s.frame([&] {
                    auto& camera = s.renderer->camera;
                    camera.cursor = {400.0f + 37.0f * static_cast<float>(k), 300.0f + 17.0f * static_cast<float>(k)};
                    const auto t0 = Clock::now();
                    auto pick = app::cursor_pick_of(*s.renderer, &design, surfaces, &none, &none, false);
                    if (!pick) return;
                    const auto t1 = Clock::now();
                    const auto hit = app::pick_scene_at_cursor(*s.renderer, *pick);
                    if (s.verbose)
                        std::fprintf(stderr, "click: gathering %.2f ms, pick %.2f ms\n",
                                     std::chrono::duration<double, std::milli>(t1 - t0).count(),
                                     std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
                    if (hit.kind >= 0) ++hits;
                    s.inputs.hovered_object = hit.kind == static_cast<std::int32_t>(model::EntityKind::DesignObject)
                                                  ? std::optional(model::ObjectId{hit.id})
                                                  : std::nullopt;
                });
            }
            std::fprintf(stderr, "%d of 30 clicks hit something\n", hits);
        } else {
            app::SpatialTree tree = app::build_object_tree(design.objects);
            app::PointCloudSnapSearch search;
            std::vector<std::thread> workers;
            const app::SearchSubmit submit = [&](std::move_only_function<void()> job) {
                workers.emplace_back(std::move(job));
            };
            const app::ItemKeySet none;
            for (int k = 0; k < 30; ++k) {
                s.frame([&] {
                    const auto& camera = s.renderer->camera;
                    app::SnapQuery query;
                    query.design = &design;
                    query.pick_tree = &tree;
                    query.triangulations = surfaces;
                    query.hidden = &none;
                    query.locked = &none;
                    query.view_projection = graphics::camera_matrices(camera);
                    query.viewport_width = static_cast<float>(camera.viewport.width);
                    query.viewport_height = static_cast<float>(camera.viewport.height);
                    query.cursor_x = 400.0f + 20.0f * static_cast<float>(k);
                    query.cursor_y = 300.0f + 8.0f * static_cast<float>(k);
                    (void)app::receive_point_cloud_snap(search);
                    auto snapped = app::snap_cursor(query, app::CursorMode::SnapToPoint);
                    // As the poll does: a snapped point hidden behind a drawn cloud point is dropped.
                    if (snapped && app::point_occluded_by_volume(*s.renderer, *snapped, query.hidden,
                                                                 query.view_projection, query.viewport_width,
                                                                 query.viewport_height))
                        snapped.reset();
                    if (const auto hit = app::point_cloud_snap_at_cursor(search, *s.renderer, query,
                                                                         app::kSnapRadiusPixels, submit);
                        hit && *hit)
                        snapped = model::Vec3{(*hit)->point.x, (*hit)->point.y, (*hit)->point.z};
                    if (snapped) s.inputs.tools.cursor_point = *snapped;
                });
            }
            for (auto& w : workers) w.join();
        }
    }
    (void)s.renderer->queue.wait_idle();
    s.renderer.reset();
    (void)app::jobs::job_runner().shutdown();
    if (s.frames.empty()) return 1;
    std::vector<double> sorted = s.frames;
    std::sort(sorted.begin(), sorted.end());
    std::fprintf(stderr, "%s: %zu frames, median %.2f ms, worst %.2f ms\n", std::string(mode).c_str(), sorted.size(),
                 sorted[sorted.size() / 2] * 1e3, sorted.back() * 1e3);
    std::printf("%.6f\n", sorted.back());
    return 0;
}
