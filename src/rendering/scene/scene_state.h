// What the document geometry of a frame is built from: the active project's design, the item sets of the
// selection, hiding, locking, fading and highlighting, the hovered object and the text being edited. The frame
// fills one from the application's state; everything here only borrows.
//
// Also the per-object records that the static stroke chunks and the document streams both produce, read by
// the tint passes, the pass encoder and picking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "model/design_database.h"
#include "model/item_refs.h"
#include "model/vector_math.h"
#include "rendering/gpu_records.h"

namespace vantric::rendering::scene {

using ItemKeySet = std::unordered_set<model::ItemKey>;

// The item sets of the application; a null set is an empty one.
struct SceneItemSets {
    const ItemKeySet* selected = nullptr;
    const ItemKeySet* hidden = nullptr;
    const ItemKeySet* locked = nullptr;
    const ItemKeySet* faded = nullptr;
    const ItemKeySet* highlighted = nullptr;
};

inline bool set_contains(const ItemKeySet* set, model::ItemKey key) {
    return set != nullptr && !set->empty() && set->contains(key);
}

// The text object being edited, drawn with the edit's values instead of the stored ones.
struct EditedText {
    model::ObjectId id;
    std::string text;
    double height = 1.0;
    double rotation_degrees = 0.0;
    rendering::Vec4 color{1, 1, 1, 1};
};

struct DesignSceneState {
    const model::DesignDatabase* design = nullptr;  // the active project's; none: nothing is drawn
    std::uint64_t revision = 0;                     // the active project's revision
    SceneItemSets items;
    std::optional<model::ObjectId> hovered_object;
    const EditedText* edited_text = nullptr;
    model::Vec3 scene_origin;
    float pixels_per_point = 1.0f;  // the window's scale factor
};

// Colours of the document (linear RGBA).
inline constexpr rendering::Vec4 default_object_color{1, 1, 1, 1};
inline constexpr rendering::Vec4 selection_color{0.0953f, 0.3662f, 1.0f, 1.0f};
inline constexpr rendering::Vec4 highlight_color{1.0f, 0.85f, 0.0f, 1.0f};
inline constexpr rendering::Vec4 edited_text_outline_color{0.15f, 0.75f, 1.0f, 1.0f};

// The geometry one design object added to a stream or chunk: its world bounds and its vertex and index
// ranges ([start, end) each). Flag bit 0: the object has an opaque solid fill.
struct ObjectDrawRange {
    model::ItemKey key;
    model::Box3 bounds;
    std::uint32_t stroke_vertex_start = 0, stroke_vertex_end = 0;
    std::uint32_t stroke_index_start = 0, stroke_index_end = 0;
    std::uint32_t fill_vertex_start = 0, fill_vertex_end = 0;
    std::uint32_t fill_index_start = 0, fill_index_end = 0;
    std::uint8_t flags = 0;
};
inline constexpr std::uint8_t opaque_solid_fill_flag = 1;

}  // namespace vantric::rendering::scene
