/*
 * Converts between item references, set keys and debug texts. Several conversions rest on the
 * order of the variant alternatives, so enums, variants and name tables have to change together.
 * The two numberings differ: a block model is 2 as an `EntityKind` but 4 as an `ItemKind`.
 */
#include "model/item_refs.h"

#include "common/error.h"

namespace vantric::model {

ItemKey item_key(const ObjectRef& ref) {
    // The id's type picks the overload, which supplies the kind.
    return std::visit([](const auto& item) { return item_key(item.id); }, ref.value);
}

ObjectRef object_ref(ItemKey key) {
    switch (key.kind) {
        case EntityKind::DesignObject: return {ObjectRef::Object{ObjectId{key.id}}};
        case EntityKind::Triangulation: return {ObjectRef::Triangulation{TriangulationId{key.id}}};
        case EntityKind::BlockModel: return {ObjectRef::BlockModel{BlockModelId{key.id}}};
        case EntityKind::DrillHole: return {ObjectRef::DrillHole{DrillHoleId{key.id}}};
        case EntityKind::PointCloud: return {ObjectRef::PointCloud{PointCloudId{key.id}}};
    }
    // Reached when a key holds a number outside the enumerators, 0 to 4.
    invariant_failure("item key with unknown kind {}", static_cast<std::uint32_t>(key.kind));
}

// Casts the variant index directly: `Raster` is the third alternative, index 2, which equals
// `ItemKind::Raster`.
ItemKind item_kind(const DatasetRef& ref) { return static_cast<ItemKind>(ref.value.index()); }

std::string debug_text(const ObjectRef& ref) {
    // Indexed by variant position, so the names follow the order of the alternatives.
    static constexpr const char* names[] = {"Object", "Triangulation", "BlockModel", "DrillHole", "PointCloud"};
    return std::visit([&](const auto& item) { return fmt::format("{}({})", names[ref.value.index()], item.id); },
                      ref.value);
}

std::string debug_text(const DatasetRef& ref) {
    static constexpr const char* names[] = {"Layer", "Triangulation", "Raster", "PointCloud", "BlockModel", "DrillHole"};
    return std::visit([&](const auto& item) { return fmt::format("{}({})", names[ref.value.index()], item.id); },
                      ref.value);
}

std::string debug_text(ItemKey key) { return debug_text(object_ref(key)); }

}  // namespace vantric::model
