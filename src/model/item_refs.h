// References that name one item of a project: the lockable items (`ObjectRef`, keyed in the item sets by an
// `ItemKey`) and the renamable ones (`DatasetRef`).
//
// Two numberings exist and are never mixed: `EntityKind` is the kind of an `ItemKey` (and the variant order
// of `ObjectRef`); `ItemKind` numbers the explorer sections and the variants of `DatasetRef`.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "model/ids.h"

namespace vantric::model {

enum class EntityKind : std::uint32_t {
    DesignObject = 0,
    Triangulation = 1,
    BlockModel = 2,
    DrillHole = 3,
    PointCloud = 4,
};

enum class ItemKind : std::uint32_t {
    Design = 0,  // design layers and objects
    Triangulation = 1,
    Raster = 2,
    PointCloud = 3,
    BlockModel = 4,
    DrillHole = 5,
};

// The key of the selection, hidden, lock and highlight sets.
struct ItemKey {
    EntityKind kind = EntityKind::DesignObject;
    std::uint64_t id = 0;

    friend constexpr bool operator==(ItemKey, ItemKey) = default;
    friend constexpr auto operator<=>(ItemKey, ItemKey) = default;
};

constexpr ItemKey item_key(ObjectId id) { return {EntityKind::DesignObject, id.value}; }
constexpr ItemKey item_key(TriangulationId id) { return {EntityKind::Triangulation, id.value}; }
constexpr ItemKey item_key(BlockModelId id) { return {EntityKind::BlockModel, id.value}; }
constexpr ItemKey item_key(DrillHoleId id) { return {EntityKind::DrillHole, id.value}; }
constexpr ItemKey item_key(PointCloudId id) { return {EntityKind::PointCloud, id.value}; }

// One lockable item; variants in `EntityKind` order.
struct ObjectRef {
    struct Object { ObjectId id; friend bool operator==(const Object&, const Object&) = default; };
    struct Triangulation { TriangulationId id; friend bool operator==(const Triangulation&, const Triangulation&) = default; };
    struct BlockModel { BlockModelId id; friend bool operator==(const BlockModel&, const BlockModel&) = default; };
    struct DrillHole { DrillHoleId id; friend bool operator==(const DrillHole&, const DrillHole&) = default; };
    struct PointCloud { PointCloudId id; friend bool operator==(const PointCloud&, const PointCloud&) = default; };

    std::variant<Object, Triangulation, BlockModel, DrillHole, PointCloud> value;

    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// One renamable item; variants in `ItemKind` order.
struct DatasetRef {
    struct Layer { LayerId id; friend bool operator==(const Layer&, const Layer&) = default; };
    struct Triangulation { TriangulationId id; friend bool operator==(const Triangulation&, const Triangulation&) = default; };
    struct Raster { RasterTextureId id; friend bool operator==(const Raster&, const Raster&) = default; };
    struct PointCloud { PointCloudId id; friend bool operator==(const PointCloud&, const PointCloud&) = default; };
    struct BlockModel { BlockModelId id; friend bool operator==(const BlockModel&, const BlockModel&) = default; };
    struct DrillHole { DrillHoleId id; friend bool operator==(const DrillHole&, const DrillHole&) = default; };

    std::variant<Layer, Triangulation, Raster, PointCloud, BlockModel, DrillHole> value;

    friend bool operator==(const DatasetRef&, const DatasetRef&) = default;
};

ItemKey item_key(const ObjectRef& ref);
// The lockable item a key names.
ObjectRef object_ref(ItemKey key);
ItemKind item_kind(const DatasetRef& ref);

// Debug texts: the variant name and the id's debug text in parentheses, for example "Object(ObjectId(7))"
// or "Layer(LayerId(3))". An `ItemKey` reads like the `ObjectRef` it names.
std::string debug_text(const ObjectRef& ref);
std::string debug_text(const DatasetRef& ref);
std::string debug_text(ItemKey key);

}  // namespace vantric::model

template <>
struct std::hash<vantric::model::ItemKey> {
    std::size_t operator()(vantric::model::ItemKey key) const noexcept {
        return vantric::model::mix_id_hash(key.id ^ (static_cast<std::uint64_t>(key.kind) * 0x9E37'79B9'7F4A'7C15ull));
    }
};
