// The process-wide panic handler: what runs, on the failing thread, when an internal invariant breaks
// (`invariant_failure`). The default handler prints the report on standard error; the logging layer puts
// its own hook in front of it at start-up and calls the default one after logging. A thread may suppress its
// own panic reports around a call whose panics it catches itself.
//
// Any thread. The handler is installed before other threads start and is not meant to change afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vantric {

struct PanicLocation {
    std::string_view file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct PanicInfo {
    PanicLocation location;
    std::optional<std::string_view> message;  // absent when the panic carries no text
};

using PanicHandler = std::function<void(const PanicInfo&)>;

// Replaces the handler; returns the one installed until now (the default handler at first).
PanicHandler set_panic_handler(PanicHandler handler);

// Runs the installed handler unless the calling thread suppresses panic reports. Called by `invariant_failure`
// before it throws.
void report_panic(const PanicInfo& info);

// Writes "thread '<name>' panicked at file:line:column:" and the message on standard error.
void default_panic_handler(const PanicInfo& info);

// Per thread, false at thread start. Code that catches a panic of a geometry routine itself sets it right
// before the call and clears it right after; while it is set a panic is neither logged nor printed.
bool suppress_panic_report();
void set_suppress_panic_report(bool suppress);

// Sets the flag for one scope and clears it on every way out.
class PanicReportSuppression {
public:
    PanicReportSuppression() { set_suppress_panic_report(true); }
    ~PanicReportSuppression() { set_suppress_panic_report(false); }
    PanicReportSuppression(const PanicReportSuppression&) = delete;
    PanicReportSuppression& operator=(const PanicReportSuppression&) = delete;
};

}  // namespace vantric
