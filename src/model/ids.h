// Typed 64-bit ids of the things a project holds, and the two halves of layer and object ids.
//
// Every id is its own type so that one kind is never accepted where another is expected. Layer and object
// ids carry the open project's document number in their high 32 bits and the id stored in the project file
// (the local id) in their low 32 bits; ids of other kinds are plain counters.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string_view>

#include <fmt/core.h>

namespace vantric::model {

template <typename Tag>
struct TypedId {
    std::uint64_t value = 0;

    friend constexpr bool operator==(TypedId, TypedId) = default;
    friend constexpr auto operator<=>(TypedId, TypedId) = default;
};

struct ObjectIdTag { static constexpr std::string_view name = "ObjectId"; };
struct LayerIdTag { static constexpr std::string_view name = "LayerId"; };
struct TriangulationIdTag { static constexpr std::string_view name = "TriangulationId"; };
struct PointCloudIdTag { static constexpr std::string_view name = "PointCloudId"; };
struct BlockModelIdTag { static constexpr std::string_view name = "BlockModelId"; };
struct DrillHoleIdTag { static constexpr std::string_view name = "DrillHoleId"; };
struct RasterTextureIdTag { static constexpr std::string_view name = "RasterTextureId"; };

using ObjectId = TypedId<ObjectIdTag>;
using LayerId = TypedId<LayerIdTag>;
using TriangulationId = TypedId<TriangulationIdTag>;
using PointCloudId = TypedId<PointCloudIdTag>;
using BlockModelId = TypedId<BlockModelIdTag>;
using DrillHoleId = TypedId<DrillHoleIdTag>;
using RasterTextureId = TypedId<RasterTextureIdTag>;

// The largest local id a project file may hold (the top of the 32-bit project id range).
inline constexpr std::uint32_t max_local_id = 0xFFFF'FFFFu;

// The id stored in a project file: the low 32 bits.
template <typename Tag>
constexpr std::uint32_t local_id(TypedId<Tag> id) {
    return static_cast<std::uint32_t>(id.value & 0xFFFF'FFFFu);
}

// The document number an open project put into the high 32 bits.
template <typename Tag>
constexpr std::uint32_t document_number_of(TypedId<Tag> id) {
    return static_cast<std::uint32_t>(id.value >> 32);
}

// The id with its high half replaced by a document number (0 strips the number).
template <typename Tag>
constexpr TypedId<Tag> with_document_number(TypedId<Tag> id, std::uint32_t document_number) {
    return TypedId<Tag>{(static_cast<std::uint64_t>(document_number) << 32) | local_id(id)};
}

// The id after this one within the same project: one more, except that the top of the 32-bit local range
// is its own successor, so that a counter never crosses into the next document number.
template <typename Tag>
constexpr TypedId<Tag> id_successor(TypedId<Tag> id) {
    if (local_id(id) == max_local_id) return id;
    return TypedId<Tag>{id.value + 1};
}

// A well-mixed hash of a 64-bit key (the finaliser of splitmix64), for the id maps and sets.
constexpr std::size_t mix_id_hash(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58'476D'1CE4'E5B9ull;
    x ^= x >> 27;
    x *= 0x94D0'49BB'1331'11EBull;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

}  // namespace vantric::model

template <typename Tag>
struct std::hash<vantric::model::TypedId<Tag>> {
    std::size_t operator()(vantric::model::TypedId<Tag> id) const noexcept {
        return vantric::model::mix_id_hash(id.value);
    }
};

// Debug text: the type name and the value in parentheses, for example "ObjectId(7)".
template <typename Tag>
struct fmt::formatter<vantric::model::TypedId<Tag>> {
    constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
    template <typename Context>
    auto format(vantric::model::TypedId<Tag> id, Context& ctx) const {
        return fmt::format_to(ctx.out(), "{}({})", Tag::name, id.value);
    }
};
