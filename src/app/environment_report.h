// The start-up report: the ten lines of the "Application Startup" activity that describe the build and the
// environment the program runs in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantric::app {

// The raw bytes of an environment variable, or none when unset.
using RawEnvironment = std::function<std::optional<std::string>(const char* name)>;
RawEnvironment process_environment();

// None, or Some("…") with the value escaped: \" \\ \n \r \t \0, other unprintable characters as \u{…} and
// bytes that are not valid UTF-8 as \xHH.
std::string optional_value_form(const std::optional<std::string>& value);

// The ten lines, in order, reading the environment as each line is built.
std::vector<std::string> environment_report_lines(const RawEnvironment& environment);

// Opens and completes the "Application Startup" activity with the report as its lines.
void record_startup_activity(const RawEnvironment& environment);

}  // namespace vantric::app
