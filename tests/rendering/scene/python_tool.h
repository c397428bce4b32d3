// Debian's Python (with shapely and numpy) run on data the scene code produced, for comparisons with an
// independent implementation.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::rendering::scene::testing {

// True when /usr/bin/python3 imports the modules (comma separated, as in an import statement).
inline bool python_has(const std::string& modules) { return vantric::testing::python_imports(modules); }

// The script's standard output after feeding it `input`; nothing (with a recorded failure) when it fails.
inline std::optional<std::string> python_output(const std::string& script, const std::string& input) {
    auto out = vantric::testing::run_python_script(script, input);
    if (out.status != 0) {
        ADD_FAILURE() << "python check failed with status " << out.status << ":\n" << out.out;
        return std::nullopt;
    }
    return out.out;
}

}  // namespace vantric::rendering::scene::testing

#define VANTRIC_REQUIRE_PYTHON(modules)                                                                   \
    if (!::vantric::rendering::scene::testing::python_has(modules))                                       \
    GTEST_SKIP() << "/usr/bin/python3 cannot import " << (modules) << " (scripts/setup installs them); skipping"
