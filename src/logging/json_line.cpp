/*
 * Builds the JSON text of log lines by appending to a string. Control starts in format_log_line,
 * which writes the timestamp and level, then the event's fields, the target and the span stack it
 * is handed. Names and text values go through append_json_string, where the escaping happens,
 * while span fields arrive already rendered by span_fields_json and are copied in unchanged. No
 * state is kept between calls.
 */
#include "logging/json_line.h"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "common/utf8_text.h"

namespace vantric::logging {

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (auto scalar = decode_utf8(text, i)) {
                out.append(text.substr(i, scalar->length));
                i += scalar->length;
            } else {
                // One replacement is written per bad byte and decoding resumes at the next one, so
                // the bytes FF 41 come out as U+FFFD followed by "A".
                append_utf8(out, replacement_character);
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F) fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
                else out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    out.push_back('"');
}

namespace {

void append_value(std::string& out, const FieldValue& value) {
    struct Visitor {
        std::string& out;
        void operator()(std::int64_t v) const { fmt::format_to(std::back_inserter(out), "{}", v); }
        void operator()(std::uint64_t v) const { fmt::format_to(std::back_inserter(out), "{}", v); }
        void operator()(double v) const {
            // JSON has no NaN or infinity: those are written as strings.
            if (std::isfinite(v)) fmt::format_to(std::back_inserter(out), "{}", v);
            else append_json_string(out, std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf"));
        }
        void operator()(bool v) const { out += v ? "true" : "false"; }
        void operator()(std::string_view v) const { append_json_string(out, v); }
        void operator()(const std::string& v) const { append_json_string(out, v); }
    };
    std::visit(Visitor{out}, value);
}

void append_members(std::string& out, std::span<const Field> fields) {
    bool first = true;
    for (const auto& field : fields) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, field.name);
        out.push_back(':');
        append_value(out, field.value);
    }
}

void append_span(std::string& out, const SpanRecord& span) {
    out += "{";
    // The separating comma belongs to the fields, so a span without any gives {"name":"load"}, and
    // one holding "id":7 gives {"id":7,"name":"load"}.
    if (!span.fields_json.empty()) {
        out += span.fields_json;
        out += ",";
    }
    out += "\"name\":";
    append_json_string(out, span.name);
    out += "}";
}

}  // namespace

void append_json_fields(std::string& out, std::span<const Field> fields) {
    out.push_back('{');
    append_members(out, fields);
    out.push_back('}');
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    auto seconds = micros / 1'000'000;
    auto fraction = micros % 1'000'000;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. At -1
    // microsecond, seconds is 0 and fraction is -1; borrowing one second makes them -1 and 999999,
    // which prints as 1969-12-31T23:59:59.999999Z.
    if (fraction < 0) {
        fraction += 1'000'000;
        seconds -= 1;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
}

std::string format_log_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                            std::span<const Field> fields, std::span<const SpanRecord> spans) {
    std::string line;
    line.reserve(128);
    line += "{\"timestamp\":\"";
    line += format_timestamp(time);
    line += "\",\"level\":\"";
    line += level_name(level);
    line += "\",\"fields\":";
    append_json_fields(line, fields);
    line += ",\"target\":";
    append_json_string(line, target);
    if (!spans.empty()) {
        line += ",\"span\":";
        // The innermost span is the last in the list and is written twice: alone here, and again
        // as the final element of "spans".
        append_span(line, spans.back());
        line += ",\"spans\":[";
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (i) line.push_back(',');
            append_span(line, spans[i]);
        }
        line += "]";
    }
    line += "}";
    return line;
}

// The result is empty when there are no fields, which append_span tests before adding its comma.
std::string span_fields_json(std::span<const Field> fields) {
    std::string out;
    append_members(out, fields);
    return out;
}

}  // namespace vantric::logging
