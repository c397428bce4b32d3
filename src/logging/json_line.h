// The JSON-lines form of a log event: "timestamp", "level", "fields", "target", then "span" and "spans"
// only inside spans. Pure; any thread.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "logging/log.h"

namespace vantric::logging {

// A JSON string literal; ill-formed UTF-8 bytes become U+FFFD so that every line stays valid JSON.
void append_json_string(std::string& out, std::string_view text);
// "{"name":value,...}" in the given order.
void append_json_fields(std::string& out, std::span<const Field> fields);

// UTC, RFC 3339 with six fractional digits: 2026-01-31T23:59:59.123456Z.
std::string format_timestamp(std::chrono::system_clock::time_point time);

struct SpanRecord {
    std::string name;
    std::string fields_json;  // the span's fields as the members of a JSON object, without braces
};

// A span's fields as the members of a JSON object, without braces.
std::string span_fields_json(std::span<const Field> fields);

std::string format_log_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                            std::span<const Field> fields, std::span<const SpanRecord> spans);

}  // namespace vantric::logging
