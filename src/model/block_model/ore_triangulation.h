// The closed triangulated shell around the blocks whose value of one numeric variable passes a threshold
// filter: blocks selected, their outer shell built, corners placed in the world and welded at millionths.
// The job body of the ore-mesh job; runs on a job worker.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "model/block_model/block_model.h"
#include "model/block_model/job_callbacks.h"
#include "model/vector_math.h"

namespace vantric::model::block_model {

enum class OreFilter : std::uint8_t { AtLeast = 0, AtMost = 1, Between = 2 };

struct OreJobInput {
    BlockModelContent model;  // a copy; value arrays shared
    std::shared_ptr<const BlockGeometry> geometry;
    std::shared_ptr<const RenderableBlocks> renderable;  // null: every block
    std::string model_name;
    std::string variable_name;
    OreFilter filter = OreFilter::AtLeast;
    double first_threshold = 0.0;
    double second_threshold = 0.0;
    std::string output_name;
};

// Whether a present value passes; Between is inclusive between the smaller and larger threshold, and a
// threshold that is not a number takes the other's value.
bool passes_ore_filter(double value, OreFilter filter, double first, double second);

// The welded shell, ready for the triangulation builder (a solid: it encloses a volume).
struct OreTriangulation {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    bool solid = true;
    std::string report_line;  // "Generated ore mesh from block model '{}'"
};

// Errors: "Cancelled", "unknown block variable '{}'", "variable '{}' is not numeric ({})", "block variable
// '{}' has no value column", "No blocks match the ore filter", the shell's errors, "Ore triangulation has
// too many vertices". Progress covers the shell walk with 80 %.
Result<OreTriangulation> build_ore_triangulation(const OreJobInput& input, const std::atomic<bool>& cancel,
                                                 const ProgressFn& progress = {});

}  // namespace vantric::model::block_model
