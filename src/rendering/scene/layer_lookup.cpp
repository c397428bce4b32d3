/*
 * Indexes a design's layers by id at construction, then answers from that table and from the
 * design's own change-sequence map. The table holds pointers into the design's layer list, so the
 * design must outlive the lookup and the list must not be reallocated or reordered meanwhile.
 */
#include "rendering/scene/layer_lookup.h"

#include "rendering/scene/scene_state.h"

namespace vantric::rendering::scene {

LayerLookup::LayerLookup(const model::DesignDatabase* design) : design_(design) {
    if (design == nullptr) return;
    layers_.reserve(design->layers.size());
    // The first layer of an id wins, as a scan of the list would find it.
    for (const model::Layer& layer : design->layers) layers_.emplace(layer.id, &layer);
}

const model::Layer* LayerLookup::layer(model::LayerId id) const {
    auto found = layers_.find(id);
    return found == layers_.end() ? nullptr : found->second;
}

rendering::Vec4 LayerLookup::effective_color(const model::DesignObject& object) const {
    const model::ObjectColor& color = object.color();
    // Tested first, so an object with a fixed colour needs no layer search.
    if (color.is_fixed()) return color.rgba();
    if (const model::Layer* found = layer(object.layer())) return found->color;
    return default_object_color;
}

std::uint64_t LayerLookup::edit_sequence(model::ObjectId id) const {
    if (design_ == nullptr) return 0;
    auto found = design_->object_change_sequence.find(id);
    return found == design_->object_change_sequence.end() ? 0 : found->second;
}

}  // namespace vantric::rendering::scene
