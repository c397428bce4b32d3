// The kernel triangulation with the constraint hierarchy (crossings from the constraints as inserted).
#include "model/detail/cdt_triangulation.h"

namespace vantric::model::detail {

std::unique_ptr<ConstrainedTriangulation::Impl> make_hierarchy_triangulation() {
    return std::make_unique<Triangulation<HierarchyCdt>>();
}

}  // namespace vantric::model::detail
