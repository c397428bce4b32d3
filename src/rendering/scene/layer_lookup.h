// Constant-time answers about a design's layers and change sequences while its objects are walked: the layer
// of an id, the colour an object is drawn in, the edit sequence of an object. Read-only once built, so the
// threads of a parallel rebuild may share one.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "model/design_database.h"
#include "rendering/gpu_records.h"

namespace vantric::rendering::scene {

class LayerLookup {
public:
    // No design: no layers, no sequences.
    explicit LayerLookup(const model::DesignDatabase* design);

    // The layer with that id, or null.
    const model::Layer* layer(model::LayerId id) const;
    // Its fixed colour, else its layer's, else white.
    rendering::Vec4 effective_color(const model::DesignObject& object) const;
    // The sequence of the object's last change, 0 when it has none.
    std::uint64_t edit_sequence(model::ObjectId id) const;

private:
    const model::DesignDatabase* design_;
    std::unordered_map<model::LayerId, const model::Layer*> layers_;
};

}  // namespace vantric::rendering::scene
