#include <fmt/format.h>

#include "formats/omf_project/column_sources.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_writing.h"

namespace vantric::formats::omf_project {

Result<platform::omf::Element> write_omf_triangulation(const model::triangulation::LoadedTriangulation& surface,
                                                       platform::omf::Writer& writer) {
    platform::omf::Element element;
    element.name = surface.name;
    platform::omf::Surface geometry;
    if (surface.mesh) {
        geometry.vertices = VANTRIC_TRY(write_omf_vertex_array(writer, std::span<const model::Vec3>(surface.mesh->vertices())));
        geometry.triangles = VANTRIC_TRY(write_omf_triangle_array(writer, surface.mesh->faces()));
    } else {
        geometry.vertices = VANTRIC_TRY(write_omf_vertex_array(writer, std::span<const model::Vec3>()));
        geometry.triangles = VANTRIC_TRY(write_omf_triangle_array(writer, {}));
    }
    element.geometry = std::move(geometry);
    element.color = linear_rgba_to_srgb8(surface.color);
    set_element_kind(element, "triangulation");
    write_element_identity(element, surface.id.value, surface.header.source_filename, surface.header.source_format,
                           "surface");
    Json style = Json::object();
    style["color"] = rgba_to_json(surface.color);
    style["line_color"] = rgba_to_json(surface.line_color);
    style["line_weight"] = surface.line_weight ? f32_to_json(*surface.line_weight) : Json(nullptr);
    style["raster_opacity"] = f32_to_json(surface.raster_opacity);
    style["raster_texture_id"] = surface.raster_texture_id ? Json(surface.raster_texture_id->value) : Json(nullptr);
    style["visible"] = surface.visible;
    set_element_metadata(element, "vantric:style", style);
    return element;
}

Result<platform::omf::Element> write_omf_point_cloud(const model::point_cloud::LoadedPointCloud& cloud,
                                                     platform::omf::Writer& writer, Warnings& warnings) {
    platform::omf::Element element;
    element.name = cloud.name;
    const std::span<const model::point_cloud::PointXyz> points =
        cloud.points ? std::span<const model::point_cloud::PointXyz>(*cloud.points) : std::span<const model::point_cloud::PointXyz>();
    element.geometry = platform::omf::PointSet{{0, 0, 0}, VANTRIC_TRY(write_omf_vertex_array(writer, points))};
    element.color = linear_rgba_to_srgb8(cloud.color);
    if (cloud.colors && cloud.colors->size() == points.size()) {
        platform::omf::Attribute colors;
        colors.name = "Color";
        colors.location = platform::omf::Location::Vertices;
        colors.data = platform::omf::ColorData{VANTRIC_TRY(write_omf_color_array(writer, *cloud.colors))};
        element.attributes.push_back(std::move(colors));
    } else if (cloud.colors && !cloud.colors->empty()) {
        warnings.push_back(fmt::format("Point cloud '{}' has {} colours for {} points; its per-point colours were not saved",
                                       cloud.name, cloud.colors->size(), points.size()));
    }
    set_element_kind(element, "point_cloud");
    write_element_identity(element, cloud.id.value, cloud.header.source_filename, cloud.header.source_format,
                           "point-set");
    Json style = Json::object();
    style["color"] = rgba_to_json(cloud.color);
    style["point_size"] = f32_to_json(cloud.point_size);
    style["visible"] = cloud.visible;
    set_element_metadata(element, "vantric:style", style);
    return element;
}

}  // namespace vantric::formats::omf_project
