// The kernel triangulation with crossings refused.
#include "model/detail/cdt_triangulation.h"

namespace vantric::model::detail {

std::unique_ptr<ConstrainedTriangulation::Impl> make_refusing_triangulation() {
    return std::make_unique<Triangulation<RefusingCdt>>();
}

}  // namespace vantric::model::detail
