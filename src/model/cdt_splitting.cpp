// The kernel triangulation with crossings made from the edges being crossed.
#include "model/detail/cdt_triangulation.h"

namespace vantric::model::detail {

std::unique_ptr<ConstrainedTriangulation::Impl> make_splitting_triangulation() {
    return std::make_unique<Triangulation<SplittingCdt>>();
}

}  // namespace vantric::model::detail
