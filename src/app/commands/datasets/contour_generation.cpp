/*
 * Cuts contours from a triangulation on a worker and stores them as polylines in a design layer.
 * `start_contour_generation` validates the settings, narrows the Z range and captures a
 * `ContourJob` for the worker and a `ContourDelivery` for the completion. `apply_contours_result`
 * then finds project and layer again, since both may have changed during the job, and builds a
 * single edit record. Nothing is added to the design until all its checks have passed.
 */
#include "app/commands/datasets/contour_generation.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "app/app_state.h"
#include "app/commands/dataset_lookup.h"
#include "app/commands/datasets/geometry_job.h"
#include "app/selection_refresh.h"
#include "common/utf8_text.h"
#include "logging/activity.h"
#include "model/edit_history.h"
#include "model/edit_record.h"
#include "triangulation/contours.h"
#include "triangulation/job_context.h"

namespace vantric::app::commands::datasets {
namespace {

using triangulation::ContourPolyline;
using triangulation::contours_log_target;

// A layer still to be created, known by name only; its id is allocated when the result arrives.
struct NewLayer {
    std::string name;
};
// A layer chosen by id, so that a rename during the job does not lose it.
struct ExistingLayer {
    model::LayerId id;
};
using ContourOutputLayer = std::variant<NewLayer, ExistingLayer>;

// What the completion needs to find its target again. It holds names and ids instead of pointers,
// because projects and layers can come and go while the job runs.
struct ContourDelivery {
    std::string triangulation_name;
    ContourOutputLayer output;
    // The project's `document_number`, not its position in the list, which shifts when another
    // project is closed.
    std::uint32_t project_id = 0;
};

// The finite test also turns away infinity, which would pass `v > 0.0` alone.
bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

// True for an empty list and for a line without points, so neither counts as a failure.
bool all_points_finite(const std::vector<ContourPolyline>& polylines) {
    return std::all_of(polylines.begin(), polylines.end(), [](const ContourPolyline& line) {
        return std::all_of(line.points.begin(), line.points.end(), [](const model::Vec3& p) {
            return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        });
    });
}

// Returns nothing, so that callers can write `return discard(...)` and report and leave in one
// step.
void discard(std::string_view why) {
    logging::log_user_text(logging::MessageLevel::Warning, contours_log_target, std::string(why));
}

// Checks and id allocations all come before the edit is applied, so an early return adds neither a
// layer nor a polyline. An empty result is not refused: a new layer is then created without lines
// and the message reports 0.
void apply_contours_result(App& app, const ContourDelivery& delivery, Result<std::vector<ContourPolyline>> result) {
    if (!result) {
        logging::log_user_message(logging::MessageLevel::Warning, contours_log_target, "Contour generation failed: {}",
                                  result.error().chain());
        return;
    }
    // Nothing that is not a number is ever stored in a design.
    if (!all_points_finite(*result))
        return discard("Contour generation failed: a contour point is not a finite number");
    auto& projects = app.session.projects;
    const auto found = std::find_if(projects.begin(), projects.end(), [&](const model::ProjectDocument& p) {
        return p.document_number == delivery.project_id;
    });
    if (found == projects.end())
        return discard(fmt::format("Contours for '{}' were discarded: the project was closed", delivery.triangulation_name));
    model::ProjectDocument& project = *found;
    // Decided when the result arrives, not when the job started: the user may have switched
    // projects since. It governs both the history and the active layer below.
    const bool active = app.session.active_project &&
                        *app.session.active_project == static_cast<std::size_t>(found - projects.begin());
    model::DesignDatabase& design = project.design;

    model::LayerId layer_id;
    std::string layer_name;
    if (const auto* fresh = std::get_if<NewLayer>(&delivery.output)) {
        // The name was free when the job started, but a layer of that name may have been added
        // since; the lines are not put into that other layer.
        const bool taken = std::any_of(design.layers.begin(), design.layers.end(),
                                       [&](const model::Layer& l) { return l.name == fresh->name; });
        if (taken)
            return discard(fmt::format("Contours for '{}' were discarded: layer '{}' now exists",
                                       delivery.triangulation_name, fresh->name));
        auto id = model::allocate_layer_id(design);
        if (!id) return discard(fmt::format("Contour generation failed: {}", id.error().chain()));
        layer_id = *id;
        layer_name = fresh->name;
    } else {
        // Only the id was kept, so the name for the closing message is read from the layer as it
        // is now.
        const model::Layer* layer = model::find_design_layer(design, std::get<ExistingLayer>(delivery.output).id);
        if (!layer)
            return discard(fmt::format("Contours for '{}' were discarded: the selected output layer was deleted",
                                       delivery.triangulation_name));
        layer_id = layer->id;
        layer_name = layer->name;
    }

    std::vector<model::DesignObject> objects;
    objects.reserve(result->size());
    for (ContourPolyline& contour : *result) {
        auto id = model::allocate_object_id(design);
        if (!id) return discard(fmt::format("Contour generation failed: {}", id.error().chain()));
        model::DesignPolyline line;
        line.id = *id;
        line.layer = layer_id;
        for (const model::Vec3& p : contour.points) line.verts.push_back({p, 0.0});
        line.closed = false;
        line.color = contour.color;
        line.fill = model::FillStyle::Clear;
        line.line_weight = 1.0f;
        objects.emplace_back(std::move(line));
    }
    // Taken here because the objects are moved into the record below, while the message needs
    // their number.
    const std::size_t count = objects.size();
    model::EditRecord record;
    if (std::holds_alternative<NewLayer>(delivery.output)) {
        model::Layer layer;
        layer.id = layer_id;
        layer.name = layer_name;
        // The layer carries its polylines in the same record, so undoing it takes both away
        // together.
        record = model::EditRecord(model::EditRecord::AddLayer{std::move(layer), std::move(objects)});
    } else {
        // One record for each polyline, wrapped in one batch: 12 contours give 12 additions but a
        // single history entry.
        model::EditRecord::Batch batch;
        for (auto& object : objects) batch.records.emplace_back(model::EditRecord::AddObject{std::move(object)});
        record = model::EditRecord(std::move(batch));
    }
    // The one history belongs to the active project; an edit of another project is not recorded.
    if (active) {
        model::apply_and_record_edit(app.edit_history, design, std::move(record));
    } else {
        model::apply_edit_record(record, design);
    }
    // Done for an inactive project as well, so the layer counts as loaded once that project is
    // shown.
    project.loaded_layers.insert(layer_id);
    // A layer id has meaning only within its own design, so the session's active layer is left
    // alone when the result went to another project.
    if (active) app.session.active_layer = layer_id;
    logging::log_user_message(logging::MessageLevel::Info, contours_log_target,
                              "Generated {} contour polyline(s) for triangulation '{}' in layer '{}'", count,
                              delivery.triangulation_name, layer_name);
    refresh_selection_state(app);
}

}  // namespace

Status start_contour_generation(App& app, ContourSettings settings) {
    const double minor = settings.minor_interval, major = settings.major_interval;
    // Comes first because the comparisons and the division below rely on both intervals being
    // finite and above zero.
    if (!positive_finite(major) || !positive_finite(minor)) return fail("Intervals must be positive finite numbers");
    if (minor < 1e-6)
        return fail("Minor contour interval is too small (minimum 0.000001); this would generate an unbounded number "
                    "of contour levels");
    if (minor > major) return fail("Major interval must be >= minor interval");
    const auto* surface = find_dataset(app.datasets.triangulations, settings.surface.value);
    if (!surface || !surface->mesh) return fail("Triangulation not found");
    const auto& bounds = surface->mesh->bounds();
    double z_min = bounds.min.z, z_max = bounds.max.z;
    if (settings.z_range) {
        const auto [lo, hi] = *settings.z_range;
        // Written as `!(lo < hi)`, so equal bounds are refused as well.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
            return fail("Contour Z range must be finite with min < max");
        // The range only narrows the surface's own bounds. For a surface from 100 to 200, a range
        // of 150 to 300 gives 150 to 200, while 250 to 300 gives 250 to 200 and is refused.
        z_min = std::max(z_min, lo);
        z_max = std::min(z_max, hi);
        if (!(z_min < z_max)) return fail("Contour Z range does not overlap the triangulation");
    }
    const double extent = z_max - z_min;
    // The negated comparison also catches an extent that is not a number, which `extent < 1e-10`
    // would let through.
    if (!(std::abs(extent) >= 1e-10)) return fail("Triangulation has no Z extent to contour");
    // An extent of 500 with a minor interval of 0.5 gives 1000 levels and passes; 1000 with 0.001
    // gives about a million and is refused.
    const double levels = extent / minor;
    if (levels > 100000.0)
        return fail("These settings would generate about {:.0f} contour levels over a Z extent of {:.1f} m. Increase "
                    "the minor interval, or restrict the Z range to contour a slice of the triangulation.",
                    std::round(levels), extent);
    const model::ProjectDocument* project = active_document(app);
    if (!project) return fail("No active project to store the contours in");
    ContourOutputLayer output;
    if (settings.existing_layer) {
        if (!model::find_design_layer(project->design, *settings.existing_layer))
            return fail("The selected contour output layer no longer exists");
        // The id alone is kept; the completion checks again that the layer exists.
        output = ExistingLayer{*settings.existing_layer};
    } else {
        // Trimmed once: the name checked against the layers is the name the new layer gets.
        std::string name(trim_unicode_whitespace(settings.new_layer_name));
        if (name.empty()) return fail("Enter a name for the new contour layer");
        const auto& layers = project->design.layers;
        if (std::any_of(layers.begin(), layers.end(), [&](const model::Layer& l) { return l.name == name; }))
            return fail("A layer named '{}' already exists; select it as the output layer or choose a different name",
                        name);
        output = NewLayer{std::move(name)};
    }

    // The job takes the mesh and plain numbers, never `surface` itself, whose list entry may be
    // gone before the worker finishes.
    triangulation::ContourJob job{surface->mesh, z_min, z_max, minor, major, settings.major_color, settings.minor_color};
    const ContourDelivery delivery{surface->name, std::move(output), project->document_number};
    start_geometry_job<std::vector<ContourPolyline>>(
        app, std::string(contour_job_label), {triangulation_source(settings.surface)},
        [job = std::move(job)](const std::atomic<bool>& cancel, JobProgress& progress) {
            return triangulation::generate_contour_lines(job, cancel, &progress);
        },
        [delivery](App& a, Result<std::vector<ContourPolyline>> result) {
            apply_contours_result(a, delivery, std::move(result));
        });
    return {};
}

}  // namespace vantric::app::commands::datasets
