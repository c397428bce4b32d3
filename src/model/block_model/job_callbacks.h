// What the block-model job bodies receive from the job machinery besides their inputs.
#pragma once

#include <cstdint>
#include <functional>

#include "common/numeric.h"

namespace vantric::model::block_model {

// Receives the job's fraction done in millionths; the job wrapper stores it in the pending item's progress
// record (with no item counts). May be empty.
using ProgressFn = std::function<void(std::uint64_t millionths)>;

// A fraction of 0..1 as millionths: times 1,000,000, truncated; NaN and negatives give 0, saturated above.
inline std::uint64_t fraction_to_millionths(double fraction) {
    if (!(fraction > 0.0)) return 0;
    return saturating_cast<std::uint64_t>(fraction * 1'000'000.0);
}

}  // namespace vantric::model::block_model
