// Runs small Python scripts against Debian's python3-shapely so geometry results can be compared with an
// independent implementation.
#pragma once

#include <string>
#include <vector>

#include "model/vector_math.h"

namespace vantric::model::test {

// True when /usr/bin/python3 can import shapely.
bool have_shapely();

// Plan rings as input for a script that starts with `python_read_rings`: each ring's point count, then
// its points, at full precision.
std::string ring_input(const std::vector<std::vector<Vec2>>& rings);
// Python that defines `rings()`, yielding each ring of `ring_input` as a list of (x, y) tuples.
extern const char* const python_read_rings;

}  // namespace vantric::model::test

#define VANTRIC_REQUIRE_SHAPELY()                                                                        \
    if (!::vantric::model::test::have_shapely())                                                         \
    GTEST_SKIP() << "python3-shapely is not installed for /usr/bin/python3; skipping the shapely comparison"
