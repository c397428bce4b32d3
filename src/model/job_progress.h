// The progress record of a pending background item: written by the job, read by the interface thread, with
// plain atomic loads and stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace vantric::model {

struct JobProgress {
    // Millionths of the whole job; all bits set until the job first reports (no fraction shown).
    std::atomic<std::uint64_t> fraction_millionths{std::numeric_limits<std::uint64_t>::max()};
    std::atomic<std::uint64_t> items_done{0};
    std::atomic<std::uint64_t> items_total{0};  // 0: no counts shown
};

// A fraction of 0..1 as millionths: times 1,000,000, truncated, NaN and negatives to 0, saturated above.
std::uint64_t fraction_to_millionths(double fraction);

}  // namespace vantric::model
