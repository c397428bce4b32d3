// The camera maths against numpy (and scipy's rotations for the turns): projections, views, the world and
// scene-relative view-projections with their inverses, cursor rays, the standard-view turn, fly velocity,
// plan zoom, orbit, fitting and the viewport projections, all to 1e-12 of the value's scale in f64.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "numpy_reference.h"
#include "rendering/graphics/camera.h"
#include "rendering/graphics/camera_navigation.h"
#include "rendering/graphics/viewport_projection.h"

namespace vantric::rendering::graphics {
namespace {

using nlohmann::json;
using test::mat4_of;
using test::near_normwise;
using test::run_numpy;
using test::to_json;
using test::vec3_of;
using namespace std::chrono_literals;

// What every reference script starts with: the camera of the test's JSON in numpy terms, written from the
// definitions (look-to view, right-handed 0..1 projections reversed by z' = w − z, the scene transform).
constexpr const char* kPrelude = R"PY(
import json, sys
import numpy as np
inp = json.load(sys.stdin)
EPS = 2.0 ** -52

def unit(v):
    v = np.asarray(v, float)
    return v / np.linalg.norm(v)

def direction(c):
    d = np.subtract(c['target'], c['eye'])
    if d @ d <= EPS:
        y, p = c['yaw'], c['pitch']
        d = np.array([np.cos(p) * np.cos(y), np.cos(p) * np.sin(y), np.sin(p)])
    return unit(d)

def projection(c):
    n, f = c['near'], c['far']
    if c['perspective']:
        k = 1.0 / np.tan(c['fov'] / 2)
        P = np.array([[k / c['aspect'], 0, 0, 0], [0, k, 0, 0], [0, 0, f / (n - f), n * f / (n - f)], [0, 0, -1, 0]])
    else:
        h = c['view_distance']
        w = c['aspect'] * h
        P = np.array([[1 / w, 0, 0, 0], [0, 1 / h, 0, 0], [0, 0, 1 / (n - f), n / (n - f)], [0, 0, 0, 1]])
    reverse = np.array([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, -1, 1], [0, 0, 0, 1]], float)
    return reverse @ P

def look_to(eye, f, up):
    s = unit(np.cross(f, up))
    u = np.cross(s, f)
    V = np.eye(4)
    V[0, :3], V[1, :3], V[2, :3] = s, u, -f
    V[:3, 3] = [-s @ eye, -u @ eye, f @ eye]
    return V

def translate(t):
    T = np.eye(4)
    T[:3, 3] = t
    return T

def world_matrix(c):
    o = np.array(c['origin'], float)
    E = translate(o) @ np.diag([1.0, 1.0, c['vscale'], 1.0]) @ translate(-o)
    return projection(c) @ look_to(np.array(c['eye'], float), direction(c), np.array(c['up'], float)) @ E

def relative_matrix(c):
    e = np.array(c['eye'], float) - np.array(c['origin'], float)
    return projection(c) @ look_to(e, direction(c), np.array(c['up'], float)) @ np.diag([1.0, 1.0, c['vscale'], 1.0])

def flat(M):
    return [float(x) for x in np.asarray(M).T.reshape(-1)]

def vec(v):
    return [float(x) for x in v]

def perpendicular_up(v, u):
    s = np.cross(v, u)
    if s @ s > EPS:
        s = s / np.linalg.norm(s)
    else:
        axis = np.array([0.0, 1.0, 0.0]) if abs(v[2]) > 0.9 else np.array([0.0, 0.0, 1.0])
        s = np.cross(v, axis)
        n = np.linalg.norm(s)
        s = s / n if n > 0 else np.array([1.0, 0.0, 0.0])
    r = np.cross(s, v)
    n = np.linalg.norm(r)
    return r / n if n > 0 and np.isfinite(n) else np.asarray(u, float)

def out(value):
    print(json.dumps(value))
)PY";

// The keys here are the ones the prelude's Python functions look up by name, so renaming one
// breaks the scripts rather than the build. Yaw and pitch go along with eye and target because
// direction() falls back on them when those two points coincide. The viewport is a two-element
// array so that a script can unpack it as w, h.
json camera_json(const ViewCamera& c) {
    return {{"eye", to_json(c.eye)},
            {"target", to_json(c.target)},
            {"up", to_json(c.up)},
            {"yaw", c.yaw},
            {"pitch", c.pitch},
            {"aspect", c.aspect},
            {"near", c.near},
            {"far", c.far},
            {"view_distance", c.view_distance},
            {"fov", c.field_of_view},
            {"perspective", c.perspective},
            {"origin", to_json(c.scene_origin)},
            {"vscale", c.vertical_scale},
            {"viewport", json::array({c.viewport.width, c.viewport.height})}};
}

// One camera and the cursor positions to cast rays from. Cursors are pixels with y growing
// downwards: in the scripts (0, 0) becomes (−1, 1) in normalised device coordinates.
struct CameraCase {
    const char* name;
    ViewCamera camera;
    std::vector<std::array<float, 2>> cursors;
};

// Each block starts from ViewCamera::initial and overrides just the fields its case is about, so
// the cases stay independent of each other.
std::vector<CameraCase> camera_cases() {
    std::vector<CameraCase> cases;
    {
        // The untouched initial camera. The cursors are the top-left corner, the exact centre and
        // the last pixel; (800, 500) in 1600 × 1000 gives normalised (0, 0), a ray through the
        // middle of the view.
        ViewCamera c = ViewCamera::initial(1600, 1000);
        cases.push_back({"plan view straight down", c, {{0, 0}, {800, 500}, {1599, 999}}});
    }
    {
        // Coordinates in the millions make rounding visible: translating by the scene origin and
        // back costs digits that a case near zero would not show.
        ViewCamera c = ViewCamera::initial(1280, 720);
        c.scene_origin = {512345.5, 7012345.25, 310.0};
        c.eye = {512000.0, 7012000.0, 900.0};
        c.target = {512345.5, 7012345.25, 300.0};
        // Eye and target have to be set before this line, since the up vector is made
        // perpendicular to the direction between them.
        c.up = perpendicular_up_vector(camera_direction(c), {0, 0, 1});
        c.view_distance = 420.0;
        // A negative near plane suits a parallel projection, which has no divide by depth. In the
        // prelude's parallel branch, n = −2500 and f = 2500 put the plane through the eye at depth
        // 0.5, so geometry behind the eye is still inside the range.
        c.near = -2500.0;
        c.far = 2500.0;
        c.vertical_scale = 2.5;
        cases.push_back({"oblique plan view far from the world origin", c, {{10, 700}, {640, 360}}});
    }
    {
        ViewCamera c = ViewCamera::initial(1920, 1080);
        c.perspective = c.fly = true;
        c.eye = {10.0, 20.0, 30.0};
        c.target = {-5.0, 40.0, 12.0};
        c.up = {0.0, 0.0, 1.0};
        c.field_of_view = 50.0 * std::numbers::pi / 180.0;
        // In the perspective branch depth is divided by the distance from the eye, so near has to
        // be positive here, unlike in the parallel case above.
        c.near = 0.25;
        c.far = 5000.0;
        c.scene_origin = {100.0, 200.0, -50.0};
        c.vertical_scale = 0.7;
        cases.push_back({"fly perspective with exaggeration", c, {{960, 540}, {0, 1079}, {1919, 0}}});
    }
    {
        ViewCamera c = ViewCamera::initial(800, 600);
        // With both points equal the direction vector has zero length and cannot be normalised, so
        // yaw and pitch decide. Here 0.3 and −0.8 give about (0.666, 0.206, −0.717).
        c.eye = c.target = {3.0, -4.0, 5.0};
        c.yaw = 0.3;
        c.pitch = -0.8;
        c.up = {0.0, 0.0, 1.0};
        c.view_distance = 7.5;
        c.near = -100.0;
        c.far = 300.0;
        cases.push_back({"eye on the target: direction from yaw and pitch", c, {{400, 300}, {13, 577}}});
    }
    return cases;
}

// Sends all cameras to numpy in one run, then compares the projection, direction, world matrix,
// scene-relative matrix, its inverse, the f32 uniform and the cursor rays case by case. Results
// are matched by index, so the JSON arrays must keep the order of the cases and of their cursors.
TEST(CameraNumpy, MatricesInversesAndCursorRaysMatchNumpy) {
    VANTRIC_REQUIRE_NUMPY();
    const auto cases = camera_cases();
    json input = json::array();
    for (const auto& c : cases) {
        json camera = camera_json(c.camera);
        camera["cursors"] = json::array();
        for (const auto& cursor : c.cursors) camera["cursors"].push_back({cursor[0], cursor[1]});
        input.push_back(camera);
    }
    // Depth is reversed, so 1 is the near plane and 0 the far plane. Each cursor is unprojected at
    // both depths and divided by the fourth component; the ray starts at the near point and its
    // unit direction leads to the far one. Swapping the two depths would turn the rays round.
    const std::string script = std::string(kPrelude) + R"PY(
res = []
for c in inp:
    M = world_matrix(c)
    R = relative_matrix(c)
    N = np.linalg.inv(M)
    w, h = c['viewport']
    rays = []
    for x, y in c['cursors']:
        nx, ny = 2 * x / w - 1, 1 - 2 * y / h
        a = N @ np.array([nx, ny, 1.0, 1.0])
        b = N @ np.array([nx, ny, 0.0, 1.0])
        a, b = a[:3] / a[3], b[:3] / b[3]
        rays.append({'origin': vec(a), 'direction': vec(unit(b - a))})
    res.append({'projection': flat(projection(c)), 'world': flat(M), 'relative': flat(R),
                'relative_inverse': flat(np.linalg.inv(R)), 'direction': vec(direction(c)), 'rays': rays})
out(res)
)PY";
    const auto reference = run_numpy(script, input);
    // Stops the test before reference is dereferenced if the script gave no result.
    ASSERT_TRUE(reference);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // A copy, because the cases are const and the cursor is changed for each ray below.
        ViewCamera camera = cases[i].camera;
        const json& r = reference->at(i);
        EXPECT_TRUE(near_normwise(camera_projection_matrix(camera.projection()), mat4_of(r["projection"])));
        EXPECT_TRUE(near_normwise(camera_direction(camera), vec3_of(r["direction"])));
        EXPECT_TRUE(near_normwise(camera_matrices(camera), mat4_of(r["world"])));
        // The scene-relative matrix is assembled from its parts: the view is taken from the eye
        // minus the scene origin, and the vertical scale acts on coordinates already relative to
        // that origin. It equals the world matrix without its first step, the translation by
        // −origin, which keeps large world coordinates out of the product.
        const DMat4 relative = camera_projection_matrix(camera.projection()) *
                               view_matrix(camera, camera.scene_origin) *
                               DMat4::scale({1.0, 1.0, camera.vertical_scale});
        EXPECT_TRUE(near_normwise(relative, mat4_of(r["relative"])));
        // The inverse is optional, so it is checked before the next line dereferences it.
        ASSERT_TRUE(relative.inverse());
        EXPECT_TRUE(near_normwise(*relative.inverse(), mat4_of(r["relative_inverse"])));

        // The uniform carries the same matrices in f32.
        CameraUniform uniform;
        // The uniform is filled from the same camera, origin and scale as the product above, so
        // both can be held against one reference.
        compute_camera_view(uniform, camera, camera.projection(), camera.scene_origin, camera.vertical_scale);
        const DMat4 expected = mat4_of(r["relative"]);
        const DMat4 expected_inverse = mat4_of(r["relative_inverse"]);
        for (int k = 0; k < 16; ++k) {
            // Equality is asked for after rounding: the f64 results may differ in their last
            // digits but must round to the same float. The script flattens matrices column by
            // column, so k is 4 · column + row and index 12 is the top of the fourth column. The
            // inverse below gets a tolerance of 1e-6 of each entry instead, and not less than
            // 1e-6.
            EXPECT_EQ(uniform.view_proj[k], static_cast<float>(expected.m[k])) << k;
            EXPECT_NEAR(uniform.inv_view_proj[k], expected_inverse.m[k], 1e-6 * std::fmax(1.0, std::fabs(expected_inverse.m[k])))
                << k;
        }

        for (std::size_t k = 0; k < cases[i].cursors.size(); ++k) {
            SCOPED_TRACE(k);
            // Moving the cursor on the same copy is enough, since the reference rays for this case
            // all come from one matrix.
            camera.cursor = cases[i].cursors[k];
            const auto ray = cursor_ray(camera);
            ASSERT_TRUE(ray);
            EXPECT_TRUE(near_normwise(ray->origin, vec3_of(r["rays"][k]["origin"])));
            EXPECT_TRUE(near_normwise(ray->direction, vec3_of(r["rays"][k]["direction"])));
        }
    }
}

// The eased turn of a standard view, frame by frame, against scipy's rotations: a slerp of directions is the
// rotation about s × g by the eased fraction of their angle; the half turn of opposite directions is about
// the end's up vector.
TEST(CameraNumpy, StandardViewTurnsMatchScipyRotations) {
    VANTRIC_REQUIRE_NUMPY();
    struct Case {
        const char* name;
        DVec3 eye, target, up;
        StandardView view;
    };
    // The cases cover each branch of the script: ordinary turns, opposite directions, and equal
    // ones. For equal or opposite directions s × g vanishes and gives no axis, so the first fall
    // to normalised linear blending and the second take the end's up vector as axis, less its part
    // along s.
    const std::vector<Case> cases{
        {"plan view to North", {0, 0, 50}, {0, 0, 0}, {0, 1, 0}, StandardView::North},
        {"oblique to East", {120, -80, 60}, {10, 20, 5}, {0, 0, 1}, StandardView::East},
        {"looking north to South: a half turn about the vertical", {0, -30, 0}, {0, 0, 0}, {0, 0, 1}, StandardView::South},
        {"Up to Down: a half turn about +Y", {5, 5, 40}, {5, 5, 0}, {0, 1, 0}, StandardView::Down},
        {"already there", {0, 0, 9}, {0, 0, 0}, {0, 1, 0}, StandardView::Up},
    };
    // The running times are 16, 32, 72, 172, 205, 255 and 455 ms against a turn of 280 ms, so the
    // turn is still under way after six frames and ends within the seventh. Uneven steps show that
    // progress depends on elapsed time and not on the number of frames.
    const std::vector<std::chrono::nanoseconds> frames{16ms, 16ms, 40ms, 100ms, 33ms, 50ms, 200ms};
    json input = json::array();
    std::vector<std::vector<ViewCamera>> ours;
    for (const auto& c : cases) {
        ViewCamera camera = ViewCamera::initial(1000, 800);
        camera.eye = c.eye;
        camera.target = c.target;
        camera.up = c.up;
        camera.view_distance = length(c.target - c.eye);
        // Eye, target, up and view distance must be in place first, because the turn starts from
        // the camera's current state.
        set_standard_view(camera, c.view);
        // An animation is expected even when the camera already looks the requested way, and its
        // fields are read just below.
        ASSERT_TRUE(camera.animation);
        json frame_list = json::array();
        for (auto f : frames) frame_list.push_back(std::chrono::duration<double>(f).count());
        // Start, goal, end up and distance are taken from the animation before the first advance,
        // since a finished turn clears it. The reference thus follows the same end points, and the
        // comparison is about the path between them.
        input.push_back({{"start", to_json(camera.animation->start_direction)},
                         {"goal", to_json(camera.animation->end_direction)},
                         {"end_up", to_json(camera.animation->end_up)},
                         {"pivot", to_json(camera.target)},
                         {"distance", camera.animation->distance},
                         {"frames", frame_list}});
        std::vector<ViewCamera> states;
        for (auto f : frames) {
            // Each frame continues from the last one, so a copy of the camera is kept after every
            // step for the comparison further down.
            advance_camera(camera, f);
            states.push_back(camera);
        }
        ours.push_back(states);
    }
    // The eased fraction is 1 − (1 − t)³: the first frame has t = 16/280 ≈ 0.057 and e ≈ 0.162, so
    // the turn starts fast and slows towards the end. The eye is then placed at the fixed distance
    // behind the pivot along the turned direction.
    const std::string script = std::string(kPrelude) + R"PY(
from scipy.spatial.transform import Rotation
res = []
for c in inp:
    s, g, end_up = np.array(c['start']), np.array(c['goal']), np.array(c['end_up'])
    pivot = np.array(c['pivot'])
    elapsed = 0.0
    states = []
    for dt in c['frames']:
        elapsed += dt
        t = min(elapsed / 0.28, 1.0)
        e = 1 - (1 - t) ** 3
        q = float(np.clip(s @ g, -1, 1))
        if q < -0.9995:
            axis = end_up - (end_up @ s) * s
            d = Rotation.from_rotvec(unit(axis) * e * np.pi).apply(s)
        elif q > 0.9995:
            d = unit((1 - e) * s + e * g)
        else:
            d = Rotation.from_rotvec(unit(np.cross(s, g)) * e * np.arccos(q)).apply(s)
        d = unit(d)
        up = perpendicular_up(d, end_up)
        states.append({'eye': vec(pivot - d * c['distance']), 'up': vec(up), 'done': t >= 1,
                       'pitch': float(np.arctan2(d[2], np.hypot(d[0], d[1])))})
    res.append(states)
out(res)
)PY";
    const auto reference = run_numpy(script, input);
    ASSERT_TRUE(reference);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(k);
            const json& r = reference->at(i).at(k);
            const ViewCamera& c = ours[i][k];
            EXPECT_TRUE(near_normwise(c.eye, vec3_of(r["eye"])));
            EXPECT_TRUE(near_normwise(c.up, vec3_of(r["up"])));
            // The target is the pivot of the turn and has to stay where it was in each frame; the
            // eye moves around it.
            EXPECT_TRUE(near_normwise(c.target, cases[i].target));
            EXPECT_NEAR(c.pitch, r["pitch"].get<double>(), 1e-12);
            // The animation must be gone in exactly the frame where t reaches 1, neither earlier
            // nor later.
            EXPECT_EQ(!c.animation, r["done"].get<bool>());
        }
    }
}

// Integrates the fly movement over a list of frames with changing keys and step lengths. Velocity
// carries over from frame to frame, so a deviation in an early frame also shows in the later ones.
TEST(CameraNumpy, FlyVelocityAndSpeedMatchNumpy) {
    VANTRIC_REQUIRE_NUMPY();
    // Frames of (seconds, W held, D held, Shift held); one wheel line up before the start.
    struct Frame {
        double dt;
        bool w, d, fast;
    };
    // The 0.25 s and 0.5 s frames test the cap of 0.1 s per step. The sixteen frames without keys
    // count as about 1.47 s, which at rate 12 shrinks the velocity by e^−17.6, about 2e-8. That
    // takes it under the script's cut-off length of 1e-4, where it becomes zero.
    const std::vector<Frame> frames{{1.0 / 60, true, false, false}, {1.0 / 60, true, false, false},
                                    {0.25, true, true, true},       {1.0 / 30, false, true, false},
                                    {1.0 / 60, false, false, false}, {0.05, false, false, false},
                                    {0.5, false, false, false},      {0.5, false, false, false},
                                    {0.1, false, false, false},      {0.1, false, false, false},
                                    {0.1, false, false, false},      {0.1, false, false, false},
                                    {0.1, false, false, false},      {0.1, false, false, false},
                                    {0.1, false, false, false},      {0.1, false, false, false},
                                    {0.1, false, false, false},      {0.1, false, false, false},
                                    {0.1, false, false, false},      {0.1, false, false, false}};
    ViewCamera camera = ViewCamera::initial(800, 600);
    // Fly mode is switched on before the pose is set, so the values below are what the test starts
    // from whatever the switch does to the camera.
    set_fly_mode(camera, true);
    camera.eye = {100, 200, 50};
    camera.target = {130, 240, 50};
    // Yaw has to agree with the target: the offset (30, 40, 0) gives a forward direction of (0.6,
    // 0.8, 0), which the script rebuilds from yaw alone.
    camera.yaw = std::atan2(40.0, 30.0);
    camera.pitch = 0.0;
    feed_wheel(camera, {true, 1.0}, CameraClock::now());
    const double speed = camera.fly_speed;
    // One wheel line up multiplies the speed by 1.25, so 232 becomes 290.
    EXPECT_DOUBLE_EQ(speed, 232.0 * 1.25);
    json input = {{"speed", speed}, {"yaw", camera.yaw}, {"eye", to_json(camera.eye)}, {"frames", json::array()}};
    std::vector<ViewCamera> states;
    for (const auto& f : frames) {
        // The cast drops fractions of a nanosecond: 1/60 s becomes 16,666,666 ns, a relative
        // change of about 4e-8 and far above the tolerance. The script therefore gets the
        // truncated step and not f.dt.
        const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(f.dt));
        input["frames"].push_back({static_cast<double>(step.count()) / 1e9, f.w, f.d, f.fast});
        // The state of all three keys is recorded every frame, so false acts as a release.
        record_fly_key(camera, FlyKey::Forward, f.w);
        record_fly_key(camera, FlyKey::Right, f.d);
        record_fly_key(camera, FlyKey::Fast, f.fast);
        advance_camera(camera, step);
        states.push_back(camera);
    }
    // The velocity moves towards the wanted one by 1 − e^(−rate · h). In the first frame that is 1
    // − e^(−8/60) ≈ 0.125 of 290, or about 36.2 units per second. The direction is normalised
    // before the speed is applied, so W and D together are no faster than W alone, and the eye
    // moves with the velocity after the update.
    const std::string script = std::string(kPrelude) + R"PY(
yaw = inp['yaw']
f = np.array([np.cos(yaw), np.sin(yaw), 0.0])
left = np.array([-np.sin(yaw), np.cos(yaw), 0.0])
eye = np.array(inp['eye'])
v = np.zeros(3)
res = []
for dt, w, d, fast in inp['frames']:
    h = min(dt, 0.1)
    m = f * (1.0 if w else 0.0) - left * (1.0 if d else 0.0)
    moving = bool(np.any(m != 0))
    if moving:
        m = unit(m)
    wanted = m * inp['speed'] * (3.0 if fast else 1.0)
    a = np.exp(-(8.0 if moving else 12.0) * h)
    v = wanted * (1 - a) + v * a
    if not moving and v @ v < 1e-8:
        v = np.zeros(3)
    eye = eye + v * h
    res.append({'velocity': vec(v), 'eye': vec(eye)})
out(res)
)PY";
    const auto reference = run_numpy(script, input);
    ASSERT_TRUE(reference);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(near_normwise(states[k].velocity, vec3_of(reference->at(k)["velocity"])));
        EXPECT_TRUE(near_normwise(states[k].eye, vec3_of(reference->at(k)["eye"])));
    }
    // Released keys decay the velocity at rate 12 (half-second frames count as 0.1 s) until it is exactly 0.
    EXPECT_EQ(states.back().velocity, (DVec3{}));
}

// Runs the same wheel, pan and orbit input twice, zooming about the view centre and then towards
// the cursor. State builds up over the frames, so both the order of the frames and the order of
// steps within one frame matter.
TEST(CameraNumpy, PlanZoomPanAndOrbitMatchNumpy) {
    VANTRIC_REQUIRE_NUMPY();
    // Frames of (wheel lines, pan pixels, orbit pixels) against an oblique camera with a cursor off centre.
    struct Frame {
        double lines;
        std::array<double, 2> pan, orbit;
    };
    // One line in leaves 1/1.5 of the eye distance and two lines out then double it: about 114.06,
    // 76.04, 152.07. The orbit drags of −2000 and 3000 pixels ask for +6 and −9 radians of pitch,
    // far past either pole.
    const std::vector<Frame> frames{{1, {0, 0}, {0, 0}},   {-2, {0, 0}, {0, 0}},    {0.5, {12, -7}, {0, 0}},
                                    {0, {0, 0}, {40, 25}}, {3, {-3, 4}, {-15, 90}}, {-1, {0, 0}, {0, -2000}},
                                    {0, {0, 0}, {5, 3000}}};
    for (bool towards_cursor : {false, true}) {
        SCOPED_TRACE(towards_cursor ? "towards the cursor" : "about the centre");
        ViewCamera camera = ViewCamera::initial(1200, 800);
        camera.eye = {50, -60, 80};
        camera.target = {5, 10, 2};
        camera.up = perpendicular_up_vector(camera_direction(camera), {0, 0, 1});
        // Orbiting clamps the stored pitch and tilts by the difference, so yaw and pitch must
        // match the eye and target before the first drag.
        set_yaw_pitch_from_direction(camera, camera_direction(camera));
        camera.view_distance = length(camera.target - camera.eye);
        camera.zoom_towards_cursor = towards_cursor;
        // In a 1200 × 800 viewport this is (0.5, 0.5) in normalised coordinates. With aspect 1.5,
        // a zoom by some amount shifts eye and target by 0.75 of it to the right and 0.5 of it
        // upwards.
        camera.cursor = {900.0f, 200.0f};
        // The script turns about np.zeros(3), so this pivot and the script have to be changed
        // together.
        camera.orbit_pivot = DVec3{0, 0, 0};
        json input = {{"camera", camera_json(camera)},
                      {"cursor", {900.0, 200.0}},
                      {"towards", towards_cursor},
                      {"frames", json::array()}};
        std::vector<ViewCamera> states;
        for (const auto& f : frames) {
            input["frames"].push_back({f.lines, f.pan[0], f.pan[1], f.orbit[0], f.orbit[1]});
            // The pending inputs are assigned and not added, zeros included, so each frame is
            // driven by its own row. The factor 100 per line is repeated in the script.
            camera.pending_zoom = f.lines * 100.0;
            camera.pending_pan = f.pan;
            camera.pending_orbit = f.orbit;
            advance_camera(camera, 16ms);
            states.push_back(camera);
        }
        // Within a frame the order is zoom, pan, orbit, using the right and up vectors from its
        // start. Panning uses the view distance of the previous frame's end: in the third frame 12
        // pixels move the view by 12 · 2 · 152.07 / 800 ≈ 4.56 units. Orbiting spins about the
        // vertical first, then tilts about the spun right vector with its z removed, which keeps
        // the tilt axis horizontal.
        const std::string script = std::string(kPrelude) + R"PY(
from scipy.spatial.transform import Rotation
c = inp['camera']
eye, target, up = np.array(c['eye']), np.array(c['target']), np.array(c['up'])
yaw, pitch, D = c['yaw'], c['pitch'], c['view_distance']
w, h = c['viewport']
cx, cy = inp['cursor']
ndc = np.array([2 * cx / w - 1, 1 - 2 * cy / h])
aspect = w / max(h, 1)
pivot = np.zeros(3)
res = []
for lines, px, py, ox, oy in inp['frames']:
    d = unit(target - eye)
    R = unit(np.cross(d, up))
    U = np.cross(R, d)
    z = lines * 100
    if z != 0:
        dist = np.linalg.norm(target - eye)
        amount = (1 - 1 / (1 + 0.005 * z) if z > 0 else 0.005 * z) * dist
        eye = eye + d * (dist - max(dist - amount, 1e-4))
        if inp['towards']:
            shift = (R * ndc[0] * aspect + U * ndc[1]) * amount
            eye, target = eye + shift, target + shift
    shift = (R * px + U * py) * 2 * D / max(h, 1)
    eye, target = eye + shift, target + shift
    if ox != 0 or oy != 0:
        da = -ox * 0.003
        p2 = float(np.clip(pitch - oy * 0.003, -np.pi / 2, np.pi / 2))
        dp = p2 - pitch
        spin = Rotation.from_rotvec([0, 0, da])
        eye, target, up = pivot + spin.apply(eye - pivot), pivot + spin.apply(target - pivot), spin.apply(up)
        r2 = spin.apply(R)
        axis = np.array([r2[0], r2[1], 0.0])
        tilt = Rotation.from_rotvec(unit(axis) * dp)
        eye, target, up = pivot + tilt.apply(eye - pivot), pivot + tilt.apply(target - pivot), tilt.apply(up)
        yaw, pitch = yaw + da, p2
    D = max(abs((target - eye) @ unit(target - eye)), 1e-4)
    res.append({'eye': vec(eye), 'target': vec(target), 'up': vec(up), 'view_distance': D, 'pitch': pitch})
out(res)
)PY";
        const auto reference = run_numpy(script, input);
        ASSERT_TRUE(reference);
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE(k);
            const json& r = reference->at(k);
            EXPECT_TRUE(near_normwise(states[k].eye, vec3_of(r["eye"])));
            EXPECT_TRUE(near_normwise(states[k].target, vec3_of(r["target"])));
            EXPECT_TRUE(near_normwise(states[k].up, vec3_of(r["up"])));
            // The tolerance grows with the distance, but stays at 1e-12 for distances below 1.
            EXPECT_NEAR(states[k].view_distance, r["view_distance"].get<double>(),
                        1e-12 * std::fmax(1.0, r["view_distance"].get<double>()));
            EXPECT_NEAR(states[k].pitch, r["pitch"].get<double>(), 1e-12);
        }
        // The last two drags clamp the pitch: an upward drag at the upper pole, a downward one at the lower.
        EXPECT_EQ(states[5].pitch, std::numbers::pi / 2);
        // The −9 radians of this drag exceed the whole range of π between the poles, so the pitch
        // goes from the upper bound straight to the lower one.
        EXPECT_EQ(states[6].pitch, -std::numbers::pi / 2);
    }
}

// Checks two ways of framing a box: the fit seen straight from above, and the zoom that keeps an
// oblique viewing angle. The oblique camera is made from the fitted one, so it starts with the
// fit's target.
TEST(CameraNumpy, FittingTheViewMatchesNumpy) {
    VANTRIC_REQUIRE_NUMPY();
    struct Case {
        const char* name;
        std::uint32_t width, height;
        WorldBox box;
        bool perspective;
        double vertical_scale;
    };
    // The first box is limited by its width, the second by its height, and the third adds
    // perspective and a vertical scale of 3 at large coordinates.
    const std::vector<Case> cases{
        {"wide scene in a 2:1 viewport", 1000, 500, {{0, 0, 0}, {100, 10, 5}}, false, 1.0},
        {"tall scene", 640, 900, {{-50, 1000, 200}, {30, 1400, 260}}, false, 1.0},
        {"fly camera", 1920, 1080, {{500000, 7000000, 100}, {501200, 7000800, 450}}, true, 3.0},
    };
    json input = json::array();
    std::vector<std::pair<ViewCamera, ViewCamera>> ours;  // fitted, then zoomed keeping an oblique angle
    for (const auto& c : cases) {
        ViewCamera camera = ViewCamera::initial(c.width, c.height);
        camera.perspective = c.perspective;
        camera.vertical_scale = c.vertical_scale;
        fit_view_to_extents(camera, c.box, c.width, c.height);
        ViewCamera oblique = camera;
        // Moving the eye sideways while the target stays gives a slanted view; up is then
        // recomputed, because it must be perpendicular to the new direction.
        oblique.eye = {oblique.eye.x - 300, oblique.eye.y - 200, oblique.eye.z};
        oblique.up = perpendicular_up_vector(camera_direction(oblique), {0, 0, 1});
        // The entry is built before the zoom, as the script needs the oblique camera's starting
        // pose. After the next call the camera holds the result to be checked.
        json entry = {{"box", {to_json(c.box.min), to_json(c.box.max)}},
                      {"viewport", {c.width, c.height}},
                      {"perspective", c.perspective},
                      {"fov", camera.field_of_view},
                      {"vscale", c.vertical_scale},
                      {"oblique", camera_json(oblique)}};
        zoom_to_extents_keep_angle(oblique, c.box);
        input.push_back(entry);
        ours.emplace_back(camera, oblique);
    }
    // The fit takes the larger of half the height and half the width divided by the aspect, plus a
    // tenth. The zoom measures the eight corners from the box centre along the view's right and
    // top vectors, after stretching z by the vertical scale. In perspective the eye distance is
    // the half-height over tan(fov / 2); in parallel projection it is the half-height itself.
    const std::string script = std::string(kPrelude) + R"PY(
res = []
for c in inp:
    lo, hi = np.array(c['box'][0]), np.array(c['box'][1])
    w, h = c['viewport']
    aspect = max(float(np.float32(w)) / max(float(np.float32(h)), 1.0), 1e-9)
    m = (lo + hi) / 2
    e = hi - lo
    r = max(1.1 * max(e[1] / 2, e[0] / (2 * aspect)), 1e-4)
    dist = r / np.tan(c['fov'] / 2) if c['perspective'] else r
    fit = {'view_distance': r, 'eye': vec(m + [0, 0, dist]), 'target': vec(m)}
    o = c['oblique']
    d = direction(o)
    right = unit(np.cross(d, o['up']))
    top = unit(np.cross(right, d))
    corners = np.array([[x, y, z] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]) - m
    corners[:, 2] *= c['vscale']
    hw, hh = np.max(np.abs(corners @ right)), np.max(np.abs(corners @ top))
    size = max(max(hh, hw / aspect) * 1.1, 1e-4)
    dist = size / np.tan(c['fov'] / 2) if c['perspective'] else size
    zoom = {'view_distance': size, 'eye': vec(m - d * dist)}
    res.append({'fit': fit, 'zoom': zoom})
out(res)
)PY";
    const auto reference = run_numpy(script, input);
    ASSERT_TRUE(reference);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const json& fit = reference->at(i)["fit"];
        const json& zoom = reference->at(i)["zoom"];
        const auto& [fitted, zoomed] = ours[i];
        EXPECT_NEAR(fitted.view_distance, fit["view_distance"].get<double>(), 1e-12 * fitted.view_distance);
        EXPECT_TRUE(near_normwise(fitted.eye, vec3_of(fit["eye"])));
        EXPECT_TRUE(near_normwise(fitted.target, vec3_of(fit["target"])));
        // Fitting also moves the scene origin to the centre of the box, and this is compared
        // exactly.
        EXPECT_EQ(fitted.scene_origin, cases[i].box.centre());
        EXPECT_NEAR(zoomed.view_distance, zoom["view_distance"].get<double>(), 1e-12 * zoomed.view_distance);
        EXPECT_TRUE(near_normwise(zoomed.eye, vec3_of(zoom["eye"])));
    }
    // The worked case: a scene 100 wide and 10 high in a 1000 × 500 viewport.
    EXPECT_DOUBLE_EQ(ours[0].first.view_distance, 27.5);
}

TEST(CameraNumpy, ViewportProjectionsMatchNumpy) {
    VANTRIC_REQUIRE_NUMPY();
    ViewCamera camera = ViewCamera::initial(1024, 768);
    camera.perspective = true;
    camera.eye = {0, -40, 25};
    camera.target = {0, 0, 0};
    camera.up = {0, 0, 1};
    camera.near = 1.0;
    camera.far = 500.0;
    // The three functions under test work from this one matrix, which the script rebuilds from the
    // camera.
    const DMat4 m = camera_matrices(camera);
    // Without vertical exaggeration, the fourth point lies about 1.38 in front of the eye, just
    // past the near plane at 1. The fifth is behind the eye and the sixth about 545 away, beyond
    // the far plane at 500, so these two have no pixel.
    const std::vector<DVec3> points{{0, 0, 0}, {12.5, 3, -4}, {-30, 60, 10}, {0, -39, 24}, {0, -50, 40}, {5, 400, -300}};
    json input = {{"camera", camera_json(camera)}, {"points", json::array()}};
    for (const auto& p : points) input["points"].push_back(to_json(p));
    // A point has a pixel when its reversed depth lies in 0..1. The radius adds, for x and y
    // separately, the pixel offsets of two points on the circle, with a minimum of 1; if one of
    // the three points cannot be projected, it is 2 in both.
    const std::string script = std::string(kPrelude) + R"PY(
c = inp['camera']
M = world_matrix(c)
N = np.linalg.inv(M)
w, h = c['viewport']
def project(p):
    k = M @ np.append(p, 1.0)
    if abs(k[3]) <= EPS or not (0 <= k[2] / k[3] <= 1):
        return None
    return [float((k[0] / k[3] * 0.5 + 0.5) * w), float((0.5 - k[1] / k[3] * 0.5) * h)]
res = []
for p in inp['points']:
    p = np.array(p)
    k = M @ np.append(p, 1.0)
    x, y = k[0] / k[3], k[1] / k[3]
    a, b = N @ [x, y, 1, 1], N @ [x, y, 0, 1]
    a, b = a[:3] / a[3], b[:3] / b[3]
    q0, q1, q2 = project(p), project(p + np.array([1.5, 0, 0])), project(p + np.array([0, 0, 1.5]))
    radius = [2.0, 2.0]
    if q0 and q1 and q2:
        radius = [max(abs(q1[i] - q0[i]) + abs(q2[i] - q0[i]), 1.0) for i in range(2)]
    res.append({'pixel': project(p), 'origin': vec(a), 'direction': vec(unit(b - a)), 'radius': radius})
out(res)
)PY";
    const auto reference = run_numpy(script, input);
    ASSERT_TRUE(reference);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const json& r = reference->at(i);
        const auto pixel = world_to_viewport(m, points[i], 1024, 768);
        // Both sides must agree on whether there is a pixel at all before its coordinates are
        // read.
        ASSERT_EQ(pixel.has_value(), !r["pixel"].is_null());
        if (pixel) {
            EXPECT_NEAR(pixel->x, r["pixel"][0].get<double>(), 1e-12 * 1024);
            EXPECT_NEAR(pixel->y, r["pixel"][1].get<double>(), 1e-12 * 1024);
        }
        const auto ray = screen_ray_through_point(m, points[i]);
        // A ray is required for every point, also for those without a pixel: it depends on the
        // projected x and y and not on the depth range.
        ASSERT_TRUE(ray);
        EXPECT_TRUE(near_normwise(ray->origin, vec3_of(r["origin"])));
        EXPECT_TRUE(near_normwise(ray->direction, vec3_of(r["direction"])));
        // The script offsets the point by 1.5 along x and along z, half of the 3.0 passed here, so
        // the size and the two axes must match on both sides.
        const auto radius = projected_circle_radius(m, points[i], {1, 0, 0}, {0, 0, 1}, 1024, 768, 3.0);
        EXPECT_NEAR(radius[0], r["radius"][0].get<double>(), 1e-9);
        EXPECT_NEAR(radius[1], r["radius"][1].get<double>(), 1e-9);
    }
}

}  // namespace
}  // namespace vantric::rendering::graphics
