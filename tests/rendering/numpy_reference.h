// Runs reference computations in numpy (Debian's /usr/bin/python3 with python3-numpy) so that the camera
// maths can be compared with an independent implementation. The script reads one JSON document on standard
// input and prints one on standard output; doubles cross in shortest round-trip form, so nothing is lost.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "rendering/projections.h"

namespace vantric::rendering::graphics::test {

// True when /usr/bin/python3 imports numpy.
bool have_numpy();

// The script's JSON answer to `input`; none (with a test failure recorded) when it fails.
std::optional<nlohmann::json> run_numpy(const std::string& script, const nlohmann::json& input);

nlohmann::json to_json(DVec3 v);
nlohmann::json to_json(const DMat4& m);  // 16 values, column-major
DVec3 vec3_of(const nlohmann::json& value);
DMat4 mat4_of(const nlohmann::json& value);

// |a − b| ≤ tolerance × max(1, largest |b| of the whole value): a norm-wise relative comparison that does
// not fail on entries that come from cancelling large terms.
::testing::AssertionResult near_normwise(const DMat4& actual, const DMat4& expected, double tolerance = 1e-12);
::testing::AssertionResult near_normwise(DVec3 actual, DVec3 expected, double tolerance = 1e-12);

}  // namespace vantric::rendering::graphics::test

#define VANTRIC_REQUIRE_NUMPY()                                                                              \
    if (!::vantric::rendering::graphics::test::have_numpy())                                                \
    GTEST_SKIP() << "/usr/bin/python3 cannot import numpy (python3-numpy; scripts/setup installs it); skipping"
