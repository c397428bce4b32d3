/*
 * Writes rings of plan points as whitespace-separated text and holds the Python generator that
 * parses it, so a change to the count-then-points order must be made in both.
 */
#include "python_check.h"

#include <sstream>

#include "support/test_support.h"

namespace vantric::model::test {

bool have_shapely() { return vantric::testing::python_imports("shapely"); }

std::string ring_input(const std::vector<std::vector<Vec2>>& rings) {
    std::ostringstream out;
    // Seventeen significant digits let Python's float() recover each double exactly.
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
