/*
 * Builds a DXF drawing from design layers and objects and writes it to disk. The layers are
 * handled first, because that pass fills the map from layer id to unique DXF name which the object
 * pass uses both to label entities and to skip objects of unwritten layers. Each remaining object
 * becomes at most one entity, styled with the nearest palette index plus its exact colour and
 * alpha. The finished drawing is then streamed through a small buffer into the file replacing the
 * target, and the outcome goes back through the job's callbacks.
 */
#include "formats/dxf/dxf_export.h"

#include <cmath>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "common/safe_file.h"
#include "common/srgb.h"
#include "common/text.h"
#include "formats/dxf/dxf_frames.h"
#include "formats/dxf/dxf_palette.h"
#include "model/polyline_geometry.h"

namespace vantric::formats::dxf {

using model::DesignObject;
using model::DesignPoint;
using model::DesignPolyline;
using model::DesignText;
using model::Layer;
using model::ObjectColor;
using model::PolyVertex;
using model::Vec3;
namespace {

namespace pdxf = vantric::platform::dxf;

constexpr double radians_to_degrees = 57.29577951308232;

// Compares with the first vertex, so the list must not be empty. The negated test makes a NaN
// height count as not planar.
bool is_planar(const std::vector<PolyVertex>& verts) {
    double z0 = verts.front().pos.z;
    for (const PolyVertex& v : verts) {
        if (!(std::abs(v.pos.z - z0) < 1e-9)) return false;
    }
    return true;
}

// A layer name that other CAD readers take: the characters they refuse (< > / \ " : ; ? * | = `) and
// control characters become '_', an empty name becomes "unnamed".
std::string dxf_layer_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // The cast keeps bytes from 0x80 up, such as those of UTF-8 names, from being negative and
        // passing for control characters. Different names can become equal here ("A/B" and "A_B");
        // build_dxf_drawing separates them afterwards.
        const bool refused = static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                             std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos;
        out += refused ? '_' : c;
    }
    if (out.empty()) out = "unnamed";
    return out;
}

// Picks the simplest entity that can hold the object, and returns nothing only for a polyline of
// fewer than two vertices. An object that is neither point nor text is taken to be a polyline.
std::optional<pdxf::OutputEntity> entity_for(const DesignObject& object, const std::string& layer_name) {
    pdxf::EntityStyle style;
    style.layer = layer_name;
    nearest_aci_color(style, object.color());
    if (const auto* point = object.get_if<DesignPoint>()) {
        pdxf::PointEntity e;
        e.style = style;
        e.location = {point->pos.x, point->pos.y, point->pos.z};
        return e;
    }
    if (const auto* text = object.get_if<DesignText>(); text && text->content.find('\n') != std::string::npos) {
        // A text of several lines: TEXT holds one line only (other readers show a break as ^J).
        pdxf::MTextEntity e;
        e.style = style;
        e.insertion = {text->pos.x, text->pos.y, text->pos.z};
        e.height = text->height;
        e.value = text->content;
        e.rotation_degrees = text->rotation * radians_to_degrees;
        e.text_style = "STANDARD";
        return e;
    }
    if (const auto* text = object.get_if<DesignText>()) {
        pdxf::TextEntity e;
        e.style = style;
        double h = text->height, t = text->rotation;
        // TEXT is placed by its baseline while the design position lies one text height above it,
        // so the point moves by h along the text's own downward direction. With h = 2, rotation 0
        // gives y - 2 and a quarter turn gives x + 2. The MTEXT branch uses the position
        // unshifted.
        e.insertion = {text->pos.x + h * std::sin(t), text->pos.y - h * std::cos(t), text->pos.z};
        e.height = h;
        e.value = text->content;
        e.rotation_degrees = t * radians_to_degrees;
        e.text_style = "STANDARD";
        return e;
    }
    const auto& polyline = *object.get_if<DesignPolyline>();
    if (polyline.verts.size() < 2) return std::nullopt;
    if (is_planar(polyline.verts)) {
        pdxf::LwPolylineEntity e;
        e.style = style;
        // A lightweight polyline keeps bulges but has one height for all its vertices, stored as
        // the elevation; hence the planarity test before it.
        for (const PolyVertex& v : polyline.verts) e.vertices.push_back({v.pos.x, v.pos.y, 0.0, 0.0, v.bulge});
        e.closed = polyline.closed;
        e.elevation = polyline.verts.front().pos.z;
        return e;
    }
    pdxf::Polyline3dEntity e;
    e.style = style;
    e.closed = polyline.closed;
    bool has_arc = false;
    for (const PolyVertex& v : polyline.verts) has_arc = has_arc || std::abs(v.bulge) > dxf_epsilon;
    // A 3D polyline has straight edges only, so arcs are flattened into extra points. Without arcs
    // the vertices are copied one to one.
    if (has_arc) {
        for (const Vec3& p : flatten_polyline(polyline.verts, polyline.closed)) e.vertices.push_back({p.x, p.y, p.z});
    } else {
        for (const PolyVertex& v : polyline.verts) e.vertices.push_back({v.pos.x, v.pos.y, v.pos.z});
    }
    return e;
}

}  // namespace

void nearest_aci_color(pdxf::EntityStyle& style, const ObjectColor& color) {
    // 256 is the ByLayer index. The optional values are cleared too, as a leftover true colour
    // would override the layer's.
    if (!color.is_fixed()) {
        style.color = 256;
        style.true_color.reset();
        style.transparency.reset();
        return;
    }
    const auto& rgba = color.rgba();
    // Palette and true colour are in sRGB bytes, so the linear components are converted before
    // distances are taken.
    std::uint8_t rgb[3] = {linear_to_srgb8(rgba[0]), linear_to_srgb8(rgba[1]), linear_to_srgb8(rgba[2])};
    int best = 1;
    long best_distance = -1;
    const auto& palette = aci_palette();
    for (int i = 1; i <= 254; ++i) {
        long distance = 0;
        for (int c = 0; c < 3; ++c) {
            long diff = static_cast<long>(palette[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)]) - rgb[c];
            distance += diff * diff;
        }
        // The strict comparison lets the lower index win a tie; -1 marks that nothing has been
        // compared yet.
        if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    style.color = best;
    // Packed as 0xRRGGBB: 255, 128, 0 gives 0xFF8000.
    style.true_color = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
    // NaN is handled first because clamp would pass it on and its conversion to an integer is
    // undefined. An alpha of 0.5 rounds to 128 and gives 0x02000080.
    float alpha = std::isnan(rgba[3]) ? 0.0f : std::clamp(rgba[3], 0.0f, 1.0f);
    style.transparency = 0x02000000u + static_cast<std::uint32_t>(std::round(alpha * 255.0f));
}

pdxf::OutputDrawing build_dxf_drawing(const DxfExportJob& job) {
    pdxf::OutputDrawing drawing;
    // DXF compares layer names without case: each written layer gets a name of its own, the first of equal
    // names keeping it and the later ones a suffix.
    std::unordered_map<LayerId, std::string> names;
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, std::uint64_t> next_suffix;
    for (const Layer& layer : job.layers) {
        if (job.single_layer && layer.id != job.layer_id) continue;
        // A repeated layer id is written once, with the data of its first occurrence.
        if (names.contains(layer.id)) continue;
        std::string name = dxf_layer_name(layer.name);
        // "Walls", "WALLS", "walls" become "Walls", "WALLS_2", "walls_3". Each candidate is
        // checked against the taken names as well, since a layer may really be called "walls_2".
        // The counter is kept per lower-case name, so many equal names do not restart the search
        // at 2.
        if (!taken.insert(ascii_lower(name)).second) {
            std::uint64_t& k = next_suffix.try_emplace(ascii_lower(name), 2).first->second;
            for (;; ++k) {
                std::string candidate = fmt::format("{}_{}", name, k);
                if (taken.insert(ascii_lower(candidate)).second) {
                    name = std::move(candidate);
                    break;
                }
            }
        }
        // Copies the name into the map before it is moved into the output layer below.
        names.emplace(layer.id, name);
        pdxf::OutputLayer out;
        out.name = std::move(name);
        // Index 0 means ByBlock, which makes no sense for a layer, so it becomes 1; a layer
        // without an index gets 7.
        out.color = layer.color_index ? (*layer.color_index == 0 ? 1 : *layer.color_index) : 7;
        out.linetype = "CONTINUOUS";
        out.on = layer.visible;
        drawing.layers.push_back(std::move(out));
    }
    for (const DesignObject& object : job.objects) {
        if (job.single_layer && object.layer() != job.layer_id) continue;
        const auto name = names.find(object.layer());
        if (name == names.end()) continue;
        if (auto entity = entity_for(object, name->second)) drawing.entities.push_back(std::move(*entity));
    }
    return drawing;
}

Status write_dxf_file(const std::filesystem::path& requested, const pdxf::OutputDrawing& drawing) {
    return replace_file_with(requested, [&](int fd, const std::filesystem::path&) -> Status {
        // The writer hands out many small pieces; they reach the file in 8 KiB writes.
        constexpr std::size_t buffer_size = 8192;
        std::string buffer;
        buffer.reserve(buffer_size);
        auto flush = [&]() -> Status {
            Status written = write_all(fd, std::as_bytes(std::span(buffer.data(), buffer.size())));
            buffer.clear();
            return written;
        };
        Status written = pdxf::write_drawing(drawing, [&](std::string_view piece) -> Status {
            // Flushing before a piece that does not fit keeps the output in order. It also means
            // the buffer is empty whenever a piece of 8192 bytes or more is written directly on
            // the next line.
            if (buffer.size() + piece.size() > buffer_size) VANTRIC_TRY(flush());
            if (piece.size() >= buffer_size) return write_all(fd, std::as_bytes(std::span(piece.data(), piece.size())));
            buffer.append(piece);
            return {};
        });
        // The tail still in the buffer is written only after success, so an earlier error is not
        // overwritten.
        if (written) written = flush();
        if (!written) return fail(std::move(written.error()).context("write {}", requested.string()));
        return {};
    });
}

// A failed write is reported through send_result just like a success, and either callback may be
// empty.
void export_dxf_drawing(DxfExportJob job) {
    Status outcome = write_dxf_file(job.target, build_dxf_drawing(job));
    if (job.send_result) job.send_result(std::move(outcome));
    if (job.wake) job.wake();
}

}  // namespace vantric::formats::dxf
