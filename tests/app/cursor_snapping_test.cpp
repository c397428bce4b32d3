// Cursor snapping and the surface pick along a ray, against brute force over random scenes: every design
// vertex, circle centre, segment piece, triangulation vertex, edge and face is tried without any tree, the
// view-projection is a plain look-at and reversed-depth perspective written here, and occlusion is a ray test
// against every face and every opaque fill triangle. Then the edge cases of the radius, the closing segment,
// circle centres, arcs, locked and hidden occluders.
#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/cursor_snapping.h"
#include "app/spatial_tree.h"
#include "model/design_database.h"
#include "model/polyline_geometry.h"
#include "model/spatial/triangulation_index.h"
#include "model/triangulation/loaded_triangulation.h"
#include "rendering/scene/picking.h"

namespace vantric::app {
namespace {

using model::Vec3;
using rendering::DMat4;

// The 4:3 viewport in pixels shared by both views here. The matrices divide by these values and
// screen_of multiplies by them again, so matrix and pixel arithmetic must keep using the same
// pair.
constexpr double kSnapWidth = 640, kSnapHeight = 480;

// Look-at from `eye` to `target` (z up), then a reversed-depth perspective: depth 1 at `near`, 0 at `far`.
DMat4 perspective_view(Vec3 eye, Vec3 target, double fov_y, double near, double far) {
    // The view axes: f looks forward, s points right, u points up. Since s comes from a cross
    // product with the z axis, an eye straight above or below the target gives a zero vector and a
    // division by zero, so callers must look at least slightly sideways.
    const Vec3 f = (target - eye) * (1.0 / length(target - eye));
    Vec3 s = cross(f, Vec3{0, 0, 1});
    s = s * (1.0 / length(s));
    const Vec3 u = cross(s, f);
    DMat4 v = DMat4::identity();
    const Vec3 rows[3] = {s, u, f * -1.0};
    for (int r = 0; r < 3; ++r) {
        v.at(r, 0) = rows[r].x, v.at(r, 1) = rows[r].y, v.at(r, 2) = rows[r].z;
        v.at(r, 3) = -dot(rows[r], eye);
    }
    const double g = 1.0 / std::tan(fov_y / 2);
    DMat4 p{};
    p.at(0, 0) = g / (kSnapWidth / kSnapHeight);
    p.at(1, 1) = g;
    // With w equal to the distance ahead of the eye, a point at distance n gets depth (near * far
    // - near * n) / ((far - near) * n). For near 1 and far 1000 that is 999 / 999 = 1 at distance
    // 1, and 0 at distance 1000.
    p.at(2, 2) = near / (far - near);
    p.at(2, 3) = near * far / (far - near);
    p.at(3, 2) = -1.0;
    return p * v;
}

// A projected point in viewport pixels, x to the right and y down. The homogeneous w is kept
// because brute_snap needs it to turn a position along a screen segment back into a world point.
struct Screen {
    double x, y, w;
};

std::optional<Screen> screen_of(const DMat4& m, const Vec3& p) {
    const auto k = m.apply({p.x, p.y, p.z});
    // Both tests are written as negated comparisons so that NaN is rejected too. The depth range
    // drops points outside the near and far planes; under perspective_view it also drops points
    // behind the eye, where w is negative and the depth comes out below 0.
    if (!(std::fabs(k[3]) > 2.220446049250313e-16)) return std::nullopt;
    const double depth = k[2] / k[3];
    if (!(depth >= 0 && depth <= 1)) return std::nullopt;
    return Screen{(k[0] / k[3] + 1) / 2 * kSnapWidth, (1 - k[1] / k[3]) / 2 * kSnapHeight, k[3]};
}

// Everything one snap query needs, plus the eye position that the brute-force ray tests start
// from. The tree describes design.objects by index, so it has to be built after the last object is
// added.
struct Scene {
    model::DesignDatabase design;
    SpatialTree tree;
    std::vector<model::triangulation::LoadedTriangulation> surfaces;
    ItemKeySet hidden, locked;
    DMat4 view;
    Vec3 eye;
};

model::triangulation::LoadedTriangulation surface(std::uint64_t id, std::vector<Vec3> v,
                                                  std::vector<model::triangulation::Face> f) {
    model::triangulation::LoadedTriangulation t;
    t.id = model::TriangulationId{id};
    t.name = "surface " + std::to_string(id);
    auto mesh = model::triangulation::build_triangulation_mesh(std::move(v), std::move(f));
    EXPECT_TRUE(mesh);
    // The mesh moves into shared ownership first and the index is then built from t.mesh, because
    // *mesh is left moved-from by this line.
    t.mesh = std::make_shared<const model::triangulation::TriangulationMesh>(std::move(*mesh));
    t.index = std::make_shared<const model::spatial::TriangulationIndex>(
        model::spatial::build_triangulation_index(*t.mesh));
    return t;
}

// A terrain of jittered grid cells, a few loose design points, open and closed polylines (some with arcs, some
// on a hidden layer, some solid-filled), locked and hidden items; seen in perspective from above and aside.
Scene random_scene(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    Scene s;
    model::Layer shown, hidden_layer;
    shown.id = model::LayerId{1};
    shown.name = "Shown";
    hidden_layer.id = model::LayerId{2};
    hidden_layer.name = "Hidden";
    hidden_layer.visible = false;
    s.design.layers = {shown, hidden_layer};

    for (std::uint64_t t = 0; t < 2; ++t) {
        const int cells = 10;
        std::vector<Vec3> v;
        std::vector<model::triangulation::Face> f;
        // Heights span 0 to 6 for the first terrain and 12 to 18 for the second, which is also
        // shifted 30 units in x. Where they overlap the second is always the upper one, so it can
        // hide vertices of the first.
        const double base = t == 0 ? 0.0 : 12.0;
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i)
                v.push_back({i * 8.0 + unit(rng) * 2 + t * 30, j * 8.0 + unit(rng) * 2, base + unit(rng) * 6});
        // Row-major vertex number with 11 vertices a row: at(1, 2) is 2 * 11 + 1 = 23. It must
        // match the push order above, j outside and i inside.
        auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (cells + 1) + i); };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                f.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                f.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        s.surfaces.push_back(surface(t + 1, std::move(v), std::move(f)));
    }
    // Seed 1 locks the upper surface, seed 6 hides the lower one, seed 3 does both and seed 2 does
    // neither. With both applied no surface can be snapped to, yet the locked one still occludes.
    if (seed % 2) s.locked.insert(model::item_key(model::TriangulationId{2}));
    if (seed % 3 == 0) s.hidden.insert(model::item_key(model::TriangulationId{1}));

    std::uint64_t id = 1;
    auto random_point = [&] { return Vec3{unit(rng) * 110, unit(rng) * 80, unit(rng) * 25}; };
    for (int k = 0; k < 30; ++k) {
        model::DesignPoint p;
        p.id = model::ObjectId{id++};
        p.layer = model::LayerId{k % 7 == 0 ? 2u : 1u};
        p.pos = random_point();
        model::upsert_design_object(s.design, p);
    }
    for (int k = 0; k < 20; ++k) {
        model::DesignPolyline line;
        line.id = model::ObjectId{id++};
        line.layer = model::LayerId{k % 9 == 0 ? 2u : 1u};
        const Vec3 start = random_point();
        // Two to five vertices, all at the height of `start`, so each polyline is flat. One line
        // in four gets bulges between -0.5 and 0.5, which turns its segments into arcs.
        const int n = 2 + static_cast<int>(unit(rng) * 4);
        for (int i = 0; i < n; ++i) {
            const Vec3 p = start + Vec3{unit(rng) * 20 - 10, unit(rng) * 20 - 10, 0};
            line.verts.push_back({p, k % 4 == 1 ? unit(rng) - 0.5 : 0.0});
        }
        line.closed = k % 3 == 0;
        // Both conditions hold for k = 0 and k = 15 only, and k = 0 lies on the hidden layer, so k
        // = 15 is the one fill that can occlude. The alpha stays at 1 because brute_occluder
        // checks the fill style and not the colour.
        if (k % 5 == 0 && line.closed) {
            line.fill = model::FillStyle::Solid;
            line.color = model::ObjectColor::fixed(1, 0, 0, 1);
            for (auto& v : line.verts) v.bulge = 0.0;
        }
        model::upsert_design_object(s.design, line);
    }
    // A full circle: two half-circle arcs.
    model::DesignPolyline circle;
    circle.id = model::ObjectId{id++};
    circle.layer = model::LayerId{1};
    circle.verts = {{{40, 40, 5}, 1.0}, {{50, 40, 5}, 1.0}};
    circle.closed = true;
    model::upsert_design_object(s.design, circle);
    // Objects 3 and 4 are loose points on the shown layer, so it is the lock and the hidden set
    // that exclude them, not their layer.
    s.locked.insert(model::item_key(model::ObjectId{3}));
    s.hidden.insert(model::item_key(model::ObjectId{4}));
    // Built after the last upsert, since brute_occluder reads tree.fills with the index of
    // design.objects.
    s.tree = build_object_tree(s.design.objects);

    s.eye = {55 + unit(rng) * 60 - 30, -60 - unit(rng) * 30, 60 + unit(rng) * 40};
    s.view = perspective_view(s.eye, {55, 40, 8}, 0.9, 1.0, 1000.0);
    return s;
}

// Whether a design object may not be snapped to. An object whose layer is not found counts as
// shown. Locked objects are excluded here although brute_occluder still lets them block the view.
bool excluded(const Scene& s, const model::DesignObject& o) {
    const auto key = model::item_key(o.id());
    if (s.hidden.contains(key) || s.locked.contains(key)) return true;
    const auto* layer = model::find_design_layer(s.design, o.layer());
    return layer && !layer->visible;
}

bool surface_takes_part(const Scene& s, const model::triangulation::LoadedTriangulation& t) {
    const auto key = model::item_key(t.id);
    return !s.hidden.contains(key) && !s.locked.contains(key);
}

// The nearest ray parameter over every face of the shown surfaces and every opaque fill (locked ones too).
std::optional<double> brute_occluder(const Scene& s, const Vec3& o, const Vec3& d, bool surfaces) {
    std::optional<double> best;
    auto offer = [&](std::optional<double> t) {
        if (t && (!best || *t < *best)) best = t;
    };
    if (surfaces)
        for (const auto& t : s.surfaces) {
            if (s.hidden.contains(model::item_key(t.id))) continue;
            const auto& v = t.mesh->vertices();
            for (const auto& f : t.mesh->faces()) offer(rendering::scene::ray_triangle_hit(o, d, v[f[0]], v[f[1]], v[f[2]]));
        }
    for (std::size_t i = 0; i < s.design.objects.size(); ++i) {
        const auto& object = s.design.objects[i];
        const auto* line = object.get_if<model::DesignPolyline>();
        if (!line || line->fill != model::FillStyle::Solid || !s.tree.fills[i]) continue;
        if (s.hidden.contains(model::item_key(object.id()))) continue;
        if (const auto* layer = model::find_design_layer(s.design, object.layer()); layer && !layer->visible) continue;
        for (const auto& tri : s.tree.fills[i]->triangles) offer(rendering::scene::ray_triangle_hit(o, d, tri[0], tri[1], tri[2]));
    }
    return best;
}

// The eye ray through the candidate's place on the screen.
std::pair<Vec3, Vec3> eye_ray(const Scene& s, const Vec3& p) {
    // The direction has length 1, so ray parameters along it are distances in world units and can
    // be compared with the occlusion tolerance.
    const Vec3 d = (p - s.eye) * (1.0 / length(p - s.eye));
    return {s.eye, d};
}

// The best candidate so far. The distance is in squared pixels and starts at 15 * 15 = 225;
// candidates must be strictly nearer to replace it, so the radius itself is exclusive and the
// earlier of two equal candidates stays. Surface mode sets only the point.
struct Candidate {
    double distance = 225.0;
    std::optional<Vec3> point;
};

// The reference answer without occlusion. Surface mode casts one ray through the cursor and
// returns early; the other two modes measure screen distances to the design objects first and the
// surfaces after them, so a design object wins an exact tie.
Candidate brute_snap(const Scene& s, CursorMode mode, double cx, double cy) {
    Candidate best;
    auto point = [&](const Vec3& p) {
        const auto q = screen_of(s.view, p);
        if (!q) return;
        const double d = (q->x - cx) * (q->x - cx) + (q->y - cy) * (q->y - cy);
        if (d < best.distance) best = {d, p};
    };
    auto piece = [&](const Vec3& a, const Vec3& b) {
        // A segment needs both ends between the near and far planes; one that crosses a plane is
        // dropped whole rather than clipped.
        const auto qa = screen_of(s.view, a), qb = screen_of(s.view, b);
        if (!qa || !qb) return;
        // Closest screen point, found by a fine search and polished by the exact clamp.
        const double ex = qb->x - qa->x, ey = qb->y - qa->y, len2 = ex * ex + ey * ey;
        // Projects the cursor onto the screen segment and clamps to its ends. From (0, 0) to (100,
        // 0) with the cursor at (30, 5), t is 0.3 and the squared distance 25. A segment that
        // projects to a single point would divide by zero, so it uses t = 0.
        const double t = len2 > 2.220446049250313e-16 ? std::clamp(((cx - qa->x) * ex + (cy - qa->y) * ey) / len2, 0.0, 1.0) : 0.0;
        const double d = std::pow(qa->x + t * ex - cx, 2) + std::pow(qa->y + t * ey - cy, 2);
        if (!(d < best.distance)) return;
        // The world point that projects to the screen point at t: along the segment, solved in homogeneous form.
        const double wa = (1 - t) / qa->w, wb = t / qb->w;
        best = {d, (a * wa + b * wb) * (1.0 / (wa + wb))};
    };
    if (mode == CursorMode::SnapToSurface) {
        const auto inv = *s.view.inverse();
        const double nx = 2 * cx / kSnapWidth - 1, ny = 1 - 2 * cy / kSnapHeight;
        // Unprojects the cursor at depth 1 and at depth 0. Because depth is reversed, depth 1 is
        // the near plane, so the ray starts there and runs to the far plane.
        const auto n = inv.apply_homogeneous({nx, ny, 1, 1}), f = inv.apply_homogeneous({nx, ny, 0, 1});
        const Vec3 o{n[0] / n[3], n[1] / n[3], n[2] / n[3]};
        Vec3 d = Vec3{f[0] / f[3], f[1] / f[3], f[2] / f[3]} - o;
        d = d * (1.0 / length(d));
        std::optional<double> nearest;
        for (const auto& t : s.surfaces) {
            if (!surface_takes_part(s, t)) continue;
            const auto& v = t.mesh->vertices();
            for (const auto& f : t.mesh->faces()) {
                const auto hit = rendering::scene::ray_triangle_hit(o, d, v[f[0]], v[f[1]], v[f[2]]);
                if (hit && (!nearest || *hit < *nearest)) nearest = hit;
            }
        }
        // Here `f` is the far-plane point again, since the face variable of the same name ended
        // with its loop. A hit beyond that plane is discarded, as the view would clip it.
        const double far_distance = dot(Vec3{f[0] / f[3], f[1] / f[3], f[2] / f[3]} - o, d);
        if (nearest && *nearest <= far_distance) best.point = o + d * *nearest;
        return best;
    }
    for (const auto& object : s.design.objects) {
        if (excluded(s, object)) continue;
        if (const auto* p = object.get_if<model::DesignPoint>()) {
            if (mode == CursorMode::SnapToPoint) point(p->pos);
        } else if (const auto* line = object.get_if<model::DesignPolyline>()) {
            if (mode == CursorMode::SnapToPoint) {
                // The exact comparison with 1.0 singles out two half-circle arcs that close on
                // each other. The centre is offered before the vertices, so it wins when the
                // cursor is equally far from both.
                if (line->verts.size() == 2 && line->closed && line->verts[0].bulge == 1.0 && line->verts[1].bulge == 1.0)
                    point((line->verts[0].pos + line->verts[1].pos) * 0.5);
                for (const auto& v : line->verts) point(v.pos);
                continue;
            }
            const std::size_t n = line->verts.size();
            // An open line has n - 1 segments and a closed one n, the last wrapping to vertex 0
            // through the modulo. Adding to i instead of subtracting from n keeps an empty open
            // line from underflowing the unsigned count.
            for (std::size_t i = 0; i + (line->closed ? 0 : 1) < n; ++i) {
                const auto& a = line->verts[i];
                const auto& b = line->verts[(i + 1) % n];
                // Starts the list with the segment's first point so that the pieces between
                // consecutive tessellated points cover the arc from its beginning.
                std::vector<Vec3> pts{a.pos};
                model::tessellate_bulge_arc(pts, a.pos, b.pos, a.bulge, true);
                for (std::size_t k = 0; k + 1 < pts.size(); ++k) piece(pts[k], pts[k + 1]);
            }
        }
    }
    for (const auto& t : s.surfaces) {
        if (!surface_takes_part(s, t)) continue;
        const auto& v = t.mesh->vertices();
        for (const auto& f : t.mesh->faces()) {
            if (mode == CursorMode::SnapToPoint) {
                // Vertices and edges shared between faces are offered several times. The strict
                // comparison makes the repeats harmless.
                for (auto c : f) point(v[c]);
            } else {
                piece(v[f[0]], v[f[1]]);
                piece(v[f[1]], v[f[2]]);
                piece(v[f[2]], v[f[0]]);
            }
        }
    }
    return best;
}

// The query points into the scene for the design, tree and exclusion sets, so the scene must
// outlive it.
SnapQuery query_of(const Scene& s, double cx, double cy, bool skip_occlusion) {
    SnapQuery q;
    q.design = &s.design;
    q.pick_tree = &s.tree;
    q.triangulations = s.surfaces;
    q.hidden = &s.hidden;
    q.locked = &s.locked;
    q.view_projection = s.view;
    q.viewport_width = kSnapWidth;
    q.viewport_height = kSnapHeight;
    q.cursor_x = static_cast<float>(cx);
    q.cursor_y = static_cast<float>(cy);
    q.skip_occlusion = skip_occlusion;
    return q;
}

class SnapAgainstBruteForce : public ::testing::TestWithParam<unsigned> {};

// Checks each cursor in two stages: first with occlusion skipped, where position and presence must
// match brute_snap, then with occlusion on, where the same candidate must survive or vanish as the
// ray test says. A hidden nearest candidate has to give no snap at all, not the next best one.
TEST_P(SnapAgainstBruteForce, EveryModeFindsTheNearestCandidateAndRejectsHiddenOnes) {
    const Scene s = random_scene(GetParam());
    std::mt19937 rng(GetParam() * 7919);
    std::uniform_real_distribution<double> px(0, kSnapWidth), py(0, kSnapHeight), nudge(-6, 6);
    int found = 0, occluded = 0;
    for (CursorMode mode : {CursorMode::SnapToPoint, CursorMode::SnapToLine, CursorMode::SnapToSurface}) {
        for (int k = 0; k < 60; ++k) {
            // Half of the cursors near a projected vertex, so that there is something to find.
            double cx = px(rng), cy = py(rng);
            if (k % 2) {
                const auto& v = s.surfaces[k % 2].mesh->vertices();
                if (auto q = screen_of(s.view, v[rng() % v.size()])) cx = q->x + nudge(rng), cy = q->y + nudge(rng);
            }
            // Rounded to float before either side sees it, because the query stores floats.
            // Otherwise the two searches would measure from slightly different cursors and could
            // disagree near the radius.
            const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
            const Candidate want = brute_snap(s, mode, fx, fy);
            const auto got_all = snap_cursor(query_of(s, fx, fy, true), mode);
            ASSERT_EQ(got_all.has_value(), want.point.has_value()) << "mode " << int(mode) << " cursor " << cx << ", " << cy;
            if (!want.point) continue;
            ++found;
            EXPECT_NEAR(got_all->x, want.point->x, 1e-6);
            EXPECT_NEAR(got_all->y, want.point->y, 1e-6);
            EXPECT_NEAR(got_all->z, want.point->z, 1e-6);

            // With occlusion: kept exactly when nothing lies in front of it along the eye ray.
            const auto [o, d] = eye_ray(s, *want.point);
            // In surface mode only fills count as occluders, so a locked surface above an unlocked
            // one does not block a surface snap.
            const auto occluder = brute_occluder(s, o, d, mode != CursorMode::SnapToSurface);
            const double along = dot(*want.point - o, d);
            // The margin keeps a candidate from being hidden by the face it lies on. The absolute
            // 1e-5 rules up to a distance of 10,000, beyond which the relative part is larger.
            const bool hidden = occluder && along > *occluder + std::max(std::fabs(*occluder) * 1e-9, 1e-5);
            // Rays grazing an edge can go either way by rounding: skip the ones within a hair of the tolerance.
            if (occluder && std::fabs(along - *occluder) < 1e-3) continue;
            const auto got = snap_cursor(query_of(s, fx, fy, false), mode);
            EXPECT_EQ(got.has_value(), !hidden) << "mode " << int(mode) << " cursor " << cx << ", " << cy;
            if (hidden) ++occluded;
        }
    }
    // Without these minimums the test could pass with cursors that never found or never lost a
    // candidate.
    EXPECT_GT(found, 30);
    EXPECT_GT(occluded, 0);
}

// The pick is compared on object, kind, vertex number and position, against a reference that tests
// no occlusion at all.
TEST_P(SnapAgainstBruteForce, TheDesignVertexPickTakesTheNearestShownVertexOrCircleCentre) {
    const Scene s = random_scene(GetParam());
    std::mt19937 rng(GetParam() * 104729);
    std::uniform_real_distribution<double> px(0, kSnapWidth), py(0, kSnapHeight), nudge(-15, 15);
    // Collected from hidden and locked objects too, so some cursors land beside vertices that must
    // not be picked.
    std::vector<Vec3> vertices;
    for (const auto& object : s.design.objects) {
        if (const auto* p = object.get_if<model::DesignPoint>()) vertices.push_back(p->pos);
        if (const auto* line = object.get_if<model::DesignPolyline>())
            for (const auto& v : line->verts) vertices.push_back(v.pos);
    }
    int found = 0;
    for (int k = 0; k < 200; ++k) {
        // Most cursors near a projected vertex, some anywhere.
        double cx = px(rng), cy = py(rng);
        if (k % 4) {
            if (const auto q = screen_of(s.view, vertices[rng() % vertices.size()])) cx = q->x + nudge(rng), cy = q->y + nudge(rng);
        }
        const float fx = static_cast<float>(cx), fy = static_cast<float>(cy);
        // Every shown, unlocked point and vertex, a full circle by its centre alone; strictly nearer within 20 px.
        double best = 400.0;
        std::optional<VertexPick> want;
        auto offer = [&](const Vec3& p, VertexPick pick) {
            const auto q = screen_of(s.view, p);
            if (!q) return;
            const double d = (q->x - fx) * (q->x - fx) + (q->y - fy) * (q->y - fy);
            if (d < best) best = d, pick.position = p, want = pick;
        };
        for (const auto& object : s.design.objects) {
            if (excluded(s, object)) continue;
            if (const auto* p = object.get_if<model::DesignPoint>()) {
                offer(p->pos, {VertexPick::Kind::Vertex, 0, object.id(), {}});
            } else if (const auto* line = object.get_if<model::DesignPolyline>()) {
                if (line->verts.size() == 2 && line->closed && line->verts[0].bulge == 1.0 && line->verts[1].bulge == 1.0) {
                    offer((line->verts[0].pos + line->verts[1].pos) * 0.5, {VertexPick::Kind::CircleCentre, 0, object.id(), {}});
                    // A full circle ends here, so unlike in brute_snap its two vertices are never
                    // candidates.
                    continue;
                }
                for (std::size_t i = 0; i < line->verts.size(); ++i)
                    offer(line->verts[i].pos, {VertexPick::Kind::Vertex, i, object.id(), {}});
            }
        }
        const auto got = pick_vertex_near_cursor(s.design.objects, s.design.layers, &s.hidden, &s.locked, s.view, fx,
                                                 fy, static_cast<float>(kSnapWidth), static_cast<float>(kSnapHeight));
        ASSERT_EQ(got.has_value(), want.has_value()) << "cursor " << cx << ", " << cy;
        if (!want) continue;
        ++found;
        EXPECT_EQ(got->object, want->object) << "cursor " << cx << ", " << cy;
        EXPECT_EQ(got->kind, want->kind);
        EXPECT_EQ(got->vertex, want->vertex);
        EXPECT_LT(length(got->position - want->position), 1e-9);
    }
    EXPECT_GT(found, 100);
}

// The seeds cover the combinations set up in random_scene: 2 and 4 leave both surfaces available,
// 1, 5 and 17 lock one, 6 and 42 hide one, and 3 leaves none to snap to.
INSTANTIATE_TEST_SUITE_P(Seeds, SnapAgainstBruteForce, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 17u, 42u));

TEST(PickNearestObjectTest, TheNearestShownSurfaceAlongRandomRaysMatchesBruteForce) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 9u, 10u}) {
        Scene s = random_scene(seed);
        // For odd seeds the second surface is invisible as well as locked. Seeds 3 and 9 also hide
        // the first, so for those two no ray may hit anything.
        s.surfaces[1].visible = seed % 2 == 0;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> unit(0, 1);
        int hits = 0;
        for (int k = 0; k < 200; ++k) {
            // Origins start at z 40 or higher, above the terrain's top of 18, and each ray points
            // downwards. Their x and y range reaches past the surfaces, so some rays miss.
            const Vec3 o{unit(rng) * 120 - 5, unit(rng) * 90 - 5, 40 + unit(rng) * 30};
            Vec3 d{unit(rng) - 0.5, unit(rng) - 0.5, -0.3 - unit(rng)};
            d = d * (1.0 / length(d));
            std::optional<std::pair<double, std::uint64_t>> want;
            for (const auto& t : s.surfaces) {
                if (!t.visible || s.hidden.contains(model::item_key(t.id)) || s.locked.contains(model::item_key(t.id))) continue;
                const auto& v = t.mesh->vertices();
                for (const auto& f : t.mesh->faces())
                    if (auto hit = rendering::scene::ray_triangle_hit(o, d, v[f[0]], v[f[1]], v[f[2]]))
                        if (!want || *hit < want->first) want = {{*hit, t.id.value}};
            }
            const auto got = rendering::scene::pick_nearest_object(s.surfaces, s.hidden, &s.locked, o, d);
            ASSERT_EQ(got.has_value(), want.has_value()) << seed << " ray " << k;
            if (!got) continue;
            ++hits;
            EXPECT_EQ(got->id.value, want->second);
            EXPECT_NEAR(dot(got->point - o, d), want->first, 1e-6);
        }
        const bool any_shown = std::any_of(s.surfaces.begin(), s.surfaces.end(), [&](const auto& t) {
            return t.visible && !s.hidden.contains(model::item_key(t.id)) && !s.locked.contains(model::item_key(t.id));
        });
        if (any_shown) EXPECT_GT(hits, 50) << seed;
        else EXPECT_EQ(hits, 0) << seed;
    }
}

TEST(PickNearestObjectTest, ExclusionSetsAndTiesKeepTheEarlierSurface) {
    // Two coinciding triangles with opposite winding. The ray meets both at the same distance, so
    // the first in the list wins, and the second is still picked from above when the first is
    // excluded.
    std::vector<model::triangulation::LoadedTriangulation> list{
        surface(1, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}}),
        surface(2, {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 2, 1}})};
    const Vec3 o{1, 1, 5}, d{0, 0, -1};
    ItemKeySet none, first{model::item_key(model::TriangulationId{1})};
    EXPECT_EQ(rendering::scene::pick_nearest_object(list, none, nullptr, o, d)->id.value, 1u);
    EXPECT_EQ(rendering::scene::pick_nearest_object(list, first, nullptr, o, d)->id.value, 2u);
    EXPECT_EQ(rendering::scene::pick_nearest_object(list, none, &first, o, d)->id.value, 2u);
    list[0].header.loaded = false;  // unloaded: still listed, never picked
    EXPECT_EQ(rendering::scene::pick_nearest_object(list, none, nullptr, o, d)->id.value, 2u);
    list[0].header.loaded = true;
    list[1].visible = false;
    EXPECT_FALSE(rendering::scene::pick_nearest_object(list, first, nullptr, o, d));
    // The ray points up, away from the first surface, which is visible and loaded at this point; a
    // triangle behind the origin is no hit.
    EXPECT_FALSE(rendering::scene::pick_nearest_object(list, none, nullptr, o, Vec3{0, 0, 1}));
}

// ---- edge cases in a plan view: one world unit a pixel, y up, the origin at the screen's centre ---------------

class SnapCasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::Layer layer;
        layer.id = model::LayerId{1};
        layer.name = "Design";
        design.layers = {layer};
        // Orthographic straight down, reversed depth over z in −100..100.
        view.at(0, 0) = 2.0 / kSnapWidth;
        view.at(1, 1) = 2.0 / kSnapHeight;
        view.at(2, 2) = 1.0 / 200.0;
        view.at(2, 3) = 0.5;
        view.at(3, 3) = 1.0;
    }
    // Adding an object with an id already in the design replaces the earlier one. The cases below
    // use this to close a polyline or change a fill's colour.
    void add(model::DesignObject object) { model::upsert_design_object(design, std::move(object)); }
    std::optional<Vec3> snap(CursorMode mode, double x, double y, bool skip = false) {
        // Rebuilt on each call because the cases change the design between snaps, and a tree from
        // before the change would no longer describe its objects.
        tree = build_object_tree(design.objects);
        SnapQuery q;
        q.design = &design;
        q.pick_tree = &tree;
        q.triangulations = surfaces;
        q.hidden = &hidden;
        q.locked = &locked;
        q.view_projection = view;
        q.viewport_width = kSnapWidth;
        q.viewport_height = kSnapHeight;
        // World (x, y) to the viewport pixel.
        q.cursor_x = static_cast<float>(x + kSnapWidth / 2);
        q.cursor_y = static_cast<float>(kSnapHeight / 2 - y);
        q.skip_occlusion = skip;
        return snap_cursor(q, mode);
    }
    model::DesignPolyline polyline(std::uint64_t id, std::vector<model::PolyVertex> verts, bool closed) {
        model::DesignPolyline p;
        p.id = model::ObjectId{id};
        p.layer = model::LayerId{1};
        p.verts = std::move(verts);
        p.closed = closed;
        return p;
    }
    model::DesignDatabase design;
    SpatialTree tree;
    std::vector<model::triangulation::LoadedTriangulation> surfaces;
    ItemKeySet hidden, locked;
    DMat4 view{};
};

TEST_F(SnapCasesTest, TheRadiusIsStrictClosedPolylinesOfferTheirClosingSegmentAndArcsTheirCurve) {
    model::DesignPoint p;
    p.id = model::ObjectId{1};
    p.layer = model::LayerId{1};
    p.pos = {0, 0, 0};
    add(p);
    EXPECT_TRUE(snap(CursorMode::SnapToPoint, 14.9, 0));
    EXPECT_FALSE(snap(CursorMode::SnapToPoint, 15.0, 0)) << "exactly 15 px is not taken";
    EXPECT_FALSE(snap(CursorMode::SnapToSurface, 0, 0)) << "surface mode ignores design objects";

    // A square from (100, 0) to (140, 40); the closing side runs along x = 100.
    add(polyline(2, {{{100, 0, 0}}, {{140, 0, 0}}, {{140, 40, 0}}, {{100, 40, 0}}}, false));
    // The nearest drawn point is the corner (100, 0), about 20.6 px away and out of reach. Once
    // closed, the side along x = 100 is only 5 px away.
    EXPECT_FALSE(snap(CursorMode::SnapToLine, 95, 20));
    add(polyline(2, {{{100, 0, 0}}, {{140, 0, 0}}, {{140, 40, 0}}, {{100, 40, 0}}}, true));
    const auto closing = snap(CursorMode::SnapToLine, 95, 20);
    ASSERT_TRUE(closing);
    EXPECT_NEAR(closing->x, 100, 1e-9);
    EXPECT_NEAR(closing->y, 20, 1e-9);

    // A half circle from (−100, −100) to (−60, −100) bulging below: the curve's lowest point is at y = −120,
    // 20 below the chord; a cursor at y = −118 snaps to the curve, not the chord.
    add(polyline(3, {{{-100, -100, 0}, 1.0}, {{-60, -100, 0}}}, false));
    // The cursor is 18 px from the chord, outside the radius, and 2 px from the curve, so only the
    // arc can give a result. The tolerance of 0.05 allows for the curve being made of short
    // straight pieces.
    const auto arc = snap(CursorMode::SnapToLine, -80, -118);
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->y, -120, 0.05);
}

TEST_F(SnapCasesTest, AFullCircleOffersItsCentreFirstAndLockedOrHiddenObjectsNeverSnap) {
    // Vertices at (0, 0) and (10, 0), centre (5, 0): a cursor at (5, 0) is nearest the centre; at (2.5, 0) equally
    // near the centre and the first vertex, and the centre was offered first.
    add(polyline(1, {{{0, 0, 0}, 1.0}, {{10, 0, 0}, 1.0}}, true));
    auto at = snap(CursorMode::SnapToPoint, 2.5, 0);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 5.0);
    locked.insert(model::item_key(model::ObjectId{1}));
    EXPECT_FALSE(snap(CursorMode::SnapToPoint, 2.5, 0));
    // The lock is lifted first so that the hidden set alone has to exclude the circle.
    locked.clear();
    hidden.insert(model::item_key(model::ObjectId{1}));
    EXPECT_FALSE(snap(CursorMode::SnapToPoint, 2.5, 0));
}

TEST_F(SnapCasesTest, LockedOccludersStillHideCandidatesHiddenOrUnloadedOnesDoNotAndXRaySkipsTheTest) {
    model::DesignPoint p;
    p.id = model::ObjectId{1};
    p.layer = model::LayerId{1};
    p.pos = {0, 0, -10};
    add(p);
    // A surface at z = 0 over the point.
    surfaces.push_back(surface(5, {{-50, -50, 0}, {50, -50, 0}, {0, 50, 0}}, {{0, 1, 2}}));
    EXPECT_FALSE(snap(CursorMode::SnapToPoint, 0, 0));
    EXPECT_TRUE(snap(CursorMode::SnapToPoint, 0, 0, true));
    locked.insert(model::item_key(model::TriangulationId{5}));
    EXPECT_FALSE(snap(CursorMode::SnapToPoint, 0, 0)) << "a locked surface still occludes";
    // The lock is still in place here, so this also shows that hiding a surface ends its occlusion
    // even when it is locked.
    hidden.insert(model::item_key(model::TriangulationId{5}));
    EXPECT_TRUE(snap(CursorMode::SnapToPoint, 0, 0)) << "a hidden one does not";
    hidden.clear();
    locked.clear();
    EXPECT_TRUE(snap(CursorMode::SnapToSurface, 10, 0));
    surfaces[0].header.loaded = false;
    EXPECT_TRUE(snap(CursorMode::SnapToPoint, 0, 0)) << "an unloaded one does not occlude";
    EXPECT_FALSE(snap(CursorMode::SnapToSurface, 10, 0)) << "nor take a snap";
    // Removes the surface so that the fill below is the only possible occluder.
    surfaces.clear();

    // An opaque solid square above the point hides it; a candidate on the fill itself is accepted.
    auto square = polyline(2, {{{-20, -20, 5}}, {{20, -20, 5}}, {{20, 20, 5}}, {{-20, 20, 5}}}, true);
    square.fill = model::FillStyle::Solid;
    square.color = model::ObjectColor::fixed(0, 1, 0, 1);
    add(square);
    EXPECT_FALSE(snap(CursorMode::SnapToPoint, 0, 0));
    // The corner lies on the fill's own triangles, so the ray meets the fill at the candidate
    // itself and must not count that as being hidden. The point at the origin is about 28 px away
    // and does not compete.
    const auto corner = snap(CursorMode::SnapToPoint, 20, 20);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->z, 5.0);
    // Translucent fills do not occlude.
    square.color = model::ObjectColor::fixed(0, 1, 0, 0.5f);
    add(square);
    EXPECT_TRUE(snap(CursorMode::SnapToPoint, 0, 0));
}

TEST_F(SnapCasesTest, TheSurfaceSnapTakesOnlyWhatTheViewDrawsBetweenItsNearAndFarPlanes) {
    // The view spans z 100 (near) to −100 (far), as the slice view's slab spans its section: surfaces in front of
    // it and behind it are clipped away, so the cursor must not land on them either.
    auto flat = [&](std::uint64_t id, double z) {
        return surface(id, {{-50, -50, z}, {50, -50, z}, {0, 50, z}}, {{0, 1, 2}});
    };
    // Under this view z = 150 has depth 1.25 and z = -150 has depth -0.25, both outside 0 to 1.
    // The surface added later at z = -99 has depth 0.005, just inside the far plane.
    surfaces.push_back(flat(1, 150));
    surfaces.push_back(flat(2, -150));
    EXPECT_FALSE(snap(CursorMode::SnapToSurface, 0, 0));
    surfaces.push_back(flat(3, -99));
    const auto hit = snap(CursorMode::SnapToSurface, 0, 0);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->z, -99.0, 1e-9);
}

TEST_F(SnapCasesTest, TheVertexPickTakesTheNearestVertexOrACircleCentreWithinTwentyPixels) {
    add(polyline(1, {{{0, 0, 0}}, {{30, 0, 0}}, {{30, 30, 0}}}, false));
    add(polyline(2, {{{100, 0, 0}, 1.0}, {{120, 0, 0}, 1.0}}, true));
    auto pick = [&](double x, double y) {
        return pick_vertex_near_cursor(design.objects, design.layers, &hidden, &locked, view,
                                       static_cast<float>(x + kSnapWidth / 2), static_cast<float>(kSnapHeight / 2 - y), kSnapWidth,
                                       kSnapHeight);
    };
    auto v = pick(29, 2);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->vertex, 1u);
    EXPECT_EQ(v->object.value, 1u);
    // The circle's vertex at x = 100 is 1 px away and its centre at x = 110 is 9 px away. The
    // centre is returned because a full circle does not offer its vertices to this pick.
    v = pick(101, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->kind, VertexPick::Kind::CircleCentre);
    EXPECT_EQ(v->position.x, 110.0);
    EXPECT_FALSE(pick(60, 60));
    locked.insert(model::item_key(model::ObjectId{1}));
    EXPECT_FALSE(pick(29, 2));
}

}  // namespace
}  // namespace vantric::app
