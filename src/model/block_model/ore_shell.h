// The outer surface of a union of blocks as axis-aligned quadrilaterals in the model's local frame. Faces
// or parts of faces that two chosen blocks share vanish; whatever touches an unchosen block, empty space or
// the model's edge remains. Works on block boxes alone, so sub-blocks of different sizes mix freely.
//
// A pure function of its inputs; runs on a job worker.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "model/block_model/block_model.h"

namespace vantric::model::block_model {

// Outward directions of block faces, in this order.
enum class FaceDirection : std::uint8_t { NegX, PosX, NegY, PosY, NegZ, PosZ };

struct FaceRectBounds {
    double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
};

struct FaceRect {
    FaceRectBounds rect;
    std::uint64_t block = 0;  // the block that owns the face
};

// A bounding-rectangle tree over the faces of one plane; leaves hold at most 8 rectangles.
class FaceRectTree {
public:
    struct Node {
        FaceRectBounds bounds;
        std::uint32_t first_child = 0;  // inner nodes: children at first_child and first_child + 1
        std::uint32_t leaf_begin = 0, leaf_end = 0;
        bool leaf = true;
    };

    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<FaceRect>& rects() const { return rects_; }

private:
    friend FaceRectTree build_face_rect_tree(std::vector<FaceRect> rects);
    std::vector<Node> nodes_;  // root first
    std::vector<FaceRect> rects_;  // leaf contents, each leaf a contiguous run in its stored order
};

FaceRectTree build_face_rect_tree(std::vector<FaceRect> rects);
// Appends every rectangle that overlaps the query with a positive area (touching edges do not count).
void query_face_rect_tree(const FaceRectTree& tree, const FaceRectBounds& query, std::vector<FaceRect>& out);

struct OreShellQuad {
    // (V1 - V0) x (V2 - V1) points into the block that owns the face.
    std::array<Xyz, 4> corners;
};

// The shell of the listed blocks (any order; repeats count once). Errors: "Ore block index {} is out of
// range", "Ore block {} has invalid bounds", for the first such index.
Result<std::vector<OreShellQuad>> build_ore_block_shell(const BlockGeometry& geometry,
                                                        const std::vector<std::uint64_t>& blocks);

}  // namespace vantric::model::block_model
