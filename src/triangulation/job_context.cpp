#include "triangulation/job_context.h"

#include <algorithm>
#include <cmath>

namespace vantric::triangulation {

void JobProgress::set_fraction(double fraction) {
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    fraction_millionths.store(static_cast<std::uint64_t>(std::llround(clamped * 1'000'000.0)),
                              std::memory_order_relaxed);
}

void JobProgress::set(std::uint64_t millionths, std::uint64_t done, std::uint64_t total) {
    items_done.store(done, std::memory_order_relaxed);
    items_total.store(total, std::memory_order_relaxed);
    fraction_millionths.store(millionths, std::memory_order_relaxed);
}

MessageSink console_message_sink() {
    return [](MessageLevel level, std::string_view target, const std::string& text) {
        logging::log_user_text(level, target, text);
    };
}

}  // namespace vantric::triangulation
