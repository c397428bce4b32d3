/*
 * Returns a capture-free sink that forwards to the model's message reporter, so it can outlive its
 * creator.
 */
#include "triangulation/job_context.h"

#include "model/diagnostics.h"

namespace vantric::triangulation {

MessageSink console_message_sink() {
    return [](MessageLevel level, std::string_view target, const std::string& text) {
        model::report_user_message(level, target, text);
    };
}

}  // namespace vantric::triangulation
