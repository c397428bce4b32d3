// A narrow seam through which model code reports conditions worth a log line (an index queried with the
// wrong mesh, for example) without depending on the logging layer above it. The logging layer installs
// its sink at start-up; until then, and in tests, lines go to standard error.
#pragma once

#include <string_view>

namespace vantric::model {

enum class DiagnosticLevel { Debug, Info, Warn, Error };

using DiagnosticSink = void (*)(DiagnosticLevel level, std::string_view target, std::string_view message);

// Any thread. Null restores the standard-error sink; returns the previous sink.
DiagnosticSink set_diagnostic_sink(DiagnosticSink sink);
// Any thread.
void report_diagnostic(DiagnosticLevel level, std::string_view target, std::string_view message);

}  // namespace vantric::model
