// The peer of the side-by-side triangulation timings: the geometry kernel's constrained Delaunay
// triangulation used directly, as a program of a few lines would. The points go in by range insertion
// (spatial sort, each located from the one before), the constraints after them, and the finite faces are
// listed as corner indices. Prints the seconds of that work.
//
//     vantric_cdt_peer star|field|scatter [cdt|plus]
//
// "cdt" is the plain constrained Delaunay triangulation; "plus" the same kept under a constraint hierarchy,
// which our surfaces need to make crossing points from the constraints as inserted.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_plus_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>

#include "surface_inputs.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using CdtPlus = CGAL::Constrained_triangulation_plus_2<Cdt>;

template <typename T>
std::size_t triangulate(const surface_inputs::Scatter& input) {
    std::vector<std::pair<typename T::Point, std::uint32_t>> located;
    located.reserve(input.points.size());
    for (std::uint32_t i = 0; i < input.points.size(); ++i)
        located.push_back({typename T::Point(input.points[i].x, input.points[i].y), i});
    T cdt;
    std::vector<typename T::Vertex_handle> handles(input.points.size());
    if constexpr (std::is_same_v<T, Cdt>) {
        cdt.insert(located.begin(), located.end());
    } else {
        // The hierarchy has no range insertion with data: the same spatial sort and located insertion.
        std::vector<std::size_t> order(located.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::vector<typename T::Point> points;
        points.reserve(located.size());
        for (const auto& p : located) points.push_back(p.first);
        using Traits = CGAL::Spatial_sort_traits_adapter_2<Kernel, typename CGAL::Pointer_property_map<typename T::Point>::type>;
        CGAL::spatial_sort(order.begin(), order.end(), Traits(CGAL::make_property_map(points)));
        typename T::Face_handle hint;
        for (std::size_t i : order) {
            const auto v = cdt.insert(points[i], hint);
            v->info() = static_cast<std::uint32_t>(i);
            hint = v->face();
        }
    }
    for (auto v : cdt.finite_vertex_handles()) handles[v->info()] = v;
    for (const auto& s : input.segments) cdt.insert_constraint(handles[s[0]], handles[s[1]]);
    std::vector<std::array<std::uint32_t, 3>> faces;
    faces.reserve(cdt.number_of_faces());
    std::uint32_t next = static_cast<std::uint32_t>(input.points.size());
    for (auto v : cdt.finite_vertex_handles())
        if (v->info() >= input.points.size() || handles[v->info()] != typename T::Vertex_handle(v)) v->info() = next++;  // made where constraints cross
    for (auto f : cdt.finite_face_handles()) faces.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    return faces.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s star|field|scatter [cdt|plus]\n", argv[0]);
        return 2;
    }
    const std::string_view which = argv[1];
    const bool plus = argc > 2 && std::strcmp(argv[2], "plus") == 0;
    surface_inputs::Scatter input;
    if (which == "star") input = surface_inputs::flatten(surface_inputs::star_polygon());
    else if (which == "field") input = surface_inputs::flatten(surface_inputs::breakline_field());
    else if (which == "scatter") input = surface_inputs::random_scatter();
    else {
        std::fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::size_t faces = plus ? triangulate<CdtPlus>(input) : triangulate<Cdt>(input);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%zu faces\n", faces);
    std::printf("threads 1\n%.4f\n", seconds);
    return 0;
}
