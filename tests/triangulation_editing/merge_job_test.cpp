#include "triangulation_editing/merge/merge_job.h"

#include <gtest/gtest.h>

#include "editing_fixtures.h"

namespace vantric::triangulation_editing::merge {
namespace {

using triangulation::SurfaceType;

IncludeJobInput pit_input(std::string name, bool two_entities) {
    auto topology = test::grid_surface(0, 0, 10, 10, 10, [](double, double) { return 0.0; });
    auto index = test::make_index(*topology);
    return {std::move(name), "dtm", "pit", topology, index, test::square_frustum(50, 50, 10, -20, 20, 0), two_entities};
}

TEST(FaceEdgePairs, ThreePerFaceSmallerIndexFirst) {
    EXPECT_EQ(face_edge_pairs({{0, 1, 2}}), (std::vector<EdgePair>{{0, 1}, {1, 2}, {0, 2}}));
    EXPECT_EQ(face_edge_pairs({{3, 1, 2}, {1, 3, 0}}),
              (std::vector<EdgePair>{{1, 3}, {1, 2}, {2, 3}, {1, 3}, {0, 3}, {0, 1}}));
}

TEST(TwoEntityBaseName, IsTheTrimmedFileStem) {
    const std::pair<const char*, const char*> cases[] = {
        {"design.final", "design"}, {"  pit merged  ", "pit merged"}, {".hidden", ".hidden"},
        {"dir/sub/shell.v2.omf", "shell.v2"}, {"a/b/", "b"}, {"", ""}, {"..", ".."}, {"up/..", "up/.."}, {"/", "/"},
        {"name", "name"},
    };
    for (auto [name, base] : cases) EXPECT_EQ(two_entity_base_name(name), base) << name;
}

TEST(WeldAndOrientSheet, KeepsASharedVertexWhereItIsAndMovesAPiecesCopyOntoIt) {
    // Two whole faces share the corner (10, 10); a clipped piece beside them, listed first, has its own
    // copy of a cut point 3e-7 below that corner. The copy moves onto the corner, not the corner onto it,
    // so the whole faces keep their shape and do not overlap the piece.
    std::vector<Vec3> vertices{{10, 10 - 3e-7, 0}, {12, 10, 0}, {12, 8, 0},  // the piece
                               {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    std::vector<test::Face> faces{{0, 2, 1}, {3, 4, 5}, {3, 5, 6}};
    weld_and_orient_sheet(vertices, faces);
    ASSERT_EQ(faces.size(), 3u);
    for (const Vec3& v : vertices) EXPECT_NE(v.y, 10 - 3e-7);
    EXPECT_EQ(std::count_if(vertices.begin(), vertices.end(), [](const Vec3& v) { return v.x == 10 && v.y == 10; }), 1);
}

TEST(MergeShellIntoTopology, OneCombinedSurfaceOrTheTopologyAndShellParts) {
    std::atomic<bool> cancel{false};
    auto one = merge_shell_into_topology(pit_input(" Merged.omf ", false), cancel, {});
    ASSERT_TRUE(one) << one.error().chain();
    ASSERT_EQ(one->builds.size(), 1u);
    EXPECT_EQ(one->builds[0].name, " Merged.omf ");  // exactly as typed
    EXPECT_EQ(one->builds[0].edges.size(), 3 * one->builds[0].mesh->faces().size());
    EXPECT_EQ(one->builds[0].index->face_boxes.size(), one->builds[0].mesh->faces().size());
    EXPECT_EQ(one->builds[0].vertex_order->size(), one->builds[0].mesh->faces().size());
    EXPECT_EQ(one->builds[0].surface_type, SurfaceType::Surface);
    EXPECT_EQ(include_success_message(*one),
              "Included solid 'pit' in topology 'dtm' (retained 168 topology faces, skipped 2 closure-cap faces)");

    std::vector<std::uint64_t> progress;
    const ProgressSink sink = [&](std::uint64_t v) { progress.push_back(v); };
    auto two = merge_shell_into_topology(pit_input(" Merged.omf ", true), cancel, sink);
    ASSERT_TRUE(two) << two.error().chain();
    ASSERT_EQ(two->builds.size(), 2u);
    EXPECT_EQ(two->builds[0].name, "Merged (Topology)");
    EXPECT_EQ(two->builds[1].name, "Merged (Shell)");
    EXPECT_EQ(two->builds[0].mesh->faces().size(), 168u);
    EXPECT_EQ(two->builds[1].mesh->faces().size(), 10u);
    EXPECT_EQ(two->builds[1].mesh->bounds().min.z, -20.0);  // the shell part's indices were rebased
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.back(), 850000u);
}

TEST(MergeShellIntoTopology, FailsWhenCancelledOrWhenAPartIsEmpty) {
    std::atomic<bool> cancel{true};
    auto cancelled = merge_shell_into_topology(pit_input("m", false), cancel, {});
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().message(), "Cancelled");

    // A pit whose lid is the whole topology removes every topology face: the combined mesh has faces, the
    // topology part has none.
    cancel = false;
    auto topology = test::grid_surface(30, 30, 10, 4, 4, [](double, double) { return 0.0; });  // the lid exactly
    IncludeJobInput input{"m", "dtm", "pit", topology, test::make_index(*topology),
                          test::square_frustum(50, 50, 10, -20, 20, 0), true};
    auto empty_part = merge_shell_into_topology(input, cancel, {});
    ASSERT_FALSE(empty_part);
    EXPECT_EQ(empty_part.error().message(), "Triangulation produced no faces");
    input.two_entities = false;
    EXPECT_TRUE(merge_shell_into_topology(input, cancel, {}));
}

}  // namespace
}  // namespace vantric::triangulation_editing::merge
