/*
 * Checks how raw vertices and faces become a mesh with its index, edges and vertex order, how list
 * names are kept unique, and what text a failure carries. The square helper feeds the success
 * case, while the refusals call the builder directly because they need the error back.
 */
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
    // With three vertices the valid indices are 0 to 2, so the 7 is refused, and the message gives
    // the whole index range instead of naming the face.
    EXPECT_EQ(bad_index.error().chain(), "face indices are outside the vertex range: min=0 max=7 vertices=3");
}

TEST(TriangulationList, NamesAreTrimmedAndMadeUniqueCaseSensitively) {
    struct Case {
        std::vector<std::string> existing;
        std::string requested;
        std::string expected;
    };
    // A name is trimmed first, also of U+3000 and U+00A0, and becomes "Item" if nothing is left.
    // Only then is it compared, and the lowest free suffix from 2 upwards is added if the name
    // itself is taken.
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

TEST(TriangulationResult, OperationFailureNamesTheErrorChain) {
    // Context added later stands in front, so the chain reads from the outermost step to the
    // cause.
    EXPECT_EQ(triangulation_operation_failure_message(Error("outer").context("Slice failed")),
              "Triangulation operation failed: Slice failed: outer");
}

}  // namespace
}  // namespace vantric::triangulation
