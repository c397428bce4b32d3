// Drawings written by ezdxf (tools/dxf/make_fixtures.py) and what ezdxf reads back from them, made once per
// test process. Tests that need them skip when Debian's python3-ezdxf is not installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantric::testing::dxf {

bool have_ezdxf();

// The folder holding the generated drawings and expected.json, or nothing when generation failed (the
// failure is reported through the current test).
std::optional<std::filesystem::path> ezdxf_fixtures();

// The generated drawings themselves (the .dxf files of that folder), in name order.
std::vector<std::filesystem::path> ezdxf_drawings(const std::filesystem::path& dir);

// Runs a Python snippet under Debian's interpreter with ezdxf; returns its exit status and output.
struct PythonOutput {
    int status = -1;
    std::string out;
};
PythonOutput run_ezdxf_script(const std::string& script);

}  // namespace vantric::testing::dxf

#define VANTRIC_REQUIRE_EZDXF()                                                                          \
    do {                                                                                                 \
        if (!::vantric::testing::dxf::have_ezdxf())                                                      \
            GTEST_SKIP() << "python3-ezdxf is not installed for /usr/bin/python3 (scripts/setup installs " \
                            "it); skipping the comparison with ezdxf";                                   \
    } while (0)
