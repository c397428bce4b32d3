// The plain Delaunay triangulation of distinct points, in a unit of its own: the kernel's headers stay here.
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "common/error.h"
#include "model/constrained_triangulation.h"
#include "model/detail/cdt_impl.h"

namespace vantric::model {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using DtVertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::uint32_t, Kernel>;
using DtDataStructure = CGAL::Triangulation_data_structure_2<DtVertexBase>;
using Dt = CGAL::Delaunay_triangulation_2<Kernel, DtDataStructure>;

}  // namespace

Result<std::vector<triangulation::Face>> delaunay_triangulate(std::span<const Vec3> points) {
    if (points.size() >= detail::unnumbered) detail::index_too_big();
    std::vector<std::pair<Point, std::uint32_t>> input;
    input.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3& p = points[i];
        for (double c : {p.x, p.y}) {
            if (cdt_coordinate_refusal(c) != nullptr)
                return fail("coordinate {} of point {} cannot be represented", c, i);
        }
        input.emplace_back(Point(p.x, p.y), static_cast<std::uint32_t>(i));
    }
    std::vector<triangulation::Face> faces;
    try {
        Dt dt;
        dt.insert(input.begin(), input.end());
        input = {};
        faces.reserve(dt.number_of_faces());
        for (auto f : dt.finite_face_handles())
            faces.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    } catch (const std::exception& e) {
        return fail(Error(e.what()));
    }
    if (faces.size() >= detail::unnumbered) detail::index_too_big();
    return faces;
}

}  // namespace vantric::model
