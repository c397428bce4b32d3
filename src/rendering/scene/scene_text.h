// Text objects drawn in the scene as flat triangle meshes in the horizontal plane.
//
// A text object becomes a styled shaping input (`build_text_spec`); the shaped layout is kept in a cache keyed
// by an XXH64 hash of that input (`text_layout_cache`), every glyph outline is meshed once into the glyph mesh
// cache, and `append_document_text` places the glyph meshes of one object into the document text stream.
// Everything here runs on the interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/error.h"
#include "platform/text/font_database.h"
#include "platform/text/glyph_mesh.h"
#include "platform/text/text_layout.h"
#include "rendering/gpu_records.h"
#include "rendering/render_log.h"

namespace vantric::rendering::scene {

inline constexpr std::string_view kTextTarget = "Vantric::rendering::text";

struct SceneTextLabel {
    std::string text;  // UTF-8
    platform::text::FontFamily family;
    rendering::Vec4 color{};                          // linear RGBA
    std::optional<rendering::Vec4> override_color;    // used instead of `colour` when present
    bool bold = false;
    bool italic = false;
};

struct SceneTextSpec {
    std::vector<SceneTextLabel> labels;
    float size = 0;
    float line_height_factor = 0;
    float scale = 1;
};

struct TextLayoutInput {
    std::vector<platform::text::TextLine> lines;
    float font_size = 0;
    float line_height = 0;
    float bound_width = 0;
    float bound_height = 0;
};

// Linear RGBA to packed A << 24 | R << 16 | G << 8 | B with sRGB-encoded colour bytes.
std::uint32_t pack_text_color(const rendering::Vec4& linear);

TextLayoutInput build_text_spec(const SceneTextSpec& spec);

using TextLayoutKey = std::uint64_t;

struct TextLayoutCache {
    std::uint64_t seed = 0;
    std::unordered_map<TextLayoutKey, std::unique_ptr<platform::text::TextLayout>> layouts;
    std::unordered_set<TextLayoutKey> used;  // keys looked up since the last sweep
    std::uint64_t last_sweep_frame = 0;
};

TextLayoutKey text_layout_key(const TextLayoutInput& input, std::uint64_t seed);

// Shapes the input unless a layout of the same key is cached; returns the key under which it now is.
[[nodiscard]] Result<TextLayoutKey> text_layout_cache(TextLayoutCache& cache, platform::text::FontDatabase& fonts,
                                                      TextLayoutInput input);

// At most every 300 frames: drops the layouts not used since the previous sweep.
void sweep_text_layouts(TextLayoutCache& cache, std::uint64_t frame_counter);

// Meshes by (face, glyph); an empty optional marks a glyph that failed and is never tried again.
using GlyphMeshCache =
    std::map<std::pair<platform::text::FaceId, std::uint16_t>, std::optional<platform::text::GlyphMesh>>;

struct TextSystem {
    platform::text::FontDatabase fonts;
    TextLayoutCache layouts;
    GlyphMeshCache glyph_meshes;
};

// The system's installed fonts plus the embedded Open Sans Regular, and empty caches.
[[nodiscard]] Result<std::shared_ptr<TextSystem>> create_text_system(std::uint64_t seed);

// The mesh of a glyph from the cache, built on a miss; null for a glyph that cannot be meshed (warned once).
const platform::text::GlyphMesh* glyph_mesh_for(TextSystem& text, platform::text::FaceId face,
                                                std::uint16_t glyph_id, const RenderLog& log);

struct DocumentTextObject {
    std::string text;
    std::array<double, 3> position{};  // top-left anchor, world units
    double height = 0;                 // world units
    double rotation = 0;               // radians about the vertical axis
    rendering::Vec4 color{};                     // linear RGBA
};

struct DocumentTextResult {
    double width = 0;  // widest line in world units
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
};

// Lays out and meshes one text object into the document text stream. `vertex_limit` is the stream's vertex
// capacity (the u32 range; smaller in tests).
[[nodiscard]] Result<DocumentTextResult> append_document_text(TextSystem& text, const DocumentTextObject& object,
                                                              const std::array<double, 3>& scene_origin,
                                                              std::vector<SceneVertex>& vertices,
                                                              std::vector<std::uint32_t>& indices,
                                                              const RenderLog& log,
                                                              std::uint64_t vertex_limit = 0xFFFFFFFFull);

}  // namespace vantric::rendering::scene
