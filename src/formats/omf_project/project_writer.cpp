#include "formats/omf_project/project_writer.h"

#include <algorithm>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "common/safe_file.h"
#include "common/utf8_text.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_writing.h"
#include "formats/omf_project/omf_project_reader.h"
#include "platform/omf/dates.h"

namespace vantric::formats::omf_project {

namespace {

constexpr std::string_view written_description = "Mining data exported by Vantric";
constexpr std::string_view unnamed_project = "Vantric project";

bool not_blank(std::string_view text) { return !trim_unicode_whitespace(text).empty(); }

std::string now_utc() {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return platform::omf::format_date_time(micros);
}

// A project file is useless if it cannot be opened again: every array stays within what a read takes.
Status check_rows(std::string_view what, std::string_view name, std::string_view items, std::uint64_t count) {
    if (count > import_item_limit)
        return fail("{} '{}' has {} {}; a project file holds at most {} in one array, so it could not be opened again",
                    what, name, count, items, import_item_limit);
    return {};
}

Status check_readable(const ProjectWriteSnapshot& snapshot) {
    if (snapshot.project && snapshot.project->design)
        for (const auto& object : snapshot.project->design->objects)
            if (const auto* line = object.get_if<model::DesignPolyline>())
                VANTRIC_TRY(check_rows("Polyline", std::to_string(model::local_id(line->id)), "vertices", line->verts.size()));
    for (const auto& t : snapshot.triangulations) VANTRIC_TRY(check_rows("Triangulation", t.name, "vertices", t.vertex_count()));
    for (const auto& m : snapshot.block_models) VANTRIC_TRY(check_rows("Block model", m.name, "blocks", m.rendered_block_count()));
    for (const auto& c : snapshot.point_clouds) VANTRIC_TRY(check_rows("Point cloud", c.name, "points", c.point_count()));
    return {};
}

// The work of each step, in the units the archive writer reports as it writes (`WriterOptions::work_done`):
// what lets the progress within a step follow what has been written of it. Estimates from the datasets'
// sizes, each array's values and member counted as the writer counts them.
constexpr std::uint64_t member = platform::omf::member_work;

std::uint64_t design_work(const model::DesignDatabase& store) {
    std::uint64_t work = 0;
    for (const auto& object : store.objects) {
        const auto* line = object.get_if<model::DesignPolyline>();
        if (!line) {
            work += member + 24;
            continue;
        }
        const std::uint64_t n = line->verts.size();
        work += 2 * member + 24 * n + 8 * n;
        if (std::any_of(line->verts.begin(), line->verts.end(), [](const model::PolyVertex& v) { return v.bulge != 0; }))
            work += member + 8 * n;
    }
    return work;
}

std::uint64_t triangulation_work(const model::triangulation::LoadedTriangulation& surface) {
    return 2 * member + 24 * surface.vertex_count() + 12 * surface.face_count();
}

std::uint64_t drill_hole_work(const model::drill_hole::DrillHoleCollection& collection) {
    if (!collection.dataset) return 0;
    const std::uint64_t fields = collection.dataset->fields.size();
    std::uint64_t work = 0;
    for (const auto& hole : collection.dataset->holes) {
        // Break depths at the stations, interval ends and range ends; a segment between each two.
        const std::uint64_t depths = hole.trace.size() + 2 * (hole.intervals.size() + hole.render_ranges.size());
        work += (6 + 2 * fields) * member + 32 * depths + (32 + 8 * fields) * depths;
    }
    return work;
}

std::uint64_t point_cloud_work(const model::point_cloud::LoadedPointCloud& cloud) {
    const std::uint64_t points = cloud.point_count();
    return member + 24 * points + (cloud.colors && cloud.colors->size() == points ? member + 4 * points : 0);
}

// The progress of a write: after step k of `total` (the designs, then each dataset), the fraction k / total
// as the steps report it; within a step, that fraction raised by the share of the step's expected work that
// its arrays have reported, so that the bar moves as a large dataset is written rather than after it.
class StepProgress {
public:
    StepProgress(const ProgressSpan& span, std::uint64_t total) : span_(span), total_(total) {}
    void begin(std::uint64_t expected) {
        expected_ = std::max<std::uint64_t>(expected, 1);
        done_ = 0;
    }
    void work(std::uint64_t units) {
        done_ += units;
        const double within = std::min(1.0, static_cast<double>(done_) / static_cast<double>(expected_));
        report_stage_fraction(span_, (static_cast<float>(step_) + static_cast<float>(within)) / static_cast<float>(total_));
    }
    void end() { report_read_progress(span_, ++step_, total_); }

private:
    const ProgressSpan& span_;
    std::uint64_t total_ = 1, step_ = 0, expected_ = 1, done_ = 0;
};

}  // namespace

std::shared_ptr<const ProjectWriteSnapshot> snapshot_project_for_write(
    std::string application, const model::DesignDatabase& design,
    std::span<const model::triangulation::LoadedTriangulation> triangulations,
    std::span<const model::block_model::LoadedBlockModel> block_models,
    std::span<const model::drill_hole::DrillHoleCollection> drill_holes,
    std::span<const model::point_cloud::LoadedPointCloud> point_clouds, std::span<const model::raster::LoadedRaster> rasters) {
    auto snapshot = std::make_shared<ProjectWriteSnapshot>();
    snapshot->name = design.name;
    snapshot->application = std::move(application);
    snapshot->triangulations.reserve(triangulations.size());
    for (const auto& t : triangulations) {
        auto& copy = snapshot->triangulations.emplace_back();
        // Every field but the edge list, which is derived from the mesh and not stored.
        copy.id = t.id;
        copy.name = t.name;
        copy.header = t.header;
        copy.mesh = t.mesh;
        copy.index = t.index;
        copy.vertex_order = t.vertex_order;
        copy.color = t.color;
        copy.line_color = t.line_color;
        copy.line_weight = t.line_weight;
        copy.raster_opacity = t.raster_opacity;
        copy.raster_texture_id = t.raster_texture_id;
        copy.visible = t.visible;
    }
    snapshot->block_models.reserve(block_models.size());
    for (const auto& m : block_models) snapshot->block_models.push_back(model::block_model::clone_loaded_block_model(m));
    snapshot->drill_holes.assign(drill_holes.begin(), drill_holes.end());
    snapshot->point_clouds.assign(point_clouds.begin(), point_clouds.end());
    snapshot->rasters.assign(rasters.begin(), rasters.end());
    snapshot->project = ProjectDesignPart{std::make_shared<const model::DesignDatabase>(design),
                                          design.coordinate_reference_system, design.units};
    return snapshot;
}

Result<ProjectWriteReport> write_omf_project(const ProjectWriteSnapshot& snapshot, int fd, const ProgressSpan& progress) {
    const bool has_project = snapshot.project && snapshot.project->design;
    const std::size_t datasets = snapshot.triangulations.size() + snapshot.block_models.size() + snapshot.drill_holes.size() +
                                 snapshot.point_clouds.size() + snapshot.rasters.size();
    if (!has_project && datasets == 0) return fail("There is no open Vantric data to export");
    VANTRIC_TRY(check_readable(snapshot));

    StepProgress steps(progress, std::max<std::uint64_t>(1, datasets + (has_project ? 1 : 0)));
    platform::omf::WriterOptions options;
    options.index_limit = index_json_limit;
    options.work_done = [&steps](std::uint64_t units) { steps.work(units); };
    platform::omf::Writer writer = VANTRIC_TRY(platform::omf::Writer::open(fd, std::move(options)));
    auto advance = [&] { steps.end(); };

    std::set<std::string> projections;
    for (const auto& raster : snapshot.rasters) {
        std::string_view projection = trim_unicode_whitespace(raster.projection);
        if (!projection.empty()) projections.emplace(projection);
    }

    ProjectWriteReport report;
    platform::omf::Project project;
    project.elements.reserve(datasets + 1);
    if (has_project) {
        steps.begin(design_work(*snapshot.project->design));
        project.elements.push_back(VANTRIC_TRY(write_omf_designs(*snapshot.project->design, writer)));
        advance();
    }
    for (const auto& surface : snapshot.triangulations) {
        steps.begin(triangulation_work(surface));
        project.elements.push_back(VANTRIC_TRY(write_omf_triangulation(surface, writer)));
        advance();
    }
    for (const auto& model : snapshot.block_models) {
        steps.begin(block_model_write_work(model));
        project.elements.push_back(VANTRIC_TRY(write_omf_block_model(model, writer, report.warnings)));
        advance();
    }
    for (const auto& collection : snapshot.drill_holes) {
        steps.begin(drill_hole_work(collection));
        if (auto element = VANTRIC_TRY(write_omf_drill_hole_dataset(collection, writer))) project.elements.push_back(std::move(*element));
        advance();
    }
    for (const auto& cloud : snapshot.point_clouds) {
        steps.begin(point_cloud_work(cloud));
        project.elements.push_back(VANTRIC_TRY(write_omf_point_cloud(cloud, writer, report.warnings)));
        advance();
    }
    for (const auto& raster : snapshot.rasters) {
        steps.begin(3 * member);
        project.elements.push_back(VANTRIC_TRY(write_omf_raster(writer, raster)));
        advance();
    }
    make_element_names_unique(project.elements);

    project.name = not_blank(snapshot.name) ? snapshot.name : std::string(unnamed_project);
    project.date = now_utc();
    project.application = snapshot.application;
    project.description = written_description;
    if (has_project && not_blank(snapshot.project->coordinate_reference_system))
        project.coordinate_reference_system = snapshot.project->coordinate_reference_system;
    else if (projections.size() == 1)
        project.coordinate_reference_system = *projections.begin();
    if (has_project) project.units = snapshot.project->units;

    auto problems = writer.finish(project);
    if (!problems) return fail(std::move(problems).error().context("finish project"));
    for (const auto& problem : problems->items) report.warnings.push_back(problem.text());
    if (problems->omitted_warnings > 0)
        report.warnings.push_back(fmt::format("{} further OMF validation warnings", problems->omitted_warnings));
    report_stage_fraction(progress, 1.0f);
    return report;
}

Result<ProjectWriteReport> save_omf_project(const std::filesystem::path& target, const ProjectWriteSnapshot& snapshot,
                                            const ProgressSpan& progress) {
    ProjectWriteReport report;
    VANTRIC_TRY(replace_file_with(target, [&](int fd, const std::filesystem::path&) -> Status {
        report = VANTRIC_TRY(write_omf_project(snapshot, fd, progress));
        return {};
    }));
    return report;
}

}  // namespace vantric::formats::omf_project
