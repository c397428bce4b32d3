// Structured log events: a level, a target (the emitting module's path, such as "Vantric::app") and named
// fields, "message" among them. Events go to the one process-wide subscriber, which filters them and
// writes them as JSON lines (logging/init_logging.h installs it); without a subscriber every event is
// discarded.
//
// Any thread. An event below the filter is rejected before its message is formatted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/core.h>

namespace vantric::logging {

// Ordered by severity: Trace is the most verbose.
enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level);

// Numbers become JSON numbers, booleans JSON booleans, everything else JSON strings.
using FieldValue = std::variant<std::int64_t, std::uint64_t, double, bool, std::string_view, std::string>;

struct Field {
    Field(std::string_view field_name, FieldValue field_value) : name(field_name), value(std::move(field_value)) {}
    // A C string is text, never the boolean it would otherwise convert to.
    Field(std::string_view field_name, const char* text) : name(field_name), value(std::string_view(text)) {}

    std::string_view name;
    FieldValue value;
};

// Receives every event that passed the filter, already formatted as one JSON line without its line feed.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write_line(std::string line) = 0;
};

class LogFilter;

// The installed filter and sink. A subscriber without a sink discards everything.
struct Subscriber {
    std::shared_ptr<const LogFilter> filter;
    std::shared_ptr<LogSink> sink;
};

// Replaces the process-wide subscriber (null: discard everything); returns the previous one.
std::shared_ptr<const Subscriber> exchange_subscriber(std::shared_ptr<const Subscriber> subscriber);

// True when an event of this level and target would be written.
bool enabled(Level level, std::string_view target);

// The most verbose level the installed subscriber writes for any target; nothing when it writes nothing. A
// library with a level limit of its own is set to it, so that it does not format what would be dropped.
std::optional<Level> most_verbose_level();

// Formats and hands on an event; the caller has checked `enabled` (it is checked again, cheaply).
void emit(Level level, std::string_view target, std::span<const Field> fields);
inline void emit(Level level, std::string_view target, std::initializer_list<Field> fields) {
    emit(level, target, std::span<const Field>(fields.begin(), fields.size()));
}

// An event whose only field is the formatted message.
template <typename... Args>
void log(Level level, std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    if (!enabled(level, target)) return;
    const Field field{"message", fmt::format(text, std::forward<Args>(args)...)};
    emit(level, target, std::span<const Field>(&field, 1));
}

template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    log(Level::Trace, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    log(Level::Debug, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    log(Level::Info, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    log(Level::Warn, target, text, std::forward<Args>(args)...);
}
template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> text, Args&&... args) {
    log(Level::Error, target, text, std::forward<Args>(args)...);
}

// A named span of work on the calling thread: events emitted while it is alive carry it under "span"
// (the innermost) and "spans" (all entered spans, outermost first). Spans nest; destroy in reverse order.
class LogSpan {
public:
    explicit LogSpan(std::string_view name, std::initializer_list<Field> fields = {});
    ~LogSpan();
    LogSpan(const LogSpan&) = delete;
    LogSpan& operator=(const LogSpan&) = delete;
};

}  // namespace vantric::logging
