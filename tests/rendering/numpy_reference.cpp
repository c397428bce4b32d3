/*
 * Sends test inputs to a Python script as JSON text, parses what it prints, and compares vectors
 * and matrices with the result. The converters fix the layout both sides share: three numbers for
 * a vector, sixteen in storage order for a matrix. Both comparisons go through one template, so
 * they apply the same tolerance rule.
 */
#include "numpy_reference.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vantric::rendering::graphics::test {

using nlohmann::json;
bool have_numpy() { return vantric::testing::python_imports("numpy"); }

std::optional<json> run_numpy(const std::string& script, const json& input) {
    const auto out = vantric::testing::python_output(script, input.dump());
    if (!out) return std::nullopt;
    try {
        return json::parse(*out);
    } catch (const json::exception& e) {
        // ADD_FAILURE is non-fatal and, unlike FAIL, works in a function that returns a value.
        ADD_FAILURE() << "the numpy reference printed no JSON (" << e.what() << "):\n" << *out;
        return std::nullopt;
    }
}

// The JSON library dumps NaN and infinity as null, so only finite values reach the script as
// numbers.
json to_json(DVec3 v) { return json::array({v.x, v.y, v.z}); }

json to_json(const DMat4& m) {
    json out = json::array();
    for (double value : m.m) out.push_back(value);
    return out;
}

// A missing or non-numeric entry throws a JSON exception; extra entries are ignored.
DVec3 vec3_of(const json& value) { return {value.at(0).get<double>(), value.at(1).get<double>(), value.at(2).get<double>()}; }

DMat4 mat4_of(const json& value) {
    DMat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = value.at(i).get<double>();
    return m;
}

namespace {

template <std::size_t N>
::testing::AssertionResult compare(const std::array<double, N>& actual, const std::array<double, N>& expected,
                                   double tolerance) {
    // Starting at 1 keeps the allowance absolute for small values; a largest entry of 1000 with
    // tolerance 1e-12 allows 1e-9 everywhere.
    double scale = 1.0;
    for (double e : expected) scale = std::fmax(scale, std::fabs(e));
    for (std::size_t i = 0; i < N; ++i) {
        // Negating <= makes a NaN difference fail, where a plain > would let it pass.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance * scale)) {
            auto failure = ::testing::AssertionFailure();
            failure << "entry " << i << ": " << actual[i] << " vs numpy " << expected[i] << " (difference "
                    << actual[i] - expected[i] << ", allowed " << tolerance * scale << ")";
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult near_normwise(const DMat4& actual, const DMat4& expected, double tolerance) {
    return compare(actual.m, expected.m, tolerance);
}

::testing::AssertionResult near_normwise(DVec3 actual, DVec3 expected, double tolerance) {
    return compare(std::array<double, 3>{actual.x, actual.y, actual.z},
                   std::array<double, 3>{expected.x, expected.y, expected.z}, tolerance);
}

}  // namespace vantric::rendering::graphics::test
