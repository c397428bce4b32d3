/*
 * Turns text labels into shaped layouts and document text into triangles. A label spec is split
 * into lines, hashed to a key, and shaped on the first request for that key; later requests find
 * the layout in the cache until a sweep drops it. Document text takes that same path, then places
 * a cached mesh for each glyph and appends vertices and indices to the caller's arrays. The font
 * database, layouts and glyph meshes are shared through one `TextSystem`, and a layout key must be
 * looked up before a sweep can remove its entry.
 */
#include "rendering/scene/scene_text.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/srgb.h"

namespace vantric::rendering::scene {

namespace text = platform::text;

namespace {

// Document text is laid out at this size whatever its height and scaled afterwards, so texts
// differing only in height, position or rotation share one layout.
constexpr float kDocumentFontSize = 64.0f;
constexpr float kDocumentLineHeightFactor = 1.1f;
// Counted in frames, not time.
constexpr std::uint64_t kSweepInterval = 300;

// NaN becomes 0 first, because `clamp` would pass it through and converting NaN to an integer is
// undefined.
std::uint8_t srgb_byte(float linear) {
    const double x = std::isnan(linear) ? 0.0 : std::clamp(static_cast<double>(linear), 0.0, 1.0);
    return static_cast<std::uint8_t>(std::clamp(std::round(linear_to_srgb(x) * 255), 0.0, 255.0));
}

class Hasher {
public:
    explicit Hasher(std::uint64_t seed) { XXH64_reset(&state_, seed); }
    void bytes(const void* data, std::size_t size) { XXH64_update(&state_, data, size); }
    // Feeds the object's raw bytes, so `T` must have no padding; that is why structs are hashed
    // field by field.
    template <typename T>
    void value(T v) {
        bytes(&v, sizeof v);
    }
    std::uint64_t digest() const { return XXH64_digest(&state_); }

private:
    XXH64_state_t state_{};
};

}  // namespace

// Packs as 0xAARRGGBB. Colour channels are sRGB-encoded and rounded, while alpha stays linear and
// is truncated: 0.5 gives 127, not 128.
std::uint32_t pack_text_color(const rendering::Vec4& linear) {
    double alpha = std::isnan(linear[3]) ? 0.0 : std::clamp(static_cast<double>(linear[3]), 0.0, 1.0);
    auto a = static_cast<std::uint32_t>(alpha * 255);  // truncated
    return a << 24 | std::uint32_t{srgb_byte(linear[0])} << 16 | std::uint32_t{srgb_byte(linear[1])} << 8 |
           std::uint32_t{srgb_byte(linear[2])};
}

// Each label starts on a line of its own, and an empty label still yields one empty line.
// "a\r\nb\n" becomes "a", "b" and "".
TextLayoutInput build_text_spec(const SceneTextSpec& spec) {
    TextLayoutInput input;
    for (std::size_t index = 0; index < spec.labels.size(); ++index) {
        const SceneTextLabel& label = spec.labels[index];
        text::SpanAttributes attributes;
        attributes.family = label.family;
        attributes.weight = label.bold ? 700 : 400;
        attributes.style = label.italic ? text::FontStyle::italic : text::FontStyle::normal;
        attributes.color = pack_text_color(label.override_color.value_or(label.color));
        // The label's index travels through shaping with its glyphs, so a glyph can be traced back
        // to its label.
        attributes.metadata = index;
        std::string_view rest = label.text;
        while (true) {
            std::size_t feed = rest.find('\n');
            std::string_view piece = rest.substr(0, feed);
            // A carriage return is dropped only in front of a line feed; one at the very end of
            // the text stays.
            if (feed != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
            input.lines.push_back({{std::string(piece), attributes}});
            if (feed == std::string_view::npos) break;
            rest.remove_prefix(feed + 1);  // a text ending in a line feed gets one more, empty line
        }
    }
    input.font_size = spec.size * spec.scale;
    input.line_height = spec.size * spec.line_height_factor * spec.scale;
    input.bound_width = std::numeric_limits<float>::max();
    input.bound_height = std::numeric_limits<float>::max();
    return input;
}

// Must cover whatever changes the shaped result, since equal keys share a layout. Colour is
// included in its packed form, so colours that pack to the same value do not cause a second
// shaping.
TextLayoutKey text_layout_key(const TextLayoutInput& input, std::uint64_t seed) {
    Hasher hash(seed);
    for (const text::TextLine& line : input.lines) {
        // The span count marks where a line ends; without it, two lines of one span would hash
        // like one line of two.
        hash.value(static_cast<std::uint64_t>(line.size()));
        for (const text::TextSpan& span : line) {
            hash.bytes(span.text.data(), span.text.size());
            // 0xFF never occurs in UTF-8, so it ends the string unambiguously: spans "ab", "c" and
            // "a", "bc" feed different bytes.
            hash.value(std::uint8_t{0xFF});
            const text::SpanAttributes& a = span.attributes;
            hash.value(static_cast<std::uint8_t>(a.family.kind));
            if (a.family.kind == text::FamilyKind::named) {
                hash.bytes(a.family.name.data(), a.family.name.size());
                hash.value(std::uint8_t{0xFF});
            }
            hash.value(a.weight);
            hash.value(static_cast<std::uint8_t>(a.style));
            hash.value(a.color);
            hash.value(a.metadata);
        }
    }
    // Hashed by bit pattern, so sizes must match exactly to share a layout.
    hash.value(std::bit_cast<std::uint32_t>(input.font_size));
    hash.value(std::bit_cast<std::uint32_t>(input.line_height));
    hash.value(std::bit_cast<std::uint32_t>(input.bound_width));
    hash.value(std::bit_cast<std::uint32_t>(input.bound_height));
    return hash.digest();
}

Result<TextLayoutKey> text_layout_cache(TextLayoutCache& cache, text::FontDatabase& fonts, TextLayoutInput input) {
    // Taken before `input.lines` is moved into the layout below.
    TextLayoutKey key = text_layout_key(input, cache.seed);
    if (cache.layouts.contains(key)) {
        cache.used.insert(key);
        return key;
    }
    auto layout = std::make_unique<text::TextLayout>(input.font_size, input.line_height);
    layout->set_lines(std::move(input.lines));
    // A failed shaping stores nothing, so the next request for the same text tries again.
    if (auto shaped = layout->shape(fonts); !shaped) return fail(std::move(shaped.error()));
    cache.layouts.emplace(key, std::move(layout));
    cache.used.insert(key);
    return key;
}

// Keeps the layouts requested since the previous sweep and starts a new round. With sweeps at
// frames 300 and 600, a layout last used at frame 10 survives the first and goes at the second.
void sweep_text_layouts(TextLayoutCache& cache, std::uint64_t frame_counter) {
    if (frame_counter - cache.last_sweep_frame < kSweepInterval) return;
    if (!cache.layouts.empty()) {
        std::erase_if(cache.layouts, [&](const auto& entry) { return !cache.used.contains(entry.first); });
    }
    cache.used.clear();
    cache.last_sweep_frame = frame_counter;
}

Result<std::shared_ptr<TextSystem>> create_text_system(std::uint64_t seed) {
    auto system = std::make_shared<TextSystem>();
    system->layouts.seed = seed;
    if (auto added = system->fonts.add_font_data(text::embedded_open_sans_regular()); !added) {
        return fail(std::move(added.error()).context("Could not load the embedded font"));
    }
    system->fonts.use_system_fonts(true);
    return system;
}

// Meshes are cached per face and glyph without size or colour, which the caller applies. Null
// means there is nothing to draw for this glyph.
const text::GlyphMesh* glyph_mesh_for(TextSystem& system, text::FaceId face, std::uint16_t glyph_id,
                                      const RenderLog& log) {
    auto key = std::make_pair(face, glyph_id);
    if (auto it = system.glyph_meshes.find(key); it != system.glyph_meshes.end()) {
        return it->second ? &*it->second : nullptr;
    }
    std::string error;
    std::optional<text::GlyphMesh> mesh;
    const text::FaceInfo* info = system.fonts.face(face);
    if (info == nullptr) {
        error = "font face is no longer available";
    } else {
        auto built = text::build_glyph_mesh(info->source, glyph_id);
        if (built) mesh = std::move(*built);
        else error = built.error().message();
    }
    if (!mesh) {
        log.log(kLevelWarning, kTextTarget,
                fmt::format("Could not build vector mesh for font {}, glyph {}: {}", face.slot, glyph_id, error));
    }
    // Failures are stored too, as an empty entry, so a glyph that cannot be built is tried and
    // logged once rather than on each use.
    auto& entry = system.glyph_meshes[key];
    entry = std::move(mesh);
    return entry ? &*entry : nullptr;
}

// An error is returned before either array is touched. Reaching the vertex limit is not an error:
// glyphs already appended stay, and the result's index range covers exactly those.
Result<DocumentTextResult> append_document_text(TextSystem& system, const DocumentTextObject& object,
                                                const std::array<double, 3>& scene_origin,
                                                std::vector<SceneVertex>& vertices,
                                                std::vector<std::uint32_t>& indices, const RenderLog& log,
                                                std::uint64_t vertex_limit) {
    SceneTextSpec spec{{{object.text, text::FontFamily::monospace(), object.color, std::nullopt, false, false}},
                       kDocumentFontSize,
                       kDocumentLineHeightFactor,
                       1.0f};
    auto key = text_layout_cache(system.layouts, system.fonts, build_text_spec(spec));
    if (!key) return fail(std::move(key.error()));
    const text::TextLayout& layout = *system.layouts.layouts.at(*key);
    const double s = std::max(object.height / kDocumentFontSize, std::ldexp(1.0, -52));

    DocumentTextResult result;
    double widest = 0;
    for (const text::LayoutRun& run : layout.runs()) {
        if (!std::isnan(run.line_width)) widest = std::max(widest, static_cast<double>(run.line_width));
    }
    // Measured along the text's own baseline, before rotation, and over the whole text even if the
    // vertex limit cuts it short.
    result.width = widest * s;
    result.first_index = static_cast<std::uint32_t>(indices.size());

    const double c = std::cos(object.rotation), sn = std::sin(object.rotation);
    // Subtracting in double before narrowing keeps small distances at large coordinates: near
    // 500000 a float moves in steps of 0.03125.
    const rendering::Vec3 anchor{static_cast<float>(object.position[0] - scene_origin[0]),
                      static_cast<float>(object.position[1] - scene_origin[1]),
                      static_cast<float>(object.position[2] - scene_origin[2])};
    const rendering::Vec4& color = spec.labels[0].color;
    for (const text::LayoutRun& run : layout.runs()) {
        for (const text::LayoutGlyph& glyph : run.glyphs) {
            const text::GlyphMesh* mesh = glyph_mesh_for(system, glyph.face, glyph.glyph_id, log);
            if (mesh == nullptr) continue;
            std::uint64_t base = vertices.size();
            // Indices are checked against their own mesh so that, once `base` is added, none can
            // reach another glyph's vertices. With a limit of 100 and 90 vertices present, a mesh
            // of 12 stops the text. The narrowing of `base` below relies on a limit within the
            // 32-bit range.
            bool fits = base <= vertex_limit && base + mesh->vertices.size() <= vertex_limit &&
                        std::ranges::all_of(mesh->indices, [&](std::uint32_t i) { return i < mesh->vertices.size(); });
            if (!fits) {
                log.log(kLevelWarning, kTextTarget, "Document text mesh exceeded its u32 index range");
                result.index_count = static_cast<std::uint32_t>(indices.size() - result.first_index);
                return result;
            }
            // Offsets and mesh coordinates are fractions of the font size, whereas `glyph.x`,
            // `glyph.y` and `line_y` are already in layout units.
            const double x0 = glyph.x + glyph.x_offset * glyph.font_size;
            const double y0 = run.line_y + glyph.y - glyph.y_offset * glyph.font_size;
            const rendering::Vec4 vertex_color = glyph.metadata == 0 ? color : rendering::Vec4{1, 1, 1, 1};
            for (const auto& v : mesh->vertices) {
                double x = x0 + v[0] * glyph.font_size;
                double y = y0 - v[1] * glyph.font_size;
                // Layout y runs down and world y up, so the point turned by the angle is (x, -y);
                // at rotation 0 this gives (x, -y) times the scale. The text lies flat at the
                // anchor's z.
                vertices.push_back({{anchor[0] + static_cast<float>(s * (x * c + y * sn)),
                                     anchor[1] + static_cast<float>(s * (x * sn - y * c)), anchor[2]},
                                    vertex_color});
            }
            for (std::uint32_t i : mesh->indices) indices.push_back(static_cast<std::uint32_t>(base) + i);
        }
    }
    result.index_count = static_cast<std::uint32_t>(indices.size() - result.first_index);
    return result;
}

}  // namespace vantric::rendering::scene
