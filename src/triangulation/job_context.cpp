#include "triangulation/job_context.h"

namespace vantric::triangulation {

MessageSink console_message_sink() {
    return [](MessageLevel level, std::string_view target, const std::string& text) {
        logging::log_user_text(level, target, text);
    };
}

}  // namespace vantric::triangulation
