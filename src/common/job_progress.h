// The progress record of one background job, written by the worker and read by the interface with plain
// atomic loads and stores; the ways a job body writes it; and the per-stage view a reading step reports
// through.
//
//     set_progress_fraction(progress, 0.4);          // a fraction, no item counts
//     set_progress_steps(progress, 3, 10);           // 3 of 10 steps
//     const ProgressSpan read{record, 0.0f, 0.8f};   // a stage: the first 80 % of the job
//     report_read_progress(read.sub(0.5f, 0.5f), done, total);
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace vantric {

struct JobProgress {
    static constexpr std::uint64_t no_fraction = std::numeric_limits<std::uint64_t>::max();
    // Millionths of the whole job done; all bits set until the job first reports.
    std::atomic<std::uint64_t> fraction_millionths{no_fraction};
    std::atomic<std::uint64_t> items_done{0};
    std::atomic<std::uint64_t> items_total{0};  // 0: no item count is shown
};

// min(fraction, 1) × 1,000,000 towards zero; negative and NaN give 0.
std::uint64_t fraction_to_millionths(double fraction);

// Stores the fraction and clears the item total (a percentage without item counts).
void set_progress_fraction(JobProgress& progress, double fraction);
// Stores the step pair (total at least 1), then the fraction done / total.
void set_progress_steps(JobProgress& progress, std::uint64_t done, std::uint64_t total);
// Stores the item counts as given, then min(done / max(total, 1), 1) computed in single precision.
void set_progress_items(JobProgress& progress, std::uint64_t done, std::uint64_t total);

// Receives a job's progress as millionths of the whole job. Job bodies that may report from several threads
// at once take one; the receiver must only do plain atomic stores (the job machinery stores the value in its
// record with no item counts) or, in tests, record what it is told. An empty sink drops the value.
using ProgressSink = std::function<void(std::uint64_t millionths)>;

// Hands fraction_to_millionths(fraction) to the sink.
void report_progress(const ProgressSink& sink, double fraction);

// How a stage's share becomes millionths: the product with 1,000,000 taken in double precision and cut (the
// readers and writers), or rounded to single precision before it is cut (the editing jobs, which keep their
// progress in single precision throughout). The two differ by one where the share is just below a whole
// number of millionths: 0.41f gives 409999 and 410000.
enum class MillionthsProduct : std::uint8_t { double_precision, single_precision };

// One stage of a job: a fraction f of the stage is start + f·span of the whole, computed in single precision,
// clamped to [0, 1], and published as millionths to the record, whose item total is cleared, and to the sink.
struct ProgressSpan {
    std::shared_ptr<JobProgress> progress;  // may be empty
    float start = 0.0f;
    float span = 1.0f;
    const ProgressSink* sink = nullptr;  // may be null
    MillionthsProduct product = MillionthsProduct::double_precision;

    ProgressSpan sub(float sub_start, float sub_span) const {
        return {progress, start + sub_start * span, sub_span * span, sink, product};
    }
    void report(double fraction) const;
};

// Publishes the stage's fraction `f`.
void report_stage_fraction(const ProgressSpan& span, float f);

// Publishes min(done / max(total, 1), 1) of the stage, the quotient in single precision.
void report_read_progress(const ProgressSpan& span, std::uint64_t done, std::uint64_t total);

}  // namespace vantric
