/*
 * Runs Python for the ezdxf comparisons: it generates the fixture drawings, lists them, and hands
 * back the exit status and output of snippets.
 */
#include "ezdxf_fixtures.h"

#include <algorithm>

#include "support/test_support.h"

namespace vantric::testing::dxf {

bool have_ezdxf() { return python_imports("ezdxf"); }

std::optional<std::filesystem::path> ezdxf_fixtures() {
    static TempDir dir;
    // Both statics are set on the first call, the folder first because the script writes into it.
    // A failure is remembered, so later callers get nothing without a second run or report.
    static const bool made = [] {
        auto script = source_dir() / "tools" / "dxf" / "make_fixtures.py";
        auto result = run_python_file(script, {.arguments = {dir.path().string()}});
        if (result.status != 0) ADD_FAILURE() << "make_fixtures.py failed:\n" << result.out;
        return result.status == 0;
    }();
    if (!made) return std::nullopt;
    return dir.path();
}

std::vector<std::filesystem::path> ezdxf_drawings(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> drawings;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".dxf") drawings.push_back(entry.path());
    // directory_iterator promises no order.
    std::sort(drawings.begin(), drawings.end());
    return drawings;
}

PythonOutput run_ezdxf_script(const std::string& script) {
    auto result = run_python_script(script);
    return {result.status, result.out};
}

}  // namespace vantric::testing::dxf
