// Our side of the side-by-side triangulation timings, on the inputs the peer program generates alike:
// a surface from one closed polyline of a million vertices ("star"), a surface from a breakline field
// ("field"), both through build_surface_from_polylines, and the constrained triangulation of points and
// segments handed over in random order ("scatter"), placed at once, inserted, constrained and listed.
// Prints the threads, then the seconds of that work.
//
//     vantric_surface_timing star|field|scatter [threads]    every thread the process may use by default
#include <chrono>
#include <cstdio>
#include <string_view>

#include "model/constrained_triangulation.h"
#include "surface_inputs.h"
#include "timing_threads.h"
#include "triangulation/polyline_surface.h"

namespace {

using namespace vantric;

std::vector<triangulation::TriangulationPolyline> polylines(const std::vector<surface_inputs::Line>& lines) {
    std::vector<triangulation::TriangulationPolyline> out;
    for (const auto& line : lines) {
        triangulation::TriangulationPolyline p;
        p.closed = line.closed;
        for (const auto& q : line.points) p.points.push_back({q.x, q.y, q.z});
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s star|field|scatter [threads]\n", argv[0]);
        return 2;
    }
    const bench::TimingThreads threads(argc > 2 ? argv[2] : nullptr);
    const std::string_view which = argv[1];
    std::size_t faces = 0;
    double seconds = 0.0;
    if (which == "star" || which == "field") {
        auto lines = polylines(which == "star" ? surface_inputs::star_polygon() : surface_inputs::breakline_field());
        const auto start = std::chrono::steady_clock::now();
        auto build = triangulation::build_surface_from_polylines(std::move(lines), "Timed", triangulation::SurfaceType::Surface,
                                                                 false, false, {});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!build) {
            std::fprintf(stderr, "%s\n", build.error().chain().c_str());
            return 1;
        }
        faces = build->mesh->faces().size();
    } else if (which == "scatter") {
        const surface_inputs::Scatter input = surface_inputs::random_scatter();
        std::vector<model::Vec2> plan;
        plan.reserve(input.points.size());
        for (const auto& p : input.points) plan.push_back({p.x, p.y});
        const auto start = std::chrono::steady_clock::now();
        model::ConstrainedTriangulation cdt;
        if (cdt.place(plan) != plan.size()) return 1;
        std::vector<std::uint32_t> numbers(plan.size());
        for (std::size_t i = 0; i < plan.size(); ++i) numbers[i] = cdt.insert_placed(i);
        for (const auto& s : input.segments)
            if (!cdt.insert_constraint(numbers[s[0]], numbers[s[1]])) return 1;
        faces = cdt.faces().size();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else {
        std::fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    std::fprintf(stderr, "%zu faces\n", faces);
    bench::print_timing_threads();
    std::printf("%.4f\n", seconds);
    return 0;
}
