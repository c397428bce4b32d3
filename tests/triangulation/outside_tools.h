// Running Debian's Python with shapely, numpy or matplotlib on data our code produced, for comparisons
// with independent implementations.
#pragma once

#include <optional>
#include <string>

namespace vantric::triangulation_test {

// True when /usr/bin/python3 imports every module named (comma separated, as in an import statement).
bool python_has(const std::string& modules);

// The script's standard output after feeding it `input`; nothing (with a recorded failure) when it fails.
std::optional<std::string> python_output(const std::string& script, const std::string& input);

}  // namespace vantric::triangulation_test

#define VANTRIC_REQUIRE_PYTHON_MODULES(modules)                                                          \
    if (!::vantric::triangulation_test::python_has(modules))                                            \
    GTEST_SKIP() << "/usr/bin/python3 cannot import " << (modules) << " (scripts/setup installs them); skipping"
