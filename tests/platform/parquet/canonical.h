// Test helpers: a file's columns in the canonical JSON form that the outside-tool script prints, and access to
// that script (DuckDB and hyparquet through node).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/parquet/file_reader.h"

namespace vantric::platform::parquet::testing {

// {"columns":[{"name": dotted path, "values": [...]}]} for every non-repeated leaf, read through our reader.
// Fails the current test on a read error.
nlohmann::json canonical_columns(std::span<const std::uint8_t> bytes);

// The outside-tool script, or nothing when node or its packages are not installed.
std::optional<std::string> interop_tool();
// Runs the script with arguments; parses its output as JSON when `parse` is set.
std::optional<nlohmann::json> run_interop_tool(const std::string& arguments, bool parse = true);

// Compares the columns both sides have by name; reports each difference as a test failure.
void expect_same_columns(const nlohmann::json& ours, const nlohmann::json& theirs, const std::string& label);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

}  // namespace vantric::platform::parquet::testing

#define VANTRIC_REQUIRE_INTEROP_TOOL()                                                                         \
    if (!::vantric::platform::parquet::testing::interop_tool())                                                \
    GTEST_SKIP() << "node or the Parquet interop packages (tools/node/parquet-interop) are not installed; "    \
                    "run scripts/setup"
