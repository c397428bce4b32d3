#include <cmath>
#include <limits>

#include "formats/omf_project/column_sources.h"
#include "formats/omf_project/element_writers.h"
#include "formats/omf_project/metadata_writing.h"
#include "formats/omf_project/texture_images.h"

namespace vantric::formats::omf_project {

Result<platform::omf::Element> write_omf_raster(platform::omf::Writer& writer, const model::raster::LoadedRaster& raster) {
    const auto& m = raster.world_to_uv;
    const double det = m.ux * m.vy - m.uy * m.vx;
    if (!std::isfinite(det) || std::fabs(det) <= std::numeric_limits<double>::epsilon())
        return fail("Raster '{}' has a singular world transform", raster.name);

    // The footprint: the world positions of the texture's corners (0,0), (1,0), (1,1), (0,1) at elevation 0.
    // The fourth corner is the parallelogram's, not the inverse image of (1,1), so the plane stays flat.
    auto world = [&](double u, double v) {
        return model::Vec3{(m.vy * (u - m.ut) - m.uy * (v - m.vt)) / det, (m.ux * (v - m.vt) - m.vx * (u - m.ut)) / det, 0.0};
    };
    const model::Vec3 p00 = world(0, 0), p10 = world(1, 0), p01 = world(0, 1);
    const model::Vec3 v1{p00.x + (p10.x - p00.x), p00.y + (p10.y - p00.y), 0.0};
    const std::array<model::Vec3, 4> corners{
        p00, v1, model::Vec3{v1.x + (p01.x - p00.x), v1.y + (p01.y - p00.y), 0.0},
        model::Vec3{p00.x + (p01.x - p00.x), p00.y + (p01.y - p00.y), 0.0}};
    static constexpr std::array<std::array<std::uint32_t, 3>, 2> triangles{{{0, 1, 2}, {0, 2, 3}}};
    static constexpr std::array<std::array<double, 2>, 4> texcoords{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

    platform::omf::Surface surface;
    surface.vertices = VANTRIC_TRY(write_omf_vertex_array(writer, std::span<const model::Vec3>(corners)));
    surface.triangles = VANTRIC_TRY(write_omf_triangle_array(writer, triangles));

    const std::uint64_t expected = 4ull * raster.source_size.width * raster.source_size.height;
    const std::size_t actual = raster.image ? raster.image->size() : 0;
    if (actual != expected) return fail("Raster pixel buffer has {} bytes; expected {}", actual, expected);
    if (expected == 0) return fail("Raster '{}' has no pixels", raster.name);
    const auto png = VANTRIC_TRY(encode_png_rgba(*raster.image, raster.source_size.width, raster.source_size.height));
    platform::omf::MappedTextureData texture;
    texture.image = VANTRIC_TRY(writer.write_image(png));
    texture.texcoords = VANTRIC_TRY(write_omf_texcoord_array(writer, texcoords));

    platform::omf::Attribute attribute;
    attribute.name = "Raster";
    attribute.location = platform::omf::Location::Vertices;
    attribute.data = std::move(texture);

    platform::omf::Element element;
    element.name = raster.name;
    element.geometry = std::move(surface);
    element.attributes.push_back(std::move(attribute));
    set_element_kind(element, "raster");
    write_element_identity(element, raster.id.value, raster.header.source_filename, raster.header.source_format, "raster");
    Json style = Json::object();
    json_map_insert_string(style, "driver_name", raster.driver_name);
    style["preview_size"] = pixel_size_to_json(raster.preview_size.width, raster.preview_size.height);
    json_map_insert_string(style, "projection", raster.projection);
    style["source_size"] = pixel_size_to_json(raster.source_size.width, raster.source_size.height);
    style["visible"] = raster.visible;
    Json transform = Json::array();
    for (double v : m.as_array()) transform.push_back(f64_to_json(v));
    style["world_to_uv"] = std::move(transform);
    set_element_metadata(element, "vantric:style", style);
    return element;
}

}  // namespace vantric::formats::omf_project
