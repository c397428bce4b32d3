// The instance buffers of drill holes (one capped cylinder a segment between depth breakpoints, coloured by
// the collection's colour field) and of design points (square markers at points, circle centres and
// polyline vertices), rebuilt only when what they are made from changes.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "model/design_database.h"
#include "model/drill_hole/drill_hole_collection.h"
#include "platform/gpu/gpu.h"
#include "rendering/gpu_records.h"
#include "rendering/scene/scene_state.h"

namespace vantric::rendering {
struct DVec3;
}

namespace vantric::rendering::graphics {

struct SceneRenderer;
struct FrameInputs;

struct DrillHoleInstanceEntry {
    std::optional<platform::gpu::Buffer> instance_buffer;
    std::uint64_t fingerprint = 0;
    // The holes the instances were built from: a collection reloaded under the same id is built again.
    std::weak_ptr<const model::drill_hole::DrillHoleDataset> dataset;
    std::uint32_t instance_count = 0;
};

using DrillHoleInstances = std::unordered_map<std::uint64_t, DrillHoleInstanceEntry>;

struct DesignPointKey {
    std::uint64_t layer_fingerprint = 0;
    std::uint64_t hidden_hash = 0;
    std::array<double, 3> origin{};
    bool operator==(const DesignPointKey&) const = default;
};

struct DesignPointState {
    std::optional<DesignPointKey> key;
    bool built = false;
    float scale = 0.0f;  // the display scale the two style uniforms were written for
};

// The segments of one collection (empty when it is hidden), relative to the origin.
std::vector<SegmentInput> build_drill_hole_segments(const model::drill_hole::DrillHoleCollection& collection,
                                                    bool selected, const DVec3& origin);

// The world spacing up to which each vertex of a string keeps its marker. Thinned at a spacing d, a string
// keeps its first and last vertex (which always keep theirs, infinity) and, of the vertices kept at d / 2 in
// order, each one at least d from the one kept before it; starting at its smallest gap between vertices, where
// every vertex is kept. The marker shader draws a vertex's marker while its spacing spans at least
// `kMarkerSpacingPixels` on the screen, so that at every zoom the markers of a string are about that far apart.
std::vector<float> marker_spacing(std::span<const model::Vec3> string);

// The marker positions of the design, relative to the origin, with their spacings: points and circle centres
// (always drawn), the vertices of each polyline of a shown object (a string); non-finite ones dropped.
struct DesignPointInstances {
    std::vector<PointInstance> positions;
    std::vector<float> spacings;
};
DesignPointInstances design_point_positions(const model::DesignDatabase& design, const scene::ItemKeySet* hidden,
                                            const DVec3& origin);

void sync_drill_hole_instances(SceneRenderer& renderer, const FrameInputs& inputs);
void sync_design_point_instances(SceneRenderer& renderer, const FrameInputs& inputs, bool document_dirty);

}  // namespace vantric::rendering::graphics
