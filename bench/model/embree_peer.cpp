// The peer of the side-by-side ray timings: the ray tracing kernels' own scene over the same terrain (in
// f32 relative to its centre, as the kernels take it) and a million nearest-hit queries, one ray at a
// time, on the given number of threads. Prints the seconds of the queries (the scene is committed before
// the clock starts).
//
//     vantric_embree_peer <threads>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "ray_inputs.h"

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    // A missing argument means one thread; text that is not a number reads as 0 and ends here too.
    if (threads < 1) {
        std::fprintf(stderr, "usage: %s <threads>\n", argv[0]);
        return 2;
    }
    const auto terrain = ray_inputs::terrain();
    const auto rays = ray_inputs::rays();
    // The bounds start inside out, so the first vertex sets both ends on every axis.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const auto& p : terrain.vertices) {
        const double c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::fmin(lo[a], c[a]), hi[a] = std::fmax(hi[a], c[a]);
    }
    // For x, 400000 to 402000 gives a centre of 401000. Floats near 7,000,000 are 0.5 m apart, but
    // within 1000 m of the centre they are less than 0.0001 m apart. Vertices and ray origins must
    // have the same centre subtracted, or the rays would miss their places on the terrain.
    const double centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};

    // This setting limits the library's own threads, which serve the scene build. The threads of
    // the queries are set by the task arena below.
    RTCDevice device = rtcNewDevice(threads == 1 ? "threads=1" : nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // The library allocates and owns this buffer; the code only fills it. Vertices are packed
    // three floats each, so vertex i starts at v[3 * i].
    auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), terrain.vertices.size()));
    for (std::size_t i = 0; i < terrain.vertices.size(); ++i) {
        const auto& p = terrain.vertices[i];
        v[3 * i] = static_cast<float>(p.x - centre[0]);
        v[3 * i + 1] = static_cast<float>(p.y - centre[1]);
        v[3 * i + 2] = static_cast<float>(p.z - centre[2]);
    }
    auto* f = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(unsigned), terrain.faces.size()));
    for (std::size_t i = 0; i < terrain.faces.size(); ++i)
        for (int k = 0; k < 3; ++k) f[3 * i + k] = terrain.faces[i][k];
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // Attaching gave the scene its own reference, so the local one can go. The geometry has to be
    // committed after its buffers are filled, and the scene after the geometry is attached, before
    // any query.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);

    std::atomic<std::size_t> hits{0};
    // The limit includes the calling thread, so with 1 the queries run on this thread alone.
    tbb::task_arena arena(threads);
    const auto start = std::chrono::steady_clock::now();
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rays.size(), 4096), [&](const auto& range) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            // Each block counts its hits locally and adds to the shared atomic once, which keeps
            // the threads from contending on every ray.
            std::size_t found = 0;
            for (std::size_t i = range.begin(); i < range.end(); ++i) {
                const auto& r = rays[i];
                RTCRayHit q{};
                q.ray.org_x = static_cast<float>(r.origin.x - centre[0]);
                q.ray.org_y = static_cast<float>(r.origin.y - centre[1]);
                q.ray.org_z = static_cast<float>(r.origin.z - centre[2]);
                // Directions are unaffected by the shift to the centre, so only the origins have
                // it subtracted.
                q.ray.dir_x = static_cast<float>(r.direction.x);
                q.ray.dir_y = static_cast<float>(r.direction.y);
                q.ray.dir_z = static_cast<float>(r.direction.z);
                q.ray.tnear = 0.0f;
                q.ray.tfar = std::numeric_limits<float>::infinity();
                q.ray.mask = 0xFFFFFFFFu;
                // The kernel writes this field only on a hit. Zero initialisation would leave 0, a
                // valid geometry id, and every miss would then count as a hit.
                q.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rtcIntersect1(scene, &context, &q);
                found += q.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
            hits += found;
        });
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The hit count goes to stderr, so stdout carries just the thread count and the seconds.
    std::fprintf(stderr, "%zu hits\n", hits.load());
    std::printf("threads %d\n%.4f\n", threads, seconds);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    return 0;
}
