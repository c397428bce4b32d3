#include "triangulation/session.h"

#include <gtest/gtest.h>

namespace vantric::triangulation {
namespace {

TriangulationBuild unit_square(std::string name) {
    auto build = build_result_triangulation(std::move(name), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                            {{0, 1, 2}, {0, 2, 3}}, SurfaceType::Surface);
    EXPECT_TRUE(build.has_value());
    return std::move(*build);
}

TEST(TriangulationResult, BuildsMeshIndexEdgesAndOrderOnce) {
    TriangulationBuild b = unit_square("Pad");
    ASSERT_TRUE(b.mesh && b.index && b.vertex_order);
    EXPECT_EQ(b.mesh->faces().size(), 2u);
    EXPECT_EQ(b.edges.size(), 5u);  // four sides and the diagonal, each once
    EXPECT_EQ(b.vertex_order->size(), 2u);
    EXPECT_EQ(b.mesh->bounds().max.x, 1.0);
}

TEST(TriangulationResult, RefusesEmptyFacesAndPassesMeshErrorsThrough) {
    auto none = build_result_triangulation("x", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, SurfaceType::Surface);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().chain(), "Triangulation produced no faces");
    auto bad_index = build_result_triangulation("x", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}}, SurfaceType::Surface);
    ASSERT_FALSE(bad_index);
    EXPECT_EQ(bad_index.error().chain(), "face indices are outside the vertex range: min=0 max=7 vertices=3");
}

TEST(TriangulationList, NamesAreTrimmedAndMadeUniqueCaseSensitively) {
    struct Case {
        std::vector<std::string> existing;
        std::string requested;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "Pit", "Pit"},
        {{"Pit"}, "Pit", "Pit (2)"},
        {{"Pit", "Pit (2)"}, "Pit", "Pit (3)"},
        {{"Pit"}, "  Pit\t", "Pit (2)"},
        {{"Pit (2)"}, "Pit", "Pit"},
        {{"Pit"}, "pit", "pit"},
        {{}, "   ", "Item"},
        {{"Item"}, "", "Item (2)"},
        {{"Pit"}, "\u3000Pit\u00a0", "Pit (2)"},
    };
    for (const Case& c : cases) {
        std::vector<LoadedTriangulation> list(c.existing.size());
        for (std::size_t i = 0; i < list.size(); ++i) list[i].name = c.existing[i];
        EXPECT_EQ(unique_triangulation_name(c.requested, list), c.expected) << "requested '" << c.requested << "'";
    }
}

TEST(TriangulationList, EntriesTakeGrowingIdsTheDefaultStyleAndCountAsUnsaved) {
    std::vector<LoadedTriangulation> list;
    std::uint64_t counter = 3;
    append_triangulation_build(list, counter, unit_square("Pit"));
    append_triangulation_build(list, counter, unit_square("Pit"));
    list.erase(list.begin() + 1);  // a deleted id is never handed out again
    const LoadedTriangulation& third = append_triangulation_build(list, counter, unit_square("Pit"));
    EXPECT_EQ(third.id.value, 5u);
    EXPECT_EQ(third.name, "Pit (2)");
    EXPECT_EQ(counter, 6u);
    EXPECT_EQ(third.color, (Rgba{0.6038f, 0.6038f, 0.6038f, 1.0f}));
    EXPECT_EQ(third.line_color, (Rgba{0.05f, 0.08f, 0.1f, 1.0f}));
    EXPECT_EQ(third.line_weight, 1.0f);
    EXPECT_EQ(third.raster_opacity, 1.0f);
    EXPECT_FALSE(third.raster_texture_id);
    EXPECT_TRUE(third.visible && third.header.loaded && third.header.is_changed());
    EXPECT_EQ(third.header.revision, 1u);
    EXPECT_EQ(third.header.saved_revision, 0u);
    EXPECT_FALSE(third.header.source_filename);
    EXPECT_FALSE(third.header.source_format);
    EXPECT_EQ(created_triangulation_message(third, SurfaceType::SolidClosed),
              "Created triangulation 'Pit (2)' (4 vertices, 2 faces) from surface type SolidClosed");
}

TEST(TriangulationResult, OperationFailureNamesTheErrorChain) {
    EXPECT_EQ(triangulation_operation_failure_message(Error("outer").context("Slice failed")),
              "Triangulation operation failed: Slice failed: outer");
}

}  // namespace
}  // namespace vantric::triangulation
