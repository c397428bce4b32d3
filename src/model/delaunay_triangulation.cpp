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

// Validates all points before building anything, inserts them in spatial order with each vertex
// carrying its input index, then reads the faces back through those indices. Heights are ignored,
// so two points differing only in z count as the same position.
Result<std::vector<triangulation::Face>> delaunay_triangulate(std::span<const Vec3> points) {
    if (points.size() >= detail::unnumbered) detail::index_too_big();
    std::vector<Vec2> plan(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Vec3& p = points[i];
        for (double c : {p.x, p.y}) {
            if (cdt_coordinate_refusal(c) != nullptr)
                return fail("coordinate {} of point {} cannot be represented", c, i);
        }
        plan[i] = {p.x, p.y};
    }
    std::vector<triangulation::Face> faces;
    try {
        Dt dt;
        // As the triangulator's range insertion with data does it, in the same order.
        {
            const std::vector<std::size_t> order = detail::spatial_insertion_order(plan);
            // Empty for the first point; afterwards a face at the vertex just inserted. Neighbours
            // in the spatial order lie close together, so the search for the next point starts
            // near its target.
            Dt::Face_handle hint;
            for (const std::size_t i : order) {
                const auto v = dt.insert(Point(plan[i].x, plan[i].y), hint);
                if (v == Dt::Vertex_handle()) continue;
                // Inserting at an occupied position returns the existing vertex, and this would
                // overwrite its index; hence the need for distinct points.
                v->info() = static_cast<std::uint32_t>(i);
                hint = v->face();
            }
        }
        plan = {};
        faces.reserve(dt.number_of_faces());
        // Vertices were created in spatial order, so the stored info is what leads back to
        // positions in the input.
        for (auto f : dt.finite_face_handles())
            faces.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    } catch (const std::exception& e) {
        return fail(Error(e.what()));
    }
    // Checked separately from the points because n points can have up to 2n - 5 finite faces: 4
    // points may give 3.
    if (faces.size() >= detail::unnumbered) detail::index_too_big();
    return faces;
}

}  // namespace vantric::model
