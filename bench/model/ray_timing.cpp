// Our side of the side-by-side ray timings: a million nearest-hit rays cast on a 2,000,000-face terrain
// through its face index, on the given number of threads. Prints the seconds of the casts (the index is
// built before the clock starts, as the peer's scene is).
//
//     vantric_ray_timing <threads>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "common/huge_pages.h"
#include "model/spatial/triangulation_index.h"
#include "ray_inputs.h"

int main(int argc, char** argv) {
    using namespace vantric::model;
    const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    if (threads < 1) {
        std::fprintf(stderr, "usage: %s <threads>\n", argv[0]);
        return 2;
    }
    auto input = ray_inputs::terrain();
    // The mesh's arrays are kept as a surface opened from a project keeps them, on huge pages (the peer's
    // library puts its own arrays on huge pages too).
    std::vector<Vec3> vertices;
    vertices.reserve(input.vertices.size());
    vantric::advise_huge_pages(vertices.data(), vertices.capacity() * sizeof(Vec3));
    for (const auto& p : input.vertices) vertices.push_back({p.x, p.y, p.z});
    std::vector<triangulation::Face> faces;
    faces.reserve(input.faces.size());
    vantric::advise_huge_pages(faces.data(), faces.capacity() * sizeof(triangulation::Face));
    faces.assign(input.faces.begin(), input.faces.end());
    auto mesh = triangulation::build_triangulation_mesh(std::move(vertices), std::move(faces));
    if (!mesh) return 1;
    const auto index = spatial::build_triangulation_index(*mesh);
    const auto rays = ray_inputs::rays();

    std::atomic<std::size_t> hits{0};
    tbb::task_arena arena(threads);
    const auto start = std::chrono::steady_clock::now();
    arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rays.size(), 4096), [&](const auto& range) {
            std::size_t found = 0;
            for (std::size_t i = range.begin(); i < range.end(); ++i) {
                const auto& r = rays[i];
                found += spatial::raycast_triangulation(index, *mesh, {r.origin.x, r.origin.y, r.origin.z},
                                                        {r.direction.x, r.direction.y, r.direction.z})
                             .has_value();
            }
            hits += found;
        });
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%zu hits\n", hits.load());
    std::printf("threads %d\n%.4f\n", threads, seconds);
    return 0;
}
