/*
 * Routes events from the emitting threads to the installed subscriber. An event is compared with a
 * cached level first, then with the subscriber's filter, and is finally formatted with the calling
 * thread's open spans and passed to the sink. exchange_subscriber keeps the cached level in step
 * with the subscriber it installs.
 */
#include "logging/log.h"

#include <atomic>
#include <chrono>

#include "logging/json_line.h"
#include "logging/log_filter.h"

namespace vantric::logging {

namespace {

std::atomic<std::shared_ptr<const Subscriber>>& current_subscriber() {
    static std::atomic<std::shared_ptr<const Subscriber>> subscriber;
    return subscriber;
}

// Cheap first test so that disabled events cost one relaxed load: the most verbose level of the installed
// filter, or "nothing" (above Error) without a subscriber.
constexpr std::uint8_t kNothing = 0xFF;
std::atomic<std::uint8_t> most_verbose{kNothing};

// Each thread has its own stack, so spans need no lock and do not show up in events of other
// threads.
thread_local std::vector<SpanRecord> entered_spans;

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "INFO";
}

std::shared_ptr<const Subscriber> exchange_subscriber(std::shared_ptr<const Subscriber> subscriber) {
    std::uint8_t verbose = kNothing;
    // A subscriber lacking its filter or sink leaves the level at kNothing, so the first test
    // already turns events away.
    if (subscriber && subscriber->filter && subscriber->sink) {
        if (auto level = subscriber->filter->max_level()) verbose = static_cast<std::uint8_t>(*level);
    }
    auto previous = current_subscriber().exchange(std::move(subscriber));
    most_verbose.store(verbose, std::memory_order_relaxed);
    return previous;
}

bool enabled(Level level, std::string_view target) {
    if (static_cast<std::uint8_t>(level) < most_verbose.load(std::memory_order_relaxed)) return false;
    auto subscriber = current_subscriber().load();
    return subscriber && subscriber->filter && subscriber->sink && subscriber->filter->enabled(level, target);
}

std::optional<Level> most_verbose_level() {
    const std::uint8_t verbose = most_verbose.load(std::memory_order_relaxed);
    if (verbose > static_cast<std::uint8_t>(Level::Error)) return std::nullopt;
    return static_cast<Level>(verbose);
}

void emit(Level level, std::string_view target, std::span<const Field> fields) {
    if (static_cast<std::uint8_t>(level) < most_verbose.load(std::memory_order_relaxed)) return;
    // The local shared pointer keeps filter and sink alive until the line is handed over, even if
    // another thread exchanges the subscriber meanwhile.
    auto subscriber = current_subscriber().load();
    if (!subscriber || !subscriber->filter || !subscriber->sink) return;
    if (!subscriber->filter->enabled(level, target)) return;
    subscriber->sink->write_line(
        format_log_line(std::chrono::system_clock::now(), level, target, fields, entered_spans));
}

LogSpan::LogSpan(std::string_view name, std::initializer_list<Field> fields) {
    // The fields are rendered now, so text they merely view need not outlive this constructor.
    entered_spans.push_back(SpanRecord{std::string(name),
                                       span_fields_json(std::span<const Field>(fields.begin(), fields.size()))});
}

LogSpan::~LogSpan() {
    // This removes the top entry, whichever span pushed it; hence the reverse order of
    // destruction, on the creating thread.
    if (!entered_spans.empty()) entered_spans.pop_back();
}

}  // namespace vantric::logging
