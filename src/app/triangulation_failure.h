// The record of the last failed triangulation creation, which the "Triangulation Failed" dialog shows and
// the view marks: the message, the request to retry, what to highlight and what the dialog may offer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/ids.h"
#include "model/vector_math.h"

namespace vantric::app {

struct TriangulationFailureReport {
    std::string message;  // the error with its causes, joined by ": "
    std::string name;
    std::vector<model::ObjectId> objects;
    std::vector<model::Vec3> points;                    // finite, each once
    std::vector<std::array<model::Vec3, 2>> segments;
    std::uint8_t surface_type = 0;  // 0 Surface, 1 SolidClosed
    std::uint8_t trial_weld_helps = 0;
    std::uint8_t weld_recommended = 0;
    std::uint8_t weld = 0;
    // An elevation conflict of an open surface that was not itself an upper-surface attempt.
    std::uint8_t upper_surface_recommended = 0;
};

}  // namespace vantric::app
