#include "python_check.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::model::test {

bool have_shapely() {
    static const bool available = [] {
        if (!vantric::testing::have_program(vantric::testing::kDebianPython)) return false;
        auto out = vantric::testing::run_command(vantric::testing::python_program() +
                                                 " -c 'import shapely' 2>/dev/null");
        return out.status == 0;
    }();
    return available;
}

std::optional<std::string> run_python(const std::string& script, const std::string& input) {
    vantric::testing::TempDir dir;
    vantric::testing::write_file(dir / "check.py", script);
    vantric::testing::write_file(dir / "input.txt", input);
    auto out = vantric::testing::run_command(vantric::testing::python_program() + " " +
                                             (dir / "check.py").string() + " < " + (dir / "input.txt").string());
    if (out.status != 0) {
        ADD_FAILURE() << "python check failed with status " << out.status << ":\n" << out.out;
        return std::nullopt;
    }
    return out.out;
}

std::string ring_input(const std::vector<std::vector<Vec2>>& rings) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& ring : rings) {
        out << ring.size() << '\n';
        for (Vec2 p : ring) out << p.x << ' ' << p.y << '\n';
    }
    return out.str();
}

const char* const python_read_rings = R"(
import sys
def rings():
    data = sys.stdin.read().split()
    i = 0
    while i < len(data):
        n = int(data[i]); i += 1
        yield [(float(data[i + 2 * k]), float(data[i + 2 * k + 1])) for k in range(n)]
        i += 2 * n
)";

}  // namespace vantric::model::test
