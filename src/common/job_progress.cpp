#include "common/job_progress.h"

#include <algorithm>

#include "common/numeric.h"

namespace vantric {

void report_stage_fraction(const ProgressSpan& span, float f) {
    if (!span.progress) return;
    float v = std::clamp(span.start + f * span.span, 0.0f, 1.0f);
    span.progress->items_total.store(0, std::memory_order_relaxed);
    span.progress->fraction_millionths.store(saturating_cast<std::uint64_t>(static_cast<double>(v) * 1000000.0),
                                             std::memory_order_relaxed);
}

void report_read_progress(const ProgressSpan& span, std::uint64_t done, std::uint64_t total) {
    float f = static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(total, 1));
    report_stage_fraction(span, std::min(f, 1.0f));
}

}  // namespace vantric
