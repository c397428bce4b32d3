/*
 * Routes diagnostics and user messages through two independent, process-wide function pointers,
 * each starting out at a writer to standard error and swapped atomically, so reporting takes no
 * lock.
 */
#include "model/diagnostics.h"

#include <atomic>
#include <cstdio>

namespace vantric::model {

namespace {

void write_to_stderr(DiagnosticLevel level, std::string_view target, std::string_view message) {
    // Indexed by the enumerator's value, so the order here must match DiagnosticLevel.
    static constexpr const char* names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
    // A string_view need not end in a null character, so each length is passed as the precision.
    std::fprintf(stderr, "%s %.*s: %.*s\n", names[static_cast<int>(level)], static_cast<int>(target.size()),
                 target.data(), static_cast<int>(message.size()), message.data());
}

void write_message_to_stderr(MessageLevel level, std::string_view target, std::string_view text) {
    const char* name = level == MessageLevel::Warning ? "WARNING" : level >= MessageLevel::Error ? "ERROR" : "INFO";
    std::fprintf(stderr, "%s %.*s: %.*s\n", name, static_cast<int>(target.size()), target.data(),
                 static_cast<int>(text.size()), text.data());
}

std::atomic<DiagnosticSink> current_sink{&write_to_stderr};
std::atomic<UserMessageSink> current_message_sink{&write_message_to_stderr};

}  // namespace

DiagnosticSink set_diagnostic_sink(DiagnosticSink sink) {
    return current_sink.exchange(sink != nullptr ? sink : &write_to_stderr);
}

void report_diagnostic(DiagnosticLevel level, std::string_view target, std::string_view message) {
    // The pointer is read once per line: a sink just replaced may still be finishing a call on
    // another thread.
    current_sink.load()(level, target, message);
}

UserMessageSink set_user_message_sink(UserMessageSink sink) {
    return current_message_sink.exchange(sink != nullptr ? sink : &write_message_to_stderr);
}

void report_user_message(MessageLevel level, std::string_view target, std::string_view text) {
    current_message_sink.load()(level, target, text);
}

}  // namespace vantric::model
