// Contour lines of a triangulated surface: the levels of two intervals over an elevation range, each
// triangle spanning a level sliced into a segment, and the segments of each level chained into polylines.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "common/error.h"
#include "model/design_object.h"
#include "model/triangulation/triangulation_mesh.h"
#include "model/vector_math.h"
#include "triangulation/job_context.h"
#include "triangulation/session.h"

namespace vantric::triangulation {

// What the contour job works on; everything copied or shared read-only when it starts.
struct ContourJob {
    std::shared_ptr<const TriangulationMesh> mesh;
    double z_min = 0.0;  // the effective range, z_min < z_max
    double z_max = 0.0;
    double minor_interval = 1.0;  // 1e-6 <= minor <= major, checked by the command
    double major_interval = 5.0;
    Rgba major_color{1.0f, 1.0f, 1.0f, 1.0f};
    Rgba minor_color{1.0f, 1.0f, 1.0f, 1.0f};
};

struct ContourPolyline {
    std::vector<model::Vec3> points;  // a closed contour repeats its first point at the end
    model::ObjectColor color;
};

// The multiples of both intervals within [z_min, z_max], ascending, with levels within 1e-8 of the one
// before dropped (a major level that is also a minor level is kept once).
std::vector<double> contour_levels(double z_min, double z_max, double minor_interval, double major_interval);

// The contour polylines, lowest level first. Fails with "Cancelled" when the flag is found set before a
// level, and with "No contour segments were generated for the selected intervals" when nothing is cut.
// Progress (levels done, levels in total, fraction) goes to `progress` when given.
Result<std::vector<ContourPolyline>> generate_contour_lines(const ContourJob& job, const std::atomic<bool>& cancel,
                                                            JobProgress* progress);

}  // namespace vantric::triangulation
