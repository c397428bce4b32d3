#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <utility>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "common/huge_pages.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

namespace pc = model::point_cloud;

std::uint32_t pack_rgba(const omf::Rgba8& c) {
    return std::uint32_t{c[0]} | (std::uint32_t{c[1]} << 8) | (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[3]} << 24);
}

// The first Color attribute on the vertices, whatever its name; nulls are opaque white.
Result<std::optional<std::vector<std::uint32_t>>> read_point_colors(const OmfImportContext& context, const omf::Element& element,
                                                                    std::size_t point_count) {
    for (const auto& attribute : element.attributes) {
        const auto* data = std::get_if<omf::ColorData>(&attribute.data);
        if (!data || attribute.location != omf::Location::Vertices) continue;
        auto values = VANTRIC_TRY(context.reader->read_colors(data->values));
        // The index validation checks the length; a list that does not match is never taken as per-point.
        if (values.size() != point_count) return std::optional<std::vector<std::uint32_t>>();
        std::vector<std::uint32_t> packed;
        packed.reserve(values.size());
        for (const auto& v : values) packed.push_back(v ? pack_rgba(*v) : 0xFFFF'FFFFu);
        return std::optional<std::vector<std::uint32_t>>(std::move(packed));
    }
    return std::optional<std::vector<std::uint32_t>>();
}

}  // namespace

Status import_omf_point_set(OmfImportContext& context, const omf::Element& element, const omf::PointSet& point_set) {
    // The points are decoded straight into the record's own list.
    VANTRIC_TRY(check_import_count("vertices", point_set.vertices.item_count));
    auto points = std::make_shared<std::vector<pc::PointXyz>>();
    static_assert(sizeof(pc::PointXyz) == 3 * sizeof(double) && offsetof(pc::PointXyz, y) == sizeof(double) &&
                  offsetof(pc::PointXyz, z) == 2 * sizeof(double));
    VANTRIC_TRY(context.reader->read_vertices_into(point_set.vertices, [&](std::size_t rows) {
        resize_with_huge_pages(*points, rows);
        return reinterpret_cast<double*>(points->data());
    }));
    if (points->empty()) {
        context.result.warnings.push_back(fmt::format("Skipped empty OMF point set '{}'", element.name));
        return {};
    }
    auto colors = VANTRIC_TRY(read_point_colors(context, element, points->size()));
    // Points with a coordinate that is not finite have no place in the model: they are dropped, with their
    // colours, and named in a warning.
    const pc::PointXyz shift{point_set.origin[0] + context.origin[0], point_set.origin[1] + context.origin[1],
                             point_set.origin[2] + context.origin[2]};
    const bool shifted = shift.x != 0 || shift.y != 0 || shift.z != 0;
    auto placed = [&](pc::PointXyz p) { return shifted ? pc::PointXyz{p.x + shift.x, p.y + shift.y, p.z + shift.z} : p; };
    auto finite = [](const pc::PointXyz& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    const std::size_t total = points->size();
    // Most clouds hold finite points only: they are moved by the shift, if any, in place on every core, and
    // only a cloud with points to drop is compacted in order.
    const std::size_t not_finite = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, total, 1 << 16), std::size_t{0},
        [&](const tbb::blocked_range<std::size_t>& r, std::size_t n) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) n += !finite(placed((*points)[i]));
            return n;
        },
        std::plus<>());
    std::size_t dropped = 0;
    if (not_finite == 0) {
        if (shifted)
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, total, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) (*points)[i] = placed((*points)[i]);
            });
    } else {
        for (std::size_t i = 0; i < total; ++i) {
            const pc::PointXyz p = placed((*points)[i]);
            if (!finite(p)) {
                ++dropped;
                continue;
            }
            if (colors && dropped > 0) (*colors)[i - dropped] = (*colors)[i];
            (*points)[i - dropped] = p;
        }
    }
    points->resize(total - dropped);
    if (colors) colors->resize(points->size());
    if (dropped > 0) {
        if (points->empty()) {
            context.result.warnings.push_back(
                fmt::format("Skipped OMF point set '{}': none of its {} points has finite coordinates", element.name, dropped));
            return {};
        }
        context.result.warnings.push_back(fmt::format("Dropped {} of the {} points of OMF point set '{}' whose coordinates are "
                                                      "not finite",
                                                      dropped, dropped + points->size(), element.name));
    }
    auto bounds = pc::compute_point_cloud_bounds(*points);
    if (!bounds) return fail("OMF point set '{}' contains no finite points", element.name);

    pc::PointCloudContent content;
    if (colors) content.colors = std::make_shared<const std::vector<std::uint32_t>>(std::move(*colors));
    content.chunks = std::make_shared<const pc::PointCloudChunks>(pc::build_point_cloud_chunks(
        *points, content.colors ? std::optional<std::span<const std::uint32_t>>(*content.colors) : std::nullopt,
        *bounds));
    content.points = std::move(points);
    content.bounds = *bounds;

    ImportedPointCloud out;
    out.stored_id = read_element_id_metadata(element.metadata);
    out.record = pc::make_loaded_point_cloud(read_element_name_metadata(element),
                                             model::build_dataset_header(read_element_source_filename(element.metadata),
                                                                         read_element_source_format(element.metadata)),
                                             std::move(content));
    out.source_path = omf_dataset_source(context.file_name, out.record.name, "pcd");

    auto& record = out.record;
    if (element.color) record.color = srgb8_to_linear(*element.color);
    const auto style = metadata_value(element.metadata, "vantric:style");
    if (style && style->is_object()) {
        if (auto color = style_rgba(*style, "color")) record.color = *color;
        if (auto it = style->find("visible"); it != style->end() && it->is_boolean()) record.visible = it->get<bool>();
        if (auto it = style->find("point_size"); it != style->end() && it->is_number())
            record.point_size = static_cast<float>(it->get<double>());
    }
    context.result.point_clouds.push_back(std::move(out));
    return {};
}

}  // namespace vantric::formats::omf_project
