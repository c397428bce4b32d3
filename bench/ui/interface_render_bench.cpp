// The interface's CPU cost per frame on a busy screen at 1920 × 1080: a menu bar, a side bar with a tree of
// 120 rows, a status bar, a console of 60 lines and three dialogs with labels, buttons, text fields, sliders,
// check boxes and combo boxes (about 16,000 vertices in 7 draw lists; rows outside their panel are
// clipped away by the toolkit).
//   toolkit: one toolkit frame, from its input to the finished draw lists;
//   upload:  the interface renderer's upload of those lists (vertices mapped to device coordinates, the
//            buffers written through the queue);
//   encode:  the interface pass recorded into a command encoder and finished;
//   frame:   upload, encode and submit together, as the frame does.
// Times are CPU wall clock; the device (lavapipe on machines without a GPU) is waited for outside the timing.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <chrono>
#include <memory>
#include <string>

#include "rendering/graphics/interface_renderer.h"
#include "rendering/graphics/renderer.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/region.h"
#include "ui/toolkit/theme.h"

namespace {

using namespace vantric;
namespace tk = vantric::ui::toolkit;
namespace graphics = vantric::rendering::graphics;

// The benchmarks below share one Bench, whose toolkit context lays out busy_screen and whose
// renderer, when a device could be made, turns the finished draw lists into uploads and passes.
// Data runs one way: build() leaves a frame, draw() wraps it for the renderer, upload_interface
// comes next and encode_interface_pass after it. This one size serves the renderer startup, the
// toolkit input, the draw data and the render target, so the four stay in step.
constexpr std::uint32_t width = 1920, height = 1080;

// Every widget is declared anew on each call, as an immediate-mode toolkit needs, so the work per
// frame stays the same from call to call.
void busy_screen(tk::Region& root) {
    root.edge_panel({.id = tk::make_id("menu"), .edge = tk::Edge::Top, .exact_size = 22.0f}, [](tk::Region&) {
        for (const char* m : {"File", "Edit", "View", "Design", "Triangulation", "Block Model", "Drill Holes", "Help"}) {
            ImGui::SameLine();
            ImGui::Button(m);
        }
    });
    root.edge_panel({.id = tk::make_id("status"), .edge = tk::Edge::Bottom, .exact_size = 22.0f}, [](tk::Region&) {
        ImGui::TextUnformatted("X 514,523.21  Y 7,014,880.02  Z 1,204.55   |   60 fps   |   Ready");
    });
    tk::PanelSpec side{.id = tk::make_id("side"), .edge = tk::Edge::Left, .default_size = 280.0f, .min_size = 220.0f,
                       .resizable = true};
    side.frame.fill = root.style().visuals.panel_fill;
    side.frame.inner_margin = tk::Margin::same(6.0f);
    root.edge_panel(side, [](tk::Region&) {
        // Every twelfth row is a heading: i = 0, 12, ... 108 give ten groups, and the other 110
        // rows are layers with a check box.
        for (int i = 0; i < 120; ++i) {
            // The check boxes all carry the label "##v", so the pushed row number is what keeps
            // their ids apart.
            ImGui::PushID(i);
            if (i % 12 == 0) {
                ImGui::Separator();
                ImGui::Text("Layer group %d", i / 12);
            } else {
                // Recomputed on each frame and not stored, so the pattern is fixed: row 3 is
                // unchecked, rows 4 and 5 are checked.
                bool visible = i % 3 != 0;
                ImGui::Checkbox("##v", &visible);
                ImGui::SameLine();
                ImGui::Selectable(("Contour layer " + std::to_string(i)).c_str(), i == 5);
            }
            ImGui::PopID();
        }
    });
    tk::PanelSpec console{.id = tk::make_id("console"), .edge = tk::Edge::Bottom, .exact_size = 220.0f};
    console.frame.fill = root.style().visuals.extreme_bg_color;
    root.edge_panel(console, [](tk::Region&) {
        for (int i = 0; i < 60; ++i)
            ImGui::Text("12:%02d:%02d  System  Imported %d polylines from contours_%d.dxf into layer Contours", i / 60, i % 60, 1000 + i, i);
    });
    for (int d = 0; d < 3; ++d) {
        // The index goes into the id to keep the three areas distinct, and into the position: they
        // stand at x = 500, 920 and 1340.
        tk::AreaSpec spec{.id = tk::make_id("dialog", std::to_string(d)), .fixed_pos = tk::Vec2{500.0f + d * 420.0f, 120.0f}};
        spec.frame.fill = root.style().visuals.window_fill;
        spec.frame.inner_margin = tk::Margin::same(8.0f);
        spec.frame.stroke = {1.0f, tk::Color32::gray(90)};
        root.area(spec, [d](tk::Region& r) {
            tk::themed_frame_style(r, tk::Color32::gray(40));
            // ImGui edits values in place through the pointers it is given, so they must outlive
            // the frame. Being statics of one lambda, they are also shared by all three dialogs.
            static char name[64] = "Surface";
            static float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            static bool flags[8] = {};
            static int choice = 0;
            ImGui::Text("Create Triangulation %d", d);
            for (int i = 0; i < 8; ++i) {
                // The slider and check box labels repeat in all eight rows; the pushed index makes
                // their ids unique within the dialog.
                ImGui::PushID(i);
                ImGui::TextUnformatted("Maximum edge length");
                ImGui::SameLine(180);
                ImGui::SetNextItemWidth(160);
                ImGui::SliderFloat("##s", &values[i], 0.0f, 100.0f);
                ImGui::Checkbox("Weld coincident points", &flags[i]);
                ImGui::PopID();
            }
            ImGui::InputText("Name", name, sizeof(name));
            // The items are separated by nulls and the list ends at an empty item, which the last
            // written null and the literal's own terminator form together.
            ImGui::Combo("Surface type", &choice, "Topography\0Pit shell\0Stockpile\0");
            ImGui::Button("Triangulate");
            ImGui::SameLine();
            ImGui::Button("Cancel");
        });
    }
}

// The renderer stays null when no device could be made, and whoever uses it must test for that
// first. The toolkit members work without it.
struct Bench {
    std::unique_ptr<graphics::SceneRenderer> renderer;
    tk::Context context;
    tk::InputQueue queue;
    double time = 0.0;
    // Null until the first build(), then the result of the latest one; it points at what end_frame
    // returned and is no copy.
    const tk::FrameResult* frame = nullptr;

    Bench() {
        graphics::RendererStartup startup;
        startup.window = {nullptr, width, height};
        startup.init_ui_renderer = [](const std::shared_ptr<platform::window::Window>&, const platform::gpu::Device& device,
                                      platform::gpu::TextureFormat format) {
            return graphics::create_interface_renderer(device, format);
        };
        auto made = graphics::init_renderer(startup);
        // Returning here leaves the renderer null, which makes the three device benchmarks skip.
        // The toolkit benchmark goes on, since build() needs no device.
        if (!made) return;
        renderer = std::make_unique<graphics::SceneRenderer>(std::move(*made));
        tk::refresh_theme(context, true);
        for (int i = 0; i < 3; ++i) {  // auto-sized windows settle; the first frame brings the font atlas
            build();
            // Applied after each build, because the next one replaces the frame that lists these
            // changes.
            for (const auto& change : frame->texture_changes)
                (void)graphics::set_interface_texture(*renderer->ui, renderer->device, renderer->queue, change.id,
                                                      change.image->width, change.image->height, change.image->rgba);
        }
    }

    void build() {
        context.begin_frame(queue.take({static_cast<float>(width), static_cast<float>(height)}, time));
        // A made-up clock of 60 frames a second: the toolkit sees equal steps however long a frame
        // really takes.
        time += 1.0 / 60.0;
        busy_screen(context.root());
        frame = &context.end_frame();
    }

    // Needs a build() before it, as it reads the frame without a null test.
    graphics::InterfaceDrawData draw() const {
        return {frame->draw_lists, frame->pixels_per_point, width, height};
    }

    platform::gpu::TextureView target() {
        // Takes the renderer's own interface format, since a render pipeline can only draw to an
        // attachment of the format it was made for.
        auto texture = renderer->device.create_texture({"Bench Target", width, height, 1, 1, renderer->interface_format,
                                                        platform::gpu::TextureUsage::RenderAttachment});
        return *texture->create_view();
    }
};

Bench& bench() {
    // Made on the first call and kept, so the device and the settling frames are paid for once,
    // outside the timed loops, even though the library may call a benchmark function several
    // times.
    static Bench b;
    return b;
}

void BM_InterfaceToolkitFrame(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) b.build();
    // Counted after the loop from the last frame alone, so the figures are per frame and not sums
    // over the iterations.
    std::size_t vertices = 0;
    for (const ImDrawList* list : b.frame->draw_lists) vertices += static_cast<std::size_t>(list->VtxBuffer.Size);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["lists"] = static_cast<double>(b.frame->draw_lists.size());
}

void BM_InterfaceUpload(benchmark::State& state) {
    Bench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // One frame is built ahead and the same lists are uploaded in every iteration, which keeps the
    // toolkit's cost out of the figure.
    b.build();
    int n = 0;
    for (auto _ : state) {
        auto uploads = graphics::upload_interface(*b.renderer->ui, b.renderer->device, b.renderer->queue, b.draw());
        benchmark::DoNotOptimize(uploads);
        // Nothing else in this loop submits, so queued writes would pile up. An empty submit
        // flushes them after uploads 16, 32 and so on, and the wait lets the device catch up;
        // doing it only every sixteenth time keeps the pauses few.
        if (++n % 16 == 0) {
            state.PauseTiming();
            (void)b.renderer->queue.submit(std::span<const platform::gpu::CommandBuffer>{});
            (void)b.renderer->queue.wait_idle();
            state.ResumeTiming();
        }
    }
    state.counters["vertices"] = b.renderer->ui->last_frame.vertices;
}

void BM_InterfaceEncode(benchmark::State& state) {
    Bench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    // The passes draw from buffers that an upload fills, so one build and one upload must come
    // before the loop.
    b.build();
    (void)graphics::upload_interface(*b.renderer->ui, b.renderer->device, b.renderer->queue, b.draw());
    const auto view = b.target();
    for (auto _ : state) {
        auto encoder = b.renderer->device.create_command_encoder("Bench Encoder");
        graphics::encode_interface_pass(*b.renderer->ui, encoder, view, b.draw());
        // The finished commands are dropped without a submit: only recording is timed, and there
        // is no device work to wait for.
        auto commands = encoder.finish();
        benchmark::DoNotOptimize(commands);
    }
    state.counters["draw_calls"] = b.renderer->ui->last_frame.draw_calls;
}

void BM_InterfaceUploadEncodeSubmit(benchmark::State& state) {
    Bench& b = bench();
    if (!b.renderer) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    b.build();
    const auto view = b.target();
    for (auto _ : state) {
        (void)graphics::upload_interface(*b.renderer->ui, b.renderer->device, b.renderer->queue, b.draw());
        auto encoder = b.renderer->device.create_command_encoder("Bench Encoder");
        graphics::encode_interface_pass(*b.renderer->ui, encoder, view, b.draw());
        auto commands = encoder.finish();
        (void)b.renderer->queue.submit(*commands);
        // The submit is timed but the device's work is not. Waiting in every iteration means that
        // the next upload starts with an idle queue.
        state.PauseTiming();
        (void)b.renderer->queue.wait_idle();
        state.ResumeTiming();
    }
}

// No iteration count is fixed here, so the library picks one for each benchmark, going by CPU time
// as UseRealTime is not asked for.
BENCHMARK(BM_InterfaceToolkitFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceUpload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceUploadEncodeSubmit)->Unit(benchmark::kMicrosecond);

}  // namespace
