// A narrow seam through which model code, and the geometry libraries built on the model, report what is worth
// a line without depending on the logging layer above them: diagnostics (a log line under a target: an index
// queried with the wrong mesh, the timings of a long job) and user messages (a console line, filed under the
// job the calling thread works for: a constraint a cut had to skip). The app installs both sinks at start-up;
// until then, and in tests, lines go to standard error.
#pragma once

#include <string_view>

#include "common/message_level.h"

namespace vantric::model {

enum class DiagnosticLevel { Debug, Info, Warn, Error };

using DiagnosticSink = void (*)(DiagnosticLevel level, std::string_view target, std::string_view message);

// Any thread. Null restores the standard-error sink; returns the previous sink.
DiagnosticSink set_diagnostic_sink(DiagnosticSink sink);
// Any thread.
void report_diagnostic(DiagnosticLevel level, std::string_view target, std::string_view message);

using UserMessageSink = void (*)(MessageLevel level, std::string_view target, std::string_view text);

// Any thread. Null restores the standard-error sink; returns the previous sink.
UserMessageSink set_user_message_sink(UserMessageSink sink);
// Any thread; the sink runs on the calling thread, so that the line joins that thread's current job.
void report_user_message(MessageLevel level, std::string_view target, std::string_view text);

}  // namespace vantric::model
