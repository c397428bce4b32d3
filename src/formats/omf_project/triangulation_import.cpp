#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/huge_pages.h"
#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"

namespace vantric::formats::omf_project {

namespace {

using model::Vec3;

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 vec(const omf::Vec3& v) { return {v[0], v[1], v[2]}; }

}  // namespace

std::vector<double> grid_line_offsets(const std::vector<double>& sizes) {
    std::vector<double> offsets;
    offsets.reserve(sizes.size() + 1);
    double sum = 0;
    offsets.push_back(sum);
    for (double s : sizes) offsets.push_back(sum += s);
    return offsets;
}

Status import_omf_surface(OmfImportContext& context, const omf::Element& element, const omf::Surface& surface) {
    auto points = VANTRIC_TRY(read_omf_vertices(*context.reader, surface.vertices));
    std::vector<Vec3> vertices;
    vertices.reserve(points.size());
    // Like the triangles the reader decoded, the corners go on huge pages: the face index's walk reads both
    // at scattered places, and on small pages nearly every such read also misses the address cache.
    advise_huge_pages(vertices.data(), vertices.capacity() * sizeof(Vec3));
    const Vec3 shift = add(vec(context.origin), vec(surface.origin));
    for (const auto& p : points) vertices.push_back(add(vec(p), shift));
    points = {};
    // The mesh build checks every index against the vertices; the reader is given no bound of its own.
    auto triangles = VANTRIC_TRY(context.reader->read_triangles(surface.triangles, std::numeric_limits<std::uint64_t>::max()));
    return finish_omf_triangulation(context, element, std::move(vertices), std::move(triangles));
}

Status import_omf_grid_surface(OmfImportContext& context, const omf::Element& element, const omf::GridSurface& grid) {
    // Counts come from the index (a tensor array's count is checked against its file when read), so the
    // limits hold before anything is allocated.
    const auto* regular = std::get_if<omf::Grid2Regular>(&grid.grid);
    const auto* tensor = std::get_if<omf::Grid2Tensor>(&grid.grid);
    const std::uint64_t nu = regular ? regular->count[0] : tensor->u.item_count;
    const std::uint64_t nv = regular ? regular->count[1] : tensor->v.item_count;
    std::uint64_t vertex_count = 0;
    if (__builtin_mul_overflow(nu + 1, nv + 1, &vertex_count) || nu == UINT64_MAX || nv == UINT64_MAX)
        return fail("OMF grid-surface vertex count overflows");
    VANTRIC_TRY(check_import_count("grid-surface vertices", vertex_count));
    std::uint64_t cells = 0;
    if (__builtin_mul_overflow(nu, nv, &cells) || cells > static_cast<std::uint64_t>(INT64_MAX))
        return fail("OMF grid-surface face count overflows");
    const std::uint64_t faces = 2 * cells;
    VANTRIC_TRY(check_import_count("grid-surface faces", faces));

    const Vec3 origin = add(vec(context.origin), vec(grid.orient.origin));
    const Vec3 u = vec(grid.orient.u), v = vec(grid.orient.v);

    // The planes of each axis: multiples of the spacing on a regular grid, running sums of the stored
    // spacings on a tensor grid.
    std::vector<double> u_offsets, v_offsets;
    if (tensor) {
        u_offsets = grid_line_offsets(VANTRIC_TRY(context.reader->read_scalars(tensor->u, true)));
        v_offsets = grid_line_offsets(VANTRIC_TRY(context.reader->read_scalars(tensor->v, true)));
        if (u_offsets.size() != nu + 1 || v_offsets.size() != nv + 1)
            return fail("Grid surface '{}' has spacings that do not match its counts", element.name);
    }
    const auto u_at = [&](std::uint64_t i) { return tensor ? u_offsets[i] : static_cast<double>(i) * regular->size[0]; };
    const auto v_at = [&](std::uint64_t j) { return tensor ? v_offsets[j] : static_cast<double>(j) * regular->size[1]; };

    // Without heights the surface is the flat rectangle of the grid, whatever its counts: two triangles,
    // since the counts alone (from the index) say nothing per cell that is worth a vertex.
    if (!grid.heights) {
        std::vector<Vec3> corners;
        for (double b : {0.0, v_at(nv)})
            for (double a : {0.0, u_at(nu)}) corners.push_back(add(origin, add(scale(u, a), scale(v, b))));
        return finish_omf_triangulation(context, element, std::move(corners), {{0, 1, 3}, {0, 3, 2}});
    }

    // With heights there is one stored height per vertex: the grid is made only once they are read.
    const auto heights = VANTRIC_TRY(context.reader->read_scalars(*grid.heights));
    if (heights.size() != vertex_count)
        return fail("Grid surface '{}' has {} heights for {} vertices", element.name, heights.size(), vertex_count);
    Vec3 normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double inverse = 1.0 / std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    normal = std::isfinite(inverse) && inverse > 0 ? scale(normal, inverse) : Vec3{0, 0, 0};

    std::vector<Vec3> vertices;
    vertices.reserve(vertex_count);
    advise_huge_pages(vertices.data(), vertices.capacity() * sizeof(Vec3));
    for (std::uint64_t j = 0; j <= nv; ++j)
        for (std::uint64_t i = 0; i <= nu; ++i)
            vertices.push_back(add(add(origin, add(scale(u, u_at(i)), scale(v, v_at(j)))),
                                   scale(normal, heights[j * (nu + 1) + i])));
    std::vector<model::triangulation::Face> triangles;
    triangles.reserve(faces);
    advise_huge_pages(triangles.data(), triangles.capacity() * sizeof(model::triangulation::Face));
    for (std::uint64_t j = 0; j < nv; ++j)
        for (std::uint64_t i = 0; i < nu; ++i) {
            const auto p = static_cast<std::uint32_t>(j * (nu + 1) + i);
            const auto q = static_cast<std::uint32_t>(p + nu + 1);
            triangles.push_back({p, p + 1, q + 1});
            triangles.push_back({p, q + 1, q});
        }
    return finish_omf_triangulation(context, element, std::move(vertices), std::move(triangles));
}

Status finish_omf_triangulation(OmfImportContext& context, const omf::Element& element, std::vector<Vec3> vertices,
                                std::vector<model::triangulation::Face> triangles) {
    // A surface without a vertex or a triangle has nothing to keep; it costs a warning, not the project.
    if (vertices.empty() || triangles.empty()) {
        context.result.warnings.push_back(fmt::format("Skipped empty OMF surface '{}'", element.name));
        return {};
    }
    auto built = model::triangulation::build_triangulation_mesh(std::move(vertices), std::move(triangles));
    if (!built) return fail(std::move(built.error()).context("build OMF surface '{}'", element.name));

    ImportedTriangulation out;
    auto& record = out.record;
    auto mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*built));
    record.index =
        std::make_shared<const model::spatial::TriangulationIndex>(model::spatial::build_triangulation_index(*mesh));
    record.edges = model::triangulation::triangulation_unique_edges(mesh->faces());
    record.vertex_order =
        std::make_shared<const std::vector<std::uint32_t>>(model::triangulation::face_order_by_morton_key(*mesh));
    record.mesh = std::move(mesh);

    // A surface of another application without style or element colour gets this grey, not the default of
    // a newly built surface.
    record.color = {0.65f, 0.68f, 0.72f, 1.0f};
    const auto style = metadata_value(element.metadata, "vantric:style");
    const bool styled = style && style->is_object();
    if (auto color = styled ? style_rgba(*style, "color") : std::nullopt) record.color = *color;
    else if (element.color) record.color = srgb8_to_linear(*element.color);
    if (auto color = styled ? style_rgba(*style, "line_color") : std::nullopt) record.line_color = *color;
    record.line_weight = 1.0f;
    if (styled) {
        if (auto it = style->find("visible"); it != style->end() && it->is_boolean()) record.visible = it->get<bool>();
        if (auto it = style->find("line_weight"); it != style->end()) {
            if (it->is_null()) record.line_weight.reset();
            else if (it->is_number()) record.line_weight = static_cast<float>(it->get<double>());
        }
        if (auto it = style->find("raster_opacity"); it != style->end() && it->is_number())
            record.raster_opacity = static_cast<float>(it->get<double>());
        if (auto it = style->find("raster_texture_id"); it != style->end() && it->is_number_unsigned())
            out.stored_raster = it->get<std::uint64_t>();
    }
    out.stored_id = read_element_id_metadata(element.metadata);
    record.header = model::build_dataset_header(read_element_source_filename(element.metadata),
                                                read_element_source_format(element.metadata));
    record.name = read_element_name_metadata(element);
    out.source_path = omf_dataset_source(context.file_name, record.name, "obj");
    context.result.triangulations.push_back(std::move(out));
    return {};
}

}  // namespace vantric::formats::omf_project
