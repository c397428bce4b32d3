/*
 * Converts progress given as fractions, steps or item counts into millionths and publishes them
 * through relaxed atomics, a sink, or both. Stage reports are first mapped into the stage's share
 * of the whole job. An item total of zero marks progress that has no counts.
 */
#include "common/job_progress.h"

#include <algorithm>

#include "common/numeric.h"

namespace vantric {

namespace {

// A fraction of the whole job already clamped to [0, 1], as millionths.
std::uint64_t clamped_millionths(float v) { return saturating_cast<std::uint64_t>(static_cast<double>(v) * 1000000.0); }

// A total of zero divides by one instead, so 0 of 0 gives 0, and a done count beyond the total
// gives 1.
float read_quotient(std::uint64_t done, std::uint64_t total) {
    return std::min(static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(total, 1)), 1.0f);
}

}  // namespace

std::uint64_t fraction_to_millionths(double fraction) {
    if (!(fraction > 0.0)) return 0;  // negative and NaN
    return saturating_cast<std::uint64_t>(std::min(fraction, 1.0) * 1'000'000.0);
}

void set_progress_fraction(JobProgress& progress, double fraction) {
    progress.items_total.store(0, std::memory_order_relaxed);
    progress.fraction_millionths.store(fraction_to_millionths(fraction), std::memory_order_relaxed);
}

void set_progress_steps(JobProgress& progress, std::uint64_t done, std::uint64_t total) {
    total = std::max<std::uint64_t>(total, 1);
    // The stores are relaxed and separate, so a reader may briefly see a new count beside an old
    // fraction.
    progress.items_done.store(done, std::memory_order_relaxed);
    progress.items_total.store(total, std::memory_order_relaxed);
    progress.fraction_millionths.store(fraction_to_millionths(static_cast<double>(done) / static_cast<double>(total)),
                                       std::memory_order_relaxed);
}

void set_progress_items(JobProgress& progress, std::uint64_t done, std::uint64_t total) {
    progress.items_done.store(done, std::memory_order_relaxed);
    progress.items_total.store(total, std::memory_order_relaxed);
    // The quotient is rounded to single precision first: 41 of 100 gives 409999 here but 410000
    // through set_progress_steps.
    progress.fraction_millionths.store(clamped_millionths(read_quotient(done, total)), std::memory_order_relaxed);
}

void report_progress(const ProgressSink& sink, double fraction) {
    if (sink) sink(fraction_to_millionths(fraction));
}

void ProgressSpan::report(double fraction) const { report_stage_fraction(*this, static_cast<float>(fraction)); }

void report_stage_fraction(const ProgressSpan& span, float f) {
    // With neither a record nor a usable sink there is nobody to tell.
    if (!span.progress && (span.sink == nullptr || !*span.sink)) return;
    // Halfway through a stage with start 0 and span 0.8 the share is 0.4, published as 400000. The
    // clamp also guarantees the range that clamped_millionths expects.
    const float share = std::clamp(span.start + f * span.span, 0.0f, 1.0f);
    const std::uint64_t millionths = span.product == MillionthsProduct::double_precision
                                         ? clamped_millionths(share)
                                         : saturating_cast<std::uint64_t>(share * 1e6f);
    if (span.progress) {
        span.progress->items_total.store(0, std::memory_order_relaxed);
        span.progress->fraction_millionths.store(millionths, std::memory_order_relaxed);
    }
    // The sink is served independently of the record, so a span holding both updates both with the
    // same number.
    if (span.sink != nullptr && *span.sink) (*span.sink)(millionths);
}

void report_read_progress(const ProgressSpan& span, std::uint64_t done, std::uint64_t total) {
    report_stage_fraction(span, read_quotient(done, total));
}

}  // namespace vantric
