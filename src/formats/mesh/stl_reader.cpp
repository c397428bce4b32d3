// STL, binary or ASCII (decided by the file size alone). Corners with bit-identical single-precision
// coordinates are welded into shared vertices; normals and attribute fields are read past.
#include <algorithm>
#include <bit>
#include <random>

#include "common/byte_order.h"
#include "common/text.h"
#include "common/utf8_text.h"
#include "formats/mesh/mesh_reader.h"
#include "model/ids.h"

namespace vantric::formats::mesh {

using model::triangulation::Face;
using model::triangulation::TriangulationMesh;
using model::Vec3;
using model::mix_id_hash;

namespace {

// Open-addressing map from the bit patterns of a corner to its vertex index. The hash is seeded per map so
// that a crafted file cannot force collisions.
class WeldMap {
public:
    // `expected` distinct corners fit without a rehash (half the table at most is used).
    explicit WeldMap(std::size_t expected = 512)
        : seed_(std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32)) {
        // Twice the expected count, rounded up to the power of two that the masking in find needs:
        // 600 expected corners give 1200 and so 2048 slots, while 100 give the floor of 1024.
        rehash(std::bit_ceil(std::max<std::size_t>(expected * 2, 1024)));
    }

    // Returns the index given to the corner's first occurrence, or appends the corner and returns
    // its new position. Pass the same list for the life of the map, since the stored indices are
    // positions in it. Bits are compared, not values, so 0.0 and -0.0 stay two vertices.
    Result<std::uint32_t> weld(float x, float y, float z, std::vector<Vec3>& vertices) {
        Key key{std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(z)};
        std::size_t slot = find(key);
        if (slots_[slot].index != empty) return slots_[slot].index;
        // The top index marks empty slots, so the list stops one short of 2^32 vertices.
        if (vertices.size() >= empty) return fail(count_limit_error("vertex"));
        auto index = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back({static_cast<double>(x), static_cast<double>(y), static_cast<double>(z)});
        slots_[slot] = {key, index};
        // Growing past half full keeps empty slots for find to stop at: in a table of 1024 the
        // 513th corner gives 1026 > 1024 and doubles it to 2048.
        if (++used_ * 2 > slots_.size()) rehash(slots_.size() * 2);
        return index;
    }

private:
    static constexpr std::uint32_t empty = 0xFFFF'FFFFu;
    struct Key {
        std::uint32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        std::uint32_t index = empty;
    };

    // x and y fill one 64-bit word and z is mixed separately. The result depends on seed_, which
    // therefore must not change while the table holds entries.
    std::size_t hash(const Key& k) const {
        std::uint64_t a = (std::uint64_t{k.x} << 32 | k.y) ^ seed_;
        return mix_id_hash(a ^ mix_id_hash(std::uint64_t{k.z} + seed_));
    }
    // Linear probing from the hashed slot, wrapping at the end. Returns the key's slot or the
    // empty one where it belongs, and needs at least one empty slot to stop. Entries are not
    // removed singly, so no gap cuts a run short.
    std::size_t find(const Key& key) const {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = hash(key) & mask;
        while (slots_[i].index != empty && !(slots_[i].key == key)) i = (i + 1) & mask;
        return i;
    }
    // `capacity` must be a power of two above the number of used slots. Entries are placed anew
    // because the mask changes, but they keep their indices, so faces already built stay right.
    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        for (const Slot& s : old)
            if (s.index != empty) slots_[find(s.key)] = s;
    }

    std::uint64_t seed_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The caller must have checked that `content` holds exactly 84 + 50 * count bytes; the pointer
// arithmetic below relies on it.
Result<TriangulationMesh> read_binary(std::string_view content, std::uint32_t count, const ProgressSpan& progress) {
    std::vector<Vec3> vertices;
    std::vector<Face> triangles;
    triangles.reserve(count);
    // A closed surface has about half as many vertices as triangles; the count was checked against the
    // file's length, so these reservations are bounded by the bytes present.
    vertices.reserve(count / 2 + 3);
    WeldMap map(count / 2 + 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i % 4096 == 0) report_read_progress(progress, i, count);
        // Record 2 starts at byte 84 + 100 = 184. The size_t factor keeps the product out of
        // 32-bit arithmetic, which would wrap from about 86 million triangles.
        const char* record = content.data() + 84 + std::size_t{50} * i;
        Face face;
        for (int c = 0; c < 3; ++c) {
            // The 12 bytes of the normal are skipped, so the corners start at bytes 12, 24 and 36
            // of the record; its last two bytes are not read.
            const char* p = record + 12 + 12 * c;
            float x = load_le<float>(p), y = load_le<float>(p + 4), z = load_le<float>(p + 8);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return parse_fail(std::nullopt, "STL contains non-finite coordinates");
            auto index = map.weld(x, y, z, vertices);
            if (!index) return std::unexpected(std::move(index.error()));
            face[static_cast<std::size_t>(c)] = *index;
        }
        triangles.push_back(face);
    }
    return validate_mesh(std::move(vertices), std::move(triangles));
}

// Reads three finite single-precision numbers from tokens [from, from + 3) into `out`.
Result<void> read_three(const std::vector<std::string_view>& tokens, std::size_t from, const char* const names[3],
                            std::uint64_t line, float out[3]) {
    for (int i = 0; i < 3; ++i) {
        std::size_t t = from + static_cast<std::size_t>(i);
        // A missing token fails like a malformed one, with that coordinate's message: "vertex 1 2"
        // has no token 3 and gives "invalid vertex z".
        std::optional<float> value = t < tokens.size() ? parse_decimal_f32(tokens[t]) : std::nullopt;
        if (!value || !std::isfinite(*value)) return parse_fail(line, names[i]);
        out[i] = *value;
    }
    return {};
}

// Runs a small state machine over the lines: solid, facet and loop must open and close in nesting
// order. The line callback returns a bool, so a failure is put in `error` and turned into the
// result after the walk.
Result<TriangulationMesh> read_ascii(std::string_view content, const ProgressSpan& progress) {
    // A binary file whose length does not match its count also lands here, hence a message that
    // names both forms.
    if (!is_valid_utf8(content)) return parse_fail(std::nullopt, "invalid binary or ASCII STL");
    static constexpr const char* normal_names[3] = {"invalid normal x", "invalid normal y", "invalid normal z"};
    static constexpr const char* vertex_names[3] = {"invalid vertex x", "invalid vertex y", "invalid vertex z"};
    std::vector<Vec3> vertices;
    std::vector<Face> triangles;
    WeldMap map;
    bool in_solid = false, in_facet = false, in_loop = false, loop_closed = false;
    std::size_t corner_count = 0;
    Face corners{};
    std::optional<Error> error;

    for_each_mesh_line(content, [&](std::string_view text, std::size_t index, std::size_t bytes_through) {
        if (index % 4096 == 0) report_read_progress(progress, bytes_through, content.size());
        const std::uint64_t line = index + 1;
        std::vector<std::string_view> tokens = split_unicode_whitespace(text);
        if (tokens.empty()) return true;
        const std::string_view keyword = tokens[0];
        auto fail_with = [&](std::string message) {
            error = parse_error(line, std::move(message));
            return false;
        };
        auto unexpected = [&] { return fail_with(fmt::format("unexpected ASCII STL record '{}'", keyword)); };

        if (keyword == "solid") {
            if (in_solid || in_facet) return unexpected();
            // Another solid may follow an endsolid; its facets join the same lists and the same
            // weld map, so the solids become one mesh.
            in_solid = true;
        } else if (keyword == "facet") {
            if (!in_solid || in_facet) return unexpected();
            if (tokens.size() < 2 || tokens[1] != "normal") return fail_with("expected 'facet normal x y z'");
            float normal[3];
            // The normal must be three finite numbers, but its values are then dropped.
            if (auto r = read_three(tokens, 2, normal_names, line, normal); !r) {
                error = std::move(r.error());
                return false;
            }
            if (tokens.size() > 5) return fail_with("extra data after facet normal");
            in_facet = true, in_loop = false, loop_closed = false, corner_count = 0;
        } else if (keyword == "outer") {
            if (!in_facet || in_loop || loop_closed) return unexpected();
            if (tokens.size() != 2 || tokens[1] != "loop") return fail_with("expected 'outer loop'");
            in_loop = true;
        } else if (keyword == "vertex") {
            if (!in_facet || !in_loop) return unexpected();
            // Tested before the store below, so corner_count is at most 2 when it indexes
            // `corners`.
            if (corner_count == 3) return fail_with("ASCII STL facet has more than 3 vertices");
            float xyz[3];
            if (auto r = read_three(tokens, 1, vertex_names, line, xyz); !r) {
                error = std::move(r.error());
                return false;
            }
            if (tokens.size() > 4) return fail_with("extra data after STL vertex");
            auto welded = map.weld(xyz[0], xyz[1], xyz[2], vertices);
            if (!welded) {
                error = std::move(welded.error());
                return false;
            }
            corners[corner_count++] = *welded;
        } else if (keyword == "endloop") {
            if (!in_facet || !in_loop) return unexpected();
            if (tokens.size() != 1 || corner_count != 3) return fail_with("ASCII STL loop must contain exactly 3 vertices");
            in_loop = false, loop_closed = true;
        } else if (keyword == "endfacet") {
            if (!in_facet || in_loop || !loop_closed) return unexpected();
            if (tokens.size() != 1) return fail_with("extra data after endfacet");
            triangles.push_back(corners);
            in_facet = false, loop_closed = false, corner_count = 0;
        } else if (keyword == "endsolid") {
            if (!in_solid || in_facet) return unexpected();
            in_solid = false;
        } else {
            return unexpected();
        }
        return true;
    });
    // The stored error comes first: a failure inside a facet leaves the flags set and would
    // otherwise be hidden behind the "incomplete" message.
    if (error) return fail(std::move(*error));
    if (in_solid || in_facet || in_loop) return parse_fail(std::nullopt, "incomplete ASCII STL structure");
    return validate_mesh(std::move(vertices), std::move(triangles));
}

}  // namespace

Result<TriangulationMesh> read_stl_mesh(std::string_view content, const ProgressSpan& progress) {
    if (content.size() >= 84) {
        const std::uint32_t count = load_le32(content.data() + 80);
        // Twelve triangles need exactly 84 + 600 = 684 bytes; one byte more or less sends the
        // content to read_ascii. The 64-bit product cannot wrap for a 32-bit count.
        if (content.size() == 84 + std::uint64_t{50} * count) return read_binary(content, count, progress);
    }
    return read_ascii(content, progress);
}

}  // namespace vantric::formats::mesh
