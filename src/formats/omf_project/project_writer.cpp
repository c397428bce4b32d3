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

    platform::omf::WriterOptions options;
    options.index_limit = index_json_limit;
    platform::omf::Writer writer = VANTRIC_TRY(platform::omf::Writer::open(fd, std::move(options)));
    const std::uint64_t total = std::max<std::uint64_t>(1, datasets + (has_project ? 1 : 0));
    std::uint64_t done = 0;
    auto advance = [&] { report_read_progress(progress, ++done, total); };

    std::set<std::string> projections;
    for (const auto& raster : snapshot.rasters) {
        std::string_view projection = trim_unicode_whitespace(raster.projection);
        if (!projection.empty()) projections.emplace(projection);
    }

    ProjectWriteReport report;
    platform::omf::Project project;
    project.elements.reserve(datasets + 1);
    if (has_project) {
        project.elements.push_back(VANTRIC_TRY(write_omf_designs(*snapshot.project->design, writer)));
        advance();
    }
    for (const auto& surface : snapshot.triangulations) {
        project.elements.push_back(VANTRIC_TRY(write_omf_triangulation(surface, writer)));
        advance();
    }
    for (const auto& model : snapshot.block_models) {
        project.elements.push_back(VANTRIC_TRY(write_omf_block_model(model, writer, report.warnings)));
        advance();
    }
    for (const auto& collection : snapshot.drill_holes) {
        if (auto element = VANTRIC_TRY(write_omf_drill_hole_dataset(collection, writer))) project.elements.push_back(std::move(*element));
        advance();
    }
    for (const auto& cloud : snapshot.point_clouds) {
        project.elements.push_back(VANTRIC_TRY(write_omf_point_cloud(cloud, writer, report.warnings)));
        advance();
    }
    for (const auto& raster : snapshot.rasters) {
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
