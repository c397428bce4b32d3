#include "outside_tools.h"

#include <map>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::triangulation_test {

using vantric::testing::kDebianPython;
using vantric::testing::python_program;

bool python_has(const std::string& modules) {
    static std::map<std::string, bool> known;
    if (auto it = known.find(modules); it != known.end()) return it->second;
    bool ok = vantric::testing::have_program(kDebianPython) &&
              vantric::testing::run_command(python_program() + " -c 'import " + modules + "' 2>/dev/null")
                      .status == 0;
    known[modules] = ok;
    return ok;
}

std::optional<std::string> python_output(const std::string& script, const std::string& input) {
    vantric::testing::TempDir work;
    const auto program = work / "compare.py";
    const auto data = work / "data.txt";
    vantric::testing::write_file(program, script);
    vantric::testing::write_file(data, input);
    const auto result = vantric::testing::run_command(python_program() + " " + program.string() + " < " +
                                                      data.string() + " 2>&1");
    if (result.status == 0) return result.out;
    ADD_FAILURE() << "the outside check exited with " << result.status << ":\n" << result.out;
    return std::nullopt;
}

}  // namespace vantric::triangulation_test
