// Test helper: reads a TOML file with Python 3.11's tomllib and prints its values as JSON, so that tests
// compare what an outside reader sees with what we meant to write.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace vantric::testing {

inline bool have_tomllib() { return python_imports("tomllib"); }

// The file's content as JSON (keys sorted, non-ASCII escaped), or nothing when tomllib rejects it.
inline std::optional<std::string> toml_as_json(const std::filesystem::path& file) {
    const std::string script =
        "import json, sys, tomllib\n"
        "with open(sys.argv[1], 'rb') as f: data = tomllib.load(f)\n"
        "print(json.dumps(data, sort_keys=True, ensure_ascii=True, allow_nan=True))\n";
    const auto script_path = file.parent_path() / "toml_to_json.py";
    write_file(script_path, script);
    const auto result = run_python_file(script_path, {.arguments = {file.string()}});
    if (result.status != 0) {
        ADD_FAILURE() << "tomllib rejected " << file << ": " << result.out;
        return std::nullopt;
    }
    return result.out;
}

}  // namespace vantric::testing
