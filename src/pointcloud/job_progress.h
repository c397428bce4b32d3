// The progress record of a pending background item, written by the worker and read by the interface
// thread with plain atomic loads and stores, and the per-stage view on it that the readers report through.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace vantric::model::formats::point_cloud {

struct JobProgress {
    // Millionths of the whole job done; the largest value until a first fraction is written.
    std::atomic<uint64_t> fraction_millionths{std::numeric_limits<uint64_t>::max()};
    std::atomic<uint64_t> items_done{0};
    std::atomic<uint64_t> items_total{0};
};

// One stage of a job: its fractions f map to start + f x span of the whole.
struct ProgressSpan {
    std::shared_ptr<JobProgress> progress;
    float start = 0.0f;
    float span = 1.0f;
};

// Stores done / total of the stage (a total of 0 counts as 1) and clears the item total.
void report_read_progress(const ProgressSpan& span, uint64_t done, uint64_t total);

}  // namespace vantric::model::formats::point_cloud
