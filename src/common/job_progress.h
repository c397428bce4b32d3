// The progress record of one background load or export, written by the worker and read by the interface
// with plain atomic loads and stores, and the per-stage view a reading step reports through.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace vantric {

struct JobProgress {
    // Millionths of the whole job done; all bits set until the job first reports.
    std::atomic<std::uint64_t> fraction_millionths{std::numeric_limits<std::uint64_t>::max()};
    std::atomic<std::uint64_t> items_done{0};
    std::atomic<std::uint64_t> items_total{0};  // 0: no item count is shown
};

// One stage of a job: a fraction f of the stage is start + f·span of the whole.
struct ProgressSpan {
    std::shared_ptr<JobProgress> progress;  // may be empty: nothing is reported
    float start = 0.0f;
    float span = 1.0f;

    ProgressSpan sub(float sub_start, float sub_span) const {
        return {progress, start + sub_start * span, sub_span * span};
    }
};

// Stores min(done / max(total, 1), 1) of the stage as millionths of the whole (computed in f32, clamped to
// [0, 1]) and clears the item total.
void report_read_progress(const ProgressSpan& span, std::uint64_t done, std::uint64_t total);

// Stores the stage's fraction `f` directly (as report_read_progress with f already computed).
void report_stage_fraction(const ProgressSpan& span, float f);

}  // namespace vantric
