/*
 * Keeps one handler for the whole process behind a mutex, and a per-thread flag that silences
 * reports. A report checks the flag, copies the handler under the lock and runs the copy on the
 * calling thread. The default handler builds one text and writes it to standard error in a single
 * call.
 */
#include "common/panic.h"

#include <pthread.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace vantric {
namespace {

thread_local bool suppress_panic_report_flag = false;

std::mutex& handler_mutex() {
    static std::mutex mutex;
    return mutex;
}

PanicHandler& installed_handler() {
    static PanicHandler handler = default_panic_handler;
    return handler;
}

}  // namespace

PanicHandler set_panic_handler(PanicHandler handler) {
    std::lock_guard lock(handler_mutex());
    PanicHandler previous = std::move(installed_handler());
    // An empty handler selects the default one, so passing an empty function does not turn reports
    // off.
    installed_handler() = handler ? std::move(handler) : PanicHandler(default_panic_handler);
    return previous;
}

bool suppress_panic_report() { return suppress_panic_report_flag; }
void set_suppress_panic_report(bool suppress) { suppress_panic_report_flag = suppress; }

void report_panic(const PanicInfo& info) {
    if (suppress_panic_report_flag) return;
    PanicHandler handler;
    {
        std::lock_guard lock(handler_mutex());
        // Copied so that a replacement by another thread cannot destroy the function while it
        // runs.
        handler = installed_handler();
    }
    // Called outside the lock so that a handler may itself report, log or replace handlers.
    if (handler) handler(info);
}

void default_panic_handler(const PanicInfo& info) {
    char name[32] = "<unnamed>";
    if (::pthread_getname_np(::pthread_self(), name, sizeof name) != 0) name[0] = '\0';
    std::string text = "thread '" + std::string(name) + "' panicked at " + std::string(info.location.file) + ":" +
                       std::to_string(info.location.line) + ":" + std::to_string(info.location.column) + ":\n";
    if (info.message) text += std::string(*info.message);
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace vantric
