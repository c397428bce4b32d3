#include "model/polyline_editing.h"

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "model/polyline_geometry.h"
#include "model/polyline_offset.h"
#include "python_check.h"
#include "support/test_support.h"

namespace vantric::model {
namespace {

std::vector<PolyVertex> verts(std::initializer_list<Vec3> points) {
    std::vector<PolyVertex> out;
    for (const Vec3& p : points) out.push_back({p, 0.0});
    return out;
}

std::string full(double v) {
    std::ostringstream out;
    out.precision(17);
    out << v;
    return out.str();
}

// Plan coordinates of a vertex list as a Python list literal.
std::string py_coords(std::span<const PolyVertex> vertices) {
    std::string out = "[";
    for (const PolyVertex& v : vertices) out += "(" + full(v.pos.x) + "," + full(v.pos.y) + "),";
    return out + "]";
}
std::string py_coords(std::span<const Vec3> points) {
    std::string out = "[";
    for (const Vec3& p : points) out += "(" + full(p.x) + "," + full(p.y) + "),";
    return out + "]";
}

// A star-shaped ring of `n` points around (cx, cy), anticlockwise, radii within [r0, r1].
std::vector<PolyVertex> star(std::mt19937& rng, std::size_t n, double r0, double r1, double cx = 0, double cy = 0) {
    std::uniform_real_distribution<double> radius(r0, r1), height(-5, 5);
    std::vector<PolyVertex> out;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * double(i) / double(n);
        const double r = radius(rng);
        out.push_back({{cx + r * std::cos(a), cy + r * std::sin(a), height(rng)}, 0.0});
    }
    return out;
}

// ---- Fuse ----

TEST(Fuse, EndsMeetWithinThePlanAndHeightTolerances) {
    struct Case {
        Vec3 b;
        bool meet;
    };
    const Case cases[] = {
        {{0, 0, 0.03}, true},      // 0.03 m apart in z still counts
        {{0, 0, -0.05}, true},     // at the height limit
        {{0, 0, 0.06}, false},     // beyond it
        {{0.00009, 0, 0}, true},   // squared plan distance 8.1e-9
        {{0.00011, 0, 0}, false},  // squared plan distance 1.21e-8
    };
    for (const Case& c : cases) EXPECT_EQ(fuse_ends_coincide({0, 0, 0}, c.b), c.meet) << c.b.x << " " << c.b.z;
    const std::vector<Vec3> markers = {{5, 5, 0}, {0, 0, 0.02}};
    EXPECT_EQ(find_coincident_vertex(markers, {0, 0, 0}), 1u);
    EXPECT_EQ(find_coincident_vertex(markers, {1, 1, 0}), std::nullopt);
}

TEST(Fuse, ReversedMemberKeepsItsArcs) {
    // 0 → 1 is an arc bulging left; run backwards it must bulge the other way to stay the same curve.
    std::vector<PolyVertex> line = {{{0, 0, 0}, 0.5}, {{10, 0, 0}, 0.0}, {{10, 10, 0}, 0.0}};
    auto reversed = fuse_member_vertices(line, false, 2, true);
    ASSERT_EQ(reversed.size(), 3u);
    EXPECT_EQ(reversed[0].pos, (Vec3{10, 10, 0}));
    EXPECT_EQ(reversed[1].pos, (Vec3{10, 0, 0}));
    EXPECT_EQ(reversed[1].bulge, -0.5);
    EXPECT_EQ(reversed[2].bulge, 0.0);
    EXPECT_EQ(flatten_polyline(reversed, false).size(), flatten_polyline(line, false).size());
    auto forward = flatten_polyline(line, false);
    auto backward = flatten_polyline(reversed, false);
    for (std::size_t i = 0; i < forward.size(); ++i) {
        EXPECT_NEAR(forward[i].x, backward[backward.size() - 1 - i].x, 1e-9);
        EXPECT_NEAR(forward[i].y, backward[backward.size() - 1 - i].y, 1e-9);
    }
    // A closed member joins whole from its chosen vertex, without its closing segment.
    auto ring = verts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    ring[3].bulge = 0.3;
    auto rotated = fuse_member_vertices(ring, true, 2, false);
    ASSERT_EQ(rotated.size(), 4u);
    EXPECT_EQ(rotated[0].pos, (Vec3{1, 1, 0}));
    EXPECT_EQ(rotated[1].bulge, 0.3);
    EXPECT_EQ(rotated[3].pos, (Vec3{1, 0, 0}));
}

TEST(Fuse, JoinsAtTheSharedPointAndClosesCoincidentEnds) {
    const auto a = verts({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    const auto b = verts({{10, 0, 0.03}, {10, 5, 0}});
    // The chain runs from a's far end towards the shared point, then along b.
    const FuseMember chain[] = {{a, false, 2, false, false}, {b, false, 0, false, false}};
    auto fused = fuse_members(chain);
    ASSERT_TRUE(fused.has_value());
    EXPECT_FALSE(fused->closed);
    ASSERT_EQ(fused->vertices.size(), 4u);  // one vertex fewer than the two lines together
    EXPECT_EQ(fused->vertices[2].pos, (Vec3{10, 0, 0}));  // the chain's vertex keeps its position

    // Ends 0.06 m apart in z are not coincident: without screen proximity the gap becomes a segment.
    const auto c = verts({{10, 0, 0.06}, {10, 5, 0}});
    const FuseMember apart[] = {{a, false, 2, false, false}, {c, false, 0, false, false}};
    EXPECT_EQ(fuse_members(apart)->vertices.size(), 5u);
    const FuseMember near[] = {{a, false, 2, false, false}, {c, false, 0, false, true}};
    auto joined = fuse_members(near);
    ASSERT_EQ(joined->vertices.size(), 4u);
    EXPECT_EQ(joined->vertices[2].pos, (Vec3{10, 0, 0}));

    // Closing a triangle: the last vertex coincides with the first.
    const auto d = verts({{10, 5, 0}, {0, 0, 0}});
    const FuseMember first[] = {{a, false, 2, false, false}, {b, false, 0, false, false}};
    auto open = fuse_members(first);
    const FuseMember ring[] = {{open->vertices, false, open->vertices.size() - 1, false, false},
                               {d, false, 0, false, false}};
    auto closed = fuse_members(ring);
    ASSERT_TRUE(closed.has_value());
    EXPECT_TRUE(closed->closed);
    EXPECT_EQ(closed->vertices.size(), 4u);

    // A result that would be closed with two vertices is refused.
    const auto e = verts({{0, 0, 0}, {1, 0, 0}});
    const auto f = verts({{1, 0, 0}, {0, 0, 0}});
    const FuseMember two[] = {{e, false, 1, false, false}, {f, false, 0, false, false}};
    EXPECT_EQ(fuse_members(two), std::nullopt);
}

// The one-pass join equals rotating, reversing and appending member by member, arcs, closed members,
// gaps and screen joins included.
TEST(Fuse, OnePassJoinEqualsMemberByMember) {
    std::mt19937 rng(107);
    std::uniform_real_distribution<double> coordinate(-20, 20), bulge(-0.6, 0.6);
    for (int c = 0; c < 200; ++c) {
        std::vector<std::vector<PolyVertex>> lines(2 + rng() % 2);
        std::vector<FuseMember> members;
        for (auto& line : lines) {
            for (std::size_t i = 0, n = 2 + rng() % 5; i < n; ++i)
                line.push_back({{coordinate(rng), coordinate(rng), coordinate(rng)}, rng() % 2 ? bulge(rng) : 0.0});
            const bool closed = rng() % 3 == 0;
            members.push_back({line, closed, rng() % line.size(), rng() % 2 == 1, rng() % 2 == 1});
        }
        // Half of the time the second member starts where the first ends.
        if (c % 2 == 0 && !members[0].closed && !members[1].closed && !members[0].reverse && !members[1].reverse)
            lines[1].front().pos = lines[0].back().pos;
        std::vector<PolyVertex> expected;
        for (const auto& m : members)
            append_fuse_segment(expected, fuse_member_vertices(m.vertices, m.closed, m.start, m.reverse), m.proximity);
        auto fused = fuse_members(members);
        if (expected.size() > 1 && fuse_ends_coincide(expected.front().pos, expected.back().pos)) expected.pop_back();
        if (!fused) continue;
        EXPECT_EQ(fused->vertices, expected) << c;
    }
}

// Random chains of lines that share their ends, fused, against shapely's line merge.
TEST(Fuse, AgreesWithShapelyLineMerge) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    std::string script = "from shapely.geometry import LineString\nfrom shapely.ops import linemerge\ncases = [\n";
    std::vector<std::vector<PolyVertex>> results;
    for (int c = 0; c < 20; ++c) {
        std::vector<PolyVertex> a, b;
        const std::size_t na = 2 + rng() % 6, nb = 2 + rng() % 6;
        for (std::size_t i = 0; i < na; ++i) a.push_back({{coordinate(rng), coordinate(rng), 0}, 0.0});
        b.push_back(a.back());
        for (std::size_t i = 1; i < nb; ++i) b.push_back({{coordinate(rng), coordinate(rng), 0}, 0.0});
        // Store b backwards half of the time: the chain must then take it reversed.
        const bool backwards = c % 2 == 1;
        if (backwards) std::reverse(b.begin(), b.end());
        const FuseMember chain[] = {{a, false, a.size() - 1, false, false},
                                    {b, false, backwards ? b.size() - 1 : 0, backwards, false}};
        auto fused = fuse_members(chain);
        ASSERT_TRUE(fused.has_value());
        results.push_back(fused->vertices);
        script += "  (" + py_coords(a) + ", " + py_coords(b) + "),\n";
    }
    script += R"(]
for a, b in cases:
    m = linemerge([LineString(a), LineString(b)])
    print(m.geom_type, len(m.coords), ' '.join(repr(v) for p in m.coords for v in p))
)";
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (const auto& fused : results) {
        std::string type;
        std::size_t count = 0;
        ASSERT_TRUE(lines >> type >> count);
        EXPECT_EQ(type, "LineString");
        ASSERT_EQ(count, fused.size());
        std::vector<Vec2> expected(count);
        for (auto& p : expected) lines >> p.x >> p.y;
        const bool same_way = expected.front() == plan(fused.front().pos);
        for (std::size_t i = 0; i < count; ++i) {
            const Vec2 e = same_way ? expected[i] : expected[count - 1 - i];
            EXPECT_EQ(plan(fused[i].pos), e) << i;
        }
    }
}

// ---- Split ----

TEST(Split, OpenAndClosedPieces) {
    auto three = verts({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
    three[0].bulge = 0.25;
    three[1].bulge = 0.5;
    auto pieces = split_open_vertices_at(three, 1);
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(pieces->first.size(), 2u);
    EXPECT_EQ(pieces->second.size(), 2u);
    EXPECT_EQ(pieces->first[0].bulge, 0.25);  // an arc on the first piece keeps its bulge
    EXPECT_EQ(pieces->first[1].bulge, 0.0);
    EXPECT_EQ(pieces->second[0], three[1]);
    for (std::size_t k : {0u, 2u, 3u}) EXPECT_EQ(split_open_vertices_at(three, k), std::nullopt) << k;
    EXPECT_EQ(split_open_vertices_at(verts({{0, 0, 0}, {1, 0, 0}}), 1), std::nullopt);

    const auto square = verts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    auto halves = split_closed_vertices_between(square, 0, 2);
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ(halves->first, verts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(halves->second, verts({{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}));
    struct Refused {
        std::size_t a, b;
    };
    for (auto [a, b] : {Refused{0, 1}, Refused{3, 0}, Refused{2, 2}, Refused{0, 4}})
        EXPECT_EQ(split_closed_vertices_between(square, a, b), std::nullopt) << a << " " << b;
    EXPECT_EQ(split_closed_vertices_between(verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0, 2), std::nullopt);
}

// Pieces of random open and closed polylines against shapely: an open line split at a vertex gives shapely's
// split pieces; the two pieces of a ring merge back into the ring and share its length.
TEST(Split, AgreesWithShapely) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::string script = R"(
from shapely.geometry import LineString, Point, LinearRing
from shapely.ops import split, linemerge
def check_open(line, k, a, b):
    pieces = split(LineString(line), Point(line[k])).geoms
    ok = len(pieces) == 2 and list(pieces[0].coords) == a and list(pieces[1].coords) == b
    print('open', 1 if ok else 0)
def check_closed(ring, a, b):
    r = LinearRing(ring)
    merged = linemerge([LineString(a), LineString(b)])
    ok = merged.is_ring and merged.equals(r) and abs(LineString(a).length + LineString(b).length - r.length) < 1e-9
    print('closed', 1 if ok else 0)
)";
    int checks = 0;
    for (int c = 0; c < 15; ++c) {
        std::vector<PolyVertex> line;
        const std::size_t n = 3 + rng() % 8;
        for (std::size_t i = 0; i < n; ++i) line.push_back({{coordinate(rng), coordinate(rng), 0}, 0.0});
        const std::size_t k = 1 + rng() % (n - 2);
        auto pieces = split_open_vertices_at(line, k);
        ASSERT_TRUE(pieces.has_value());
        script += "check_open(" + py_coords(line) + ", " + std::to_string(k) + ", " + py_coords(pieces->first) + ", " +
                  py_coords(pieces->second) + ")\n";
        ++checks;
        auto ring = star(rng, 4 + rng() % 10, 20, 60);
        const std::size_t m = ring.size();
        const std::size_t a = rng() % m, b = (a + 2 + rng() % (m - 3)) % m;
        auto halves = split_closed_vertices_between(ring, a, b);
        ASSERT_TRUE(halves.has_value()) << a << " " << b << " of " << m;
        script += "check_closed(" + py_coords(ring) + ", " + py_coords(halves->first) + ", " +
                  py_coords(halves->second) + ")\n";
        ++checks;
    }
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (int i = 0; i < checks; ++i) {
        std::string kind;
        int ok = 0;
        ASSERT_TRUE(lines >> kind >> ok);
        EXPECT_EQ(ok, 1) << kind << " case " << i;
    }
}

// ---- Bezier span ----

TEST(Bezier, SpanReplacement) {
    auto five = verts({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 3}, {4, 0, 0}});
    five[1].bulge = 0.4;
    const Vec3 p0 = five[1].pos, p3 = five[3].pos;
    const Vec3 c1 = p0 + (p3 - p0) * (1.0 / 3.0), c2 = p0 + (p3 - p0) * (2.0 / 3.0);
    auto out = replace_span_with_bezier(five, false, 1, 3, c1, c2, 8);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 11u);
    EXPECT_EQ((*out)[1].pos, p0);
    EXPECT_EQ((*out)[1].bulge, 0.0);
    EXPECT_EQ((*out)[9].pos, p3);
    // Control points on the chord: every curve point lies on the chord, at t = i / 8.
    for (std::size_t i = 1; i < 8; ++i) {
        const Vec3 expected = p0 + (p3 - p0) * (double(i) / 8.0);
        EXPECT_NEAR((*out)[1 + i].pos.x, expected.x, 1e-12);
        EXPECT_NEAR((*out)[1 + i].pos.y, expected.y, 1e-12);
        EXPECT_NEAR((*out)[1 + i].pos.z, expected.z, 1e-12);
    }
    // A count of 0 or 1 behaves as 2: one point at t = 0.5.
    for (std::uint32_t k : {0u, 1u, 2u}) EXPECT_EQ(replace_span_with_bezier(five, false, 1, 3, c1, c2, k)->size(), 5u);
    // Indices that no longer fit.
    EXPECT_EQ(replace_span_with_bezier(five, false, 3, 1, c1, c2, 8), std::nullopt);
    EXPECT_EQ(replace_span_with_bezier(five, false, 1, 5, c1, c2, 8), std::nullopt);
    EXPECT_EQ(replace_span_with_bezier(five, true, 2, 2, c1, c2, 8), std::nullopt);

    // A curved control polygon: B(t) against the Bernstein form evaluated by de Casteljau's construction.
    const Vec3 q1{5, 5, 1}, q2{-3, 7, 2};
    auto curved = replace_span_with_bezier(five, false, 0, 4, q1, q2, 4);
    ASSERT_EQ(curved->size(), 5u);
    auto lerp = [](const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; };
    for (int i = 1; i < 4; ++i) {
        const double t = i / 4.0;
        const Vec3 a = lerp(five[0].pos, q1, t), b = lerp(q1, q2, t), c = lerp(q2, five[4].pos, t);
        const Vec3 expected = lerp(lerp(a, b, t), lerp(b, c, t), t);
        EXPECT_NEAR((*curved)[i].pos.x, expected.x, 1e-12);
        EXPECT_NEAR((*curved)[i].pos.y, expected.y, 1e-12);
        EXPECT_NEAR((*curved)[i].pos.z, expected.z, 1e-12);
    }
}

TEST(Bezier, ClosedSpansTakeTheShorterPathAndMayWrap) {
    // A 10 × 2 rectangle: between vertices 1 and 3 both paths are 12 long; between 0 and 1 the direct one.
    const auto rect = verts({{0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {0, 2, 0}});
    EXPECT_EQ(choose_shorter_bezier_span(rect, 1, 3), (std::pair<std::size_t, std::size_t>{1, 3}));  // tie
    EXPECT_EQ(choose_shorter_bezier_span(rect, 3, 1), (std::pair<std::size_t, std::size_t>{3, 1}));
    EXPECT_EQ(choose_shorter_bezier_span(rect, 1, 0), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_EQ(choose_shorter_bezier_span(rect, 2, 0), (std::pair<std::size_t, std::size_t>{2, 0}));
    EXPECT_EQ(sample_bezier_span(rect, true, 3, 1).size(), 3u);  // 3 → 0 → 1
    EXPECT_TRUE(sample_bezier_span(rect, false, 3, 1).empty());

    // The span 3 → 0 wraps: the ring keeps 0..3 and closes through the curve.
    auto wrapped = replace_span_with_bezier(rect, true, 3, 0, {0, 1.5, 0}, {0, 0.5, 0}, 4);
    ASSERT_TRUE(wrapped.has_value());
    ASSERT_EQ(wrapped->size(), 7u);
    EXPECT_EQ((*wrapped)[0].pos, rect[0].pos);
    EXPECT_EQ((*wrapped)[3].pos, rect[3].pos);
    EXPECT_NEAR((*wrapped)[5].pos.y, 1.0, 1e-12);  // t = 0.5 of a symmetric curve
    // The span 3 → 1 wraps past vertex 0, which is dropped; the ring starts at 1.
    auto past = replace_span_with_bezier(rect, true, 3, 1, rect[3].pos, rect[1].pos, 2);
    ASSERT_EQ(past->size(), 4u);
    EXPECT_EQ((*past)[0].pos, rect[1].pos);
    EXPECT_EQ((*past)[2].pos, rect[3].pos);
}

// ---- Chamfer ----

TEST(Chamfer, RoundsACornerOfTheSquare) {
    const auto square = verts({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    auto rounded = chamfer_polyline_corner(square, 2, 4, 2.0);
    ASSERT_EQ(rounded.size(), 8u);
    const Vec2 centre{8, 8};
    for (std::size_t i = 2; i <= 6; ++i) EXPECT_NEAR(length(plan(rounded[i].pos) - centre), 2.0, 1e-12) << i;
    EXPECT_NEAR(rounded[2].pos.x, 10, 1e-12);
    EXPECT_NEAR(rounded[2].pos.y, 8, 1e-12);
    EXPECT_NEAR(rounded[6].pos.x, 8, 1e-12);
    EXPECT_NEAR(rounded[6].pos.y, 10, 1e-12);
    // The arc passes the corner's side of the centre.
    EXPECT_GT(rounded[4].pos.x, 9.4);
    EXPECT_GT(rounded[4].pos.y, 9.4);
    // A radius of 100 is limited so that the tangent points lie 4.99 m from the corner.
    auto limited = chamfer_polyline_corner(square, 2, 1, 100.0);
    ASSERT_EQ(limited.size(), 5u);
    EXPECT_NEAR(limited[2].pos.y, 10 - 4.99, 1e-9);
    EXPECT_NEAR(limited[3].pos.x, 10 - 4.99, 1e-9);
    EXPECT_NEAR(*chamfer_corner_max_radius(square, 2), 4.99, 1e-9);
    // Unchanged: a tiny radius, an index past the end, a straight corner.
    EXPECT_EQ(chamfer_polyline_corner(square, 2, 4, 1e-13), square);
    EXPECT_EQ(chamfer_polyline_corner(square, 4, 4, 1.0), square);
    const auto straight = verts({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {5, 5, 0}});
    EXPECT_EQ(chamfer_polyline_corner(straight, 1, 4, 1.0), straight);
    EXPECT_EQ(chamfer_corner_max_radius(straight, 1), std::nullopt);
}

// Every convex corner of random convex polygons rounded with a small radius, against shapely's opening
// (inward then outward buffer), which rounds exactly those corners with that radius.
TEST(Chamfer, AgreesWithShapelyOpening) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(16);
    std::string script = "from shapely.geometry import Polygon\ncases = [\n";
    std::vector<double> radii;
    for (int c = 0; c < 12; ++c) {
        // A convex polygon: points on an ellipse at sorted random angles.
        std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
        std::vector<double> angles(5 + rng() % 6);
        for (double& a : angles) a = angle(rng);
        std::sort(angles.begin(), angles.end());
        std::vector<PolyVertex> poly;
        for (double a : angles) poly.push_back({{500 + 60 * std::cos(a), 300 + 35 * std::sin(a), 0}, 0.0});
        double shortest = 1e300;
        for (std::size_t i = 0; i < poly.size(); ++i)
            shortest = std::min(shortest, length(plan(poly[(i + 1) % poly.size()].pos) - plan(poly[i].pos)));
        if (shortest < 4.0) continue;
        const double r = 0.3;
        auto rounded = poly;
        for (std::size_t k = poly.size(); k-- > 0;) rounded = chamfer_polyline_corner(rounded, k, 64, r);
        ASSERT_EQ(rounded.size(), poly.size() * 65);
        radii.push_back(r);
        script += "  (" + py_coords(poly) + ", " + py_coords(rounded) + ", " + full(r) + "),\n";
    }
    ASSERT_GE(radii.size(), 5u);
    script += R"(]
for poly, ours, r in cases:
    opened = Polygon(poly).buffer(-r, 256, join_style=2).buffer(r, 256)
    mine = Polygon(ours)
    print(repr(mine.symmetric_difference(opened).area), repr(mine.hausdorff_distance(opened)), int(mine.is_valid))
)";
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (double r : radii) {
        double area = 0, hausdorff = 0;
        int valid = 0;
        ASSERT_TRUE(lines >> area >> hausdorff >> valid);
        EXPECT_EQ(valid, 1);
        EXPECT_LT(area, 1e-3 * r * r);
        EXPECT_LT(hausdorff, 1e-3 * r);
    }
}

// ---- Explode ----

TEST(Explode, OneLinePerSegment) {
    auto triangle = verts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    triangle[1].bulge = 0.2;
    auto lines = explode_polyline_segments(triangle, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1][0], triangle[1]);  // the arc keeps its bulge
    EXPECT_EQ(lines[2][0].pos, triangle[2].pos);
    EXPECT_EQ(lines[2][1].pos, triangle[0].pos);  // back to the first vertex
    EXPECT_EQ(explode_polyline_segments(triangle, false).size(), 2u);
    EXPECT_TRUE(explode_polyline_segments(verts({{0, 0, 0}}), false).empty());
}

// ---- Relimit ----

TEST(Relimit, CandidatesOfTheTerminalSegments) {
    const auto line = verts({{0, 0, 0}, {10, 0, 1}});
    auto target_at = [](double x) { return verts({{x, -5, 0}, {x, 5, 0}}); };
    auto extension = relimit_endpoint_to_target(line, target_at(12), false);
    ASSERT_EQ(extension.size(), 1u);
    EXPECT_EQ(extension[0], (RelimitCandidate{{12, 0, 1.2}, true, true}));  // keeps the grade: 0.2 m higher
    auto trim = relimit_endpoint_to_target(line, target_at(8), false);
    ASSERT_EQ(trim.size(), 2u);  // on both terminal segments of a one-segment line
    EXPECT_EQ(trim[0], (RelimitCandidate{{8, 0, 0.8}, false, false}));
    EXPECT_EQ(trim[1], (RelimitCandidate{{8, 0, 0.8}, true, false}));
    // A crossing exactly at the last vertex is a trim of the last segment, not an extension.
    auto at_end = relimit_endpoint_to_target(line, target_at(10), false);
    ASSERT_FALSE(at_end.empty());
    EXPECT_EQ(at_end.back(), (RelimitCandidate{{10, 0, 1}, true, false}));
    // The continuation touching a target segment 0.00005 m beyond its end still counts.
    auto touch = relimit_endpoint_to_target(line, verts({{15, 5, 0}, {15, 0.00005, 0}}), false);
    ASSERT_EQ(touch.size(), 1u);
    EXPECT_NEAR(touch[0].point.x, 15, 1e-12);
    EXPECT_TRUE(relimit_endpoint_to_target(line, verts({{15, 5, 0}, {15, 0.0002, 0}}), false).empty());
    // A parallel target gives nothing.
    EXPECT_TRUE(relimit_endpoint_to_target(line, verts({{0, 1, 0}, {10, 1, 0}}), false).empty());
    // The first segment extends backwards to a target behind vertex 0.
    auto behind = relimit_endpoint_to_target(line, target_at(-3), false);
    ASSERT_EQ(behind.size(), 1u);
    EXPECT_EQ(behind[0], (RelimitCandidate{{-3, 0, -0.3}, false, true}));
    EXPECT_EQ(relimit_to_candidate(line, behind[0])[0].pos, (Vec3{-3, 0, -0.3}));
}

TEST(Relimit, NearestCandidateOnScreen) {
    const std::vector<RelimitCandidate> candidates = {{{-3, 0, 0}, false, true}, {{12, 0, 0}, true, true}};
    auto identity = [](const Vec3& p) -> std::optional<Vec2> { return plan(p); };
    EXPECT_EQ(relimit_terminal_crossing(candidates, {0, 0, 0}, {10, 0, 0}, identity, {11, 3}), 1u);
    EXPECT_EQ(relimit_terminal_crossing(candidates, {0, 0, 0}, {10, 0, 0}, identity, {-1, -3}), 0u);
    // A candidate behind the camera is skipped.
    auto behind_left = [](const Vec3& p) -> std::optional<Vec2> {
        if (p.x < 0) return std::nullopt;
        return plan(p);
    };
    EXPECT_EQ(relimit_terminal_crossing(candidates, {0, 0, 0}, {10, 0, 0}, behind_left, {-1, -3}), 1u);
}

// Candidates of random lines and targets against shapely's intersections of the continued terminal segments.
TEST(Relimit, AgreesWithShapelyIntersections) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::string script = R"(
from shapely.geometry import LineString, Point
def crossings(f, h, target):
    dx, dy = h[0] - f[0], h[1] - f[1]
    far = LineString([(f[0] - 1e4 * dx, f[1] - 1e4 * dy), (f[0] + 1e4 * dx, f[1] + 1e4 * dy)])
    hit = far.intersection(LineString(target))
    pts = [hit] if hit.geom_type == 'Point' else [g for g in getattr(hit, 'geoms', []) if g.geom_type == 'Point']
    ll = dx * dx + dy * dy
    return [((p.x - f[0]) * dx + (p.y - f[1]) * dy) / ll for p in pts]
def candidates(src, target):
    out = []
    f0, h0, f1, h1 = src[0], src[1], src[-2], src[-1]
    a, b = crossings(f0, h0, target), crossings(f1, h1, target)
    t0 = 1e-4 / max(((h0[0]-f0[0])**2 + (h0[1]-f0[1])**2) ** 0.5, 1e-4)
    t1 = 1e-4 / max(((h1[0]-f1[0])**2 + (h1[1]-f1[1])**2) ** 0.5, 1e-4)
    pick = lambda f, h, s: (f[0] + s * (h[0] - f[0]), f[1] + s * (h[1] - f[1]))
    e = [s for s in a if s < -t0]
    if e: out.append(pick(f0, h0, max(e)))
    e = [s for s in a if -t0 <= s < 1]
    if e: out.append(pick(f0, h0, min(e)))
    e = [s for s in b if 0 < s <= 1 + t1]
    if e: out.append(pick(f1, h1, max(e)))
    e = [s for s in b if s > 1 + t1]
    if e: out.append(pick(f1, h1, min(e)))
    print(len(out), ' '.join(repr(v) for p in out for v in p))
)";
    std::vector<std::vector<RelimitCandidate>> ours;
    for (int c = 0; c < 30; ++c) {
        std::vector<PolyVertex> source, target;
        for (std::size_t i = 0, n = 2 + rng() % 3; i < n; ++i) source.push_back({{coordinate(rng), coordinate(rng), 0}, 0.0});
        for (std::size_t i = 0, n = 2 + rng() % 6; i < n; ++i) target.push_back({{coordinate(rng), coordinate(rng), 0}, 0.0});
        ours.push_back(relimit_endpoint_to_target(source, target, false));
        script += "candidates(" + py_coords(source) + ", " + py_coords(target) + ")\n";
    }
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    int nonempty = 0;
    for (const auto& mine : ours) {
        std::size_t count = 0;
        ASSERT_TRUE(lines >> count);
        ASSERT_EQ(count, mine.size());
        nonempty += count > 0;
        for (const auto& candidate : mine) {
            Vec2 expected;
            lines >> expected.x >> expected.y;
            EXPECT_NEAR(candidate.point.x, expected.x, 1e-7);
            EXPECT_NEAR(candidate.point.y, expected.y, 1e-7);
        }
    }
    EXPECT_GT(nonempty, 10);
}

TEST(Relimit, ResizeAlongTheTerminalSegment) {
    const auto two = verts({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}});
    struct Case {
        RelimitMode mode;
        double value;
        bool at_end;
        std::optional<Vec3> moved;  // the new end vertex, or none for no change
    };
    const Case cases[] = {
        {RelimitMode::AbsoluteLength, 5, true, Vec3{5, 0, 0}},
        {RelimitMode::AbsoluteLength, 4, true, std::nullopt},  // the last segment would vanish
        {RelimitMode::RelativeLength, -1, true, Vec3{7, 0, 0}},
        {RelimitMode::RelativeLength, 2, false, Vec3{-2, 0, 0}},
        {RelimitMode::RelativeLength, std::nan(""), true, std::nullopt},
        {RelimitMode::AbsoluteLength, std::numeric_limits<double>::infinity(), true, std::nullopt},
        {RelimitMode::Intersect, 5, true, std::nullopt},
    };
    for (const Case& c : cases) {
        auto out = resize_polyline_end(two, c.mode, c.value, c.at_end);
        ASSERT_EQ(out.has_value(), c.moved.has_value()) << relimit_mode_name(c.mode) << " " << c.value;
        if (!out) continue;
        const Vec3 end = c.at_end ? out->back().pos : out->front().pos;
        EXPECT_NEAR(end.x, c.moved->x, 1e-12);
    }
    // 3-D lengths: a rising segment keeps its slope.
    const auto rising = verts({{0, 0, 0}, {3, 0, 4}});
    auto longer = resize_polyline_end(rising, RelimitMode::AbsoluteLength, 10, true);
    EXPECT_NEAR(longer->back().pos.x, 6, 1e-12);
    EXPECT_NEAR(longer->back().pos.z, 8, 1e-12);
}

// ---- Offset (the plan offset the offset tool uses) ----

// Mitred offsets of random rings and lines whose joins stay within the miter limit, against shapely's
// mitred buffer and offset curve.
TEST(Offset, AgreesWithShapelyMitredOffsets) {
    VANTRIC_REQUIRE_SHAPELY();
    std::mt19937 rng(110);
    std::string script = "from shapely.geometry import Polygon, LineString\n";
    int cases = 0;
    for (int c = 0; c < 12; ++c) {
        auto ring = star(rng, 6 + rng() % 10, 40, 60, 1000, 2000);
        std::vector<Vec3> points;
        for (const auto& v : ring) points.push_back(v.pos);
        const double d = 1.0 + (rng() % 30) / 10.0;
        // Inward (left of an anticlockwise ring) and outward.
        const auto inner = offset_polyline_points(points, true, d, 0.0);
        const auto outer = offset_polyline_points(points, true, -d, 0.0);
        script += "p = Polygon(" + py_coords(points) + ")\n";
        script += "for ours, dist in ((" + py_coords(inner) + ", -" + full(d) + "), (" + py_coords(outer) + ", " +
                  full(d) + ")):\n";
        script += "    ref = p.buffer(dist, join_style=2, mitre_limit=4.0)\n";
        script += "    print(repr(Polygon(ours).hausdorff_distance(ref)))\n";
        cases += 2;
        // The open chain of the same points.
        const auto left = offset_polyline_points(points, false, d, 0.0);
        script += "ref = LineString(" + py_coords(points) + ").parallel_offset(" + full(d) +
                  ", 'left', join_style=2, mitre_limit=4.0)\n";
        script += "print(repr(LineString(" + py_coords(left) + ").hausdorff_distance(ref)))\n";
        ++cases;
    }
    auto out = vantric::testing::python_output(script, "");
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (int i = 0; i < cases; ++i) {
        double distance = 0;
        ASSERT_TRUE(lines >> distance);
        EXPECT_LT(distance, 1e-6) << "case " << i;
    }
}

}  // namespace
}  // namespace vantric::model
