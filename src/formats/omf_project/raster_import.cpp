#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "formats/omf_project/metadata_json.h"
#include "formats/omf_project/omf_project_reader.h"
#include "formats/omf_project/texture_images.h"

namespace vantric::formats::omf_project {

namespace {

namespace raster = model::raster;

constexpr double epsilon = std::numeric_limits<double>::epsilon();

bool finite(const raster::WorldToUv& m) {
    for (double v : m.as_array())
        if (!std::isfinite(v)) return false;
    return true;
}

// What a save needs of a transform: finite, and an inverse (the footprint of the picture).
bool invertible(const raster::WorldToUv& m) {
    const double det = m.ux * m.vy - m.uy * m.vx;
    return finite(m) && std::isfinite(det) && std::fabs(det) > epsilon;
}

std::optional<raster::WorldToUv> style_transform(const Json& style) {
    auto it = style.find("world_to_uv");
    if (it == style.end() || !it->is_array() || it->size() != 6) return std::nullopt;
    std::array<double, 6> v{};
    for (std::size_t i = 0; i < 6; ++i) {
        if (!(*it)[i].is_number()) return std::nullopt;
        v[i] = (*it)[i].get<double>();
    }
    return raster::WorldToUv{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::optional<raster::PixelSize> style_size(const Json& style, const char* key) {
    auto it = style.find(key);
    if (it == style.end() || !it->is_array() || it->size() != 2) return std::nullopt;
    raster::PixelSize size;
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& v = (*it)[i];
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFF'FFFFu) return std::nullopt;
        (i == 0 ? size.width : size.height) = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    }
    return size;
}

omf::Vec3 shifted(const omf::Vec3& p, const omf::Vec3& a, const omf::Vec3& b) {
    return {p[0] + a[0] + b[0], p[1] + a[1] + b[1], p[2] + a[2] + b[2]};
}

// The transform a texture attribute brings: projected onto world XY, or fitted through a surface's vertices.
// Nothing (with a warning) when a mapped texture sits on another geometry.
Result<std::optional<raster::WorldToUv>> attribute_transform(OmfImportContext& context, const omf::Element& element,
                                                             const omf::Attribute& attribute, bool& skipped) {
    if (const auto* projected = std::get_if<omf::ProjectedTextureData>(&attribute.data)) {
        const omf::Vec3 o = shifted(projected->orient.origin, context.origin, {0, 0, 0});
        const auto& u = projected->orient.u;
        const auto& v = projected->orient.v;
        const double w = projected->width, h = projected->height;
        return std::optional(raster::WorldToUv{u[0] / w, u[1] / w, -(u[0] * o[0] + u[1] * o[1] + u[2] * o[2]) / w, v[0] / h,
                                               v[1] / h, -(v[0] * o[0] + v[1] * o[1] + v[2] * o[2]) / h});
    }
    const auto& mapped = std::get<omf::MappedTextureData>(attribute.data);
    const auto* surface = std::get_if<omf::Surface>(&element.geometry);
    if (!surface) {
        context.result.warnings.push_back(fmt::format(
            "Skipped mapped texture '{}' on '{}': only surface textures can become Vantric rasters", attribute.name, element.name));
        skipped = true;
        return std::optional<raster::WorldToUv>();
    }
    auto vertices = VANTRIC_TRY(read_omf_vertices(*context.reader, surface->vertices));
    for (auto& p : vertices) p = shifted(p, context.origin, surface->origin);
    VANTRIC_TRY(check_import_count("texture coordinates", mapped.texcoords.item_count));
    const auto texcoords = VANTRIC_TRY(context.reader->read_texcoords(mapped.texcoords));
    return fit_world_to_uv(vertices, texcoords);
}

std::string raster_name(const std::string& base, const omf::Attribute& attribute) {
    if (attribute.name == "Raster") return base;
    return fmt::format("{} \u2013 {}", base, attribute.name);
}

}  // namespace

std::optional<raster::WorldToUv> fit_world_to_uv(std::span<const omf::Vec3> points,
                                                 std::span<const std::array<double, 2>> texcoords) {
    const std::size_t n = std::min(points.size(), texcoords.size());
    auto usable = [&](std::size_t i) {
        return std::isfinite(points[i][0]) && std::isfinite(points[i][1]) && std::isfinite(texcoords[i][0]) &&
               std::isfinite(texcoords[i][1]);
    };
    // Three passes over the points: an anchor, the point farthest from it, and the point farthest from the
    // line through both. Their triangle is as large as the points allow, which keeps the solve well
    // conditioned where an early, nearly collinear triple would not be.
    std::size_t i = 0;
    while (i < n && !usable(i)) ++i;
    if (i >= n) return std::nullopt;
    auto far_from = [&](auto&& measure) {
        std::optional<std::size_t> best;
        double best_value = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!usable(k)) continue;
            const double value = measure(k);
            if (std::isfinite(value) && value > best_value) best = k, best_value = value;
        }
        return best;
    };
    const auto j = far_from([&](std::size_t k) {
        const double dx = points[k][0] - points[i][0], dy = points[k][1] - points[i][1];
        return dx * dx + dy * dy;
    });
    if (!j) return std::nullopt;
    const double dx1 = points[*j][0] - points[i][0], dy1 = points[*j][1] - points[i][1];
    const auto k = far_from([&](std::size_t k) {
        return std::fabs(dx1 * (points[k][1] - points[i][1]) - (points[k][0] - points[i][0]) * dy1);
    });
    if (!k) return std::nullopt;
    const double dx2 = points[*k][0] - points[i][0], dy2 = points[*k][1] - points[i][1];
    const double cross = dx1 * dy2 - dx2 * dy1;
    if (!std::isfinite(cross) || std::fabs(cross) <= epsilon) return std::nullopt;
    const double du1 = texcoords[*j][0] - texcoords[i][0], dv1 = texcoords[*j][1] - texcoords[i][1];
    const double du2 = texcoords[*k][0] - texcoords[i][0], dv2 = texcoords[*k][1] - texcoords[i][1];
    raster::WorldToUv m;
    m.ux = (dy2 * du1 - dy1 * du2) / cross;
    m.vx = (dy2 * dv1 - dy1 * dv2) / cross;
    m.uy = (dx1 * du2 - dx2 * du1) / cross;
    m.vy = (dx1 * dv2 - dx2 * dv1) / cross;
    m.ut = texcoords[i][0] - m.ux * points[i][0] - m.uy * points[i][1];
    m.vt = texcoords[i][1] - m.vx * points[i][0] - m.vy * points[i][1];
    if (!finite(m)) return std::nullopt;
    return m;
}

Result<raster::RgbaBuffer> build_raster_preview(const raster::RgbaBuffer& pixels, raster::PixelSize source,
                                                raster::PixelSize preview) {
    if (source.width == 0 || source.height == 0 || preview.width == 0 || preview.height == 0)
        return fail("Raster dimensions must be non-zero");
    const std::uint64_t expected = 4ull * source.width * source.height;
    const std::size_t length = pixels ? pixels->size() : 0;
    if (length != expected) return fail("Raster pixel buffer has {} bytes; expected {}", length, expected);
    if (source == preview) return pixels;
    auto out = std::make_shared<std::vector<std::uint8_t>>(4ull * preview.width * preview.height);
    const auto& in = *pixels;
    for (std::uint64_t ty = 0; ty < preview.height; ++ty) {
        const std::uint64_t sy = std::min<std::uint64_t>(ty * source.height / preview.height, source.height - 1);
        for (std::uint64_t tx = 0; tx < preview.width; ++tx) {
            const std::uint64_t sx = std::min<std::uint64_t>(tx * source.width / preview.width, source.width - 1);
            std::copy_n(in.data() + 4 * (sy * source.width + sx), 4, out->data() + 4 * (ty * preview.width + tx));
        }
    }
    return raster::RgbaBuffer(std::move(out));
}

Status import_omf_raster(OmfImportContext& context, const omf::Element& element) {
    const auto style_value = metadata_value(element.metadata, "vantric:style");
    const Json* style = style_value && style_value->is_object() ? &*style_value : nullptr;
    auto& warnings = context.result.warnings;
    for (const auto& attribute : element.attributes) {
        const bool projected = std::holds_alternative<omf::ProjectedTextureData>(attribute.data);
        if (!projected && !std::holds_alternative<omf::MappedTextureData>(attribute.data)) continue;
        bool skipped = false;
        auto transform = VANTRIC_TRY(attribute_transform(context, element, attribute, skipped));
        if (skipped) continue;

        const omf::Array& image_array = projected ? std::get<omf::ProjectedTextureData>(attribute.data).image
                                                  : std::get<omf::MappedTextureData>(attribute.data).image;
        // An image that cannot be read costs its texture only, never the whole project.
        auto bytes = context.reader->read_image(image_array);
        auto image = bytes ? decode_texture_image(*bytes, texture_memory_limit) : Result<DecodedImage>(fail(bytes.error()));
        if (!image) {
            warnings.push_back(fmt::format("Skipped texture '{}' on '{}': {}", attribute.name, element.name,
                                           image.error().chain()));
            continue;
        }
        if (style) {
            if (auto stored = style_transform(*style)) {
                stored->ut -= stored->ux * context.origin[0] + stored->uy * context.origin[1];
                stored->vt -= stored->vx * context.origin[0] + stored->vy * context.origin[1];
                transform = stored;
            }
        }
        if (!transform) {
            warnings.push_back(fmt::format("Skipped texture '{}' on '{}': its UV mapping is not affine in world XY",
                                           attribute.name, element.name));
            continue;
        }
        // A raster the program could not save again (no footprint) never enters it.
        if (!invertible(*transform)) {
            warnings.push_back(fmt::format("Skipped texture '{}' on '{}': its world transform is singular or not finite",
                                           attribute.name, element.name));
            continue;
        }

        ImportedRaster out;
        auto& record = out.record;
        const std::string base = read_element_name_metadata(element);
        record.source_size = {image->width, image->height};
        record.preview_size = record.source_size;
        if (style) {
            if (auto declared = style_size(*style, "source_size"); declared && *declared != record.source_size)
                warnings.push_back(fmt::format("Raster '{}' declared source size {} \u00d7 {}, but its embedded full-resolution "
                                               "image is {} \u00d7 {}; the image dimensions were used",
                                               base, declared->width, declared->height, image->width, image->height));
            if (auto preview = style_size(*style, "preview_size");
                preview && preview->width > 0 && preview->width <= image->width && preview->height > 0 &&
                preview->height <= image->height)
                record.preview_size = *preview;
        }
        record.image = std::make_shared<const std::vector<std::uint8_t>>(std::move(image->rgba));
        record.preview = VANTRIC_TRY(build_raster_preview(record.image, record.source_size, record.preview_size));
        record.world_to_uv = *transform;
        record.projection = context.coordinate_reference_system;
        record.visible = true;
        if (style) {
            if (auto it = style->find("projection"); it != style->end() && it->is_string()) record.projection = it->get<std::string>();
            if (auto it = style->find("visible"); it != style->end() && it->is_boolean()) record.visible = it->get<bool>();
        }
        record.driver_name = "OMF texture";
        record.name = raster_name(base, attribute);
        record.header = model::build_dataset_header(read_element_source_filename(element.metadata),
                                                    read_element_source_format(element.metadata));
        out.stored_id = read_element_id_metadata(element.metadata);
        out.source_path = omf_dataset_source(context.file_name, base, "tif");
        context.result.rasters.push_back(std::move(out));
    }
    return {};
}

}  // namespace vantric::formats::omf_project
