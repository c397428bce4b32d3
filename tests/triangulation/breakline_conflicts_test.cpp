/*
 * Checks the wording and the decisions of the breakline conflict reports on small hand-made edges.
 * The first two tests call the pairwise describers directly; the others turn breaklines into
 * segments and ask for the diagnosis of one refused segment against the whole list. Most
 * expectations compare complete messages or fixed parts of them, so a change of wording or number
 * format fails here.
 */
#include "triangulation/breakline_conflicts.h"

#include <gtest/gtest.h>

namespace vantric::triangulation {
namespace {

using model::Vec3;

TEST(BreaklineConflicts, ElevationConflictsWhereEdgesMeetInPlan) {
    struct Case {
        const char* what;
        Vec3 a0, a1, b0, b1;
        // No value means that the pair is expected to give no report.
        std::optional<std::string> report;
    };
    // The diagonals meet at (1, 1), where 4 cm of height difference is accepted and 10 cm is not.
    // In the agreeing overlap, A climbs from 0 to 4 over x = 0 to 4, so at x = 1 and x = 3 it has
    // exactly B's heights 1 and 3.
    const std::vector<Case> cases = {
        {"crossing 4 cm apart", {0, 0, 10}, {2, 2, 10}, {0, 2, 10.04}, {2, 0, 10.04}, std::nullopt},
        {"crossing 10 cm apart", {0, 0, 10}, {2, 2, 10}, {0, 2, 10.1}, {2, 0, 10.1},
         "cross in XY at (1.000, 1.000); edge A's Z there is 10.000, edge B's Z there is 10.100 (different elevations: "
         "not representable by a single-valued terrain surface)"},
        {"an end on the middle of the other still says cross", {0, 0, 0}, {4, 0, 0}, {2, 0, 1}, {2, 3, 1},
         "cross in XY at (2.000, 0.000); edge A's Z there is 0.000, edge B's Z there is 1.000 (different elevations: "
         "not representable by a single-valued terrain surface)"},
        {"overlap agreeing at both ends", {0, 0, 0}, {4, 0, 4}, {1, 0, 1}, {3, 0, 3}, std::nullopt},
        {"overlap one above the other", {0, 0, 0}, {4, 0, 0}, {1, 0, 1}, {3, 0, 1},
         "collinear overlap has conflicting elevations near (1.000, 0.000); edge A's Z is 0.000, edge B's Z is 1.000"},
        {"disjoint", {0, 0, 0}, {1, 0, 0}, {0, 1, 5}, {1, 1, 5}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(describe_breakline_conflict(c.a0, c.a1, c.b0, c.b1), c.report) << c.what;
}

TEST(BreaklineConflicts, NearestEndpointsBelowFiveCentimetres) {
    // A ends at (5, 0, 1) and B starts at (5.03, 0, 1.2): 0.03 apart in plan, 0.2 in height. The
    // distance is taken in XY only, so the height does not rule the pair out.
    EXPECT_EQ(describe_nearest_endpoints({0, 0, 0}, {5, 0, 1}, {5.03, 0, 1.2}, {9, 0, 0}),
              "nearest endpoints (A.end~B.start) are 0.0300 apart in XY (Z differs by 0.2000) — likely meant to be the "
              "same shared vertex but digitized independently");
    // Exactly 0.05 apart gives nothing: the limit itself is excluded.
    EXPECT_EQ(describe_nearest_endpoints({-5, 0, 0}, {0, 0, 1}, {0.05, 0, 1.2}, {9, 0, 0}), std::nullopt);
    // Equal distances: the earlier pair wins.
    EXPECT_NE(describe_nearest_endpoints({0, 0, 0}, {1, 0, 0}, {0.01, 0, 0}, {1.01, 0, 0})->find("A.start~B.start"),
              std::string::npos);
}

TEST(BreaklineConflicts, DiagnosisNamesThePartnerOfARefusedSegment) {
    // The stem starts on the middle of the bar, half a unit above it; the joined line starts at
    // the bar's end at the same height.
    const std::vector<Vec3> bar{{0, 0, 0}, {4, 0, 0}};
    const std::vector<Vec3> stem{{2, 0, 0.5}, {2, 3, 0.5}};
    const std::vector<Vec3> joined{{4, 0, 0}, {6, 1, 0}};
    const BreaklineEntry entries[] = {{bar, false}, {stem, false}, {joined, false}};
    const auto segments = breakline_segments(entries);
    // Each two-point line gives one segment, so segments[i] belongs to breakline i in the checks
    // below.
    ASSERT_EQ(segments.size(), 3u);

    // The T-junction touches; the edge meeting the bar end to end at its own height shares a vertex.
    CreationError error = diagnose_refused_segment(segments, segments[1]);
    // Has to stop the test on failure, since the conflict is dereferenced next.
    ASSERT_TRUE(error.conflict);
    EXPECT_EQ(error.conflict->kind, BreaklineConflictKind::Geometric);
    EXPECT_EQ(error.chain(),
              "Selected breakline edges intersect or overlap in XY and cannot form a terrain surface (breakline 1 edge 0 "
              "([2.000, 0.000, 0.500]->[2.000, 3.000, 0.500]) vs breakline 0 edge 0 ([0.000, 0.000, 0.000]->[4.000, "
              "0.000, 0.000]): touch in XY at (2.000, 0.000); edge A's Z there is 0.500, edge B's Z there is 0.000 "
              "(different elevations: not representable by a single-valued terrain surface))");
    // The refused segment is edge A in the message, even though it comes later in the list; its
    // partner, here the bar, is at index 1.
    EXPECT_EQ(error.conflict->edges[1], (Segment3{Vec3{0, 0, 0}, Vec3{4, 0, 0}}));

    // A shared end at equal height is no conflict, so the scan finds no partner. The error then
    // has no conflict attached but still carries a message naming the segment.
    CreationError lonely = diagnose_refused_segment(segments, segments[2]);
    EXPECT_FALSE(lonely.conflict);
    EXPECT_EQ(lonely.chain(),
              "Selected breakline edges intersect or overlap in XY and cannot form a terrain surface (breakline 2 edge 0 "
              "([4.000, 0.000, 0.000]->[6.000, 1.000, 0.000]): no conflicting edge found by direct geometric scan "
              "(likely a near-degenerate numerical case))");
}

TEST(BreaklineConflicts, DiagnosisReportsOverlapsAndSameElevationCrossings) {
    // Line a covers x = 0 to 4 and b covers 2 to 6. With b refused it is edge A, and the common
    // stretch from 2 to 4 is its first half, the range 0 to 0.5.
    const std::vector<Vec3> a{{0, 0, 1}, {4, 0, 1}};
    const std::vector<Vec3> b{{2, 0, 1}, {6, 0, 1}};
    // Crosses a at x = 1, before b begins. Its height differs by only 0.0005, which still counts
    // as the same elevation.
    const std::vector<Vec3> c{{1, -1, 1.0005}, {1, 1, 1.0005}};
    const BreaklineEntry entries[] = {{a, false}, {b, false}, {c, false}};
    const auto segments = breakline_segments(entries);
    CreationError overlap = diagnose_refused_segment(segments, segments[1]);
    EXPECT_NE(overlap.chain().find("collinear and overlapping along the same line for parameter range [0.000, 0.500] "
                                   "of edge A"),
              std::string::npos)
        << overlap.chain();
    CreationError cross = diagnose_refused_segment(segments, segments[2]);
    EXPECT_NE(cross.chain().find("cross in XY at (1.000, 0.000)"), std::string::npos) << cross.chain();
    EXPECT_NE(cross.chain().find("(same elevation: could be split at this point)"), std::string::npos);
    EXPECT_NE(debug_string(*cross.conflict).find("BreaklineConflictFailure { message: \"Selected"), std::string::npos);
    EXPECT_NE(debug_string(*cross.conflict).find("kind: Geometric }"), std::string::npos);
}

}  // namespace
}  // namespace vantric::triangulation
