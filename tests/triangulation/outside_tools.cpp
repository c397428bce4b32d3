/*
 * Forwards module checks and script runs to the shared test support, and turns a non-zero exit
 * status into a recorded failure.
 */
#include "outside_tools.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::triangulation_test {

bool python_has(const std::string& modules) { return vantric::testing::python_imports(modules); }

std::optional<std::string> python_output(const std::string& script, const std::string& input) {
    const auto result = vantric::testing::run_python_script(script, input);
    if (result.status == 0) return result.out;
    // ADD_FAILURE does not end the test, so callers must check the result.
    ADD_FAILURE() << "the outside check exited with " << result.status << ":\n" << result.out;
    return std::nullopt;
}

}  // namespace vantric::triangulation_test
