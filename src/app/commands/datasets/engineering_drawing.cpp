/*
 * Takes an engineering drawing from the dialog's values to a job that writes the sheet. Fitting,
 * preview, export and save all lay the sheet out from the same dialog state, so they agree on
 * frame and scale. Exporting only queues the question for a path; saving runs later with that path
 * and therefore checks the dialog and layout again. The map is rendered before the job starts, so
 * the job works on finished pixels, and its outcome ends in apply_plot_result.
 */
#include "app/commands/datasets/engineering_drawing.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

#include "app/app_state.h"
#include "app/commands/projects/file_dialogs.h"
#include "app/commands/projects/file_operations.h"
#include "app/commands/small_commands.h"
#include "app/frame_input_builder.h"
#include "app/jobs/completions.h"
#include "app/view_navigation.h"
#include "common/numeric.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "rendering/graphics/plot_map.h"
#include "rendering/graphics/renderer.h"

namespace vantric::app::commands::datasets {
namespace {

namespace plot = model::plot;
namespace sheet = formats::drawing_sheet;
namespace graphics = rendering::graphics;

// The date in the machine's local time zone, as year, month and day; near midnight it can differ
// from the UTC date.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Text made only of whitespace counts as blank, so such a field gets its default like an empty
// one.
bool blank(std::string_view text) { return trim_unicode_whitespace(to_valid_utf8(text)).empty(); }

// A missing renderer looks the same as an empty scene, so callers have one case to handle.
std::optional<rendering::WorldBox> visible_extents(const App& app) {
    if (!app.view.renderer) return std::nullopt;
    return visible_scene_extents(app);
}

// The true elevation of a height in the exaggerated view.
double true_elevation(const graphics::SceneRenderer& r, double z) {
    // Undoes the stretching about the scene origin: with origin 100 and scale 2, a displayed
    // height of 140 gives 100 + 40 / 2 = 120. A scale of zero or a non-finite one cannot be
    // undone, and the height is returned as it is.
    const double origin = r.camera.scene_origin.z;
    const double scale = r.camera.vertical_scale;
    return std::isfinite(scale) && scale != 0 ? origin + (z - origin) / scale : z;
}

}  // namespace

void open_engineering_drawing_dialog(App& app) {
    plot::DrawingDialogState state = app.dialogs.drawing_dialog.value_or(plot::DrawingDialogState{});
    if (blank(state.date)) state.date = today();
    if (blank(state.project)) {
        const auto* project = active_document(app);
        // A project without a path has no stem to offer, and the field stays blank.
        if (project && project->path) state.project = to_valid_utf8(project->path->stem().native());
    }
    // Both must be exactly zero to count as not entered: easting 0 with northing 500 is kept.
    if (state.easting == 0.0 && state.northing == 0.0)
        if (const auto extents = visible_extents(app)) {
            const auto centre = extents->centre();
            state.easting = centre.x;
            state.northing = centre.y;
        }
    app.dialogs.drawing_dialog = std::move(state);
    app.view.redraw_requested = true;
}

Status fit_drawing_scale_to_visible_data(App& app) {
    if (!app.dialogs.drawing_dialog) return {};
    const auto extents = visible_extents(app);
    if (!extents) return fail("There is nothing visible to fit the drawing to");
    const plot::DrawingDialogState state = *app.dialogs.drawing_dialog;
    const plot::SheetLayout layout = VANTRIC_TRY(plot::compute_plot_sheet_layout(plot::plot_settings_from_dialog(state, {})));
    // Scale denominator for one axis: ground metres plus 5 %, in millimetres, divided by the
    // frame's millimetres on paper. 500 m across a 250 mm frame needs 500 × 1.05 × 1000 / 250 =
    // 2100.
    auto required = [&](double lo, double hi, double frame_px) {
        return (hi - lo) * 1.05 * 1000.0 / (frame_px / layout.pixels_per_mm);
    };
    const double rx = required(extents->min.x, extents->max.x, layout.map_width);
    const double ry = required(extents->min.y, extents->max.y, layout.map_height);
    // The larger denominator wins so that both axes fit, and 1 is the floor for a scene without
    // extent. A NaN on one axis leaves the decision to the other; if both are NaN, std::max passes
    // its first argument through and the next line falls back to 1.
    const double needed = std::max(std::isnan(ry) ? rx : std::fmax(rx, ry), 1.0);
    const double scale = std::isfinite(needed) ? plot::conventional_value_at_least(needed) : 1.0;
    app.dialogs.drawing_dialog->scale_denominator = scale;
    // The scale was worked out for the extents about their own middle. Another centre could push
    // data off the frame, so the framing is switched along with it.
    app.dialogs.drawing_dialog->framing = plot::DrawingFraming::AllVisibleData;
    logging::log_user_message(logging::MessageLevel::Info, plot_log_target, "Drawing scale fitted to visible data: 1:{}",
                              plot::format_number_with_thousands(scale, 0));
    app.view.redraw_requested = true;
    return {};
}

Status export_engineering_drawing(App& app) {
    if (!app.dialogs.drawing_dialog) return fail("The engineering drawing dialog is not open");
    const plot::DrawingDialogState state = *app.dialogs.drawing_dialog;
    // The layout itself is dropped; it is computed here so that a sheet that cannot be laid out is
    // refused before the user is asked for a path.
    VANTRIC_TRY(plot::compute_plot_sheet_layout(plot::plot_settings_from_dialog(state, {})));
    projects::queue_file_dialog(app, projects::engineering_drawing_png_dialog(default_drawing_file_name(state),
                                                                              projects::dialog_launcher(app)));
    return {};
}

std::vector<plot::LegendEntry> drawing_legend(const App& app) {
    std::vector<plot::LegendEntry> legend;
    for (const auto& t : app.datasets.triangulations) {
        // Three separate conditions: a surface can be loaded and marked visible and still be
        // hidden through the item list.
        if (!t.header.loaded || !t.visible || app.items.hidden_items.contains(model::item_key(t.id))) continue;
        legend.push_back({t.name, t.color});
    }
    if (const auto* project = active_document(app))
        for (const auto& layer : project->design.layers)
            if (layer.visible && project->loaded_layers.contains(layer.id)) legend.push_back({layer.name, layer.color});
    // Cutting at the end favours surfaces over layers: with 10 surfaces and 5 layers, only the
    // first 2 layers are listed.
    if (legend.size() > drawing_legend_limit) legend.resize(drawing_legend_limit);
    return legend;
}

std::optional<std::array<double, 3>> drawing_map_centre(const App& app, const plot::DrawingDialogState& state) {
    const auto extents = visible_extents(app);
    switch (state.framing) {
        case plot::DrawingFraming::AllVisibleData: {
            if (!extents) return std::nullopt;
            const auto c = extents->centre();
            return std::array<double, 3>{c.x, c.y, c.z};
        }
        case plot::DrawingFraming::CurrentViewCentre: {
            if (!app.view.renderer) return std::nullopt;
            // The view's centre; in plan the eye stands right above it.
            const auto& camera = app.view.renderer->camera;
            // The camera target lies in the exaggerated view, so its height is converted back; x
            // and y are not stretched.
            return std::array<double, 3>{camera.target.x, camera.target.y,
                                         true_elevation(*app.view.renderer, camera.target.z)};
        }
        case plot::DrawingFraming::EnteredCoordinates:
            return std::array<double, 3>{state.easting, state.northing, extents ? extents->centre().z : 0.0};
    }
    // Reached only by a framing value that none of the cases handles.
    return std::nullopt;
}

std::optional<graphics::PlotPreviewRequest> drawing_preview_request(const App& app) {
    if (!app.dialogs.drawing_dialog) return std::nullopt;
    const plot::DrawingDialogState& state = *app.dialogs.drawing_dialog;
    const auto layout = plot::compute_plot_sheet_layout(plot::plot_settings_from_dialog(state, {}));
    if (!layout) return std::nullopt;
    const auto centre = drawing_map_centre(app, state);
    if (!centre) return std::nullopt;
    // Preview pixels per sheet pixel. A 3600 × 2400 sheet gives 720 / 3600 = 0.2, so a 3000 × 2000
    // map frame is previewed at 600 × 400. The 1.0 keeps the divisor above zero.
    const double k = 720.0 / std::max({static_cast<double>(layout->width_px), static_cast<double>(layout->height_px), 1.0});
    // Rounds to whole pixels but not below 1, so that a very thin frame still gives a usable image
    // size.
    auto side = [](double v) { return std::max<std::uint32_t>(1, saturating_cast<std::uint32_t>(std::round(v))); };
    graphics::PlotPreviewRequest request;
    request.width = side(layout->map_width * k);
    request.height = side(layout->map_height * k);
    request.centre = *centre;
    // Uses the unscaled layout, so the preview shows the ground of the full sheet whatever its own
    // pixel size: 2000 px at 0.5 m each give a half height of 500 m. The small floor keeps the
    // view from collapsing to zero height.
    request.half_height = std::max(layout->map_height * layout->metres_per_pixel * 0.5, 1e-4);
    return request;
}

Status save_engineering_drawing(App& app, std::filesystem::path path) {
    path = projects::with_default_extension(std::move(path), "png");
    if (!app.dialogs.drawing_dialog) return fail("The engineering drawing dialog is not open");
    // A copy, because the dialog is reset further down while its values are still being worked
    // with here.
    const plot::DrawingDialogState state = *app.dialogs.drawing_dialog;
    plot::PlotSettings settings = plot::plot_settings_from_dialog(state, drawing_legend(app));
    const plot::SheetLayout layout = VANTRIC_TRY(plot::compute_plot_sheet_layout(settings));
    const auto centre = drawing_map_centre(app, state);
    if (!centre) {
        if (state.framing == plot::DrawingFraming::AllVisibleData) return fail("There is nothing visible to draw");
        return fail("The renderer is not initialised yet");
    }
    // Still needed after the centre test: entered coordinates give a centre even without a
    // renderer.
    if (!app.view.renderer) return fail("The renderer is not initialised yet");
    const std::uint32_t width = sheet::map_pixel_width(layout), height = sheet::map_pixel_height(layout);
    graphics::PlotMapRequest request;
    request.centre = *centre;
    // Starts from the whole pixel height that is rendered, so that one image pixel covers exactly
    // metres_per_pixel on the ground.
    request.half_height = height * layout.metres_per_pixel / 2.0;
    const graphics::FrameInputs inputs = frame_inputs_of(app);
    auto map = graphics::render_plot_map(*app.view.renderer, width, height, request, inputs);
    if (!map) return std::unexpected(std::move(map.error()).context("Could not render the drawing's map"));

    sheet::DrawingExportRequest job;
    job.settings = std::move(settings);
    job.map_pixels = std::move(*map);
    job.output_path = std::move(path);
    job.layout = layout;
    job.map_view = {(*centre)[0], (*centre)[1], layout.metres_per_pixel};
    // Closed only now that the steps that can refuse are behind; an earlier reset would lose the
    // user's entries on a failure.
    app.dialogs.drawing_dialog.reset();
    app.view.redraw_requested = true;
    // The export reads nothing that can be unloaded: it has no sources and is never withdrawn as stale.
    jobs::JobRequest<sheet::DrawingExportResult> export_job{
        std::string(drawing_job_label),
        {},
        [job = std::move(job)](const std::atomic<bool>& cancel, JobProgress& progress) mutable {
            return sheet::run_engineering_drawing_export(std::move(job), cancel, progress);
        },
        [](App& a, Result<sheet::DrawingExportResult> result) { apply_plot_result(a, std::move(result)); },
        jobs::PoolChoice::Jobs,
        true,  // it writes the sheet's file: the exit waits for it
    };
    // Success from here on means that the job was handed over, not that the file exists.
    jobs::start_job<sheet::DrawingExportResult>(app, std::move(export_job), app.view.window);
    return {};
}

void apply_plot_result(App&, Result<sheet::DrawingExportResult> result) {
    if (!result) {
        // Cancelling is recognised by this exact message text; with any other wording it would be
        // logged as a failed write.
        if (result.error().message() == "Cancelled") return;
        logging::log_user_message(logging::MessageLevel::Warning, plot_log_target,
                                  "Could not write the engineering drawing: {}", result.error().chain());
        return;
    }
    logging::log_user_message(logging::MessageLevel::Info, plot_log_target,
                              "Saved engineering drawing: {} ({} × {} px at {} dpi)", result->path_text,
                              result->width_px, result->height_px, result->dpi);
}

}  // namespace vantric::app::commands::datasets
